// Paints a view's drawing through a QPainter. Paths are drawn in the view's
// own coordinates (the painter is flipped for an unflipped view); text and
// images are turned upright locally; shadows are blurred copies of the
// shape laid under it in window space.
#pragma once

#include <QPainter>
#include <vector>

#include "appkit/graphicscontext.h"

namespace appkit::qt {

class QtGraphicsContext : public GraphicsContext {
public:
    // `viewHeight` and `flipped` describe the view the painter paints.
    QtGraphicsContext(QPainter& painter, float viewHeight, bool flipped);

    void saveGraphicsState() override;
    void restoreGraphicsState() override;
    void setColor(const Color& color) override;
    void setShadow(const std::optional<Shadow>& shadow) override;
    void fill(const BezierPath& path) override;
    void stroke(const BezierPath& path) override;
    void fillRect(const Rect& rect) override;
    void drawString(const AttributedString& text, Point point) override;
    void drawImage(const Image& image, Point point, const Rect& from, CompositingOperation operation,
                   float fraction) override;

private:
    struct State {
        Color color = Color::blackColor();
        std::optional<Shadow> shadow;
    };
    void drawShadowOf(const QPainterPath& shape);

    QPainter& painter_;
    bool flipped_;
    State state_;
    std::vector<State> stack_;
};

QPainterPath toQPainterPath(const BezierPath& path);

}  // namespace appkit::qt
