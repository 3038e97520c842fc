// The character a key stands for, as key equivalents and a view's own keys
// read it, whatever keyboard layout is in use.
#pragma once

class QKeyEvent;

namespace appkit::qt {

// The character the key stands for, letters in lower case; 0 for none.
// With `latinOnEveryLayout`, a key of a layout of another script (Russian,
// Greek) stands for its Latin character, as Qt gives it when Control alone
// is held and the platform always: Command and the key of "o" is Command-O
// whether that key types "o", "щ" or "ο".
char16_t keyCharacter(const QKeyEvent& event, bool latinOnEveryLayout);

}  // namespace appkit::qt
