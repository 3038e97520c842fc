/*
 * Appends each call to the operation list and keeps a current colour and shadow with a save stack,
 * as a real context would. Every fill, stroke and rectangle fill copies the colour and shadow in
 * effect at that moment. A later setColor or restore therefore never changes what an earlier
 * drawing recorded. clear() returns the context to its starting state.
 */
#include "appkit/recordinggraphicscontext.h"

namespace appkit {

void RecordingGraphicsContext::saveGraphicsState() {
    // A save pushes a copy of the whole state, so a later restore brings back both colour and
    // shadow together.
    stack_.push_back(state_);
    operations_.push_back(recorded::Save{});
}

void RecordingGraphicsContext::restoreGraphicsState() {
    // An unbalanced restore is recorded but leaves the state alone.
    if (!stack_.empty()) {
        state_ = stack_.back();
        stack_.pop_back();
    }
    // The Restore is recorded even when the stack was empty, so the list still shows every call
    // that was made.
    operations_.push_back(recorded::Restore{});
}

void RecordingGraphicsContext::setColor(const Color& color) {
    state_.color = color;
    operations_.push_back(recorded::SetColor{color});
}

void RecordingGraphicsContext::setShadow(const std::optional<Shadow>& shadow) {
    state_.shadow = shadow;
    operations_.push_back(recorded::SetShadow{shadow});
}

void RecordingGraphicsContext::fill(const BezierPath& path) {
    // The colour and shadow are copied here, not referenced; e.g. setColor(red), fill(p),
    // setColor(blue) still leaves a red Fill.
    operations_.push_back(recorded::Fill{path, state_.color, state_.shadow});
}

void RecordingGraphicsContext::stroke(const BezierPath& path) {
    operations_.push_back(recorded::Stroke{path, state_.color, state_.shadow});
}

void RecordingGraphicsContext::fillRect(const Rect& rect) {
    operations_.push_back(recorded::FillRect{rect, state_.color, state_.shadow});
}

void RecordingGraphicsContext::drawString(const AttributedString& text, Point point) {
    // Text is recorded without the context's colour or shadow, unlike the shape operations.
    operations_.push_back(recorded::DrawString{text, point});
}

void RecordingGraphicsContext::drawImage(const Image& image, Point point, const Rect& from,
                                         CompositingOperation operation, float fraction) {
    // Only the image's name, size and flip flag are kept, so the record does not depend on the
    // Image object living on.
    operations_.push_back(
        recorded::DrawImage{image.name(), image.size(), image.isFlipped(), point, from, operation, fraction});
}

void RecordingGraphicsContext::clear() {
    // All three are reset so that depth() is 0 and the next fill records black with no shadow.
    operations_.clear();
    stack_.clear();
    state_ = {};
}

}  // namespace appkit
