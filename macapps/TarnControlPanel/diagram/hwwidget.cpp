/*
 * Gives every diagram box its shared behaviour: lighting the outline while the pointer hovers,
 * acting as a push button, keeping captions by key, and the drawing steps the subclasses call from
 * drawRect. Hovering works through one tracking rectangle whose tag is 0 while none is installed.
 * Whenever that rectangle is removed, m_bHilite is cleared, because no exit event can arrive for
 * it any more. A press is followed by m_bTracking from mouseDown through mouseUp, and the action
 * is sent only on a release inside the bounds.
 */
#include "TarnControlPanel/diagram/hwwidget.h"

#include "TarnControlPanel/diagram/diagramstyle.h"

HWWidget::HWWidget(const appkit::Rect& frame) : appkit::Control(frame) {}

void HWWidget::loadIconImagesWithBaseFileName(const std::optional<std::string>& base) {
    // An empty optional leaves all three icons null.
    m_normalIcon = base ? appkit::Image::named(*base + "Normal") : nullptr;
    m_hiliteIcon = base ? appkit::Image::named(*base + "Hilite") : nullptr;
    m_selectIcon = base ? appkit::Image::named(*base + "Select") : nullptr;
    // Only the normal icon sets the size; without it the size is empty and callers use the bounds
    // instead.
    m_iconSize = m_normalIcon ? m_normalIcon->size() : appkit::Size{};
}

void HWWidget::setMouseTracking(bool tracking) {
    if (tracking) {
        // Turning tracking on always replaces any existing rectangle, so calling it twice leaves
        // one rectangle.
        resetTrackingRect();
    } else if (m_trackingRectTag != 0) {
        removeTrackingRect(m_trackingRectTag);
        m_trackingRectTag = 0;
        // The highlight is cleared here without asking for a redraw.
        m_bHilite = false;
    }
}

void HWWidget::resetTrackingRect() {
    if (m_trackingRectTag != 0) {
        removeTrackingRect(m_trackingRectTag);
        m_trackingRectTag = 0;
        // The rectangle that would report the exit is gone.
        if (m_bHilite) {
            m_bHilite = false;
            setNeedsDisplay();
        }
    }
    const appkit::Rect rect = m_normalIcon ? iconRect() : bounds();
    // An empty rectangle installs nothing, and the tag stays 0.
    if (rect.isEmpty()) return;
    m_trackingRectTag = addTrackingRect(rect, false);
}

void HWWidget::mouseEntered(const appkit::Event&) {
    m_bHilite = true;
    setNeedsDisplay();
}

void HWWidget::mouseExited(const appkit::Event&) {
    m_bHilite = false;
    setNeedsDisplay();
}

bool HWWidget::containsEvent(const appkit::Event& event) const {
    // A null view converts from window coordinates, matching locationInWindow.
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void HWWidget::mouseDown(const appkit::Event&) {
    // A refused press leaves m_bTracking false, so the drag and release that follow are ignored
    // too.
    if (!acceptsClicks()) return;
    m_bTracking = true;
    highlight(true);
    setNeedsDisplay();
}

void HWWidget::mouseDragged(const appkit::Event& event) {
    if (!m_bTracking) return;
    // Dragging out of the bounds unlights the button, and dragging back relights it.
    highlight(containsEvent(event));
    setNeedsDisplay();
}

void HWWidget::mouseUp(const appkit::Event& event) {
    if (!m_bTracking) return;
    m_bTracking = false;
    // The highlight goes off before the action, so the box is redrawn unpressed whether or not the
    // action fires.
    highlight(false);
    setNeedsDisplay();
    if (containsEvent(event)) sendAction();
}

void HWWidget::storeBodyColor(appkit::Color color) {
    m_color = color;
    // The pressed colour is derived here, e.g. a red of 1.0 is stored pressed as 0.9.
    m_selectColor = selectColorFor(color);
}

void HWWidget::setWidgetBodyColor(appkit::Color color) {
    if (color == m_color) return;
    storeBodyColor(color);
    setNeedsDisplay();
}

void HWWidget::setLabel(const appkit::AttributedString& label, const std::string& key) {
    // try_emplace inserts only for a new key; an existing key reports added false and is compared
    // first.
    auto [it, added] = m_labels.try_emplace(key, label);
    if (!added) {
        if (it->second == label) return;
        it->second = label;
    }
    setNeedsDisplay();
}

const appkit::AttributedString* HWWidget::label(std::string_view key) const {
    const auto it = m_labels.find(key);
    // The pointer refers to the stored entry, so it shows later setLabel calls for the same key.
    return it == m_labels.end() ? nullptr : &it->second;
}

appkit::Point HWWidget::positionForInput(int) const { return leftMiddle(m_normalIcon ? iconRect() : bounds()); }

appkit::Point HWWidget::positionForOutput(int) const { return rightMiddle(m_normalIcon ? iconRect() : bounds()); }

void HWWidget::fillBody(appkit::GraphicsContext& gc, const appkit::BezierPath& body) const {
    // The shadow falls from the body alone, not from its outline or captions.
    gc.saveGraphicsState();
    gc.setShadow(WidgetShadow());
    gc.setColor(fillColor());
    gc.fill(body);
    gc.restoreGraphicsState();
}

void HWWidget::strokeOutline(appkit::GraphicsContext& gc, appkit::BezierPath outline, appkit::Color color) {
    // The path arrives as a copy, so setting its width leaves the caller's body path unchanged.
    outline.setLineWidth(1);
    gc.setColor(color);
    gc.stroke(outline);
}

void HWWidget::drawGleams(appkit::GraphicsContext& gc, const WidgetShape& shape) const {
    // The pressed gleams are used while the button is highlighted.
    const Gleams& gleams = isHighlighted() ? shape.pressed : shape.rest;
    const appkit::Size size = bounds().size;
    // Two passes, light then dark, each with its own stroke and colour.
    for (const auto& [stroke, color] : {std::pair{gleams.light, LightGleamColor()}, {gleams.dark, DarkGleamColor()}}) {
        appkit::BezierPath path = StrokePath(stroke, shape.gleamRadius, size);
        path.setLineWidth(1);
        gc.setColor(color);
        gc.stroke(path);
    }
}

void HWWidget::drawConnectors(appkit::GraphicsContext& gc, const WidgetShape& shape) {
    for (const Segment& segment : shape.connectors) {
        appkit::BezierPath path;
        path.moveTo(segment.from);
        path.lineTo(segment.to);
        path.setLineWidth(2);
        // Connectors are always black and 2 wide, whatever the body colour.
        gc.setColor(appkit::Color::blackColor());
        gc.stroke(path);
    }
}

void HWWidget::drawLabels(appkit::GraphicsContext& gc, std::span<const CaptionSpot> captions) const {
    for (const CaptionSpot& spot : captions) {
        const appkit::AttributedString* text = label(spot.key);
        // Absent and empty captions are skipped, so no space is placed for them.
        if (text == nullptr || text->length() == 0) continue;
        gc.drawString(*text, CaptionOrigin(spot, text->size().width, bounds().size));
    }
}

void HWWidget::drawShape(appkit::GraphicsContext& gc, const WidgetShape& shape, appkit::Color outlineColor) const {
    // The path is built once, then filled and stroked along the same outline.
    const appkit::BezierPath body = BodyPath(shape.body, bounds().size);
    fillBody(gc, body);
    strokeOutline(gc, body, outlineColor);
    drawGleams(gc, shape);
    drawConnectors(gc, shape);
    drawLabels(gc, shape.captions);
}
