// The widget of a pop-up button: a closed combo box showing the selected
// item's title, opening the button's menu with that item under the mouse.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QWidget>

#include "appkit/popupbutton.h"
#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/menus.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"

namespace appkit {

namespace {

class PopUpWidget : public QWidget {
public:
    // Reached from the keyboard only, as a button is; Space opens the menu.
    explicit PopUpWidget(PopUpButton& button) : button_(button) {
        setFocusPolicy(Qt::NoFocus);
        qt::setInKeyViewLoop(*this, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionComboBox option = styleOption();
        if (button_.isHighlighted()) option.state |= QStyle::State_On;
        option.currentText = shownTitle(option.currentText);
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
        style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
        if (hasFocus()) qt::drawFocusRing(painter, rect());
    }

public:
    // A title too long for the button is elided with an ellipsis in its
    // middle, never cut off at the edge where the cut cannot be seen.
    QString shownTitle(const QString& title) const {
        const QStyleOptionComboBox option = styleOption();
        const QRect label = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        return fontMetrics().elidedText(title, Qt::ElideMiddle, label.width());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !button_.isEnabled()) {
            event->ignore();
            return;
        }
        openMenu();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier || !button_.isEnabled()) {
            QWidget::keyPressEvent(event);
            return;
        }
        openMenu();
    }

private:
    void openMenu() {
        PopUpButton& button = button_;
        const std::weak_ptr<void> lifetime = button.menu().lifetime();
        // Highlighted first, so that the validation sees the menu open.
        button.menuWillOpen();
        if (lifetime.expired()) return;
        qt::popUpMenu(
            button.menu(), &button, mapToGlobal(QPoint(0, 0)), this, button.selectedItem(),
            [&button](MenuItem& item) { button.chooseItem(item); },
            [&button, lifetime] {
                if (!lifetime.expired()) button.menuDidClose();
            });
    }

    QStyleOptionComboBox styleOption() const {
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.state &= ~QStyle::State_HasFocus;  // the ring shows it
        option.editable = false;
        option.currentText = QString::fromStdString(button_.titleOfSelectedItem());
        return option;
    }

    PopUpButton& button_;
};

class PopUpButtonPeer : public qt::QtViewPeer {
public:
    explicit PopUpButtonPeer(PopUpButton& button) : QtViewPeer(new PopUpWidget(button)) {}
    void syncFromView() override { widget()->update(); }
};

}  // namespace

namespace qt {

bool popUpShowsWhole(QWidget& popUpWidget, const std::string& title) {
    const auto* popUp = dynamic_cast<const PopUpWidget*>(&popUpWidget);
    const QString text = QString::fromStdString(title);
    return popUp && popUp->shownTitle(text) == text;
}

}  // namespace qt

std::unique_ptr<ViewPeer> makePopUpButtonPeer(PopUpButton& button) {
    qt::ensureGuiApplication();
    return std::make_unique<PopUpButtonPeer>(button);
}

}  // namespace appkit
