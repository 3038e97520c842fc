// Changes (mark moves, when the user wants them counted), saving in place or
// to a new file, and the sheet that asks before an edited document closes.
#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/myplayer.h"
#include "foundation/log.h"
#include "quicktime/movies/moviestorage.h"

namespace tarntv {

void MyPlayer::changeMarkInOutHappened() {
    MyDocumentController* controller = documentController();
    if (!m_bBlankDocument && controller && controller->promptForSaveOnMarkInOut()) updateChangeCount(ChangeDone);
}

void MyPlayer::clearChanges() {
    updateChangeCount(ChangeCleared);
    if (m_myMovie && m_myMovie->qtMovie()) ClearMovieChanged(m_myMovie->qtMovie());
}

bool MyPlayer::isDocumentEdited() const {
    if (m_bBlankDocument) return false;
    return appkit::Document::isDocumentEdited() || (m_myMovie && m_myMovie->qtMovie() && HasMovieChanged(m_myMovie->qtMovie()));
}

bool MyPlayer::prepareSavePanel(appkit::SavePanelOptions& panel) {
    panel.accessoryView = m_savePanelAccessory.get();
    return true;
}

bool MyPlayer::writeToFile(const std::string& path, const std::string&) { return saveMovie(path) == noErr; }

OSErr MyPlayer::saveMovie(const std::string& path) {
    if (!m_myMovie) return paramErr;
    m_progressIndicator->startAnimation();
    OSErr err = noErr;
    if (path == m_movieFileString) {
        err = m_myMovie->updateMovieFile();
    } else {
        const int option = m_saveOptionMatrix->selectedCell() ? m_saveOptionMatrix->selectedCell()->tag() : -1;
        if (option == kSaveFlattened) {
            err = m_myMovie->flattenToFile(path, kCreator);
        } else if (option == kSaveReference) {
            err = m_myMovie->saveToFile(path, kCreator);
        } else {
            fnd::log(fnd::format("Unknown Save type: %d ??\n", option));
            err = paramErr;
        }
    }
    m_progressIndicator->stopAnimation();
    if (err == noErr && path != m_movieFileString) err = takeSavedMovie(path);
    if (err == noErr) clearChanges();
    return err;
}

OSErr MyPlayer::takeSavedMovie(const std::string& path) {
    std::unique_ptr<MyMovie> saved = MyMovie::initWithURL(path);
    if (!saved) return ioErr;
    const TimeValue now = m_movieView->currentTime();
    const bool selectionOnly = m_movieView->playsSelectionOnly();
    const bool output = m_bVideoOutRunning;
    if (output) stopVideoOut();
    // The shared client must not keep the movie that is about to go.
    if (m_videoOut && m_myMovie) m_videoOut->movieWillClose(m_myMovie->qtMovie());
    // The marks come back from the selection saved with the movie.
    m_movieView->setMovie(saved.get());
    m_myMovie = std::move(saved);
    m_movieFileString = path;
    // The blank movie saved under a name is a movie of the user's from then on.
    m_bBlankDocument = false;
    m_movieView->setEditable(true);
    m_movieView->setPlaysSelectionOnly(selectionOnly);
    suppressStepButtons();
    m_movieView->gotoTime(now);
    setMovieInfo();
    if (output) startVideoOut();
    return noErr;
}

void MyPlayer::canCloseDocument(ShouldCloseHandler shouldClose) {
    if (!isDocumentEdited() || !m_window) {
        alertDidEnd(appkit::AlertThirdButtonReturn, shouldClose);
        return;
    }
    const appkit::Alert alert{"Do you want to save the changes you made in the document \"" + displayName() + "\"?",
                              "Your changes will be lost if you don't save them.",
                              {"Save", "Cancel", "Don't Save"}};
    appkit::ModalServices::shared().beginAlertSheet(
        *m_window, alert, [alive = std::weak_ptr<MyPlayer*>(m_alive), shouldClose](int returnCode) {
            if (const auto held = alive.lock(); held && *held) (*held)->alertDidEnd(returnCode, shouldClose);
        });
}

void MyPlayer::alertDidEnd(int returnCode, const ShouldCloseHandler& shouldClose) {
    bool close = true;
    if (returnCode == appkit::AlertFirstButtonReturn) {
        if (!fileName().empty() && m_myMovie) {
            const OSErr err = saveMovie(fileName());
            close = err == noErr;
            if (!close)
                fnd::log(fnd::format("TarnTV: saving \"%s\" failed with error %d; the window stays open.\n",
                                     fileName().c_str(), err));
        } else {
            fnd::log("TARN-TV Error: Need to use SaveAs... to save the Movie file with a name and location.\n");
            close = false;
        }
    } else if (returnCode == appkit::AlertSecondButtonReturn) {
        close = false;
    }
    if (shouldClose) shouldClose(*this, close);
}

}  // namespace tarntv
