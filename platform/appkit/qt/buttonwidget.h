// The widget of a button and of each cell of a matrix: the style's bevel,
// check box or radio indicator, and the attributed title laid out as the
// layer draws text. A transparent button paints nothing.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "appkit/attributedstring.h"
#include "appkit/button.h"

namespace appkit::qt {

struct ButtonLook {
    Button::Kind kind = Button::Kind::Push;
    AttributedString title;
    bool on = false;  // shows the on state
    bool transparent = false;
    bool isDefault = false;  // the window's default button, which Return clicks
};

class ButtonWidget : public QAbstractButton {
public:
    explicit ButtonWidget(QWidget* parent = nullptr);

    void setLook(const ButtonLook& look);
    const ButtonLook& look() const { return look_; }

    std::function<void()> clickedByUser;
    std::function<void(bool)> pressedByUser;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonLook look_;
};

}  // namespace appkit::qt
