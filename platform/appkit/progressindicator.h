// A progress bar: a value between a minimum and a maximum, or, while
// indeterminate, an animation that only says work goes on.
#pragma once

#include "appkit/view.h"

namespace appkit {

class ProgressIndicator : public View {
public:
    // Determinate, 0 to 100, value 0.
    explicit ProgressIndicator(const Rect& frame);

    void setMinValue(double value);
    void setMaxValue(double value);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    // Held to the range; NaN counts as the minimum.
    void setDoubleValue(double value);
    double doubleValue() const { return value_; }

    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return indeterminate_; }
    // An indeterminate bar moves only between these two.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Whether the bar shows while it does not animate (it does unless told
    // not to): one shown only for work under way is no empty box meanwhile.
    void setDisplayedWhenStopped(bool displayed);
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }

private:
    void changed();

    double min_ = 0;
    double max_ = 100;
    double value_ = 0;
    bool indeterminate_ = false;
    bool animating_ = false;
    bool displayedWhenStopped_ = true;
};

std::unique_ptr<ViewPeer> makeProgressIndicatorPeer(ProgressIndicator& indicator);

}  // namespace appkit
