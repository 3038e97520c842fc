#include "appkit/qt/buttonwidget.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>

#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/textlayout.h"

namespace appkit::qt {

ButtonWidget::ButtonWidget(QWidget* parent) : QAbstractButton(parent) {
    // A click leaves the focus where it was; the keyboard reaches the
    // button through the window's key-view loop, and Space clicks it.
    setFocusPolicy(Qt::NoFocus);
    setInKeyViewLoop(*this, true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (clickedByUser) clickedByUser();
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (pressedByUser) pressedByUser(true);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (pressedByUser) pressedByUser(false);
    });
}

void ButtonWidget::setLook(const ButtonLook& look) {
    look_ = look;
    // A button that draws nothing could show no focus.
    setInKeyViewLoop(*this, !look.transparent);
    setText(QString::fromStdString(look.title.string()));  // for accessibility only; the title is painted below
    update();
}

void ButtonWidget::paintEvent(QPaintEvent*) {
    if (look_.transparent) return;
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // The ring below shows the focus; the style's own mark would read as the default button's.
    option.state &= ~QStyle::State_HasFocus;
    if (isDown()) option.state |= QStyle::State_Sunken;
    option.state |= look_.on ? QStyle::State_On : QStyle::State_Off;

    QRect textArea = rect();
    switch (look_.kind) {
    case Button::Kind::Push:
    case Button::Kind::Toggle:
        if (look_.on) option.state |= QStyle::State_Sunken;
        if (look_.isDefault && isEnabled()) fillAsDefaultButton(option);
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        break;
    case Button::Kind::CheckBox:
    case Button::Kind::Radio: {
        const bool check = look_.kind == Button::Kind::CheckBox;
        const int size = style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth);
        option.rect = QRect(0, (height() - size) / 2, size, size);
        style()->drawPrimitive(check ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &option,
                               &painter, this);
        textArea.setLeft(size + 4);
        break;
    }
    }

    QTextLayout layout;
    const Size extent = layOutText(layout, look_.title);
    if (extent.width > 0) {
        const bool centred = look_.kind == Button::Kind::Push || look_.kind == Button::Kind::Toggle;
        const qreal x = centred ? textArea.left() + (textArea.width() - extent.width) / 2 : textArea.left();
        const qreal y = textArea.top() + (textArea.height() - extent.height) / 2;
        if (!isEnabled()) painter.setOpacity(0.5);
        layout.draw(&painter, QPointF(x, y));
    }
    if (hasFocus()) drawFocusRing(painter, rect());
}

}  // namespace appkit::qt
