// The info drawer: the movie's format once, and its timecode, duration and
// marks refreshed by a timer while the drawer is not closed.
#include "TarnTV/myplayer.h"
#include "base/fourcc.h"
#include "foundation/log.h"
#include "quicktime/model/movies.h"

namespace tarntv {

// Fills the fields that stay fixed for the movie, then calls updateInfoWindow so the time fields
// are filled in the same pass.
void MyPlayer::setMovieInfo() {
    if (!m_myMovie) return;
    const appkit::Size size = m_myMovie->frameSize();
    // The frame rate is held as 16.16 fixed point, so dividing by 65536 gives frames per second: a
    // stored 1638400 shows as 25.00 fps.
    m_formatInfo->setStringValue(fnd::format("%dx%d, %2.2f fps", int(size.width), int(size.height),
                                             m_myMovie->frameRate() / 65536.0));
    std::string codec = m_myMovie->codecString() + " (" + FourCCText(m_myMovie->codecType()) + ")";
    // Only uncompressed 'raw ' video has its bit depth added, e.g. "... (raw ) - 24 bit".
    if (m_myMovie->codecType() == 'raw ') codec += fnd::format(" - %d bit", m_myMovie->depth());
    m_codecInfo->setStringValue(codec);
    // Left empty when the movie carries no colr/gama data, so the field is cleared rather than
    // keeping text from an earlier call.
    std::string more;
    if (m_myMovie->hasColrGamaInfo()) {
        // Gamma uses the same 16.16 fixed point as the frame rate.
        more = fnd::format("Gamma: %1.2f   ", m_myMovie->gamma() / 65536.0);
        // Color space 1 is labelled 709, 6 is labelled 601, and any other value shows as n/a.
        switch (m_myMovie->colorSpace()) {
        case 1:
            more += "Matrix: 709";
            break;
        case 6:
            more += "Matrix: 601";
            break;
        default:
            more += "Matrix: n/a";
        }
    }
    m_moreInfo->setStringValue(more);
    updateInfoWindow();
}

void MyPlayer::updateInfoWindow() {
    if (!m_myMovie || !m_movieView || !m_myMovie->qtMovie()) return;
    std::string timecode = m_myMovie->getTimecodeStringAtTime(m_movieView->currentTime());
    // A trailing asterisk tells the user that the timecode was not read from a timecode track.
    if (!m_myMovie->hasTimeCodeTrack()) timecode += "*";
    m_timecodeInfo->setStringValue(timecode);
    m_durationInfo->setStringValue("Duration: " + m_myMovie->getTimecodeStringForTimeDifference(
                                                      GetMovieDuration(m_myMovie->qtMovie())));
    m_markInInfo->setStringValue("Mark In: " + m_myMovie->getTimecodeStringAtTime(m_movieView->markIn()));
    m_markOutInfo->setStringValue("Mark Out: " + m_myMovie->getTimecodeStringAtTime(m_movieView->markOut()));
    // The selection's length is markOut − markIn; with both marks unset at 0 it shows a zero
    // duration.
    m_selectDurationInfo->setStringValue(
        "Duration: " + m_myMovie->getTimecodeStringForTimeDifference(m_movieView->markOut() - m_movieView->markIn()));
}

void MyPlayer::startTimerWithPeriod(double seconds) {
    // Assigning replaces any running timer, so calling this twice leaves a single timer firing.
    m_timer = appkit::Timer::scheduledRepeating(seconds, [this] { TimerIRQ(); });
}

void MyPlayer::stopTimer() { m_timer.reset(); }

void MyPlayer::TimerIRQ() {
    // The timer keeps ticking while the drawer is closed, but each tick then does nothing.
    if (infoDrawerOpen()) updateInfoWindow();
}

bool MyPlayer::infoDrawerOpen() const { return m_drawer && m_drawer->state() != appkit::Drawer::Closed; }

void MyPlayer::ShowInfo() {
    if (!m_drawer) return;
    switch (m_drawer->state()) {
    case appkit::Drawer::Closed:
        // A blank, never-saved document has no info to show, so its drawer never opens.
        if (m_bBlankDocument) break;
        // Filled now, and kept current by the timer from here on.
        updateInfoWindow();
        if (!m_timer) startTimerWithPeriod(kInfoPeriod);
        m_drawer->open();
        break;
    case appkit::Drawer::Open:
        m_drawer->close();
        break;
    // A drawer that is still opening or closing ignores the request.
    default:
        break;  // on its way
    }
}

std::string MyPlayer::stringForByteSize(uint64_t bytes) {
    constexpr uint64_t kKB = 1024, kMB = kKB << 10, kGB = kMB << 10, kTB = kGB << 10;
    // Terabytes switch at >= but the smaller units need strictly more: 1024 bytes shows as "1024
    // bytes", 1536 as "1.5 KB".
    if (bytes >= kTB) return fnd::format("%3.1f TB", double(float(bytes) / float(kTB)));
    if (bytes > kGB) return fnd::format("%3.1f GB", double(float(bytes) / float(kGB)));
    if (bytes > kMB) return fnd::format("%3.1f MB", double(float(bytes) / float(kMB)));
    if (bytes > kKB) return fnd::format("%3.1f KB", double(float(bytes) / float(kKB)));
    return fnd::format("%lld bytes", static_cast<long long>(bytes));
}

}  // namespace tarntv
