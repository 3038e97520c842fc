#include "appkit/qt/viewwidget.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "appkit/menu.h"
#include "appkit/qt/keycharacter.h"
#include "appkit/qt/menus.h"
#include "appkit/qt/qtgraphicscontext.h"
#include "appkit/qt/keycharacter.h"
#include "appkit/qt/qtsupport.h"

namespace appkit {

std::unique_ptr<ViewPeer> makeViewPeer(View& view) {
    qt::ensureGuiApplication();
    return std::make_unique<qt::QtViewPeer>(new qt::ViewWidget(view));
}

}  // namespace appkit

namespace appkit::qt {

namespace {

struct KeyCode {
    int qtKey;
    char16_t character;
};

constexpr KeyCode kFunctionKeys[] = {
    {Qt::Key_Up, UpArrowFunctionKey},   {Qt::Key_Down, DownArrowFunctionKey},
    {Qt::Key_Left, LeftArrowFunctionKey}, {Qt::Key_Right, RightArrowFunctionKey},
    {Qt::Key_Home, HomeFunctionKey},    {Qt::Key_End, EndFunctionKey},
    {Qt::Key_Tab, u'\t'},
};

std::u16string charactersOf(const QKeyEvent* event) {
    for (const auto& k : kFunctionKeys)
        if (event->key() == k.qtKey) return std::u16string(1, k.character);
    const QString text = event->text();
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

DraggingInfo draggingInfo(const QMimeData* data, Qt::DropActions actions) {
    DraggingInfo info;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) info.filenames.push_back(url.toLocalFile().toStdString());
    if (actions & Qt::CopyAction) info.sourceOperationMask |= DragOperationCopy;
    if (actions & Qt::LinkAction) info.sourceOperationMask |= DragOperationLink;
    return info;
}

Qt::DropAction dropAction(unsigned operation) {
    if (operation & DragOperationLink) return Qt::LinkAction;
    if (operation & DragOperationCopy) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

}  // namespace

QtViewPeer::QtViewPeer(QWidget* widget) : widget_(widget) {}

QtViewPeer::~QtViewPeer() { delete widget_.data(); }

void QtViewPeer::setSuperviewPeer(ViewPeer* superview) {
    auto* parent = superview ? static_cast<QtViewPeer*>(superview)->widget() : nullptr;
    widget_->setParent(parent);
}

void QtViewPeer::setGeometry(const Rect& topLeftRect) { widget_->setGeometry(toQRect(topLeftRect)); }

void QtViewPeer::setVisible(bool visible) {
    // A widget without a parent would become a window of its own; it is shown
    // once it is placed in one.
    if (widget_->parentWidget()) widget_->setVisible(visible);
}

void QtViewPeer::setNeedsDisplay() { widget_->update(); }

void QtViewPeer::setOpaque(bool opaque) { widget_->setAttribute(Qt::WA_OpaquePaintEvent, opaque); }

void QtViewPeer::setAcceptsFileDrops(bool accepts) { widget_->setAcceptDrops(accepts); }

void QtViewPeer::setAcceptsFocus(bool accepts) { widget_->setFocusPolicy(accepts ? Qt::StrongFocus : Qt::NoFocus); }

void QtViewPeer::takeFocus() { widget_->setFocus(Qt::OtherFocusReason); }

void QtViewPeer::setEnabled(bool enabled) { widget_->setEnabled(enabled); }

QWidget* widgetOf(View& view) {
    auto* peer = dynamic_cast<QtViewPeer*>(&view.peer());
    return peer ? peer->widget() : nullptr;
}

ViewWidget::ViewWidget(View& view) : view_(view) {
    // Tracking and cursor rectangles need every move, buttons down or not.
    setMouseTracking(true);
}

bool ViewWidget::event(QEvent* event) {
    // Tab belongs to the view (the player rotates its windows with it), not
    // to Qt's focus chain.
    if (event->type() == QEvent::KeyPress && view_.acceptsFirstResponder()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

Point ViewWidget::viewPoint(QPointF position) const {
    return viewPointFromTopLeft({float(position.x()), float(position.y())}, view_.isFlipped(),
                                view_.bounds().size.height);
}

Event ViewWidget::mouseEvent(QPointF position, QPointF globalPosition, Qt::KeyboardModifiers modifiers) {
    Event event;
    event.locationInWindow = view_.convertPointToView(viewPoint(position), nullptr);
    event.deltaX = float(globalPosition.x() - lastGlobalPosition_.x());
    event.deltaY = float(globalPosition.y() - lastGlobalPosition_.y());
    event.modifierFlags = modifierFlagsFromQt(modifiers);
    lastGlobalPosition_ = globalPosition;
    return event;
}

void ViewWidget::showCursorAt(Point point) {
    if (const auto cursor = view_.cursorAt(point)) {
        setCursor(toQtCursor(cursor->shape()));
    } else {
        unsetCursor();
    }
}

void ViewWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const float height = view_.bounds().size.height;
    QtGraphicsContext context(painter, height, view_.isFlipped());
    const QRectF area = event->rect();
    const Rect dirty{float(area.x()), float(area.y()), float(area.width()), float(area.height())};
    view_.drawRect(context, view_.isFlipped() ? dirty : flipRect(dirty, height));
}

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A click with Control held (Meta here) is the one-button mouse's right click.
    if ((event->modifiers() & Qt::MetaModifier) && openMenuAt(event->globalPosition().toPoint())) return;
    lastGlobalPosition_ = event->globalPosition();
    view_.mouseDown(mouseEvent(event->position(), event->globalPosition(), event->modifiers()));
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const Point point = viewPoint(event->position());
    const Event e = mouseEvent(event->position(), event->globalPosition(), event->modifiers());
    view_.mouseMovedTo(point, e);
    if (event->buttons() & Qt::LeftButton) {
        view_.mouseDragged(e);
    } else {
        showCursorAt(point);
    }
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    view_.mouseUp(mouseEvent(event->position(), event->globalPosition(), event->modifiers()));
}

void ViewWidget::enterEvent(QEnterEvent* event) {
    const Point point = viewPoint(event->position());
    view_.mouseMovedTo(point, mouseEvent(event->position(), event->globalPosition(), event->modifiers()));
    showCursorAt(point);
}

void ViewWidget::leaveEvent(QEvent*) {
    Event e;
    e.modifierFlags = currentModifierFlags();
    view_.mouseLeft(e);
}

void ViewWidget::keyPressEvent(QKeyEvent* event) {
    if (const auto e = keyEvent(event)) view_.keyDown(*e);
}

void ViewWidget::keyReleaseEvent(QKeyEvent* event) {
    if (const auto e = keyEvent(event)) view_.keyUp(*e);
}

void ViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!openMenuAt(event->globalPos())) event->ignore();
}

bool ViewWidget::openMenuAt(QPoint globalPosition) {
    // Without a menu of its own a view leaves the click to its superview.
    View* owner = &view_;
    while (owner && !owner->menu()) owner = owner->superview();
    if (!owner) return false;
    Menu& menu = *owner->menu();
    const std::weak_ptr<void> lifetime = menu.lifetime();
    menu.update(owner);
    if (!lifetime.expired()) popUpMenu(menu, owner, globalPosition, this);
    return true;
}

std::optional<Event> ViewWidget::keyEvent(QKeyEvent* event) {
    Event e;
    e.modifierFlags = modifierFlagsFromQt(event->modifiers());
    e.characters = charactersOf(event);
    if (e.characters.empty()) {
        event->ignore();  // a modifier alone
        return std::nullopt;
    }
    e.latinKey = keyCharacter(*event, true);
    return e;
}

// Every drag that enters is accepted, so that the view hears when it leaves
// even if it answered no operation; only a drag with an operation drops.
void ViewWidget::dragEnterEvent(QDragEnterEvent* event) {
    drag_ = draggingInfo(event->mimeData(), event->possibleActions());
    dragOperation_ = view_.draggingEntered(drag_);
    event->setDropAction(dropAction(dragOperation_));
    event->accept();
}

void ViewWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (dragOperation_ == DragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(dropAction(dragOperation_));
    event->accept();
}

void ViewWidget::dragLeaveEvent(QDragLeaveEvent*) { view_.draggingExited(drag_); }

// A drop the view declines ends like a drag that left, so no view keeps
// showing a drag that is over.
void ViewWidget::dropEvent(QDropEvent* event) {
    if (view_.performDragOperation(drag_)) {
        view_.concludeDragOperation(drag_);
        event->setDropAction(dropAction(dragOperation_));
        event->accept();
    } else {
        view_.draggingExited(drag_);
        event->ignore();
    }
}

}  // namespace appkit::qt
