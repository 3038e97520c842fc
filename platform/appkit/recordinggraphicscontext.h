// A graphics context that keeps every operation, with the colour and shadow
// in effect for each drawing one, so tests assert on geometry and colour
// without looking at pixels.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "appkit/graphicscontext.h"

namespace appkit {

namespace recorded {
// Save, Restore, SetColor and SetShadow record what was asked, and each defines ==, so a test can
// compare them whole.
struct Save {
    friend bool operator==(const Save&, const Save&) = default;
};
struct Restore {
    friend bool operator==(const Restore&, const Restore&) = default;
};
struct SetColor {
    Color color;
    friend bool operator==(const SetColor&, const SetColor&) = default;
};
struct SetShadow {
    std::optional<Shadow> shadow;
    friend bool operator==(const SetShadow&, const SetShadow&) = default;
};
// Fill, Stroke and FillRect carry the colour and shadow in effect when drawn. They define no ==,
// so tests read their fields.
struct Fill {
    BezierPath path;
    Color color;
    std::optional<Shadow> shadow;
};
struct Stroke {
    BezierPath path;
    Color color;
    std::optional<Shadow> shadow;
};
struct FillRect {
    Rect rect;
    Color color;
    std::optional<Shadow> shadow;
};
struct DrawString {
    AttributedString text;
    Point point;
};
// The image is kept by name, size and flip flag rather than as an Image, so its pixels are not
// part of the record.
struct DrawImage {
    std::string imageName;
    Size imageSize;
    bool imageFlipped;
    Point point;
    Rect from;
    CompositingOperation operation;
    float fraction;
};
}  // namespace recorded

using RecordedOperation = std::variant<recorded::Save, recorded::Restore, recorded::SetColor, recorded::SetShadow,
                                       recorded::Fill, recorded::Stroke, recorded::FillRect, recorded::DrawString,
                                       recorded::DrawImage>;

class RecordingGraphicsContext : public GraphicsContext {
public:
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

    // Every operation in call order, state changes and drawings mixed.
    const std::vector<RecordedOperation>& operations() const { return operations_; }
    // The operations of one kind, in order.
    template <typename Op>
    std::vector<Op> all() const {
        // Filters by the variant's alternative. For example, all<recorded::Fill>() skips the Saves
        // and SetColors between the fills.
        std::vector<Op> out;
        for (const auto& op : operations_)
            if (const Op* match = std::get_if<Op>(&op)) out.push_back(*match);
        return out;
    }
    // Saves not yet restored.
    size_t depth() const { return stack_.size(); }
    // Empties the record and the save stack and resets the state to black with no shadow.
    void clear();

private:
    // The part of the context that save and restore bracket; a new or cleared context starts black
    // with no shadow.
    struct State {
        Color color = Color::blackColor();
        std::optional<Shadow> shadow;
    };
    State state_;
    // One entry per save not yet restored; restore pops it back into state_.
    std::vector<State> stack_;
    std::vector<RecordedOperation> operations_;
};

}  // namespace appkit
