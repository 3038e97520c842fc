// The movie's video output failing while the movie plays (its card stopped
// answering: another program holds it, or it failed): the movie view has
// stopped the movie, so that it does not stand still on the output's clock
// as though playing; the user is told why in a sheet, as for a file that can
// no longer be read. The card road's own line in the log says what became
// of the card. Once the output takes the movie's frames again the card
// shows the movie where it stopped, and Play goes on from there.
#include "TarnTV/myplayer.h"
#include "appkit/modalservices.h"

namespace tarntv {

void MyPlayer::videoOutputChanged(OSErr err) {
    if (err == noErr || !m_window || m_outputSheetUp) return;
    const appkit::Alert alert{
        "Play of \"" + displayName() + "\" stopped: its video output failed (error " + std::to_string(err) + ").",
        "The card may have stopped answering: another program may be holding it, or it may have failed. "
        "Once it answers, the card shows the movie again where it stopped, and Play goes on from there.",
        {"OK"}};
    m_outputSheetUp = true;
    appkit::ModalServices::shared().beginAlertSheet(
        *m_window, alert, [alive = std::weak_ptr<MyPlayer*>(m_alive)](int) {
            if (const auto held = alive.lock(); held && *held) (*held)->m_outputSheetUp = false;
        });
}

}  // namespace tarntv
