// The application object: launching (the delegate's hooks, the interface
// built by the program, files named on the command line), activation, the
// event loop and termination.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace appkit {

class Menu;

// The delegate's answer when the program is asked to end: now, not at all,
// or later through Application::replyToApplicationShouldTerminate.
enum TerminateReply { TerminateCancel, TerminateNow, TerminateLater };

class AppDelegate {
public:
    virtual ~AppDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // A file the user asked the program to open (named on the command line).
    virtual bool applicationOpenFile(const std::string& /*path*/) { return false; }
    virtual void applicationWillBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual TerminateReply applicationShouldTerminate() { return TerminateNow; }
    virtual void applicationWillTerminate() {}
};

class Application {
public:
    // Creates the application, launches it and runs the event loop until
    // terminate; answers the exit status.
    static int run(int argc, char** argv, AppDelegate& delegate, const std::function<void()>& buildInterface);
    // The launch without the event loop: will-finish, the interface, the
    // files to open, did-finish.
    static void launch(AppDelegate& delegate, const std::function<void()>& buildInterface,
                       const std::vector<std::string>& filesToOpen);
    // Null detaches the delegate (a test ending, a program shutting down).
    static void setDelegate(AppDelegate* delegate);
    static AppDelegate* delegate();

    // The menu whose items' submenus form the menu bar; the application does
    // not own it. Windows that ask for it show it along their top edge.
    static void setMainMenu(Menu* menu);
    static Menu* mainMenu();

    // The name people know the program by ("Tarn System Test"), which its
    // application menu names: the window system titles the program's
    // untitled windows and its alerts with it.
    static void setDisplayName(const std::string& name);
    static const std::string& displayName();

    // Asks the delegate whether the program may end; when it may, tells the
    // delegate, then leaves the event loop. Asked again while an answer is
    // awaited, it waits for that answer.
    static void terminate();
    // The delegate's late answer to applicationShouldTerminate.
    static void replyToApplicationShouldTerminate(bool shouldTerminate);
    // The modifier flags of the event being handled (ModifierFlags values).
    static unsigned currentModifierFlags();
    // Runs `work` on the main thread once the event loop gets to it; callable
    // from any thread once the application exists.
    static void post(std::function<void()> work);
};

}  // namespace appkit
