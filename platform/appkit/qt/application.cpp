#include "appkit/application.h"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QLineEdit>
#include <QMetaObject>

#include "appkit/menu.h"
#include "appkit/programstart.h"
#include "appkit/qt/qtsupport.h"

namespace appkit {

namespace {

AppDelegate* g_delegate = nullptr;
Menu* g_mainMenu = nullptr;
std::weak_ptr<void> g_mainMenuLifetime;  // the program owns the main menu
bool g_running = false;      // inside run's event loop
bool g_terminating = false;  // the program is ending
bool g_awaitingReply = false;  // the delegate answered TerminateLater
std::string g_displayName;

// The delegate hears of activation changes once per change, from the event
// Qt sends the application when its state changes.
class ActivationWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationStateChange) {
            const bool nowActive =
                static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive;
            if (nowActive != active_) {
                active_ = nowActive;
                if (!g_delegate) return false;
                nowActive ? g_delegate->applicationWillBecomeActive() : g_delegate->applicationWillResignActive();
            }
        }
        return QObject::eventFilter(watched, event);
    }

public:
    void launched() { active_ = true; }

private:
    bool active_ = false;
};

// A launched application is the active one, as the platform brings it to
// the front: the window system's first activation that follows changes
// nothing, and a delegate that works on activation changes (a control
// panel polling the card) waits for a real one.
void watchActivation() {
    static ActivationWatcher* watcher = nullptr;
    if (!watcher) {
        watcher = new ActivationWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
    watcher->launched();
}

}  // namespace

int Application::run(int argc, char** argv, AppDelegate& delegate, const std::function<void()>& buildInterface) {
    createProgramApplication(argc, argv);
    launch(delegate, buildInterface, programFiles(argc, argv));
    if (g_terminating) return 0;  // ended while launching
    g_running = true;
    const int status = QApplication::exec();
    g_running = false;
    return status;
}

void Application::launch(AppDelegate& delegate, const std::function<void()>& buildInterface,
                         const std::vector<std::string>& filesToOpen) {
    qt::ensureGuiApplication();
    watchActivation();
    g_delegate = &delegate;
    g_awaitingReply = false;
    delegate.applicationWillFinishLaunching();
    if (buildInterface) buildInterface();
    for (const std::string& path : filesToOpen) delegate.applicationOpenFile(path);
    delegate.applicationDidFinishLaunching();
}

void Application::setDelegate(AppDelegate* delegate) {
    g_delegate = delegate;
    g_awaitingReply = false;
}

AppDelegate* Application::delegate() { return g_delegate; }

void Application::setMainMenu(Menu* menu) {
    if (Menu* previous = mainMenu()) previous->setChangeHandler({});
    g_mainMenu = menu;
    g_mainMenuLifetime = menu ? menu->lifetime() : std::weak_ptr<void>();
    // The bars follow the main menu's own items; their menus refill themselves as they open.
    if (menu) menu->setChangeHandler(qt::mainMenuChanged);
    qt::mainMenuChanged();
}

Menu* Application::mainMenu() { return g_mainMenuLifetime.expired() ? nullptr : g_mainMenu; }

void Application::setDisplayName(const std::string& name) {
    g_displayName = name;
    qt::displayNameChanged();
}

const std::string& Application::displayName() { return g_displayName; }

namespace {

void endProgram() {
    if (g_delegate) g_delegate->applicationWillTerminate();
    g_terminating = true;
    // Only run's own loop is left: asking Qt to quit with no such loop would
    // make every later event loop (a test's) return at once.
    if (g_running) QCoreApplication::exit(0);
}

}  // namespace

namespace {

// A field still being edited in any window takes its text before the
// program asks whether it may end, as leaving the field would: a value
// typed and not yet entered is not lost to Quit, and is saved with the rest.
void endEditingInEveryWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* edit = qobject_cast<QLineEdit*>(top->focusWidget());
        if (edit && edit->isModified() && !edit->isReadOnly()) Q_EMIT edit->editingFinished();
    }
}

}  // namespace

void Application::terminate() {
    if (g_awaitingReply) return;
    endEditingInEveryWindow();
    // Awaited from the start: the delegate may answer before it returns.
    g_awaitingReply = true;
    const TerminateReply reply = g_delegate ? g_delegate->applicationShouldTerminate() : TerminateNow;
    if (!g_awaitingReply || reply == TerminateLater) return;
    g_awaitingReply = false;
    if (reply == TerminateNow) endProgram();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!g_awaitingReply) return;
    g_awaitingReply = false;
    if (shouldTerminate) endProgram();
}

unsigned Application::currentModifierFlags() { return qt::currentModifierFlags(); }

void Application::post(std::function<void()> work) {
    if (!work || !qApp) return;
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

}  // namespace appkit

namespace appkit::qt {

void lastWindowClosed() {
    if (g_delegate && g_delegate->applicationShouldTerminateAfterLastWindowClosed()) Application::terminate();
}

}  // namespace appkit::qt
