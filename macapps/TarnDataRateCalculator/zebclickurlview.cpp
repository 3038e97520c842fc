/*
 * Shows the pointing hand over its bounds and, on a mouse-up inside them, hands its address to its
 * opener, if it has one.
 */
#include "TarnDataRateCalculator/zebclickurlview.h"

ZebClickURLView::ZebClickURLView(const appkit::Rect& frame, std::string address, Opener opener)
    : View(frame), address_(std::move(address)), opener_(std::move(opener)) {}

void ZebClickURLView::resetCursorRects() { addCursorRect(bounds(), appkit::Cursor::pointingHandCursor()); }

void ZebClickURLView::mouseUp(const appkit::Event& event) {
    // A null view means window coordinates. A release outside the bounds opens nothing.
    const appkit::Point point = convertPointFromView(event.locationInWindow, nullptr);
    if (bounds().contains(point) && opener_) opener_(address_);
}
