#include "videoout/picturefit.h"

#include <algorithm>
#include <cmath>

#include "componentsupport/media/pixelformats.h"

namespace QYX::VO::Brisa {

namespace {

// A raster shown at another shape than its size's.
struct ShownShape {
    uint32_t width, height;
    uint32_t shownWidth, shownHeight;
};

constexpr ShownShape kShownShapes[] = {
    {720, 486, 4, 3},    {720, 480, 4, 3},    {720, 576, 4, 3},  {360, 243, 4, 3},
    {360, 240, 4, 3},    {360, 288, 4, 3},    {1440, 1080, 16, 9}, {1280, 1080, 16, 9},
    {960, 720, 16, 9},   {720, 540, 16, 9},   {640, 540, 16, 9}, {480, 360, 16, 9},
};

// Width over height as shown.
double ShownAspect(uint32_t width, uint32_t height) {
    for (const ShownShape& s : kShownShapes) {
        if (s.width == width && s.height == height) return double(s.shownWidth) / s.shownHeight;
    }
    return double(width) / height;
}

// Within 1 %: a squeeze no one sees, and no bars a pixel or two wide.
bool Alike(double aspect, double other) { return std::abs(aspect / other - 1) < 0.01; }

// The nearest multiple of `step` to `value`, at most `most`.
uint32_t RoundTo(double value, uint32_t step, uint32_t most) {
    return std::min(most, static_cast<uint32_t>(std::max(0.0, std::round(value / step))) * step);
}

}  // namespace

PictureArea FitPicture(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t frameWidth, uint32_t frameHeight,
                       OSType frameFormat) {
    const PictureArea whole{0, 0, frameWidth, frameHeight};
    // A frame too small for two bars of whole groups is filled.
    if (pictureWidth == 0 || pictureHeight == 0 || frameWidth < 12 || frameHeight < 3) return whole;
    if (Alike(double(pictureWidth) / pictureHeight, double(frameWidth) / frameHeight)) return whole;
    const double picture = ShownAspect(pictureWidth, pictureHeight), frame = ShownAspect(frameWidth, frameHeight);
    if (Alike(picture, frame)) return whole;
    if (picture > frame) {
        // Bars of one height above and below.
        const uint32_t bar = RoundTo((frameHeight - frameHeight * frame / picture) / 2, 1, (frameHeight - 1) / 2);
        return {0, bar, frameWidth, frameHeight - 2 * bar};
    }
    const uint32_t group = frameFormat == kV210PixelFormat ? 6 : 2;
    const double width = frameWidth * picture / frame;
    const uint32_t left = RoundTo((frameWidth - width) / 2, group, frameWidth - group);
    return {left, 0, std::max(group, RoundTo(width, group, frameWidth - left)), frameHeight};
}

}  // namespace QYX::VO::Brisa
