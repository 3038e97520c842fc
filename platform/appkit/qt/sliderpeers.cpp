// The widgets of sliders and steppers.
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWidget>

#include "appkit/qt/keyviewloop.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"
#include "appkit/slider.h"

namespace appkit {

namespace {

// The slider's positions between its minimum and maximum.
constexpr int kSliderSteps = 10000;

// Fusion draws a disabled slider much as a live one: this one fades, as the
// platform's does and as the layer's buttons do.
class FadingSlider : public QSlider {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.state &= ~QStyle::State_HasFocus;  // the ring shows it
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
        if (hasFocus()) qt::drawFocusRing(painter, rect());
    }

private:
    static constexpr double kDisabledOpacity = 0.35;
};

class SliderPeer : public qt::QtViewPeer {
public:
    explicit SliderPeer(Slider& slider) : QtViewPeer(new FadingSlider), slider_(slider) {
        QSlider* s = qslider();
        s->setRange(0, kSliderSteps);
        // Reached from the keyboard only; the arrow keys then move the knob.
        s->setFocusPolicy(Qt::NoFocus);
        qt::setInKeyViewLoop(*s, true);
        QObject::connect(s, &QSlider::valueChanged, s, [this](int position) {
            if (syncing_) return;
            // A click on the track moves at once; a drag ends when the knob is let go.
            slider_.userMoved(valueAt(position), !qslider()->isSliderDown());
        });
        QObject::connect(s, &QSlider::sliderReleased, s,
                         [this] { slider_.userMoved(valueAt(qslider()->value()), true); });
    }

    void setGeometry(const Rect& topLeftRect) override {
        QtViewPeer::setGeometry(topLeftRect);
        const bool vertical = topLeftRect.size.height > topLeftRect.size.width;
        qslider()->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    }

    void syncFromView() override {
        syncing_ = true;
        qslider()->setValue(
            qt::positionInRange(slider_.doubleValue(), slider_.minValue(), slider_.maxValue(), kSliderSteps));
        syncing_ = false;
    }

private:
    QSlider* qslider() const { return static_cast<QSlider*>(widget()); }
    double valueAt(int position) const {
        return slider_.minValue() + (slider_.maxValue() - slider_.minValue()) * position / kSliderSteps;
    }

    Slider& slider_;
    bool syncing_ = false;
};

// Two arrow buttons, one above the other.
class StepperWidget : public QWidget {
public:
    explicit StepperWidget(Stepper& stepper) {
        setFocusPolicy(Qt::NoFocus);
        up_ = arrow(Qt::UpArrow, [&stepper] { stepper.stepUp(); });
        down_ = arrow(Qt::DownArrow, [&stepper] { stepper.stepDown(); });
    }

    // Laid out as the geometry is set: a hidden window's widgets hear of
    // their size only once shown.
    void layOutArrows(QSize size) {
        const int half = size.height() / 2;
        up_->setGeometry(0, 0, size.width(), half);
        down_->setGeometry(0, half, size.width(), size.height() - half);
    }

private:
    template <typename F>
    QToolButton* arrow(Qt::ArrowType type, F step) {
        auto* button = new QToolButton(this);
        button->setArrowType(type);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, button, step);
        return button;
    }

    QToolButton* up_;
    QToolButton* down_;
};

class StepperPeer : public qt::QtViewPeer {
public:
    explicit StepperPeer(Stepper& stepper) : QtViewPeer(new StepperWidget(stepper)) {}
    void setGeometry(const Rect& topLeftRect) override {
        QtViewPeer::setGeometry(topLeftRect);
        static_cast<StepperWidget*>(widget())->layOutArrows(widget()->size());
    }
};

}  // namespace

std::unique_ptr<ViewPeer> makeSliderPeer(Slider& slider) {
    qt::ensureGuiApplication();
    return std::make_unique<SliderPeer>(slider);
}

std::unique_ptr<ViewPeer> makeStepperPeer(Stepper& stepper) {
    qt::ensureGuiApplication();
    return std::make_unique<StepperPeer>(stepper);
}

}  // namespace appkit
