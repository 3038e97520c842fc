// The player's document controller and application delegate: it sets the
// media layer up at launch, keeps the "PromptForSave" default, owns the one
// video output client that every document shares, and brings the next
// document's window to the front on Tab. An untitled document is the blank
// movie (MyPlayer::initWithType). Main thread only.
#pragma once

#include <memory>

#include "appkit/button.h"
#include "appkit/documentcontroller.h"
#include "appkit/menu.h"
#include "appkit/textview.h"

class MyVideoOut;

namespace tarntv {

class MyDocumentController : public appkit::DocumentController, public appkit::MenuItemValidator {
public:
    static constexpr const char* kPromptForSaveKey = "PromptForSave";
    // The preference's name, as the Preferences window and the help give it.
    static constexpr const char* kPromptForSaveTitle = "Prompt for save on mark in/out";
    static constexpr int kDisabledItem = 1;

    MyDocumentController();
    ~MyDocumentController() override;

    void applicationWillFinishLaunching() override;
    // The interface is built: the help text, the preference and the output menus.
    void awakeFromNib();
    bool applicationShouldOpenUntitledFile() override { return false; }
    // The menu bar lives in the movie windows: with no movie open once the
    // launch is over (and the files that could not be opened told), the
    // player shows the open panel, and the blank movie when none is chosen,
    // so that a window with File > Open is on screen.
    void applicationDidFinishLaunching() override;
    // With the last window gone no menu is left: the player ends, as the
    // desktop's programs do.
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
    bool applicationOpenUntitledFile() override;
    void applicationWillTerminate() override;
    // Asked when no movie window is main (the help's, the preferences'):
    // a movie's own items have no movie to act on.
    bool validateMenuItem(appkit::MenuItem& item) override;

    // The shared client; null only before launch.
    MyVideoOut* videoOut() const { return m_videoOut.get(); }

    void rotateWindows();
    void doPromptForSaveButton();
    bool promptForSaveOnMarkInOut() const { return m_defaultPromptForSave != 0; }

    // Set by the main interface.
    appkit::TextView* m_helpText = nullptr;
    appkit::Button* m_prefPromptForSaveButton = nullptr;

private:
    std::unique_ptr<MyVideoOut> m_videoOut;
    int m_defaultPromptForSave = 1;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);  // for work posted to the event loop
};

}  // namespace tarntv
