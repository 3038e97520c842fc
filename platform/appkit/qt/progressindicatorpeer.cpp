// The widget of a progress indicator: a progress bar, busy while an
// indeterminate indicator animates.
#include <QProgressBar>

#include "appkit/progressindicator.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"

namespace appkit {

namespace {

// The bar's positions between the indicator's minimum and maximum.
constexpr int kProgressSteps = 1000;

class ProgressIndicatorPeer : public qt::QtViewPeer {
public:
    explicit ProgressIndicatorPeer(ProgressIndicator& indicator) : QtViewPeer(new QProgressBar), indicator_(indicator) {
        bar()->setTextVisible(false);
    }

    void syncFromView() override {
        QProgressBar* b = bar();
        if (indicator_.isIndeterminate()) {
            // A range of nothing makes Qt's bar busy; a still one shows empty.
            b->setRange(0, indicator_.isAnimating() ? 0 : kProgressSteps);
            b->setValue(0);
            return;
        }
        b->setRange(0, kProgressSteps);
        b->setValue(qt::positionInRange(indicator_.doubleValue(), indicator_.minValue(), indicator_.maxValue(),
                                        kProgressSteps));
    }

private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
    ProgressIndicator& indicator_;
};

}  // namespace

std::unique_ptr<ViewPeer> makeProgressIndicatorPeer(ProgressIndicator& indicator) {
    qt::ensureGuiApplication();
    return std::make_unique<ProgressIndicatorPeer>(indicator);
}

}  // namespace appkit
