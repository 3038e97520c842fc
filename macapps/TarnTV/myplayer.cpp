#include "TarnTV/myplayer.h"

#include <chrono>
#include <cmath>

#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/mydocumentnib.h"
#include "TarnTV/myplayerbox.h"
#include "TarnTV/myvideoout.h"
#include "TarnTV/playerresources.h"
#include "appkit/application.h"
#include "appkit/event.h"
#include "appkit/modalservices.h"
#include "foundation/log.h"
#include "quicktime/play/moviecontroller.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/movies/moviestorage.h"

namespace tarntv {

MyPlayer::MyPlayer() : m_alive(std::make_shared<MyPlayer*>(this)) {}

MyPlayer::~MyPlayer() {
    *m_alive = nullptr;
    stopTimer();
    disposeStopCallBack();
    // The view lets the movie go before the model disposes of it.
    if (m_movieView) m_movieView->setMovie(nullptr);
}

MyDocumentController* MyPlayer::documentController() const {
    return dynamic_cast<MyDocumentController*>(appkit::Document::documentController());
}

bool MyPlayer::readFromFile(const std::string& path, const std::string&, std::string& problem) {
    // Paths are plain file paths here: any path names a file. A file that
    // holds no movie is refused before any window is made for it.
    m_myMovie = MyMovie::initWithURL(path, &problem);
    if (!m_myMovie) {
        fnd::log("Error: TarnTV couldn't open movie file!\n");
        return false;
    }
    m_movieFileString = path;
    return true;
}

bool MyPlayer::initWithType(const std::string&, std::string& problem) {
    // A new movie is the blank movie, untitled: its file is the program's,
    // never written, so its first save asks for a name.
    m_myMovie = MyMovie::initWithURL(BlankMoviePath(), &problem);
    if (!m_myMovie) return false;
    m_bBlankDocument = true;
    return true;
}

void MyPlayer::makeWindow() { loadMyDocumentNib(*this); }

void MyPlayer::windowControllerDidLoadNib() {
    if (!m_myMovie) return;
    std::lock_guard startup(m_startupLock);
    m_movieView->setMovie(m_myMovie.get());
    m_movieView->setEditable(true);
    m_movieView->setPlaceholder(m_bBlankDocument);
    setMovieInfo();

    const appkit::Size movie = MovieBoxSize(m_myMovie->qtMovie());
    const float scale =
        OpeningScale(movie, appkit::Application::currentModifierFlags(), m_window->standardFrame().size);
    const appkit::Size content = ContentSizeForMovie(movie, scale);
    m_window->setFrame(OpeningFrame({m_window->frame().origin, content}, m_window->standardFrame()), true);
    m_window->setContentMinSize(content);
    m_window->setContentMaxSize(ContentSizeForMovie(movie, 1));

    if (MyDocumentController* controller = documentController()) m_videoOut = controller->videoOut();
    suppressStepButtons();
    if (!m_windowGWorld) {
        GetMovieGWorld(m_myMovie->qtMovie(), &m_windowGWorld, nullptr);
        m_bVidOutInitialized = true;
    }
    clearChanges();
    if (!m_myMovie->openNotice().empty()) tellRecovered();
    startTimerWithPeriod(kInfoPeriod);
}

void MyPlayer::tellRecovered() {
    // Edited until it is saved: closing it asks, and Save makes the file whole.
    updateChangeCount(ChangeDone);
    // Another user's capture is theirs to make whole: it can only be saved as a copy.
    const bool readOnly = IsMovieReadOnly(m_myMovie->qtMovie());
    const appkit::Alert alert{"\"" + displayName() + "\" was recovered from an interrupted capture.",
                              "Its movie was never added to the file: the movie layer " + m_myMovie->openNotice() +
                                  (readOnly ? ". The file stays as it is."
                                            : ". Save the movie to make its file whole; until then other programs "
                                              "cannot open it."),
                              {},
                              appkit::AlertStyle::Informational};
    appkit::ModalServices::shared().beginAlertSheet(*m_window, alert, [](int) {});
}

void MyPlayer::suppressStepButtons() {
    const MovieController controller = m_movieView ? m_movieView->movieController() : nullptr;
    if (!controller) return;
    int32_t flags = 0;
    MCDoAction(controller, mcActionGetFlags, &flags);
    flags |= mcFlagSuppressStepButtons;
    MCDoAction(controller, mcActionSetFlags, reinterpret_cast<void*>(intptr_t(flags)));
}

void MyPlayer::setOptionsMenuDelegate(appkit::MenuDelegate* delegate) {
    appkit::Menu* main = appkit::Application::mainMenu();
    appkit::MenuItem* options = main ? main->itemWithTitle("Options") : nullptr;
    if (options && options->submenu()) options->submenu()->setDelegate(delegate);
}

void MyPlayer::windowDidBecomeMain(appkit::Window& window) {
    if (&window != m_window) return;
    // Set-up runs on this thread too, so the lock is free unless set-up is
    // still on the stack; never wait longer than a second for it.
    if (m_startupLock.try_lock() ||
        m_startupLock.try_lock_until(std::chrono::steady_clock::now() + std::chrono::seconds(1)))
        m_startupLock.unlock();
    else
        fnd::log("windowDidBecomeMain: WARNING - Couldn't get lock!\n");
    setOptionsMenuDelegate(this);
    suppressStepButtons();
    if (!m_bVidOutInitialized) return;
    startVideoOut();
    if (const MovieController controller = m_movieView->movieController()) {
        MCDoAction(controller, mcActionActivate, nullptr);
        m_movieView->setNeedsDisplay(true);
        MCMovieChanged(controller, m_myMovie->qtMovie());
    }
    startTimerWithPeriod(kInfoPeriod);
}

void MyPlayer::windowDidResignMain(appkit::Window& window) {
    if (&window == m_window) resign();
}

void MyPlayer::windowWillClose(appkit::Window& window) {
    if (&window != m_window) return;
    resign();
    stopTimer();
    // The shared client must not keep a movie that is about to go.
    if (m_videoOut && m_myMovie) m_videoOut->movieWillClose(m_myMovie->qtMovie());
    if (m_drawer) m_drawer->close();
    if (m_movieView) m_movieView->setMovie(nullptr);
    m_bVidOutInitialized = false;
    m_myMovie.reset();
}

void MyPlayer::resign() {
    // An open drawer goes on following its movie behind other windows.
    if (!infoDrawerOpen()) stopTimer();
    setOptionsMenuDelegate(nullptr);
    if (m_bVidOutInitialized) stopVideoOut();
}

appkit::Size MyPlayer::windowWillResize(appkit::Window& window, appkit::Size proposed) {
    if (&window != m_window || !m_myMovie) return proposed;
    return SnappedContentSize(MovieBoxSize(m_myMovie->qtMovie()), proposed);
}

}  // namespace tarntv
