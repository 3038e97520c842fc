// One movie document of the player: the movie file opened by reference, its
// window with the movie view, the info drawer, the save panel's accessory
// and the repeats sheet. While its window is main the document plays its
// movie out through the shared video output client; loop play and the end
// of the movie come from the movie's extremes callback, brought back onto
// the main thread. Everything runs on the main thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "TarnTV/mymovie.h"
#include "TarnTV/mymovieview.h"
#include "appkit/document.h"
#include "appkit/drawer.h"
#include "appkit/matrix.h"
#include "appkit/menu.h"
#include "appkit/progressindicator.h"
#include "appkit/textfield.h"
#include "appkit/timer.h"
#include "quicktime/time/moviecallbacks.h"

class MyVideoOut;

namespace tarntv {

class MyDocumentController;

class MyPlayer : public appkit::Document, public appkit::MenuDelegate, public appkit::MenuItemValidator {
public:
    // Tags the player's interface binds to.
    static constexpr int kSaveFlattened = 0;
    static constexpr int kSaveReference = 1;
    static constexpr int kRepeatsOKButton = 1;
    static constexpr int kInfoItem = 3;
    static constexpr OSType kCreator = 'ZbTV';
    static constexpr double kInfoPeriod = 0.03;

    MyPlayer();
    ~MyPlayer() override;

    bool readFromFile(const std::string& path, const std::string& type, std::string& problem) override;
    bool initWithType(const std::string& type, std::string& problem) override;
    void makeWindow() override;

    // Set-up, main and leaving.
    void windowControllerDidLoadNib() override;
    void windowDidBecomeMain(appkit::Window& window) override;
    void windowDidResignMain(appkit::Window& window) override;
    void windowWillClose(appkit::Window& window) override;
    void resign();
    appkit::Size windowWillResize(appkit::Window& window, appkit::Size proposed) override;

    // Output and the end of the movie.
    short startVideoOut();
    void stopVideoOut();
    void setupMoviePlayingCompleteCallback(QTCallBackUPP callback);
    static void MyStopCallBackProc(QTCallBack cb, intptr_t refCon);
    void doStopCallBack();
    void loop();

    // The info drawer.
    void setMovieInfo();
    void updateInfoWindow();
    void startTimerWithPeriod(double seconds);
    void stopTimer();
    void TimerIRQ();
    bool infoDrawerOpen() const;
    void ShowInfo();

    // Menu actions.
    void markIn();
    void markOut();
    void gotoIn();
    void gotoOut();
    void LoopPlay() { m_bLoopMode = !m_bLoopMode; }
    void PlaySelectionOnly();
    void selectNone();
    void trimToSelection();
    void MakeRepeats();
    // OK makes the repeats only for a count the movie takes (mostRepeats);
    // another leaves the sheet up and says which it takes.
    void repeatSheetEnd(appkit::Object& button);
    // Each repeat is a paste on the main thread, and the movie's time must
    // count the whole: at most 999, fewer for a long movie; 0 for none.
    int mostRepeats() const;
    void movePlayhead(float fraction);
    void menuNeedsUpdate(appkit::Menu& menu) override;
    bool validateMenuItem(appkit::MenuItem& item) override;

    // Changes, saving and closing.
    void changeMarkInOutHappened();
    void clearChanges();
    bool isDocumentEdited() const override;
    bool prepareSavePanel(appkit::SavePanelOptions& panel) override;
    bool writeToFile(const std::string& path, const std::string& type, appkit::SaveOperation operation,
                     appkit::SaveFailure& failure) override;
    // Its own file, or one its movie's samples stay in.
    bool readsFromFile(const std::string& path) const override;
    void canCloseDocument(ShouldCloseHandler shouldClose) override;
    // Asks, then reads the movie again from its file, the edits since gone.
    void revertDocumentToSaved();
    void alertDidEnd(int returnCode, const ShouldCloseHandler& shouldClose);
    // The movie view stopped the movie: a sample of it could not be read.
    void movieCannotBeRead(OSErr err);
    // The movie's video output failed (err), and the view stopped the
    // movie; or it takes the movie's frames again (noErr), and the view
    // plays on a movie it stopped. The window says which in a line.
    void videoOutputChanged(OSErr err);
    // Nothing here decompresses the movie's samples of `type` where its
    // frames go (err), and they show grey; or the frames shown are drawn
    // (noErr). The window says so in a line while it lasts.
    void decompressorChanged(OSErr err, CodecType type);

    static std::string stringForByteSize(uint64_t bytes);

    appkit::Window* window() const { return m_window; }
    MyMovie* movie() const { return m_myMovie.get(); }
    MyMovieView* movieView() const { return m_movieView; }
    appkit::Drawer* drawer() const { return m_drawer.get(); }
    bool isBlankDocument() const { return m_bBlankDocument; }
    bool loopMode() const { return m_bLoopMode; }
    bool videoOutRunning() const { return m_bVideoOutRunning; }
    int lastVidOutDisplayMode() const { return m_lastVidOutDisplayMode; }

private:
    friend void loadMyDocumentNib(MyPlayer& player);
    MyDocumentController* documentController() const;
    void suppressStepButtons();
    // Says that the movie is a capture cut short and read back, which a save makes whole.
    void tellRecovered();
    void setOptionsMenuDelegate(appkit::MenuDelegate* delegate);
    void disposeStopCallBack();
    // Saves in place (the document's own file) or by the save option; the
    // error, or 0. A Save As at the document's own path whose file was
    // moved, deleted or replaced since writes a new file there.
    OSErr saveMovie(const std::string& path, appkit::SaveOperation operation);
    // A new file at `path` by the save option: self-contained or reference.
    OSErr saveMovieToNewFile(const std::string& path);
    // Why the save to `path` failed with `err`, for the user; logged.
    appkit::SaveFailure saveFailure(const std::string& path, OSErr err) const;
    // The movie in the file at `path` becomes the document's movie: one
    // saved under a new name, read again from its new file (the next save
    // writes there, and the file it was opened from stays as it was), or
    // the saved movie on a revert. The error, or 0, and why in *problem.
    OSErr takeMovieFrom(const std::string& path, std::string* problem = nullptr);
    void revertToFile();

    appkit::Window* m_window = nullptr;
    MyMovieView* m_movieView = nullptr;
    std::unique_ptr<appkit::Drawer> m_drawer;

    appkit::TextField* m_codecInfo = nullptr;
    appkit::TextField* m_durationInfo = nullptr;
    appkit::TextField* m_formatInfo = nullptr;
    appkit::TextField* m_timecodeInfo = nullptr;
    appkit::TextField* m_moreInfo = nullptr;
    appkit::TextField* m_markInInfo = nullptr;
    appkit::TextField* m_markOutInfo = nullptr;
    appkit::TextField* m_selectDurationInfo = nullptr;
    appkit::TextField* m_timeDiffText = nullptr;

    std::unique_ptr<appkit::View> m_savePanelAccessory;
    appkit::Matrix* m_saveOptionMatrix = nullptr;
    appkit::ProgressIndicator* m_progressIndicator = nullptr;

    std::unique_ptr<appkit::Window> m_MakeRepeatsWindow;
    appkit::TextField* m_repeatCountText = nullptr;
    appkit::TextField* m_repeatLimitText = nullptr;  // the counts the movie takes

    // Held while the document sets itself up; becoming main waits for it.
    // Both run on the main thread.
    std::timed_mutex m_startupLock;
    std::unique_ptr<appkit::Timer> m_timer;
    MyVideoOut* m_videoOut = nullptr;  // the document controller's
    std::string m_movieFileString;
    std::unique_ptr<MyMovie> m_myMovie;
    bool m_bVideoOutRunning = false;
    bool m_bVidOutInitialized = false;
    CGrafPtr m_windowGWorld = nullptr;
    QTCallBackUPP gMoviePlayingCompleteCallBack = nullptr;
    QTCallBack gQtStopCallBack = nullptr;
    int m_lastVidOutDisplayMode = 0;
    bool m_bLoopMode = false;
    // The program's blank movie, made by New and not yet saved under a name.
    bool m_bBlankDocument = false;
    // The lines the window has to say, the card's first; empty: none.
    std::string m_outputNotice, m_decompressorNotice;
    void showNotice();
    // Work posted to the main thread finds the document gone through this.
    std::shared_ptr<MyPlayer*> m_alive;
};

}  // namespace tarntv
