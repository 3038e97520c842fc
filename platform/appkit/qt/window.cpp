#include "appkit/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "appkit/application.h"
#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/menubar.h"
#include "appkit/qt/menus.h"
#include "appkit/qt/qtsupport.h"

namespace appkit {

namespace {

std::vector<Window*>& allWindows() {
    static std::vector<Window*> windows;
    return windows;
}

Window* g_mainWindow = nullptr;

float screenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? float(screen->geometry().height()) : 0;
}

Rect fromQRect(const QRect& r) { return {float(r.x()), float(r.y()), float(r.width()), float(r.height())}; }

// A sheet's parent is the window that counts as main while the sheet is
// up, and a drawer's window while its drawer has the keys.
Window* documentWindowOf(Window* window) {
    while (window && (window->sheetParent() || window->parentWindow()))
        window = window->sheetParent() ? window->sheetParent() : window->parentWindow();
    return window;
}

void makeMain(Window* window) {
    if (window == g_mainWindow) return;
    Window* previous = g_mainWindow;
    g_mainWindow = window;
    if (previous && previous->delegate()) previous->delegate()->windowDidResignMain(*previous);
    if (window && window->delegate()) window->delegate()->windowDidBecomeMain(*window);
}

// Follows Qt's focus window. While the application is inactive the main
// window keeps its standing, as it does on the old platform.
void watchFocus() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
        if (!focus) return;
        for (Window* window : allWindows()) {
            if (qt::widgetOf(*window)->windowHandle() == focus) {
                makeMain(documentWindowOf(window));
                return;
            }
        }
    });
}

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window& window) : window_(window) {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Tab and Shift+Tab from any widget of the window end here.
    bool focusNextPrevChild(bool next) override;

private:
    Window& window_;
};

}  // namespace

struct Window::Impl {
    WindowWidget* widget = nullptr;  // owned
    std::unique_ptr<qt::MenuBarRows> menuBars;  // in the widget, above the content, while the main menu shows
    QWidget* contentHolder = nullptr;  // in the widget, below the menu bar; holds the content view's widget
    WindowDelegate* delegate = nullptr;
    QSize expectedSize;               // the size last set by the program, not by the user
    std::optional<Rect> userFrame;    // the frame before zooming to the screen
    Window* sheetParent = nullptr;
    Window* attachedSheet = nullptr;
    Window* parentWindow = nullptr;
    bool showsResizeIndicator = true;
    bool closeWithoutAsking = false;
    std::string title;  // as the program set it; the window system shows the program's name for none

    void showTitle() const {
        const std::string& shown = title.empty() ? Application::displayName() : title;
        widget->setWindowTitle(QString::fromStdString(shown));
    }

    ~Impl() {
        menuBars.reset();  // its rows lie in the widget
        delete widget;
    }
    void closed(Window& window);
    int menuBarHeight() const { return menuBars ? menuBars->height() : 0; }
    // The bar's rows for a width: fewer titles fit a narrower window.
    void fitMenuBars(int width) const {
        if (menuBars) menuBars->fit(width);
    }
    // The highest the content's top edge stands on the screen: below the
    // window's frame and menu bar, which stay on the screen.
    int highestContentTop() const {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QWindow* handle = widget->windowHandle();
        return (screen ? screen->availableGeometry().top() : 0) + menuBarHeight() +
               (handle ? handle->frameMargins().top() : 0);
    }
    // Lays the menu bar and the content out in a widget of that size.
    void layOut(QSize size) {
        fitMenuBars(size.width());
        const int bar = menuBarHeight();
        if (menuBars) menuBars->layOut(size.width());
        contentHolder->setGeometry(0, bar, size.width(), std::max(size.height() - bar, 0));
    }
    // The widget's size for a content size, and back.
    QSize widgetSize(QSize content) const {
        fitMenuBars(content.width());
        return content + QSize(0, menuBarHeight());
    }
    QSize contentSize(QSize widgetSize) const {
        fitMenuBars(widgetSize.width());
        return widgetSize - QSize(0, menuBarHeight());
    }
};

namespace {

void WindowWidget::closeEvent(QCloseEvent* event) {
    Window::Impl& impl = window_.impl();
    const bool ask = !impl.closeWithoutAsking;
    impl.closeWithoutAsking = false;
    if (ask && impl.delegate && !impl.delegate->windowShouldClose(window_)) {
        event->ignore();
        return;
    }
    if (impl.delegate) impl.delegate->windowWillClose(window_);
    event->accept();
    hide();
    impl.closed(window_);
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    Window::Impl& impl = window_.impl();
    const QSize size = event->size();
    const QSize content = impl.contentSize(size);
    if (size != impl.expectedSize && impl.delegate) {
        const Size answer =
            impl.delegate->windowWillResize(window_, {float(content.width()), float(content.height())});
        const QSize wanted = impl.widgetSize(qt::toQRect({{0, 0}, answer}).size());
        if (wanted != size) {
            impl.expectedSize = wanted;
            resize(wanted);
            return;
        }
    }
    impl.expectedSize = size;
    impl.layOut(size);
    window_.contentView().setFrameSize({float(content.width()), float(content.height())});
}

void WindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt's maximise button plays the zoom button.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        window_.performZoom();
    }
}

bool WindowWidget::focusNextPrevChild(bool next) {
    QWidget* target = qt::nextKeyView(*this, next);
    if (target) target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return target != nullptr;
}

}  // namespace

void Window::Impl::closed(Window& window) {
    if (g_mainWindow == &window) makeMain(nullptr);
    const bool othersShown = std::any_of(allWindows().begin(), allWindows().end(),
                                         [&](Window* w) { return w != &window && w->isVisible(); });
    if (!othersShown) qt::lastWindowClosed();
}

Window::Window(const Rect& contentRect) : impl_(std::make_unique<Impl>()) {
    qt::ensureGuiApplication();
    watchFocus();
    impl_->widget = new WindowWidget(*this);
    // The window system's window exists from the start, so that its frame is
    // known before the first placement (see highestContentTop).
    impl_->widget->winId();
    contentView_ = std::make_unique<View>(Rect{{0, 0}, contentRect.size});
    contentView_->window_ = this;
    impl_->contentHolder = new QWidget(impl_->widget);
    QWidget* content = qt::widgetOf(*contentView_);
    content->setParent(impl_->contentHolder);
    content->show();
    allWindows().push_back(this);
    impl_->showTitle();
    setFrame(contentRect, false);
}

Window::~Window() {
    if (impl_->attachedSheet) endSheet(*impl_->attachedSheet);
    if (impl_->sheetParent) impl_->sheetParent->endSheet(*this);
    if (g_mainWindow == this) g_mainWindow = nullptr;
    std::erase(allWindows(), this);
    for (Window* window : allWindows())
        if (window->impl_->parentWindow == this) window->impl_->parentWindow = nullptr;
    contentView_.reset();  // its widget lies inside the window's
}

void Window::setTitle(const std::string& title) {
    impl_->title = title;
    impl_->showTitle();
    for (Window* part : allWindows())
        if (part->impl_->parentWindow == this) part->setTitle(title);
}

std::string Window::title() const { return impl_->title; }

Rect Window::frame() const {
    const QRect content = impl_->widget->geometry().adjusted(0, impl_->menuBarHeight(), 0, 0);
    return flipRect(fromQRect(content), screenHeight());
}

void Window::setFrame(const Rect& frame, bool display, bool) {
    QRect target = qt::toQRect(flipRect(frame, screenHeight()));
    impl_->fitMenuBars(target.width());
    // The window system keeps a window's top edge, its frame included, on the
    // screen, as the old platform kept windows below its menu bar. A window
    // placed higher would be moved down behind the program's back, once more
    // on each resize, so it is placed where it will stay.
    if (target.top() < impl_->highestContentTop()) target.moveTop(impl_->highestContentTop());
    const QRect widgetRect = target.adjusted(0, -impl_->menuBarHeight(), 0, 0);
    impl_->expectedSize = widgetRect.size();
    impl_->widget->setGeometry(widgetRect);
    impl_->layOut(widgetRect.size());
    // A hidden window hears of its new size only when shown; the content follows now.
    contentView_->setFrameSize({float(target.width()), float(target.height())});
    if (display && impl_->widget->isVisible()) impl_->widget->repaint();
}

void Window::setContentSize(Size size) { setFrame({frame().origin, size}, true); }

void Window::setContentMinSize(Size size) {
    impl_->widget->setMinimumSize(impl_->widgetSize(qt::toQRect({{0, 0}, size}).size()));
}

void Window::setContentMaxSize(Size size) {
    impl_->widget->setMaximumSize(impl_->widgetSize(qt::toQRect({{0, 0}, size}).size()));
}

void Window::setDelegate(WindowDelegate* delegate) { impl_->delegate = delegate; }

WindowDelegate* Window::delegate() const { return impl_->delegate; }

void Window::makeKeyAndOrderFront() {
    impl_->widget->show();
    // The offscreen platform stacks nothing and says so on every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) impl_->widget->raise();
    impl_->widget->activateWindow();
}

void Window::orderOut() {
    impl_->widget->hide();
    if (g_mainWindow == this) makeMain(nullptr);
}

bool Window::isVisible() const { return impl_->widget->isVisible(); }

bool Window::isMainWindow() const { return g_mainWindow == this; }

Window* Window::mainWindow() { return g_mainWindow; }

void Window::performClose() { impl_->widget->close(); }

void Window::close() {
    impl_->closeWithoutAsking = true;
    impl_->widget->close();
    impl_->closeWithoutAsking = false;
}

Rect Window::standardFrame() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect available = screen->availableGeometry();
    available.setTop(impl_->highestContentTop());
    return flipRect(fromQRect(available), screenHeight());
}

void Window::performZoom() {
    const Rect standard = standardFrame();
    if (standard.isEmpty()) return;
    const Rect current = frame();
    const bool zoomedNow = current == standard && impl_->userFrame;
    const Rect target = zoomedNow ? *impl_->userFrame : standard;
    if (impl_->delegate && !impl_->delegate->windowShouldZoom(*this, target)) return;
    impl_->userFrame = zoomedNow ? std::nullopt : std::optional<Rect>(current);
    setFrame(target, true);
}

void Window::setShowsMainMenu(bool shows) {
    if (shows == (impl_->menuBars != nullptr)) return;
    const Rect content = frame();
    if (shows) {
        impl_->menuBars = std::make_unique<qt::MenuBarRows>(*impl_->widget);
        impl_->menuBars->fit(qt::toQRect(content).width(), true);
    } else {
        impl_->menuBars.reset();
    }
    setFrame(content, true);
}

bool Window::showsMainMenu() const { return impl_->menuBars != nullptr; }

void Window::setShowsResizeIndicator(bool shows) { impl_->showsResizeIndicator = shows; }

bool Window::showsResizeIndicator() const { return impl_->showsResizeIndicator; }

void Window::makeFirstResponder(View& view) {
    if (view.acceptsFirstResponder()) view.peer().takeFocus();
}

void Window::beginSheet(Window& sheet) {
    if (impl_->attachedSheet || sheet.impl_->sheetParent || &sheet == this) return;
    impl_->attachedSheet = &sheet;
    sheet.impl_->sheetParent = this;
    QWidget* widget = sheet.impl_->widget;
    widget->setParent(impl_->widget, Qt::Sheet);
    widget->setWindowModality(Qt::WindowModal);
    // Hangs from the middle of the parent's top edge.
    const QRect parent = impl_->widget->geometry();
    widget->move(parent.x() + (parent.width() - widget->width()) / 2, parent.y());
    sheet.makeKeyAndOrderFront();
}

void Window::endSheet(Window& sheet) {
    if (impl_->attachedSheet != &sheet) return;
    impl_->attachedSheet = nullptr;
    sheet.impl_->sheetParent = nullptr;
    QWidget* widget = sheet.impl_->widget;
    const bool shown = widget->isVisible();
    widget->setParent(nullptr, Qt::Window);
    widget->setWindowModality(Qt::NonModal);
    if (shown) widget->show();
}

Window* Window::attachedSheet() const { return impl_->attachedSheet; }

Window* Window::sheetParent() const { return impl_->sheetParent; }

void Window::setParentWindow(Window* parent) {
    impl_->parentWindow = parent == this ? nullptr : parent;
    if (impl_->parentWindow) setTitle(impl_->parentWindow->title());
}

Window* Window::parentWindow() const { return impl_->parentWindow; }

}  // namespace appkit

namespace appkit::qt {

QWidget* widgetOf(Window& window) { return window.impl().widget; }

Window* windowOfWidget(const QWidget* widget) {
    for (Window* window : allWindows())
        if (window->impl().widget == widget) return window;
    return nullptr;
}

QSize widgetSizeForContent(Window& window, QSize content) { return window.impl().widgetSize(content); }

void displayNameChanged() {
    for (Window* window : allWindows()) window->impl().showTitle();
}

void mainMenuChanged() {
    for (Window* window : allWindows())
        if (MenuBarRows* bars = window->impl().menuBars.get()) {
            const Rect content = window->frame();
            bars->fit(toQRect(content).width(), true);
            // The bar's height may have changed with its contents.
            window->setFrame(content, false);
        }
}

}  // namespace appkit::qt
