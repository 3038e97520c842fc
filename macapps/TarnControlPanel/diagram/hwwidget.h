// The base of every box of the block diagram: a push button drawn by the
// program. Clicking it sends its action (the controller's changeTab:) with
// its tag, the number of the tab it opens; the mouse over it lights its
// outline. It keeps its body colour, its captions by key and its
// connection points; the subclasses draw the shapes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TarnControlPanel/diagram/widgetshape.h"
#include "appkit/attributedstring.h"
#include "appkit/control.h"
#include "appkit/image.h"

class HWWidget : public appkit::Control {
public:
    explicit HWWidget(const appkit::Rect& frame);

    // The size the controller gives a box of the class, and the point
    // inside it that the controller puts where the layout says.
    static appkit::Size getPreferredSize() { return {80, 60}; }
    static appkit::Point getCenterOffset() { return {0, 0}; }

    // Loads base + "Normal", "Hilite" and "Select"; none without a name.
    // The normal icon's size becomes the icon rectangle's.
    void loadIconImagesWithBaseFileName(const std::optional<std::string>& base);
    void setMouseTracking(bool tracking);
    // The icon rectangle with a normal icon, else the bounds; nothing for
    // an empty one.
    void resetTrackingRect();
    void frameDidChange() override { resetTrackingRect(); }
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;

    // The button: lit while pressed, the action on a release inside.
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;

    virtual void setIndex(int32_t index) { m_index = index; }
    int32_t index() const { return m_index; }

    // Keeps the colour and, pressed, the same at 0.9 of its red, green and
    // blue. Every setter below asks for a redraw only when something
    // changed: the diagram sets them all on each of its redraws.
    virtual void setWidgetBodyColor(appkit::Color color);
    appkit::Color bodyColor() const { return m_color; }
    appkit::Color selectColor() const { return m_selectColor; }
    void setLabel(const appkit::AttributedString& label, const std::string& key);
    // Null for a key never set.
    const appkit::AttributedString* label(std::string_view key) const;

    // Where lines meet the box, in its own coordinates: the middle of the
    // left and right edges of the icon rectangle, or of the bounds without
    // an icon. Every box has one input and one output; the index is unused.
    virtual appkit::Point positionForInput(int index) const;
    virtual appkit::Point positionForOutput(int index) const;

    bool isHilite() const { return m_bHilite; }
    bool isOpaque() const override { return false; }
    // Every kind of box draws itself.
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override = 0;

protected:
    // Whether a press starts a click; a hidden converter takes none.
    virtual bool acceptsClicks() const { return true; }
    appkit::Rect iconRect() const { return {m_iconOffset, m_iconSize}; }
    static appkit::Point leftMiddle(const appkit::Rect& r) { return {r.minX(), r.midY()}; }
    static appkit::Point rightMiddle(const appkit::Rect& r) { return {r.maxX(), r.midY()}; }
    // The colour for the fill: the select colour while pressed.
    appkit::Color fillColor() const { return isHighlighted() ? m_selectColor : m_color; }
    // A colour as pressed: red, green and blue at 0.9.
    static appkit::Color selectColorFor(appkit::Color c) { return {c.red * 0.9f, c.green * 0.9f, c.blue * 0.9f, c.alpha}; }
    // Keeps the colour without asking for a redraw, for a box setting its
    // own colour while it draws.
    void storeBodyColor(appkit::Color color);

    // The drawing steps the kinds share, and the common order of them:
    // body, outline, gleams, connectors, captions.
    void fillBody(appkit::GraphicsContext& gc, const appkit::BezierPath& body) const;
    static void strokeOutline(appkit::GraphicsContext& gc, appkit::BezierPath outline, appkit::Color color);
    void drawGleams(appkit::GraphicsContext& gc, const WidgetShape& shape) const;
    static void drawConnectors(appkit::GraphicsContext& gc, const WidgetShape& shape);
    void drawLabels(appkit::GraphicsContext& gc, std::span<const CaptionSpot> captions) const;
    void drawShape(appkit::GraphicsContext& gc, const WidgetShape& shape, appkit::Color outlineColor) const;

    int32_t m_index = 0;
    std::shared_ptr<appkit::Image> m_normalIcon;
    std::shared_ptr<appkit::Image> m_hiliteIcon;
    std::shared_ptr<appkit::Image> m_selectIcon;
    appkit::Point m_iconOffset;
    appkit::Size m_iconSize;
    bool m_bHilite = false;
    int m_trackingRectTag = 0;

private:
    bool containsEvent(const appkit::Event& event) const;

    appkit::Color m_color;
    appkit::Color m_selectColor;
    std::map<std::string, appkit::AttributedString, std::less<>> m_labels;
    bool m_bTracking = false;  // a press of this box is under way
};
