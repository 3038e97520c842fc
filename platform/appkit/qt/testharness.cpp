#include "appkit/testharness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "appkit/event.h"
#include "appkit/qt/menus.h"
#include "appkit/qt/qtsupport.h"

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

}  // namespace

void ensureApplication() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qt::ensureGuiApplication();
}

void processEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
    const Hit hit = hitTest(view, point);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, modifierFlags);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, modifierFlags);
}

void drag(View& view, Point from, Point to, unsigned modifierFlags, int steps) {
    // The widget pressed keeps the mouse until the release, as Qt grabs it.
    const Hit hit = hitTest(view, from);
    sendMouse(hit, hit.inTop, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, modifierFlags);
    steps = std::max(1, steps);
    QPointF at = hit.inTop;
    for (int i = 1; i <= steps; ++i) {
        const float f = float(i) / float(steps);
        at = inTopLevel(view, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        sendMouse(hit, at, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, modifierFlags);
    }
    sendMouse(hit, at, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, modifierFlags);
}

void moveMouse(View& view, Point point) {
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
    QWidget* target = top->focusWidget() ? top->focusWidget() : top;
    const auto modifiers = qt::qtModifiersFromFlags(modifierFlags);
    for (char16_t c : characters) {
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
    const Hit hit = hitTest(view, point);
    const QPoint local = hit.target->mapFrom(hit.top, hit.inTop).toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, hit.top->mapToGlobal(hit.inTop).toPoint());
    QCoreApplication::sendEvent(hit.target, &event);
}

bool openMenuBarMenu(Window& window, const std::string& title, unsigned modifierFlags) {
    // A person's click comes after what the last one set going has happened.
    processEvents();
    for (QMenuBar* bar : qt::widgetOf(window)->findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction* action : bar->actions()) {
            if (!action->menu() || action->text() != QString::fromStdString(title)) continue;
            // The mouse arrives over the title with the keys held, and clicks.
            const QRect shown = bar->actionGeometry(action);
            if (!bar->rect().contains(shown)) return false;  // hidden behind the bar's "»"
            const QPointF over = shown.center();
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

Menu* shownMenu() { return qt::shownMenu(); }

bool chooseMenuItem(const std::string& title) {
    QMenu* menu = qt::shownQMenu();
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
        const QString shown = action->text().section(QLatin1Char('\t'), 0, 0);  // without its key
        if (action->isSeparator() || action->menu() || shown != QString::fromStdString(title)) continue;
        if (!action->isEnabled()) return false;
        // A click on the item: the menu closes, then the item acts.
        const QPointF at = menu->actionGeometry(action).center();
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
    if (QMenu* menu = qt::shownQMenu()) menu->close();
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
