// The Qt side of a view: a peer that owns any widget and places it as the
// view says, and the widget of a plain drawing view, which paints through
// drawRect and turns Qt's input into the view's events.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "appkit/dragging.h"
#include "appkit/event.h"
#include "appkit/view.h"
#include "appkit/viewpeer.h"

namespace appkit::qt {

// Control widgets of other kinds come with peers derived from this one.
class QtViewPeer : public ViewPeer {
public:
    explicit QtViewPeer(QWidget* widget);  // takes the widget
    ~QtViewPeer() override;

    QWidget* widget() const { return widget_; }

    void setSuperviewPeer(ViewPeer* superview) override;
    void setGeometry(const Rect& topLeftRect) override;
    void setVisible(bool visible) override;
    void setNeedsDisplay() override;
    void setOpaque(bool opaque) override;
    void setAcceptsFileDrops(bool accepts) override;
    void setAcceptsFocus(bool accepts) override;
    void takeFocus() override;
    void setEnabled(bool enabled) override;

private:
    QPointer<QWidget> widget_;
};

class ViewWidget : public QWidget {
public:
    explicit ViewWidget(View& view);

    View& view() const { return view_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Point viewPoint(QPointF position) const;
    Event mouseEvent(QPointF position, QPointF globalPosition, Qt::KeyboardModifiers modifiers);
    void showCursorAt(Point point);
    // Opens the view's menu there; false when it has none.
    bool openMenuAt(QPoint globalPosition);
    // The event of a key with characters; none for a modifier alone.
    std::optional<Event> keyEvent(QKeyEvent* event);

    View& view_;
    QPointF lastGlobalPosition_;
    DraggingInfo drag_;
    unsigned dragOperation_ = DragOperationNone;
};

}  // namespace appkit::qt
