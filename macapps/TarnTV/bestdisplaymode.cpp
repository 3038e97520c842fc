#include "TarnTV/bestdisplaymode.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>

#include "base/fourcc.h"
#include "foundation/log.h"

namespace tarntv {

namespace {

struct WantedType {
    OSType codec;
    OSType decompressor;
};

// Every other codec plays through the card's 8-bit Y'CbCr modes.
constexpr WantedType kWantedTypes[] = {
    {'v210', 'v210'}, {'R10k', 'R10k'}, {'R10g', 'R10k'}, {'raw ', 'raw '}, {'rle ', 'raw '},
};
constexpr OSType kDefaultWantedType = '2vuy';

// Sizes played in a larger raster; each rule sees the size the one before
// it left.
struct SizeRule {
    int32_t width, height;
    int32_t toWidth, toHeight;
};
constexpr SizeRule kSizeRules[] = {
    {320, 240, 720, 486},    {640, 480, 720, 486},     {720, 480, 720, 486},
    {960, 720, 1280, 720},   {1280, 1080, 1920, 1080}, {1440, 1080, 1920, 1080},
};

// 720p below 59 fps plays in the 59.94 modes.
constexpr Fixed kBelow59 = 0x003AFFFF;
constexpr Fixed kRate5994 = 0x003BF0A3;

// PAL DV plays in the second of two matching modes, the DV one.
constexpr OSType kPalDVCodecs[] = {'dvcp', 'dvpp', 'dv5p'};

double AsDouble(Fixed rate) { return rate / 65536.0; }

// How near a mode comes to a picture no mode shows at its size and rate:
// in rate first, then in how much the picture must grow or shrink to fit
// the mode's frame whole, then in how alike their shapes are, then by
// listing the decompressor type the picture's codec wants. Less is nearer.
struct Nearness {
    double rate, scale, shape;
    bool unlisted;
    auto operator<=>(const Nearness&) const = default;
};

Nearness NearnessOf(const DisplayModeRecord& mode, OSType wanted, int32_t width, int32_t height, Fixed fps) {
    const double across = double(mode.width) / width, down = double(mode.height) / height;
    return {fps == 0 ? 0.0 : std::abs(AsDouble(mode.refreshRate) - AsDouble(fps)),
            std::abs(std::log(std::min(across, down))), std::abs(std::log(across / down)),
            std::ranges::find(mode.decompressorTypes, wanted) == std::end(mode.decompressorTypes)};
}

// The mode nearest the picture (see Nearness), the first of equals; 1
// where no mode has a size.
int NearestMode(std::span<const DisplayModeRecord> modes, OSType wanted, int32_t width, int32_t height, Fixed fps) {
    int nearest = 1;
    std::optional<Nearness> best;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width <= 0 || modes[i].height <= 0 || width <= 0 || height <= 0) continue;
        const Nearness n = NearnessOf(modes[i], wanted, width, height, fps);
        if (best && !(n < *best)) continue;
        best = n;
        nearest = static_cast<int>(i) + 1;
    }
    return nearest;
}

}  // namespace

OSType WantedDecompressorType(OSType codec) {
    for (const WantedType& row : kWantedTypes)
        if (row.codec == codec) return row.decompressor;
    return kDefaultWantedType;
}

int ChooseBestDisplayModeForFormat(std::span<const DisplayModeRecord> modes, OSType codec, int32_t width,
                                   int32_t height, Fixed fps) {
    const OSType wanted = WantedDecompressorType(codec);
    const int32_t movieWidth = width, movieHeight = height;
    const Fixed movieFps = fps;
    for (const SizeRule& rule : kSizeRules) {
        if (width == rule.width && height == rule.height) {
            width = rule.toWidth;
            height = rule.toHeight;
        }
    }
    if (width == 1280 && height == 720 && fps > 0 && fps <= kBelow59) fps = kRate5994;

    // The next line gives the size and rate looked for, which are not the
    // movie's own where a rule above moved them: those first, so that a
    // 640x480 or 25 fps movie is not taken for a 720x486 or 59.94 one.
    if (width != movieWidth || height != movieHeight || fps != movieFps) {
        fnd::log(fnd::format("The movie is %dx%d at %2.2f; it plays in a display mode of %dx%d at %2.2f\n",
                             movieWidth, movieHeight, AsDouble(movieFps), width, height, AsDouble(fps)));
    }

    fnd::log(fnd::format("ChooseBestDisplayMode for Movie: %dx%d, %2.2f, %s  (%s)\n", width, height, AsDouble(fps),
                         FourCCText(codec).c_str(), FourCCText(wanted).c_str()));

    const bool palDV = width == 720 && height == 576 && std::ranges::find(kPalDVCodecs, codec) != std::end(kPalDVCodecs);
    const int needed = palDV ? 2 : 1;
    int result = 1;
    int matches = 0;
    // The first mode of the size and rate, whatever codecs it lists: the
    // movie's pictures are converted to its pixel format on their way.
    int sizeAndRate = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayModeRecord& mode = modes[i];
        const int number = static_cast<int>(i) + 1;
        if (mode.width != width || mode.height != height || (fps != 0 && mode.refreshRate != fps)) continue;
        fnd::log(fnd::format("Mode %d is a match for frame size %dx%d, rate %2.2f\n", number, width, height,
                             AsDouble(fps)));
        if (sizeAndRate == 0) sizeAndRate = number;
        // A mode that does not list the codec is no fault: the line after
        // the walk says when the pictures are converted for one.
        if (std::ranges::find(mode.decompressorTypes, wanted) == std::end(mode.decompressorTypes)) continue;
        fnd::log(fnd::format("Mode %d is also a match for codec %s\n", number, FourCCText(wanted).c_str()));
        result = number;
        if (++matches >= needed) return result;
    }
    if (matches == 0 && sizeAndRate != 0) {
        fnd::log(fnd::format("No mode of that size and rate lists codec %s; mode %d plays its pictures converted\n",
                             FourCCText(wanted).c_str(), sizeAndRate));
        return sizeAndRate;
    }
    if (matches == 0 && !modes.empty()) {
        // A mode of another size or rate: the pictures are scaled to its frame.
        result = NearestMode(modes, wanted, width, height, fps);
        const DisplayModeRecord& nearest = modes[size_t(result) - 1];
        fnd::log(fnd::format("No mode is %dx%d at %2.2f; mode %d, %dx%d at %2.2f, is the nearest in rate, then in "
                             "size and shape\n",
                             width, height, AsDouble(fps), result, nearest.width, nearest.height,
                             AsDouble(nearest.refreshRate)));
    }
    fnd::log(fnd::format("Couldn't find an appropriate mode - settling for mode #%d\n", result));
    return result;
}

}  // namespace tarntv
