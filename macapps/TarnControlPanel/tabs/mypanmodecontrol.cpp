/*
 * Draws the frame scaled into the view, with the output window over it, and lets the mouse drag
 * that window. The window's position is kept in frame pixels as m_offset and is clamped by
 * constrainOffset on every write. controlRectPrimary maps frame pixels to view coordinates with
 * one scale factor, and drawing, hit testing and cursor rects all use it. mouseDown starts a drag
 * only inside the window. mouseDragged picks an axis on the first step and then moves the offset.
 * mouseUp ends the drag and pops the cursor that mouseDown pushed.
 */
#include "TarnControlPanel/tabs/mypanmodecontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "appkit/graphicscontext.h"
#include "foundation/log.h"

namespace {

// What a disabled control draws, and what stands in for a frame without
// size, so that the layout never divides by a zero side.
constexpr appkit::Size kDisabledFrame{2048, 1556};
// The room left round the frame for its shadow.
constexpr float kPanModeMargin = 22;

// Halves round upwards: 1.5 gives 2, and -0.5 gives 0.
float Round(float v) { return std::floor(v + 0.5f); }

// "> 0" also takes NaN to 0.
float Clamp(float value, float room) { return std::min(value > 0 ? value : 0.0f, std::max(room, 0.0f)); }

// Each side has no decimals and is padded to four characters, so 720 by 486 reads " 720x 486".
appkit::AttributedString SizeText(appkit::Size size, appkit::Color color) {
    return appkit::AttributedString(fnd::format("%4.0fx%4.0f", double(size.width), double(size.height)),
                                    appkit::TextAttributes::systemFont(10, color));
}

}  // namespace

MyPanModeControl::MyPanModeControl(const appkit::Rect& frame) : appkit::Control(frame) {}

void MyPanModeControl::setFrameGeometries(appkit::Size primary, appkit::Size secondary) {
    // Equal sizes return early, so repeated calls neither redraw nor rebuild the cursor rects.
    if (primary == m_primarySize && secondary == m_secondarySize) return;
    m_primarySize = primary;
    m_secondarySize = secondary;
    // A smaller frame or a larger window can leave the old offset outside the new room, so the
    // offset is clamped again.
    m_offset = constrainOffset(m_offset);
    setNeedsDisplay();
    invalidateCursorRects();
}

void MyPanModeControl::setOffset(appkit::Point offset) {
    if (m_bDragging) return;
    const appkit::Point c = constrainOffset(offset);
    if (c == m_offset) return;
    m_offset = c;
    invalidateCursorRects();
    setNeedsDisplay();
}

appkit::Point MyPanModeControl::offset() const { return constrainOffset(m_offset); }

// Each axis is clamped to 0 through frame minus window. A 2048-wide frame with a 1920-wide window
// allows x from 0 to 128, so 200 becomes 128. A window larger than the frame gives negative room,
// and the offset becomes 0.
appkit::Point MyPanModeControl::constrainOffset(appkit::Point offset) const {
    return {Clamp(offset.x, m_primarySize.width - m_secondarySize.width),
            Clamp(offset.y, m_primarySize.height - m_secondarySize.height)};
}

void MyPanModeControl::controlRectPrimary(appkit::Rect* primary, appkit::Rect* secondary) const {
    const appkit::Rect b = bounds();
    appkit::Size p = isEnabled() ? m_primarySize : kDisabledFrame;
    if (!(p.width > 0 && p.height > 0)) p = kDisabledFrame;
    float k = 0, dw = 0, dh = 0;
    // The side that limits the fit gets the view's length minus the margin. For a 300x250 view and
    // a 2048x1556 frame, 1.316 >= 1.2, so dw is 278, k is about 0.1357 and dh is Round(211.2) =
    // 211. A view of zero height takes this branch and avoids dividing by zero.
    if (b.size.height <= 0 || p.width / p.height >= b.size.width / b.size.height) {
        dw = Round(b.size.width - kPanModeMargin);
        k = dw / p.width;
        dh = Round(k * p.height);
    } else {
        dh = Round(b.size.height - kPanModeMargin);
        k = dh / p.height;
        dw = Round(k * p.width);
    }
    // The frame is centred: with the numbers above its origin is (11, Round(19.5)) = (11, 20).
    const appkit::Rect frame{Round((b.size.width - dw) * 0.5f), Round((b.size.height - dh) * 0.5f), dw, dh};
    if (primary) *primary = frame;
    // The window uses the same k, so frame pixels map to view points just as the frame does.
    if (secondary) {
        *secondary = {Round(k * m_offset.x + frame.origin.x), Round(k * m_offset.y + frame.origin.y),
                      Round(k * m_secondarySize.width), Round(k * m_secondarySize.height)};
    }
}

void MyPanModeControl::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    appkit::Rect frame, window;
    controlRectPrimary(&frame, &window);
    gc.saveGraphicsState();
    // The shadow sits inside a save and restore, so it falls only on the frame fill and never on
    // the text or the outline.
    gc.setShadow(appkit::Shadow{{4, -4}, 5, {0, 0, 0, 0.7f}});
    gc.setColor(isEnabled() ? m_primaryColor : m_disableColor);
    gc.fillRect(frame);
    gc.restoreGraphicsState();
    // A disabled control shows only the grey frame, with no sizes and no window.
    if (!isEnabled()) return;

    const appkit::AttributedString frameText = SizeText(m_primarySize, {1, 1, 1, 0.3f});
    gc.drawString(frameText, {Round(frame.midX() - frameText.size().width * 0.5f), frame.origin.y + 5});

    // A 2-point stroke is centred on its path, so an inset of 1 keeps the outline inside the
    // window's rect.
    const appkit::Rect inset = window.insetBy(1, 1);
    appkit::BezierPath outline = appkit::BezierPath::rect(inset);
    outline.setLineWidth(2);
    gc.setColor(m_secondaryColor);
    gc.stroke(outline);
    const appkit::AttributedString windowText = SizeText(m_secondarySize, m_secondaryColor);
    // In the flipped view maxY is the bottom edge, so the size text sits 14 points above it,
    // inside the window.
    gc.drawString(windowText, {Round(inset.midX() - windowText.size().width * 0.5f), inset.maxY() - 14});
}

void MyPanModeControl::mouseDown(const appkit::Event& event) {
    appkit::Rect window;
    controlRectPrimary(nullptr, &window);
    // The click is converted to view coordinates before the hit test. A click on a disabled
    // control, or outside the window, starts no drag.
    if (!isEnabled() || !window.contains(convertPointFromView(event.locationInWindow, nullptr))) return;
    m_bDragging = true;
    // The axis is left open until the first drag step.
    m_constrainType = kNotDecided;
    // The closed hand shows for the whole drag, and mouseUp pops it.
    m_cursor.push();
}

void MyPanModeControl::mouseDragged(const appkit::Event& event) {
    if (!m_bDragging) return;
    if (m_constrainType == kNotDecided) {
        // Shift is read only on the first step, when the larger delta decides the axis; a tie goes
        // horizontal.
        if (event.modifierFlags & appkit::ShiftKeyMask) {
            const auto dx = std::abs(int(event.deltaX));
            const auto dy = std::abs(int(event.deltaY));
            m_constrainType = dx >= dy ? kHorizontal : kVertical;
        } else {
            m_constrainType = kFree;
        }
    }
    // View points added to frame pixels as they are: a fine adjustment.
    if (m_constrainType != kVertical) m_offset.x += event.deltaX;
    if (m_constrainType != kHorizontal) m_offset.y += event.deltaY;
    m_offset = constrainOffset(m_offset);
    // The action goes out on every step, so the receiver sees the offset as it moves.
    sendAction();
    setNeedsDisplay();
}

void MyPanModeControl::mouseUp(const appkit::Event&) {
    if (!m_bDragging) return;
    m_offset = offset();
    m_bDragging = false;
    m_constrainType = kNotDecided;
    sendAction();
    invalidateCursorRects();
    setNeedsDisplay();
    // This pop matches the push in mouseDown, because a drag only begins there.
    appkit::Cursor::pop();
}

void MyPanModeControl::resetCursorRects() {
    if (!isEnabled()) return;
    appkit::Rect window;
    controlRectPrimary(nullptr, &window);
    // The open hand covers only the window, and only while the control is enabled.
    addCursorRect(window, appkit::Cursor::openHandCursor());
}
