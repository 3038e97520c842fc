// The cursors the programs show over parts of a view, and the pushed cursor
// of a drag.
#pragma once

namespace appkit {

class Cursor {
public:
    enum class Shape { Arrow, OpenHand, ClosedHand, PointingHand };

    static Cursor arrowCursor() { return Cursor(Shape::Arrow); }
    static Cursor openHandCursor() { return Cursor(Shape::OpenHand); }
    static Cursor closedHandCursor() { return Cursor(Shape::ClosedHand); }
    static Cursor pointingHandCursor() { return Cursor(Shape::PointingHand); }

    Shape shape() const { return shape_; }
    // Shows this cursor everywhere until the matching pop.
    void push() const;
    static void pop();

    friend bool operator==(const Cursor&, const Cursor&) = default;

private:
    explicit Cursor(Shape shape) : shape_(shape) {}
    Shape shape_;
};

}  // namespace appkit
