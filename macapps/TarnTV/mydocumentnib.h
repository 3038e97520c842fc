// The document's interface, "MyDocument": the window with the movie view,
// the info drawer, the save panel's accessory and the repeats sheet, each
// connected to its document.
#pragma once

namespace tarntv {

class MyPlayer;

void loadMyDocumentNib(MyPlayer& player);

}  // namespace tarntv
