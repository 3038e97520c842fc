// The headless test harness: one application per test program on Qt's
// offscreen platform, screenshots, pixel probes, and simulated clicks, drags,
// keys and file drops that travel the same way real input does. On the xcb
// platform (QT_QPA_PLATFORM=xcb, an X server in DISPLAY) clicks, drags,
// mouse moves, menus and keys go through the X server instead, to whatever
// the server shows at that point, the window brought to the front first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appkit/color.h"
#include "appkit/cursor.h"
#include "appkit/geometry.h"
#include "appkit/view.h"
#include "appkit/window.h"

namespace appkit {
class Menu;
}

namespace appkit::test {

// Creates the program's one application (offscreen unless QT_QPA_PLATFORM
// says otherwise) with the layer's fixed style, palette and fonts.
void ensureApplication();

// Handles pending events and posted work.
void processEvents();
// Runs the event loop until `done` answers true or the time is up; answers
// `done`. For a test that lets time pass; one that waits for something takes
// waitFor().
bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
// Runs the event loop until `done` answers true; answers it. What a test
// waits for (a window shown or given the keys, the server's input handled, a
// timer fired, a thread's work done) comes however busy the machine is, so
// there is no time to wait out: only something stuck keeps it away, and the
// wait then ends after a minute with a line that says so.
bool waitFor(const std::function<bool()>& done, const char* what = "what the test waits for");

// <TARN_TEST_ARTIFACTS>/<fileName>, the folder made when missing; the
// system's temporary folder stands in when the variable is unset.
std::string artifactPath(const std::string& fileName);
// Writes what the window's content (or the view) shows as a PNG file.
bool grabPng(Window& window, const std::string& path);
bool grabPng(View& view, const std::string& path);
// Writes the visible windows, each where it stands on the screen, as one
// PNG file: a window with its drawer beside it, say.
bool grabPng(const std::vector<Window*>& windows, const std::string& path);
// Writes the whole screen as a PNG file: on an X server as the server shows
// it, open menus included.
bool grabScreenPng(const std::string& path);
// The colour the window shows at a point of its content view (y up).
Color pixelAt(Window& window, Point point);

// Announces the application's activation the way Qt does when the user
// switches programs (the offscreen platform never switches by itself).
void setApplicationActive(bool active);

// The window comes to the front with the keys, as a person's click on it
// (or on its entry in the task bar) brings it: on an X server once the
// window manager has put the program's windows up, however busy the
// machine; offscreen, as the program's own request does.
void bringToFront(Window& window);

// Returns once the window manager has answered every move, resize and
// mapping the program asked of it before (a window's `frame` then says
// what the manager gave it), however busy the machine; offscreen, and on a
// server without a manager, once the events before are handled.
void awaitWindowManager();

// The user drags the window's corner to this size.
void resizeByUser(Window& window, Size size);

// Mouse input at a point of the view's own coordinates, delivered to
// whatever view of the window lies there (on an X server, to whatever
// window the server shows there).
void click(View& view, Point point, unsigned modifierFlags = 0);
// Press at `from`, move in `steps` equal moves to `to`, release.
void drag(View& view, Point from, Point to, unsigned modifierFlags = 0, int steps = 4);
void moveMouse(View& view, Point point);
// The cursor shown with the mouse at that point.
Cursor::Shape cursorShapeAt(View& view, Point point);

// Presses and releases each character in turn on the focused view (of the
// sheet or alert in front of the window, when one is up); function keys are
// given by their FunctionKey codes.
void typeKeys(Window& window, const std::u16string& characters, unsigned modifierFlags = 0);
// Whether the view has the keyboard focus.
bool hasKeyboardFocus(View& view);
// Whether the control draws the focus ring (at the middle of its left edge).
bool showsFocusRing(View& control);
// On an X server: gives the keyboard these layouts (as setxkbmap's -layout
// takes them, "us,ru") and switches to the first or the last of them with
// the key a person switches with; false on any other platform or when refused.
bool setKeyboardLayouts(const std::string& layouts, bool useLast = false);
// The text the clipboard holds, as a paste would take it.
std::string clipboardString();

// Drags the files over the view's centre and drops them when the view
// accepts; answers the operation the view answered on entry.
unsigned dropFiles(View& view, const std::vector<std::string>& paths, unsigned sourceOperationMask);

// A right click at a point of the view: the menu of the view (or of the
// nearest superview with one) opens.
void rightClick(View& view, Point point);
// Clicks the title of a menu of the window's menu bar, with the modifier
// keys held (Application::currentModifierFlags reports them while the menu
// updates), once the events before have been handled; false when the window
// shows no such title where it can be clicked.
bool openMenuBarMenu(Window& window, const std::string& title, unsigned modifierFlags = 0);
// The menu open now (a right-click menu, a pop-up button's, a menu of the
// bar), or null.
Menu* shownMenu();
// Clicks the item of the open menu with that title:
// the menu closes, then the item acts. False, the menu left open, when
// there is no such item or it is disabled.
bool chooseMenuItem(const std::string& title);
// Closes the open menu without choosing.
void dismissMenu();

// Whether the pop-up button would show the title whole when it is the
// selected item's, rather than elided for want of room.
bool popUpShowsWhole(View& popUpButton, const std::string& title);

// The title the window system shows in the window's title bar.
std::string shownTitle(Window& window);
// The alert sheet the Qt modal services show now: its title, and whether
// its title bar is wide enough to show the title whole.
struct ShownAlert {
    std::string title;
    bool titleFits = false;
};
std::optional<ShownAlert> shownAlert();
// Writes the alert sheet shown now, title bar aside, as a PNG file; false with none up.
bool grabShownAlertPng(const std::string& path);

// The title of the alert's button that has the keyboard focus; none when
// no alert is up or none of its buttons has it.
std::optional<std::string> focusedAlertButton();
// Whether the shown alert's button of that title draws the focus ring.
bool alertButtonShowsFocusRing(const std::string& title);
// Presses the button with that title on the alert sheet shown by the Qt
// modal services; false when no such alert is up.
bool pressAlertButton(const std::string& title);
// Saves to the path in the save panel shown by the Qt modal services
// (nullopt cancels); false when no save panel is up.
bool answerSavePanel(const std::optional<std::string>& path);
// Whether the save panel up now shows the view as its accessory, whole and
// inside the panel.
bool savePanelShows(View& accessory);
// Types the name into the name field of the save panel up, as the user
// does: whether its Save button takes it then, and in *note what the panel
// says of the name (empty for nothing).
bool typeSavePanelName(const std::string& name, std::string* note);

}  // namespace appkit::test
