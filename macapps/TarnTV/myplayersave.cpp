// Changes (mark moves, when the user wants them counted), saving in place or
// to a new file, and the sheet that asks before an edited document closes.
#include <cctype>

#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/myplayer.h"
#include "foundation/log.h"
#include "quicktime/movies/moviestorage.h"

namespace tarntv {

void MyPlayer::changeMarkInOutHappened() {
    MyDocumentController* controller = documentController();
    // Marks on the blank movie as it came are no work of the user's; once
    // frames are put into it they count as in any movie.
    if (m_bBlankDocument && !isDocumentEdited()) return;
    if (controller && controller->promptForSaveOnMarkInOut()) updateChangeCount(ChangeDone);
}

void MyPlayer::clearChanges() {
    updateChangeCount(ChangeCleared);
    if (m_myMovie && m_myMovie->qtMovie()) ClearMovieChanged(m_myMovie->qtMovie());
}

bool MyPlayer::isDocumentEdited() const {
    return appkit::Document::isDocumentEdited() || (m_myMovie && m_myMovie->qtMovie() && HasMovieChanged(m_myMovie->qtMovie()));
}

bool MyPlayer::prepareSavePanel(appkit::SavePanelOptions& panel) {
    panel.accessoryView = m_savePanelAccessory.get();
    return true;
}

bool MyPlayer::readsFromFile(const std::string& path) const {
    return appkit::Document::readsFromFile(path) ||
           (m_myMovie && m_myMovie->qtMovie() && quicktime::MovieReadsFromFile(m_myMovie->qtMovie(), path));
}

bool MyPlayer::writeToFile(const std::string& path, const std::string&, appkit::SaveOperation operation,
                           appkit::SaveFailure& failure) {
    const OSErr err = saveMovie(path, operation);
    if (err == noErr) return true;
    failure = saveFailure(path, err);
    return false;
}

appkit::SaveFailure MyPlayer::saveFailure(const std::string& path, OSErr err) const {
    std::string problem = GetMovieFileProblem();
    fnd::log(fnd::format("TarnTV: saving \"%s\" failed with error %d%s%s", path.c_str(), err,
                         problem.empty() ? "" : ": ", problem.c_str()));
    if (err == invalidDataRef)
        return {"The file was replaced or changed by another program since the movie was read from it, and "
                "saving into it now would damage it. Save the movie under another name instead.",
                true};
    if (err == fnfErr && path == m_movieFileString)
        return {"The file was moved or deleted since the movie was read from it. Save the movie again with "
                "Save As, under its own name or another.",
                true};
    if (problem.empty()) return {fnd::format("The movie layer answered error %d.", err)};
    // The system's words, as a sentence; a reference movie refused can be saved self-contained.
    problem[0] = char(std::toupper(static_cast<unsigned char>(problem[0])));
    return {problem + ".", err == couldNotResolveDataRef};
}

OSErr MyPlayer::saveMovie(const std::string& path, appkit::SaveOperation operation) {
    if (!m_myMovie) return paramErr;
    m_progressIndicator->startAnimation();
    bool newFile = path != m_movieFileString;
    OSErr err = newFile ? saveMovieToNewFile(path) : m_myMovie->updateMovieFile();
    // Nothing was written in place: the file there is not the movie's any
    // more. Chosen in the save panel, its name takes a new file.
    if (!newFile && operation == appkit::SaveOperation::SaveAs && (err == fnfErr || err == invalidDataRef)) {
        newFile = true;
        err = saveMovieToNewFile(path);
    }
    m_progressIndicator->stopAnimation();
    if (err == noErr && newFile) err = takeMovieFrom(path);
    if (err == noErr) clearChanges();
    return err;
}

OSErr MyPlayer::saveMovieToNewFile(const std::string& path) {
    const int option = m_saveOptionMatrix->selectedCell() ? m_saveOptionMatrix->selectedCell()->tag() : -1;
    if (option == kSaveFlattened) return m_myMovie->flattenToFile(path, kCreator);
    if (option == kSaveReference) return m_myMovie->saveToFile(path, kCreator);
    fnd::log(fnd::format("Unknown Save type: %d ??\n", option));
    return paramErr;
}

void MyPlayer::revertDocumentToSaved() {
    if (fileName().empty() || !isDocumentEdited() || !m_window) return;
    const appkit::Alert alert{"Do you want to revert to the most recently saved version of the document \"" +
                                  displayName() + "\"?",
                              "Your current changes will be lost.",
                              {"Revert", "Cancel"}};
    appkit::ModalServices::shared().beginAlertSheet(
        *m_window, alert, [alive = std::weak_ptr<MyPlayer*>(m_alive)](int returnCode) {
            const auto held = alive.lock();
            if (held && *held && returnCode == appkit::AlertFirstButtonReturn) (*held)->revertToFile();
        });
}

void MyPlayer::revertToFile() {
    std::string problem;
    if (takeMovieFrom(m_movieFileString, &problem) == noErr) {
        clearChanges();
        return;
    }
    const appkit::Alert alert{"The document \"" + displayName() + "\" could not be reverted.", problem, {}};
    appkit::ModalServices::shared().beginAlertSheet(*m_window, alert, [](int) {});
}

OSErr MyPlayer::takeMovieFrom(const std::string& path, std::string* problem) {
    std::unique_ptr<MyMovie> saved = MyMovie::initWithURL(path, problem);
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
    m_movieView->setPlaceholder(false);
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
    if (returnCode == appkit::AlertFirstButtonReturn) {
        // As the menu's Save: a movie without a name gets one through the
        // save panel, and a save that fails says why; the window closes
        // only once the movie is saved.
        saveDocument([alive = std::weak_ptr<MyPlayer*>(m_alive), shouldClose](bool saved) {
            const auto held = alive.lock();
            if (!held || !*held) return;
            if (!saved) fnd::log("TarnTV: \"" + (*held)->displayName() + "\" was not saved; its window stays open.");
            if (shouldClose) shouldClose(**held, saved);
        });
        return;
    }
    if (shouldClose) shouldClose(*this, returnCode != appkit::AlertSecondButtonReturn);
}

}  // namespace tarntv
