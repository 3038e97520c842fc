// The movie's video output failing (its card stopped answering: another
// program holds it, or it failed): the movie view has stopped a movie that
// played, so that it does not stand still on the output's clock as though
// playing, and plays it on from there once the output takes its frames
// again. Meanwhile a line across the foot of the picture says so, and goes
// when the output works; no alert is left up, out of date, for someone to
// put away. The card road's own lines in the log say when the card stopped
// answering and when it answered again.
#include "TarnTV/myplayer.h"

namespace tarntv {

void MyPlayer::videoOutputChanged(OSErr err) {
    if (!m_movieView) return;
    m_outputNotice.clear();
    if (err != noErr) {
        m_outputNotice = "The card is not answering (error " + std::to_string(err) + "): " +
                         (m_movieView->resumesPlay() ? "play goes on when it answers."
                                                     : "it shows the movie when it answers.");
    }
    showNotice();
}

}  // namespace tarntv
