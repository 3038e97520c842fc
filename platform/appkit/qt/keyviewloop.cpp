#include "appkit/qt/keyviewloop.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "appkit/qt/qtsupport.h"

namespace appkit::qt {

namespace {

// Marks a control the loop reaches though its focus policy lets no click
// focus it (and lets Qt's own activation pass it by).
constexpr char kInKeyViewLoop[] = "appkitKeyView";

bool inLoop(const QWidget& widget, const QWidget& window) {
    if (widget.window() != &window || !widget.isVisible() || !widget.isEnabled() || widget.focusProxy()) return false;
    return (widget.focusPolicy() & Qt::TabFocus) || widget.property(kInKeyViewLoop).toBool();
}

struct Place {
    QWidget* widget;
    QRect frame;  // in the window's coordinates
};

// Rows from the top: a view whose top lies above the middle of a row's
// first view joins that row; each row reads from the left.
std::vector<QWidget*> readingOrder(std::vector<Place> places) {
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.frame.top() < b.frame.top(); });
    std::vector<QWidget*> order;
    for (auto row = places.begin(); row != places.end();) {
        const int middle = row->frame.top() + row->frame.height() / 2;
        const auto end = std::find_if(row, places.end(), [&](const Place& p) { return p.frame.top() > middle; });
        std::stable_sort(row, end, [](const Place& a, const Place& b) { return a.frame.left() < b.frame.left(); });
        for (auto p = row; p != end; ++p) order.push_back(p->widget);
        row = end;
    }
    return order;
}

}  // namespace

void setInKeyViewLoop(QWidget& control, bool in) {
    control.setProperty(kInKeyViewLoop, in);
    if (!in && control.hasFocus()) control.clearFocus();
}

QWidget* nextKeyView(QWidget& window, bool forward) {
    std::vector<Place> places;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (inLoop(*widget, window)) places.push_back({widget, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())});
    const std::vector<QWidget*> order = readingOrder(std::move(places));
    if (order.empty()) return nullptr;
    QWidget* focus = window.focusWidget();
    const auto at = std::find(order.begin(), order.end(), focus);
    if (at == order.end()) return forward ? order.front() : order.back();
    const size_t index = size_t(at - order.begin());
    return order[forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size()];
}

void fillAsDefaultButton(QStyleOptionButton& option) {
    // A third of the way to white: the title stays readable on it.
    constexpr float kTowardsWhite = 0.35f;
    const Color ring = Color::keyboardFocusIndicatorColor();
    const auto tint = [&](float c) { return c + (1 - c) * kTowardsWhite; };
    const QColor face = toQColor({tint(ring.red), tint(ring.green), tint(ring.blue), 1});
    option.palette.setColor(QPalette::Button, face);
    option.features |= QStyleOptionButton::DefaultButton;
}

void drawFocusRing(QPainter& painter, const QRect& rect) {
    constexpr int kWidth = 3;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(Color::keyboardFocusIndicatorColor()), kWidth));
    const qreal inset = kWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), 4, 4);
    painter.restore();
}

}  // namespace appkit::qt
