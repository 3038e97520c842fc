/*
 * Paints a view's drawing through a QPainter by turning each BezierPath into a QPainterPath and
 * filling or stroking it with the current state's colour. A shadow is the shape mapped to widget
 * pixels, painted into an offscreen image, blurred, and drawn underneath with the painter's
 * transform reset. saveGraphicsState and restoreGraphicsState keep a stack of colour and shadow in
 * step with QPainter's own save stack. The constructor flips the painter for an unflipped view,
 * and drawString and drawImage flip back locally so text and pictures stand upright.
 */
#include "appkit/qt/qtgraphicscontext.h"

#include <QImage>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "appkit/qt/qtsupport.h"
#include "appkit/qt/textlayout.h"

namespace appkit::qt {

// Winding fill means overlapping subpaths fill by their nonzero winding count, whatever their
// direction.
QPainterPath toQPainterPath(const BezierPath& path) {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            out.moveTo(e.point.x, e.point.y);
            break;
        case BezierPath::ElementType::LineTo:
            out.lineTo(e.point.x, e.point.y);
            break;
        case BezierPath::ElementType::CurveTo:
            out.cubicTo(e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
            break;
        case BezierPath::ElementType::ClosePath:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

namespace {

QPen penFor(const BezierPath& path, const Color& color) {
    QPen pen(toQColor(color));
    const float width = path.lineWidth();
    // NaN and negative widths fail the test and give 1; 0 passes through, which Qt draws as a
    // one-pixel cosmetic line.
    pen.setWidthF(width >= 0 ? std::min(width, 10000.0f) : 1.0f);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(5);  // half the platform's ratio of 10, which Qt measures from the joint
    return pen;
}

// Three box blurs approach a gaussian; the image is premultiplied, so every
// channel blurs alike.
void blur(QImage& image, int radius) {
    // Each pass copies one row or column into `line`, alpha first, because the pixels are
    // overwritten while their neighbours are still being averaged. The divisor stays 2r+1 even
    // near an edge: with radius 2 at k=0 only three pixels are summed but divided by 5, so the
    // result fades towards the image border.
    if (radius <= 0) return;
    const int w = image.width(), h = image.height();
    std::vector<int> line;
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, count = horizontal ? h : w;
        line.resize(size_t(length) * 4);
        for (int i = 0; i < count; ++i) {
            const auto pixel = [&](int k) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[k]
                                  : reinterpret_cast<QRgb*>(image.scanLine(k))[i];
            };
            for (int k = 0; k < length; ++k) {
                const QRgb p = pixel(k);
                line[size_t(k) * 4 + 0] = qAlpha(p), line[size_t(k) * 4 + 1] = qRed(p);
                line[size_t(k) * 4 + 2] = qGreen(p), line[size_t(k) * 4 + 3] = qBlue(p);
            }
            for (int k = 0; k < length; ++k) {
                int sum[4] = {0, 0, 0, 0};
                for (int j = std::max(0, k - radius); j <= std::min(length - 1, k + radius); ++j)
                    for (int c = 0; c < 4; ++c) sum[c] += line[size_t(j) * 4 + size_t(c)];
                const int n = 2 * radius + 1;
                pixel(k) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

}  // namespace

QtGraphicsContext::QtGraphicsContext(QPainter& painter, float viewHeight, bool flipped)
    : painter_(painter), flipped_(flipped) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    // With y scaled by -1 after moving down by viewHeight, view y 0 lands on the widget's bottom
    // edge and y grows upwards.
    if (!flipped) {
        painter_.translate(0, viewHeight);
        painter_.scale(1, -1);
    }
}

void QtGraphicsContext::saveGraphicsState() {
    stack_.push_back(state_);
    painter_.save();
}

void QtGraphicsContext::restoreGraphicsState() {
    // An unbalanced restore does nothing, so the painter's stack is popped only when a state was
    // pushed with it.
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
    painter_.restore();
}

void QtGraphicsContext::setColor(const Color& color) { state_.color = color; }

void QtGraphicsContext::setShadow(const std::optional<Shadow>& shadow) { state_.shadow = shadow; }

void QtGraphicsContext::drawShadowOf(const QPainterPath& shape) {
    const Shadow& shadow = *state_.shadow;
    // Mapping through the combined transform gives widget pixels, so the blur works the same
    // whether or not the view is flipped.
    const QPainterPath inWidget = painter_.combinedTransform().map(shape);
    const float blurRadius = shadow.blurRadius >= 0 ? std::min(shadow.blurRadius, 100.0f) : 0.0f;
    // The margin leaves room for the blur to spread: a radius of 4.5 gives 6 pixels on every side.
    const int spread = int(std::ceil(blurRadius)) + 1;
    const QRect area = inWidget.boundingRect().toAlignedRect().adjusted(-spread, -spread, spread, spread);
    if (area.isEmpty() || area.width() > 8192 || area.height() > 8192) return;

    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        p.fillPath(inWidget, toQColor(shadow.color));
    }
    // The three box passes together approach the requested radius, so each box is half as wide: a
    // radius of 6 gives boxes of radius 3.
    blur(image, int(std::lround(blurRadius / 2)));

    // v == v is false only for NaN, which then gives no offset.
    const auto offset = [](float v) { return v == v ? std::clamp(v, -10000.0f, 10000.0f) : 0.0f; };
    painter_.save();
    painter_.resetTransform();
    // The offset is in unflipped window space: its y grows upwards.
    painter_.drawImage(QPointF(area.left() + offset(shadow.offset.width), area.top() - offset(shadow.offset.height)),
                       image);
    painter_.restore();
}

void QtGraphicsContext::fill(const BezierPath& path) {
    const QPainterPath shape = toQPainterPath(path);
    // The shadow is drawn first so the shape covers it.
    if (state_.shadow) drawShadowOf(shape);
    painter_.fillPath(shape, toQColor(state_.color));
}

void QtGraphicsContext::stroke(const BezierPath& path) {
    const QPainterPath shape = toQPainterPath(path);
    const QPen pen = penFor(path, state_.color);
    if (state_.shadow) {
        QPainterPathStroker stroker(pen);
        // The shadow follows the outline of the stroke drawn with the same pen, not the path's
        // interior.
        drawShadowOf(stroker.createStroke(shape));
    }
    painter_.strokePath(shape, pen);
}

void QtGraphicsContext::fillRect(const Rect& rect) { fill(BezierPath::rect(rect)); }

void QtGraphicsContext::drawString(const AttributedString& text, Point point) {
    QTextLayout layout;
    const Size size = layOutText(layout, text);
    painter_.save();
    // In a flipped view the point is the text's top-left corner; in an unflipped one it is the
    // bottom-left, and the layout is shifted up by its height before being flipped upright.
    if (flipped_) {
        painter_.translate(point.x, point.y);
    } else {
        painter_.translate(point.x, point.y + size.height);
        painter_.scale(1, -1);
    }
    layout.draw(&painter_, QPointF(0, 0));
    painter_.restore();
}

void QtGraphicsContext::drawImage(const Image& image, Point point, const Rect& from, CompositingOperation,
                                  float fraction) {
    const Bitmap& bitmap = image.bitmap();
    // Only the part of `from` that lies inside the image is drawn.
    const Rect source = from.intersection({{0, 0}, image.size()});
    // A bitmap made by hand must hold the rows it claims.
    if (source.isEmpty() || bitmap.pixelsWide <= 0 || bitmap.pixelsHigh <= 0 ||
        bitmap.bytesPerRow < bitmap.pixelsWide * 4 ||
        bitmap.data.size() < size_t(bitmap.bytesPerRow) * size_t(bitmap.pixelsHigh))
        return;
    const QImage picture(bitmap.data.data(), bitmap.pixelsWide, bitmap.pixelsHigh, bitmap.bytesPerRow,
                         QImage::Format_RGBA8888);
    // Rows of the picture run top to bottom; an unflipped image counts y from its bottom.
    const float top = image.isFlipped() ? source.minY() : image.size().height - source.maxY();
    const QRectF sourceInPicture(source.minX(), top, source.size.width, source.size.height);
    // When the intersection trims `from`, the drawing moves by the trimmed amount: a `from` at x
    // -5 clipped to 0 draws 5 units to the right of `point`.
    const Point corner{point.x + source.minX() - from.minX(), point.y + source.minY() - from.minY()};

    painter_.save();
    // A NaN fraction is treated as 0, and other values are clamped to between fully transparent
    // and fully opaque.
    painter_.setOpacity(std::clamp(fraction == fraction ? fraction : 0.0f, 0.0f, 1.0f));
    // An unflipped image stands upright only when drawn with y growing down.
    if (image.isFlipped()) {
        painter_.translate(corner.x, corner.y);
    } else {
        painter_.translate(corner.x, corner.y + source.size.height);
        painter_.scale(1, -1);
    }
    painter_.drawImage(QRectF(0, 0, source.size.width, source.size.height), picture, sourceInPicture);
    painter_.restore();
}

}  // namespace appkit::qt
