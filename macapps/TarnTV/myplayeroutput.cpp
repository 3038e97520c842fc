// Output follows the main window, and the movie's extremes callback brings
// the end of the movie (and loop play) back onto the main thread.
#include "TarnTV/myplayer.h"
#include "TarnTV/myvideoout.h"
#include "appkit/application.h"
#include "foundation/log.h"
#include "quicktime/play/moviecontroller.h"
#include "quicktime/play/movieplayback.h"

namespace tarntv {

short MyPlayer::startVideoOut() {
    if (!m_videoOut || !m_myMovie || !m_myMovie->qtMovie()) return -1;
    const OSErr err = m_videoOut->StartVideoOutForMovie(m_myMovie->qtMovie(), m_movieView->movieController(),
                                                        m_lastVidOutDisplayMode);
    if (err != noErr) {
        // Without a card there is no output to start: the movie plays in its window, and nothing went wrong.
        if (err != MyVideoOut::kNoInstance) fnd::log(fnd::format("TarnTV::StartVideoOut returned error %d\n", err));
        return err;
    }
    m_bVideoOutRunning = true;
    if (!gMoviePlayingCompleteCallBack) gMoviePlayingCompleteCallBack = NewQTCallBackUPP(MyStopCallBackProc);
    if (gMoviePlayingCompleteCallBack) setupMoviePlayingCompleteCallback(gMoviePlayingCompleteCallBack);
    return noErr;
}

void MyPlayer::setupMoviePlayingCompleteCallback(QTCallBackUPP callback) {
    if (!m_myMovie || !m_myMovie->qtMovie()) return;
    if (!gQtStopCallBack) gQtStopCallBack = NewCallBack(GetMovieTimeBase(m_myMovie->qtMovie()), callBackAtExtremes);
    if (gQtStopCallBack)
        CallMeWhen(gQtStopCallBack, callback, reinterpret_cast<intptr_t>(this), triggerAtStart | triggerAtStop, 0, 0);
}

void MyPlayer::MyStopCallBackProc(QTCallBack, intptr_t refCon) {
    auto* player = reinterpret_cast<MyPlayer*>(refCon);
    if (!player) return;
    // Never inside the movie's task: later, on the main thread, and only if
    // the document is still there by then.
    appkit::Application::post([alive = std::weak_ptr<MyPlayer*>(player->m_alive)] {
        if (const auto held = alive.lock(); held && *held) (*held)->doStopCallBack();
    });
}

void MyPlayer::doStopCallBack() {
    if (!gQtStopCallBack) return;
    m_movieView->stop();
    if (m_bLoopMode) loop();
    setupMoviePlayingCompleteCallback(gMoviePlayingCompleteCallBack);
}

void MyPlayer::loop() {
    const Movie movie = m_myMovie ? m_myMovie->qtMovie() : nullptr;
    const MovieController controller = m_movieView->movieController();
    if (!movie || !controller) return;
    m_movieView->gotoBeginning();  // the mark in while the selection alone plays
    MCMovieChanged(controller, movie);
    MCIdle(controller);
    MoviesTask(movie, 0);
    // Prerolled, so the first frames of each pass are not lost to their cost.
    m_movieView->setMovieRate(1);
}

void MyPlayer::disposeStopCallBack() {
    if (gQtStopCallBack) {
        CancelCallBack(gQtStopCallBack);
        DisposeCallBack(gQtStopCallBack);
        gQtStopCallBack = nullptr;
    }
    if (gMoviePlayingCompleteCallBack) {
        DisposeQTCallBackUPP(gMoviePlayingCompleteCallBack);
        gMoviePlayingCompleteCallBack = nullptr;
    }
}

void MyPlayer::stopVideoOut() {
    if (!m_videoOut || !m_bVideoOutRunning) return;
    m_movieView->stop();
    disposeStopCallBack();
    m_lastVidOutDisplayMode = m_videoOut->displayMode();
    m_videoOut->StopVideoOut();
    m_bVideoOutRunning = false;
}

}  // namespace tarntv
