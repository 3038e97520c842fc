// A movie whose pictures nothing here decompresses (a codec neither the
// card's table nor the platform's decompressors take): its frames show
// grey in the window and on the card, and a line across the picture says
// why, naming the codec, while such frames are shown; the media layer's
// line in the log names it too. The card's own trouble, when it has any,
// is said first: nothing is shown on a card that does not answer.
#include "TarnTV/myplayer.h"
#include "base/fourcc.h"

namespace tarntv {

void MyPlayer::decompressorChanged(OSErr err, CodecType type) {
    if (!m_movieView) return;
    m_decompressorNotice.clear();
    if (err != noErr) {
        m_decompressorNotice = "Nothing here decodes '" + FourCCText(type) + "' pictures (error " +
                               std::to_string(err) + "): they show grey.";
    }
    showNotice();
}

void MyPlayer::showNotice() {
    if (m_movieView) m_movieView->setNotice(m_outputNotice.empty() ? m_decompressorNotice : m_outputNotice);
}

}  // namespace tarntv
