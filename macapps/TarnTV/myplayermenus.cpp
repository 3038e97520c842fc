// The document's menu actions and the "Options" menu's checks and titles.
#include <algorithm>
#include <limits>

#include "TarnTV/myplayer.h"
#include "foundation/log.h"
#include "quicktime/model/movies.h"

namespace tarntv {

void MyPlayer::markIn() {
    // -1 asks the view to place the mark at the start of the frame under the current time.
    if (m_movieView) m_movieView->setMarkIn(-1);
}

void MyPlayer::markOut() {
    if (m_movieView) m_movieView->setMarkOut(-1);
}

void MyPlayer::gotoIn() {
    if (m_movieView) m_movieView->gotoTime(m_movieView->markIn());
}

void MyPlayer::gotoOut() {
    if (m_movieView) m_movieView->gotoTime(m_movieView->markOut());
}

void MyPlayer::PlaySelectionOnly() {
    // Toggles the view's play-selection-only setting; menuNeedsUpdate reads it back for the check
    // mark.
    if (m_movieView) m_movieView->setPlaysSelectionOnly(!m_movieView->playsSelectionOnly());
}

void MyPlayer::selectNone() {
    if (m_movieView) m_movieView->doSelectNone();
}

void MyPlayer::trimToSelection() {
    if (m_movieView) m_movieView->doTrimToSelection();
}

namespace {

// A thousand copies take well under a second; a hundred thousand held the
// program up for half a minute.
constexpr int kMostRepeats = 999;

}  // namespace

int MyPlayer::mostRepeats() const {
    const TimeValue duration = m_myMovie && m_myMovie->qtMovie() ? GetMovieDuration(m_myMovie->qtMovie()) : 0;
    // With no movie or an empty one the limit is 0, which turns the Make Repeats menu item off.
    if (duration <= 0) return 0;
    // The original plus count copies spans count + 1 durations, so count may be at most
    // max/duration − 1: a movie a quarter of TimeValue's maximum long takes 3 repeats. The result
    // is then capped at kMostRepeats.
    return int(std::clamp<int64_t>(std::numeric_limits<TimeValue>::max() / duration - 1, 0, kMostRepeats));
}

void MyPlayer::MakeRepeats() {
    if (!m_window || !m_MakeRepeatsWindow) return;
    // The limit text is written again each time the sheet opens, since edits may have changed the
    // movie's length.
    m_repeatLimitText->setStringValue(fnd::format("From 1 to %d repeats.", mostRepeats()));
    appkit::ModalServices::shared().beginSheet(*m_MakeRepeatsWindow, *m_window);
}

void MyPlayer::repeatSheetEnd(appkit::Object& button) {
    if (button.tag() == kRepeatsOKButton && m_movieView) {
        const int count = m_repeatCountText->intValue();
        const int most = mostRepeats();
        // When mostRepeats is 0 every count is refused, and the sheet stays up showing the allowed
        // range.
        if (count < 1 || count > most) {
            m_repeatLimitText->setStringValue(fnd::format("Enter a number from 1 to %d.", most));
            appkit::ModalServices::shared().beep();
            return;
        }
        m_movieView->makeRepeats(count);
    }
    // Cancel, or an accepted OK, ends the sheet.
    appkit::ModalServices::shared().endSheet(*m_MakeRepeatsWindow);
    m_MakeRepeatsWindow->orderOut();
}

void MyPlayer::movePlayhead(float fraction) {
    if (m_movieView && m_myMovie && m_myMovie->qtMovie())
        m_movieView->gotoTime(TimeValue(fraction * float(GetMovieDuration(m_myMovie->qtMovie()))));
}

void MyPlayer::menuNeedsUpdate(appkit::Menu& menu) {
    if (menu.title() != "Options") return;
    if (appkit::MenuItem* item = menu.itemWithTitle("Loop Play")) item->setState(m_bLoopMode ? 1 : 0);
    if (appkit::MenuItem* item = menu.itemWithTitle("Play Selection Only"))
        item->setState(m_movieView && m_movieView->playsSelectionOnly() ? 1 : 0);
    // This item is found by its tag because its title flips between Show Info and Hide Info.
    if (appkit::MenuItem* item = menu.itemWithTag(kInfoItem)) item->setTitle(infoDrawerOpen() ? "Hide Info" : "Show Info");
}

bool MyPlayer::validateMenuItem(appkit::MenuItem& item) {
    const std::string& action = item.actionName();
    if (action == "saveDocument:") return isDocumentEdited();
    // Revert needs a file to read back, so an untitled document can never revert.
    if (action == "revertDocumentToSaved:") return !fileName().empty() && isDocumentEdited();
    if (action == "MakeRepeats:") return mostRepeats() > 0;
    // Every action other than these two is always enabled.
    if (action != "selectNone:" && action != "trimToSelection:") return true;
    if (!m_movieView) return action == "selectNone:";
    // The range counts as marked only when it is not empty.
    const bool marked = m_movieView->markIn() != m_movieView->markOut();
    if (action == "selectNone:") return marked;
    const TimeValue duration = m_myMovie && m_myMovie->qtMovie() ? GetMovieDuration(m_myMovie->qtMovie()) : 0;
    // Trim stays off when the marks already span the whole movie (0 to its duration), since
    // trimming would change nothing.
    return marked && (m_movieView->markIn() != 0 || m_movieView->markOut() != duration);
}

}  // namespace tarntv
