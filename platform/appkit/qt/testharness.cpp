#include "appkit/testharness.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "appkit/event.h"
#include "appkit/qt/menus.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/x11input.h"

namespace appkit::test {

namespace {

struct Hit {
    QWidget* top;
    QWidget* target;
    QPointF inTop;
};

QPointF inTopLevel(View& view, Point point) {
    QWidget* widget = qt::widgetOf(view);
    const Point local = topLeftPointFromView(point, view.isFlipped(), view.bounds().size.height);
    return widget->mapTo(widget->window(), QPointF(local.x, local.y));
}

// The widget that real input at this point would reach.
Hit hitTest(View& view, Point point) {
    QWidget* top = qt::widgetOf(view)->window();
    const QPointF inTop = inTopLevel(view, point);
    QWidget* target = top->childAt(inTop.toPoint());
    return {top, target ? target : top, inTop};
}

void sendMouse(const Hit& hit, QPointF inTop, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               unsigned modifierFlags) {
    const QPointF local = hit.target->mapFrom(hit.top, inTop);
    QMouseEvent event(type, local, inTop, hit.top->mapToGlobal(inTop), button, buttons,
                      qt::qtModifiersFromFlags(modifierFlags));
    QCoreApplication::sendEvent(hit.target, &event);
}

QPointer<QWidget> g_hovered;

struct KeyName {
    char16_t character;
    int qtKey;
};

constexpr KeyName kKeys[] = {
    {UpArrowFunctionKey, Qt::Key_Up},   {DownArrowFunctionKey, Qt::Key_Down}, {LeftArrowFunctionKey, Qt::Key_Left},
    {RightArrowFunctionKey, Qt::Key_Right}, {HomeFunctionKey, Qt::Key_Home}, {EndFunctionKey, Qt::Key_End},
    {u'\t', Qt::Key_Tab},
    // Return ends a field's edit; the platform's delete character deletes backwards.
    {u'\r', Qt::Key_Return}, {0x7F, Qt::Key_Backspace}, {0x1B, Qt::Key_Escape},
};

Cursor::Shape fromQtCursor(Qt::CursorShape shape) {
    switch (shape) {
    case Qt::OpenHandCursor:
        return Cursor::Shape::OpenHand;
    case Qt::ClosedHandCursor:
        return Cursor::Shape::ClosedHand;
    case Qt::PointingHandCursor:
        return Cursor::Shape::PointingHand;
    default:
        return Cursor::Shape::Arrow;
    }
}

bool exposed(const QWidget* widget) {
    return widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
}

// Real input: on an X server the harness's clicks and keys travel through
// the server (x11input.h), so that Qt meets them as it meets a person's,
// grabs, mapping, focus and keyboard layout included; elsewhere they are
// sent to the widgets.
bool realInput() { return qt::x11::available(); }

// Returns once Qt has handled the awaited event, the last that the real
// input sent causes, as sent input has been handled on return.
class DeliveryWatcher : public QObject {
public:
    explicit DeliveryWatcher(std::function<bool(QEvent&)> awaited) : awaited_(std::move(awaited)) {
        qApp->installEventFilter(this);
    }
    void wait() {
        qt::x11::sync();
        waitFor([this] { return seen_; }, "the X server's input");
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (awaited_(*event)) seen_ = true;
        return false;
    }

private:
    std::function<bool(QEvent&)> awaited_;
    bool seen_ = false;
};

struct ModifierKey {
    unsigned flag;
    uint32_t keysym;
};

constexpr ModifierKey kModifierKeys[] = {
    {CommandKeyMask, 0xFFE3 /* Control_L */},
    {AlternateKeyMask, 0xFFE9 /* Alt_L */},
    {ShiftKeyMask, 0xFFE1 /* Shift_L */},
    {ControlKeyMask, 0xFFEB /* Super_L, Qt's Meta */},
};

void holdModifiers(unsigned flags, bool down) {
    for (const auto& m : kModifierKeys)
        if (flags & m.flag) qt::x11::pressKey(qt::x11::keyFor(m.keysym).code, down);
}

DeliveryWatcher keyEvent(QEvent::Type type, uint8_t keycode) {
    return DeliveryWatcher([type, keycode](QEvent& e) {
        return e.type() == type && static_cast<QKeyEvent&>(e).nativeScanCode() == keycode;
    });
}

// The keys held through an open menu, let go as it closes.
unsigned g_heldThroughMenu = 0;

void releaseHeldThroughMenu() {
    holdModifiers(g_heldThroughMenu, false);
    g_heldThroughMenu = 0;
    qt::x11::sync();
    processEvents();
}

// Every window the program shows is on the screen: the window manager has
// met it, and given it the keys if it gives new windows the keys.
bool shownWindowsMapped() {
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::all_of(tops.begin(), tops.end(), [](QWidget* w) { return !w->isVisible() || exposed(w); });
}

// The window comes to the front and takes the keys before a person's
// input reaches it, as a click on it would do. The server says where the
// keys go: a window shown and hidden since (a sheet) may have taken them
// while Qt still counts this one active. A window shown just before and not
// yet met by the window manager (as a loaded machine leaves it) would take
// them later, from under the person's typing: the person waits until the
// windows are up.
void bringToFront(QWidget* top) {
    waitFor(shownWindowsMapped, "the program's windows on the screen");
    const auto inFront = [top] {
        return exposed(top) && QApplication::activeWindow() == top && qt::x11::keyboardFocus() == top->winId();
    };
    if (inFront()) return;
    top->raise();
    top->activateWindow();
    // A window manager may keep the keys where the person's last input
    // went rather than give them to the program's own request (openbox
    // does): the person then picks the window from the task bar.
    if (runUntil(inFront, 0.5)) return;
    qt::x11::activateFromTaskBar(top->winId());
    waitFor(inFront, "the window in front with the keys");
}

// Moves the pointer to a point of the screen, or as far as the screen's
// edge towards it, as a person's mouse stops there; returns once Qt has
// seen it there (at once when it is there already: the server then sends
// nothing).
void realMove(QPoint global) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        global = {std::clamp(global.x(), area.left(), area.right()), std::clamp(global.y(), area.top(), area.bottom())};
    }
    if (QCursor::pos() == global) return;
    DeliveryWatcher moved([global](QEvent& e) {
        return e.type() == QEvent::MouseMove && static_cast<QMouseEvent&>(e).globalPosition().toPoint() == global;
    });
    qt::x11::movePointer(global);
    moved.wait();
}

// Two clicks of a test are two clicks, as a person's are: a press where
// the last one was, too soon after it, waits out the double-click time.
// Qt measures it between the times the server stamps on the presses, and a
// busy server may stamp a press well after it was sent: the time counts
// from when the program met the last press, by when it was stamped.
struct LastPress {
    QElapsedTimer met;
    QPoint at;
    uint8_t button = 0;
};
LastPress g_lastPress;

void waitOutDoubleClick(QPoint at, uint8_t button) {
    const QStyleHints& hints = *QGuiApplication::styleHints();
    if (g_lastPress.met.isValid() && g_lastPress.button == button &&
        (at - g_lastPress.at).manhattanLength() <= hints.mouseDoubleClickDistance()) {
        const qint64 left = hints.mouseDoubleClickInterval() - g_lastPress.met.elapsed();
        if (left > 0) runUntil([] { return false; }, double(left + 1) / 1000);
    }
}

void notePressMet(QPoint at, uint8_t button) {
    g_lastPress.met.start();
    g_lastPress.at = at;
    g_lastPress.button = button;
}

// A press of the button at `from`, moves in `steps` equal moves to `to`
// and the release, the keys held (and still held after, when `keepKeys`,
// for a menu that opens); returns once the release has been handled.
enum class Keys { Release, KeepHeld };
void realDrag(QPoint from, QPoint to, int steps, unsigned modifierFlags, uint8_t button = 1,
              Keys keys = Keys::Release) {
    holdModifiers(modifierFlags, true);
    realMove(from);
    // A person's press is handled before the release comes: what the press
    // opens (a menu) is up to meet it.
    waitOutDoubleClick(from, button);
    DeliveryWatcher pressed([](QEvent& e) { return e.type() == QEvent::MouseButtonPress; });
    qt::x11::pressButton(true, button);
    pressed.wait();
    notePressMet(from, button);
    for (int i = 1; i <= steps; ++i) realMove(from + (to - from) * i / steps);
    DeliveryWatcher released([](QEvent& e) { return e.type() == QEvent::MouseButtonRelease; });
    qt::x11::pressButton(false, button);
    released.wait();
    if (keys == Keys::KeepHeld) return;
    holdModifiers(modifierFlags, false);
    qt::x11::sync();
    processEvents();
}

// Returns once the window manager has answered every move, resize and
// mapping the program asked of it before, and Qt has met those answers.
// Until then the server may show a window where it stood, and Qt, having
// met an answer to an older request, agree with it: a click there would
// find the window gone from under it.
class ManagerAnswer : public QAbstractNativeEventFilter {
public:
    ManagerAnswer() { qApp->installNativeEventFilter(this); }
    ~ManagerAnswer() override { qApp->removeNativeEventFilter(this); }
    void wait() {
        if (!roundTrip_.asked()) return;
        waitFor([this] { return answered_; }, "the window manager's answer");
        processEvents();
    }

protected:
    bool nativeEventFilter(const QByteArray& type, void* event, qintptr*) override {
        if (type == "xcb_generic_event_t" && roundTrip_.isAnswer(event)) answered_ = true;
        return false;
    }

private:
    qt::x11::ManagerRoundTrip roundTrip_;
    bool answered_ = false;
};

// The point of the screen where the server shows that point of the
// top-level widget, once the window manager has answered what the program
// asked of the window; should Qt still not agree with the server, the click
// goes where the server shows the window.
QPoint onScreen(QWidget* top, QPointF inTop) {
    ManagerAnswer().wait();
    const auto shown = [top] { return qt::x11::windowRect(top->winId()); };
    waitFor([&] { return shown() == QRect(top->mapToGlobal(QPoint(0, 0)), top->size()); },
            "the window where the server shows it");
    const QRect where = shown();
    return (where.isNull() ? top->mapToGlobal(inTop) : where.topLeft() + inTop).toPoint();
}

// A click of the first button at a point of the screen, the keys held.
void realClick(QPoint global, unsigned modifierFlags, Keys keys = Keys::Release) {
    realDrag(global, global, 0, modifierFlags, 1, keys);
}

// Where the mouse meets the view's point on the screen, the window brought
// to the front first as a person's click brings it (unless a menu or a
// modal window is up, which the click meets as it is).
QPoint screenPointForClick(View& view, Point point) {
    QWidget* top = qt::widgetOf(view)->window();
    QWidget* modal = QApplication::activeModalWidget();
    if (!QApplication::activePopupWidget() && (!modal || modal == top)) bringToFront(top);
    return onScreen(top, inTopLevel(view, point));
}

struct KeySymbol {
    char16_t character;
    uint32_t keysym;
};

constexpr KeySymbol kKeySymbols[] = {
    {UpArrowFunctionKey, 0xFF52}, {DownArrowFunctionKey, 0xFF54}, {LeftArrowFunctionKey, 0xFF51},
    {RightArrowFunctionKey, 0xFF53}, {HomeFunctionKey, 0xFF50}, {EndFunctionKey, 0xFF57},
    {u'\t', 0xFF09}, {u'\r', 0xFF0D}, {0x7F, 0xFF08 /* BackSpace */}, {0x1B, 0xFF1B},
};

uint32_t keysymOf(char16_t c) {
    for (const auto& k : kKeySymbols)
        if (k.character == c) return k.keysym;
    return c < 0x100 ? c : 0x1000000u + c;
}

// Presses and releases the key of each symbol in turn, the keys held, on
// whatever has the keyboard now; returns once the last key's press has been
// handled. A key is released as soon as it is pressed, a person's quick
// tap: one held down until the program has handled the press would repeat,
// on a busy machine, once the server's repeat delay has passed.
void realKeys(const std::vector<uint32_t>& keysyms, unsigned modifierFlags) {
    holdModifiers(modifierFlags, true);
    for (uint32_t keysym : keysyms) {
        const qt::x11::Key key = qt::x11::keyFor(keysym);
        if (!key.code) {
            qWarning("no key of the keyboard types the symbol 0x%x", keysym);
            continue;
        }
        const bool shift = key.shifted && !(modifierFlags & ShiftKeyMask);
        if (shift) holdModifiers(ShiftKeyMask, true);
        DeliveryWatcher pressed = keyEvent(QEvent::KeyPress, key.code);
        qt::x11::pressKey(key.code, true);
        qt::x11::pressKey(key.code, false);
        pressed.wait();
        if (shift) holdModifiers(ShiftKeyMask, false);
    }
    holdModifiers(modifierFlags, false);
    qt::x11::sync();
    processEvents();
}

}  // namespace

void ensureApplication() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qt::ensureGuiApplication();
    // The quick hand of a person who set a short double-click time: the
    // harness's separate clicks at one place wait it out (realDrag).
    if (realInput()) QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
}

void processEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool waitFor(const std::function<bool()>& done, const char* what) {
    constexpr double kStuck = 60;
    if (runUntil(done, kStuck)) return true;
    qWarning("%s did not come in a minute: something is stuck", what);
    return false;
}

bool runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    if (done()) return true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > qint64(timeoutSeconds * 1000)) loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

std::string artifactPath(const std::string& fileName) {
    const char* dir = std::getenv("TARN_TEST_ARTIFACTS");
    const std::filesystem::path folder =
        dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "tarn-test-artifacts";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / fileName).string();
}

bool grabPng(Window& window, const std::string& path) {
    return qt::widgetOf(window)->grab().save(QString::fromStdString(path), "PNG");
}

bool grabPng(View& view, const std::string& path) {
    return qt::widgetOf(view)->grab().save(QString::fromStdString(path), "PNG");
}

bool grabPng(const std::vector<Window*>& windows, const std::string& path) {
    QRect area;
    for (Window* window : windows)
        if (qt::widgetOf(*window)->isVisible()) area |= qt::widgetOf(*window)->geometry();
    if (area.isEmpty()) return false;
    QPixmap picture(area.size());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (Window* window : windows) {
            QWidget* widget = qt::widgetOf(*window);
            if (widget->isVisible()) painter.drawPixmap(widget->geometry().topLeft() - area.topLeft(), widget->grab());
        }
    }
    return picture.save(QString::fromStdString(path), "PNG");
}

bool grabScreenPng(const std::string& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

Color pixelAt(Window& window, Point point) {
    const QImage image = qt::widgetOf(window)->grab().toImage();
    if (!(point.x >= 0 && point.y >= 0 && point.x < float(image.width()) && point.y < float(image.height())))
        return Color::clearColor();
    const int x = int(point.x), row = image.height() - 1 - int(point.y);
    return qt::fromQColor(image.pixelColor(x, row));
}

void setApplicationActive(bool active) {
    QApplicationStateChangeEvent event(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &event);
}

void resizeByUser(Window& window, Size size) {
    qt::widgetOf(window)->resize(qt::widgetSizeForContent(window, qt::toQRect({{0, 0}, size}).size()));
}

void click(View& view, Point point, unsigned modifierFlags) {
    if (realInput()) {
        realClick(screenPointForClick(view, point), modifierFlags);
        return;
    }
    const Hit hit = hitTest(view, point);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, modifierFlags);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, modifierFlags);
}

void drag(View& view, Point from, Point to, unsigned modifierFlags, int steps) {
    steps = std::max(1, steps);
    if (realInput()) {
        const QPoint start = screenPointForClick(view, from);
        realDrag(start, screenPointForClick(view, to), steps, modifierFlags);
        return;
    }
    // The widget pressed keeps the mouse until the release, as Qt grabs it.
    const Hit hit = hitTest(view, from);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, modifierFlags);
    QPointF at = hit.inTop;
    for (int i = 1; i <= steps; ++i) {
        const float f = float(i) / float(steps);
        at = inTopLevel(view, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        sendMouse(hit, at, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, modifierFlags);
    }
    sendMouse(hit, at, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, modifierFlags);
}

void moveMouse(View& view, Point point) {
    if (realInput()) {
        realMove(screenPointForClick(view, point));
        return;
    }
    const Hit hit = hitTest(view, point);
    if (g_hovered != hit.target) {
        if (g_hovered) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(g_hovered, &leave);
        }
        g_hovered = hit.target;
        const QPointF local = hit.target->mapFrom(hit.top, hit.inTop);
        QEnterEvent enter(local, hit.inTop, hit.top->mapToGlobal(hit.inTop));
        QCoreApplication::sendEvent(hit.target, &enter);
    }
    sendMouse(hit, hit.inTop, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, 0);
}

Cursor::Shape cursorShapeAt(View& view, Point point) {
    moveMouse(view, point);
    if (const QCursor* pushed = QGuiApplication::overrideCursor()) return fromQtCursor(pushed->shape());
    for (QWidget* w = hitTest(view, point).target; w; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_SetCursor)) return fromQtCursor(w->cursor().shape());
    return Cursor::Shape::Arrow;
}

void typeKeys(Window& window, const std::u16string& characters, unsigned modifierFlags) {
    QWidget* top = qt::widgetOf(window);
    if (realInput()) {
        // A window under a sheet or dialog gets its keys through it.
        QWidget* modal = QApplication::activeModalWidget();
        bringToFront(modal ? modal : top);
        std::vector<uint32_t> keysyms;
        for (char16_t c : characters) keysyms.push_back(keysymOf(c));
        realKeys(keysyms, modifierFlags);
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) top = modal;
    const auto modifiers = qt::qtModifiersFromFlags(modifierFlags);
    for (char16_t c : characters) {
        // Each key goes where the focus is as it comes: a Tab moves it on.
        QWidget* target = top->focusWidget() ? top->focusWidget() : top;
        int key = QChar(c).toUpper().unicode();
        QString text{QChar(c)};
        for (const auto& k : kKeys)
            if (k.character == c) key = k.qtKey;
        if ((c >= 0xF700 && c <= 0xF8FF) || c == 0x7F) text.clear();  // function keys type no text
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }
}

bool hasKeyboardFocus(View& view) { return qt::widgetOf(view)->hasFocus(); }

namespace {
bool ringAtLeftEdge(QWidget& control) {
    // A scrolled view draws its ring around what it shows, inside its frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&control)) return ringAtLeftEdge(*area->viewport());
    const QImage image = control.grab().toImage();
    if (image.isNull()) return false;
    const QColor shown = image.pixelColor(1, image.height() / 2);
    const QColor ring = qt::toQColor(Color::keyboardFocusIndicatorColor());
    constexpr int kTolerance = 2;
    return std::abs(shown.red() - ring.red()) <= kTolerance && std::abs(shown.green() - ring.green()) <= kTolerance &&
           std::abs(shown.blue() - ring.blue()) <= kTolerance;
}
}  // namespace

bool showsFocusRing(View& control) { return ringAtLeftEdge(*qt::widgetOf(control)); }

bool setKeyboardLayouts(const std::string& layouts, bool useLast) {
    if (!realInput()) return false;
    // Caps Lock switches to the first layout, Shift and Caps Lock to the last.
    const std::string command =
        "setxkbmap -layout '" + layouts + "' -option '' -option grp:shift_caps_switch >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // The key that switches acts in the server, whichever window has the
    // keys, and none of the program's may (a test puts the layout back once
    // its window is closed): nothing waits for Qt to meet the key itself.
    // The server tells Qt of the new keymap and layout before any key sent
    // after, so the next keys are read in the layout chosen.
    const qt::x11::Key key = qt::x11::keyFor(useLast ? 0xFE0Eu /* ISO_Last_Group */ : 0xFE0Cu /* ISO_First_Group */);
    if (!key.code) return false;
    if (key.shifted) holdModifiers(ShiftKeyMask, true);
    qt::x11::pressKey(key.code, true);
    qt::x11::pressKey(key.code, false);
    if (key.shifted) holdModifiers(ShiftKeyMask, false);
    qt::x11::sync();
    processEvents();
    return true;
}

std::string clipboardString() { return QApplication::clipboard()->text().toStdString(); }

unsigned dropFiles(View& view, const std::vector<std::string>& paths, unsigned sourceOperationMask) {
    const Rect bounds = view.bounds();
    const Hit hit = hitTest(view, {bounds.midX(), bounds.midY()});
    const QPoint local = hit.target->mapFrom(hit.top, hit.inTop).toPoint();
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    Qt::DropActions actions;
    if (sourceOperationMask & DragOperationCopy) actions |= Qt::CopyAction;
    if (sourceOperationMask & DragOperationLink) actions |= Qt::LinkAction;

    // Qt hands the drag to the nearest widget up the chain that takes drops.
    QDragEnterEvent enter(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hit.target, &enter);
    if (!enter.isAccepted()) return DragOperationNone;
    const unsigned answered = enter.dropAction() == Qt::LinkAction   ? DragOperationLink
                              : enter.dropAction() == Qt::CopyAction ? DragOperationCopy
                                                                     : DragOperationNone;
    QDragMoveEvent move(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hit.target, &move);
    if (move.isAccepted()) {
        QDropEvent drop(QPointF(local), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(hit.target, &drop);
    } else {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(hit.target, &leave);
    }
    return answered;
}

}  // namespace appkit::test

namespace appkit::test {

void rightClick(View& view, Point point) {
    if (realInput()) {
        const QPoint at = screenPointForClick(view, point);
        realDrag(at, at, 0, 0, 3);
        return;
    }
    const Hit hit = hitTest(view, point);
    const QPoint local = hit.target->mapFrom(hit.top, hit.inTop).toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, hit.top->mapToGlobal(hit.inTop).toPoint());
    QCoreApplication::sendEvent(hit.target, &event);
}

void awaitWindowManager() {
    if (realInput()) ManagerAnswer().wait();
    processEvents();
}

void bringToFront(Window& window) {
    if (realInput()) {
        bringToFront(qt::widgetOf(window));
    } else {
        window.makeKeyAndOrderFront();
        processEvents();
    }
}

bool openMenuBarMenu(Window& window, const std::string& title, unsigned modifierFlags) {
    // A person's click comes after what the last one set going has happened.
    processEvents();
    if (realInput()) {
        // No one can click the bar of a window off the screen.
        if (!qt::widgetOf(window)->isVisible()) return false;
        // Coming to the front may resize the window, and its rows of titles with it.
        bringToFront(qt::widgetOf(window));
    }
    for (QMenuBar* bar : qt::widgetOf(window)->findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction* action : bar->actions()) {
            if (!action->menu() || action->text() != QString::fromStdString(title)) continue;
            // The mouse arrives over the title with the keys held, and clicks.
            const QRect shown = bar->actionGeometry(action);
            if (!bar->rect().contains(shown)) return false;  // hidden behind the bar's "»"
            const QPointF over = shown.center();
            if (realInput()) {
                realClick(onScreen(bar->window(), bar->mapTo(bar->window(), over)), modifierFlags, Keys::KeepHeld);
                // The menu is up once the server shows it; an empty one closes at once.
                g_heldThroughMenu = modifierFlags;
                if (!shownMenu()) releaseHeldThroughMenu();
                return true;
            }
            const auto modifiers = qt::qtModifiersFromFlags(modifierFlags);
            for (const auto& [type, button, buttons] :
                 {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
                  std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
                  std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
                QMouseEvent event(type, over, bar->mapToGlobal(over), button, buttons, modifiers);
                QCoreApplication::sendEvent(bar, &event);
            }
            return true;
        }
    }
    return false;
}

Menu* shownMenu() {
    // On an X server a menu is shown once the server shows it; an empty one
    // closes at once.
    if (const QPointer<QMenu> menu = qt::shownQMenu(); menu && realInput()) {
        const auto closed = [&] { return !menu || qt::shownQMenu() != menu; };
        waitFor([&] { return closed() || exposed(menu); }, "the menu shown or closed");
        if (closed() || !exposed(menu)) return nullptr;
    }
    return qt::shownMenu();
}

bool chooseMenuItem(const std::string& title) {
    QMenu* menu = qt::shownQMenu();
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
        const QString shown = action->text().section(QLatin1Char('\t'), 0, 0);  // without its key
        if (action->isSeparator() || action->menu() || shown != QString::fromStdString(title)) continue;
        if (!action->isEnabled()) return false;
        // A click on the item: the menu closes, then the item acts.
        const QPointF at = menu->actionGeometry(action).center();
        if (realInput()) {
            realClick(menu->mapToGlobal(at).toPoint(), 0);
            releaseHeldThroughMenu();
            return true;
        }
        for (const auto& [type, button, buttons] :
             {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
              std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
              std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
            // The keys held as the menu opened are still held.
            QMouseEvent event(type, at, menu->mapToGlobal(at), button, buttons,
                              qt::qtModifiersFromFlags(qt::currentModifierFlags()));
            QCoreApplication::sendEvent(menu, &event);
        }
        return true;
    }
    return false;
}

void dismissMenu() {
    QMenu* menu = qt::shownQMenu();
    if (menu && realInput()) {
        // The keys go first: a menu takes no Escape with Control held.
        releaseHeldThroughMenu();
        realKeys({0xFF1B /* Escape */}, 0);
    } else if (menu) {
        menu->close();
    }
}

bool popUpShowsWhole(View& popUpButton, const std::string& title) {
    return qt::popUpShowsWhole(*qt::widgetOf(popUpButton), title);
}

std::string shownTitle(Window& window) { return qt::widgetOf(window)->windowTitle().toStdString(); }

std::optional<ShownAlert> shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        QFont titleFont = box->font();
        titleFont.setBold(true);
        // Room for the title and at least the close and minimise buttons beside it.
        constexpr int kLeastButtons = 60;
        const int needed = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kLeastButtons;
        int width = box->width();
        if (realInput()) {
            // The width the server gives the box once the window manager has
            // put it up, not what Qt asked for or last heard.
            const auto shown = [box] { return qt::x11::windowRect(box->winId()); };
            waitFor([&] { return exposed(box) && shown().size() == box->size(); }, "the alert on the screen");
            width = shown().width();
        }
        return ShownAlert{box->windowTitle().toStdString(), width >= needed};
    }
    return std::nullopt;
}

bool grabShownAlertPng(const std::string& path) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) return box->grab().save(QString::fromStdString(path), "PNG");
    }
    return false;
}

std::optional<std::string> focusedAlertButton() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        for (QAbstractButton* button : box->buttons())
            if (button->hasFocus()) return button->text().toStdString();
    }
    return std::nullopt;
}

bool alertButtonShowsFocusRing(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromStdString(title)) return ringAtLeftEdge(*button);
    }
    return false;
}

bool pressAlertButton(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QString::fromStdString(title)) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

namespace {
QFileDialog* shownSavePanel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget);
            dialog && dialog->isVisible() && dialog->acceptMode() == QFileDialog::AcceptSave)
            return dialog;
    return nullptr;
}
}  // namespace

bool answerSavePanel(const std::optional<std::string>& path) {
    QFileDialog* dialog = shownSavePanel();
    if (!dialog) return false;
    if (!path) {
        dialog->reject();
        return true;
    }
    const std::filesystem::path chosen(*path);
    dialog->setDirectory(QString::fromStdString(chosen.parent_path().string()));
    // Typed into the name field, as the user does.
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        field->setText(QString::fromStdString(chosen.filename().string()));
    // QFileDialog hides its own accept; the dialog's public one reaches it.
    static_cast<QDialog*>(dialog)->accept();
    return true;
}

bool typeSavePanelName(const std::string& name, std::string* note) {
    QFileDialog* dialog = shownSavePanel();
    auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!field || !buttons) return false;
    field->setText(QString::fromStdString(name));
    processEvents();
    const auto* said = dialog->findChild<QLabel*>(QStringLiteral("appkitNameNote"));
    *note = said && said->isVisible() ? said->text().toStdString() : std::string();
    for (const QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::AcceptRole)
            return button->isEnabled();
    return false;
}

bool savePanelShows(View& accessory) {
    QFileDialog* dialog = shownSavePanel();
    QWidget* widget = qt::widgetOf(accessory);
    if (!dialog || !widget->isVisible() || !dialog->isAncestorOf(widget)) return false;
    // Shown means seen: the whole view inside the dialog, not squeezed to a line.
    const QRect inDialog(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
    const Size size = accessory.frame().size;
    return widget->width() >= int(size.width) && widget->height() >= int(size.height) &&
           dialog->rect().contains(inDialog);
}

}  // namespace appkit::test
