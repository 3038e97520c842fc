/*
 * Draws a host picture into the card's frame. Refusal checks the formats, the sizes and that every
 * row read lies within the picture's bytes. Scale repeats that check, sizes frame_, and either
 * converts a same-size picture with the translator for its pair of packings or hands it to the
 * Y'CbCr scaler. The span returned views frame_ and changes with the next Scale.
 */
#include "muxer/cardscaler.h"

#include <climits>
#include <cstring>

#include "base/fourcc.h"
#include "componentsupport/translators/translators8bit.h"

namespace muxersim {

namespace {

// A picture of the frame's size changes only its packing, which the
// translators do at memory speed; the same packing is copied a row at a time.
using Translator = int (*)(const char*, char*, int, int, int, int, unsigned char);

// Copies only a line's worth of bytes from each row, so each side keeps its own stride and row
// padding is left as frame_ held it.
int CopyV210Rows(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes, unsigned char) {
    const auto line = static_cast<size_t>(YCbCrScaler::LineBytes('v210', static_cast<uint32_t>(width)));
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + size_t(y) * size_t(dstRowBytes), src + size_t(y) * size_t(srcRowBytes), line);
    return 0;
}

struct Translation {
    bool fromV210, toV210;
    Translator translate;
};

// Found by matching flags, not by position; any format but 'v210', 'Qrez' among them, takes the
// '2vuy' side.
constexpr Translation kTranslations[] = {
    {false, false, Translate2vuyTo2vuy},
    {false, true, Translate2vuyTov210},
    {true, false, Translatev210To2vuy},
    {true, true, CopyV210Rows},
};

constexpr unsigned char kVectorPermitted = 1;

std::string Size(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::string CardScaler::Refusal(const HostPicture& from, const FrameShape& to) {
    if (!YCbCrScaler::Takes(from.format) || !YCbCrScaler::Takes(to.format))
        return "the card's scaler takes '2vuy' and 'v210', not a '" + FourCCText(from.format) +
               "' picture for a '" + FourCCText(to.format) + "' frame";
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0)
        return "a " + Size(from.width, from.height) + " picture cannot fill a " + Size(to.width, to.height) +
               " frame";
    const uint64_t line = YCbCrScaler::LineBytes(from.format, from.width);
    // The last row must end within the picture: 720 rows of R bytes with lines of L bytes need
    // 719·R + L. Height 0 was refused above, so height − 1 cannot wrap.
    if (from.data == nullptr || from.rowBytes < line || uint64_t{from.height - 1} * from.rowBytes + line > from.bytes)
        return "a " + Size(from.width, from.height) + " '" + FourCCText(from.format) + "' picture of " +
               std::to_string(from.rowBytes) + " bytes a row is longer than its " + std::to_string(from.bytes) +
               " bytes";
    if (to.rowBytes < YCbCrScaler::LineBytes(to.format, to.width))
        return "a " + Size(to.width, to.height) + " frame's rows of " + std::to_string(to.rowBytes) +
               " bytes are too short";
    return {};
}

std::span<const uint8_t> CardScaler::Scale(const HostPicture& from, const FrameShape& to) {
    if (!Refusal(from, to).empty()) return {};
    frame_.resize(size_t{to.rowBytes} * to.height);
    // The translators take int strides, so a wider source row goes to the scaler.
    if (from.width == to.width && from.height == to.height && from.rowBytes <= INT32_MAX) {
        for (const Translation& t : kTranslations) {
            if (t.fromV210 != (from.format == 'v210') || t.toV210 != (to.format == 'v210')) continue;
            t.translate(reinterpret_cast<const char*>(from.data), reinterpret_cast<char*>(frame_.data()),
                        static_cast<int>(to.width), static_cast<int>(to.height), static_cast<int>(from.rowBytes),
                        static_cast<int>(to.rowBytes), kVectorPermitted);
            return frame_;
        }
    }
    scaler_.Scale(from, {frame_.data(), to.width, to.height, to.rowBytes, to.format});
    return frame_;
}

}  // namespace muxersim
