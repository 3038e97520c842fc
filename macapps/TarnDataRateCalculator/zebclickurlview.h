// A transparent area of the window that acts as a link to the maker's web
// site: the pointing hand over it, and a click released inside it opens the
// site.
#pragma once

#include <functional>
#include <string>

#include "TarnDataRateCalculator/webaddress.h"
#include "appkit/view.h"

class ZebClickURLView : public appkit::View {
public:
    using Opener = std::function<bool(const std::string& address)>;

    ZebClickURLView(const appkit::Rect& frame, std::string address, Opener opener = openWebAddress);

    const std::string& address() const { return address_; }

    void resetCursorRects() override;
    // The press is the link's own, not its superview's.
    void mouseDown(const appkit::Event&) override {}
    void mouseUp(const appkit::Event& event) override;

private:
    std::string address_;
    Opener opener_;
};
