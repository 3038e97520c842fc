// A movie whose file can no longer be read while it plays (moved, cut short,
// on a disk that has gone): the movie view has stopped it; the user is told
// why the picture stopped, and the log keeps the reason beside the movie
// layer's line naming the read that failed.
#include "TarnTV/myplayer.h"
#include "appkit/modalservices.h"
#include "foundation/log.h"

namespace tarntv {

void MyPlayer::movieCannotBeRead(OSErr err) {
    fnd::log(fnd::format("%s can no longer be read (error %d): play stopped", displayName().c_str(), err));
    if (!m_window) return;
    const appkit::Alert alert{"The movie \"" + displayName() + "\" can no longer be read.",
                              "Its file may have been moved, cut short or damaged, or its disk may have gone. "
                              "Play has stopped at the last frame that could be read.",
                              {"OK"}};
    appkit::ModalServices::shared().beginAlertSheet(*m_window, alert, [](int) {});
}

}  // namespace tarntv
