/*
 * Answers row sizes and draws black pixels for the pixel formats in the kFormats table. Each entry
 * gives a format's row-bytes rule, how a stored frame size may override it, the bytes a packed
 * line takes, and the routine that draws a black line. GetRowBytesForImageDescriptionHandle
 * prefers a usable 'rowb' extension and otherwise applies the table through RowBytes.
 * makeBlackFrame draws one black line and repeats it down the frame, and VideoFrameIsBlack samples
 * a '2vuy' frame's luma. Formats not in the table answer size 0 and draw nothing.
 */
#include "componentsupport/media/pixelformats.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/uncachedmove.h"
#include "quicktime/toolbox/memory.h"

namespace {

// How a nonzero stored-frame size can widen a row beyond its pixels.
enum class DataSizeRule {
    none,
    argb,   // the size wins when it gives more than the packed pixels
    ycbcr,  // the size alone decides
};

using LineBytesFn = uint64_t (*)(uint64_t width);
using BlackLineFn = void (*)(char* line, uint32_t width, uint32_t level);

struct FormatLayout {
    OSType code;
    LineBytesFn rowBytes;  // null: GetRowBytesForFormat does not know the format
    DataSizeRule dataSizeRule;
    // This is the number of bytes the black-line routine writes for a width, which is why
    // makeBlackFrame sizes its scratch line from it.
    LineBytesFn packedLineBytes;
    BlackLineFn blackLine;  // null: no black for the format
};

// 4:2:2 pixels go in pairs, a pair's chroma with both: an odd width's last
// pixel takes a whole pair.
constexpr uint64_t WholePairBytes(uint64_t w) { return (w + 1) / 2 * 4; }
constexpr uint64_t Bytes4PerPixel(uint64_t w) { return w * 4; }
constexpr uint64_t Bytes8PerPixel(uint64_t w) { return w * 8; }
constexpr uint64_t Bytes16PerPixel(uint64_t w) { return w * 16; }
constexpr uint64_t FullWidthBytes(uint64_t w) { return w; }
// 'Qrez' packs half the pixels, rounded up, at 2 bytes each: 721 pixels give 722 bytes.
constexpr uint64_t QrezPackedBytes(uint64_t w) { return (w + 1) / 2 * 2; }
// v210 rows pad to 48-pixel blocks of 128 bytes, packed lines to 6-pixel groups of 16 bytes. 1280
// pixels give 3456 and 3424 bytes; 1920 give 5120 for both.
constexpr uint64_t V210PaddedBytes(uint64_t w) { return (w + 47) / 48 * 128; }
constexpr uint64_t V210PackedBytes(uint64_t w) { return (w + 5) / 6 * 16; }

void ARGBBlack(char* line, uint32_t width, uint32_t) { makeARGBBlackLine(line, width); }
void RGBABlack(char* line, uint32_t width, uint32_t) { makeRGBABlackLine(line, width); }
// An odd width is drawn one pixel wider so the last pair is whole, matching WholePairBytes: 721
// pixels are drawn as 722, which is 1444 bytes.
void YCbCr8Black(char* line, uint32_t width, uint32_t) { make2vuyBlackLine(line, width + width % 2); }
// 'Qrez' rows hold half the raster's pixels, rounded up.
void QrezBlack(char* line, uint32_t width, uint32_t) { make2vuyBlackLine(line, width / 2 + width % 2); }
void V210Black(char* line, uint32_t width, uint32_t) { makev210BlackLine(line, width); }

// Looked up by code, first match. Entries with a null rowBytes still have a packed size and, for
// 'RGBA', a black line.
constexpr FormatLayout kFormats[] = {
    {k32ARGBPixelFormat, Bytes4PerPixel, DataSizeRule::argb, Bytes4PerPixel, ARGBBlack},
    {kRawPixelFormat, Bytes4PerPixel, DataSizeRule::argb, Bytes4PerPixel, ARGBBlack},
    {k2vuyPixelFormat, WholePairBytes, DataSizeRule::ycbcr, WholePairBytes, YCbCr8Black},
    {k2VuyCodecType, WholePairBytes, DataSizeRule::none, WholePairBytes, YCbCr8Black},
    {kQrezPixelFormat, FullWidthBytes, DataSizeRule::none, QrezPackedBytes, QrezBlack},
    {kV210PixelFormat, V210PaddedBytes, DataSizeRule::none, V210PackedBytes, V210Black},
    {kR10kPixelFormat, Bytes4PerPixel, DataSizeRule::none, Bytes4PerPixel, makeRGB10BlackLine},
    {kR10gPixelFormat, Bytes4PerPixel, DataSizeRule::none, Bytes4PerPixel, makeRGB10BlackLine},
    {k64ARGBPixelFormat, Bytes8PerPixel, DataSizeRule::none, Bytes8PerPixel, makeB64ABlackLine},
    {k4444YpCbCrA32RPixelFormat, Bytes16PerPixel, DataSizeRule::none, Bytes16PerPixel, nullptr},
    {k32RGBAPixelFormat, nullptr, DataSizeRule::none, Bytes4PerPixel, RGBABlack},
    {k4444YpCbCrA8RPixelFormat, nullptr, DataSizeRule::none, Bytes4PerPixel, nullptr},
};

const FormatLayout* FindFormat(uint32_t format) {
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats),
                                 [&](const FormatLayout& f) { return f.code == format; });
    return it == std::end(kFormats) ? nullptr : it;
}

// Sizes are computed in 64 bits and clamp here, so a huge width answers UINT32_MAX rather than
// wrapping.
constexpr uint32_t Saturate32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

uint64_t RowBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t dataSize, uint32_t depth) {
    const FormatLayout* layout = FindFormat(format);
    if (!layout || !layout->rowBytes) return 0;
    uint64_t result = layout->rowBytes(width);
    // The stored size is shared among the stored rows, half the raster's in
    // a 'Qrez' frame. A description with no rows says nothing about them.
    const uint64_t rows = format == kQrezPixelFormat ? height / 2 : height;
    if (dataSize == 0 || rows == 0) return result;

    const uint64_t fromSize = dataSize / rows;
    if (layout->dataSizeRule == DataSizeRule::ycbcr) {
        // Here the share of the stored size replaces the computed length outright, even when it is
        // smaller.
        result = fromSize;
    } else if (layout->dataSizeRule == DataSizeRule::argb) {
        // Take a 10-row frame of 100 pixels at depth 32, whose packed row is 400 bytes. A dataSize
        // of 4400 gives 440 bytes a row. A dataSize of 4000 gives fromSize 400, which is not above
        // packed, so the 4-byte rounding of 3200 bits, 400, is kept.
        const uint64_t bits = uint64_t{width} * depth;
        const uint64_t packed = ((bits + 7) / 8 + 1) & ~uint64_t{1};
        result = fromSize > packed ? fromSize : ((bits + 31) / 8) & ~uint64_t{3};
    }
    // No row may take more than its share of the stored frame.
    if (result > fromSize) result = fromSize;
    return result;
}

uint32_t BlackLineBytes(const FormatLayout* layout, uint32_t width) {
    return layout && layout->blackLine ? Saturate32(layout->packedLineBytes(width)) : 0;
}

// Copies the first `bytes` of row 0 into every later row; fewer than two rows copies nothing.
void CopyFirstRow(unsigned char* frame, size_t rows, size_t rowBytes, size_t bytes) {
    for (size_t row = 1; row < rows; ++row) MoveBytesUncached(frame, frame + row * rowBytes, bytes);
}

}  // namespace

uint32_t GetRowBytesForFormat(uint32_t format, uint32_t width, uint32_t height, uint32_t dataSize, uint32_t depth) {
    return Saturate32(RowBytes(format, width, height, dataSize, depth));
}

int32_t GetRowBytesForImageDescriptionHandle(ImageDescriptionHandle description) {
    const ImageDescription* header = ImageDescriptionHeader(description);
    if (!header) return 0;
    // Negative header fields count as 0.
    const auto width = static_cast<uint32_t>(std::max<int16_t>(header->width, 0));
    const auto height = static_cast<uint32_t>(std::max<int16_t>(header->height, 0));
    const OSType format = header->cType;
    const auto dataSize = static_cast<uint32_t>(header->dataSize);
    const auto depth = static_cast<uint32_t>(std::max<int16_t>(header->depth, 0));

    Handle rowb = nullptr;
    // 'rowb' holds a big-endian 32-bit row length. Fewer than 4 bytes, a negative value, or less
    // than the width's packed line falls back to the computed length. An unknown format's packed
    // line is 0, so any nonnegative stored value is taken for it.
    if (GetImageDescriptionExtensionData(description, 'rowb', &rowb) == noErr && rowb) {
        const bool complete = GetHandleSize(rowb) >= 4;
        const auto stored = complete ? static_cast<int32_t>(load_be32(*rowb)) : 0;
        DisposeHandle(rowb);
        // A row shorter than its pixels would send every reader past the frame.
        if (complete && stored >= 0 && static_cast<uint32_t>(stored) >= GetPackedLineBytes(format, width)) {
            return stored;
        }
    }
    // The computed length saturates at UINT32_MAX and is clamped again to fit the int32_t result.
    return static_cast<int32_t>(std::min<uint32_t>(GetRowBytesForFormat(format, width, height, dataSize, depth),
                                                   INT32_MAX));
}

int32_t GetFileFrameSizeForFormat(uint32_t format, uint32_t width, uint32_t height) {
    // Depth 32 and no stored size, so only the format's rule applies. 720 × 486 '2Vuy' gives
    // 699840 bytes, rounded up to a multiple of 4096 as 700416. 'Qrez' halves the raster-sized
    // total, and unknown formats give 0.
    uint64_t size = uint64_t{height} * RowBytes(format, width, height, 0, 32);
    if (format == k2VuyCodecType) size = (size + 4095) / 4096 * 4096;
    if (format == kQrezPixelFormat) size /= 2;
    return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
}

uint32_t GetPackedLineBytes(uint32_t format, uint32_t width) {
    const FormatLayout* layout = FindFormat(format);
    return layout ? Saturate32(layout->packedLineBytes(width)) : 0;
}

void makeBlackLine(uint32_t format, char* line, uint32_t width, uint32_t level) {
    const FormatLayout* layout = FindFormat(format);
    // `level` is used only by the 10-bit and 64-bit RGB routines; the wrappers above drop it.
    if (line && layout && layout->blackLine) layout->blackLine(line, width, level);
}

void makeARGBBlackLine(char* line, uint32_t width) {
    // As a big-endian word, alpha 0xFF is the first byte and the colour bytes are 0.
    for (uint32_t x = 0; x < width; ++x, line += 4) store_be32(line, 0xFF000000u);
}

void makeRGBABlackLine(char* line, uint32_t width) {
    // Here the 0xFF byte is the last of each big-endian word.
    for (uint32_t x = 0; x < width; ++x, line += 4) store_be32(line, 0x000000FFu);
}

void make2vuyBlackLine(char* line, uint32_t width) {
    // Cb or Cr 128, then Y 16, for every pixel.
    for (uint32_t x = 0; x < width; ++x, line += 2) store_be16(line, 0x8010);
}

void makeRGB10BlackLine(char* line, uint32_t width, uint32_t level) {
    // The level is clamped to 1023, and the multiply places a copy of it at bits 2, 12 and 22
    // without overlap; 1023 gives 0xFFFFFFFC.
    const uint32_t word = std::min<uint32_t>(level, 1023) * 0x00401004u;
    for (uint32_t x = 0; x < width; ++x, line += 4) store_be32(line, word);
}

void makeB64ABlackLine(char* line, uint32_t width, uint32_t level) {
    const auto value = static_cast<uint16_t>(std::min<uint32_t>(level, 1023));
    for (uint32_t x = 0; x < width; ++x, line += 8) {
        // Each 8-byte pixel is 0xFFFF followed by three words of the clamped level.
        store_be16(line, 0xFFFF);
        store_be16(line + 2, value);
        store_be16(line + 4, value);
        store_be16(line + 6, value);
    }
}

void makev210BlackLine(char* line, uint32_t width) {
    // Three 10-bit samples a word: Cb Y Cr, then Y Cb Y; the group's last
    // two words repeat the first two.
    constexpr uint32_t kY = 64;
    constexpr uint32_t kC = 512;
    constexpr uint32_t kChromaFirst = kC | kY << 10 | kC << 20;
    constexpr uint32_t kLumaFirst = kY | kC << 10 | kY << 20;
    // One 16-byte group per six pixels, rounded up, matching V210PackedBytes; the words are stored
    // little-endian.
    for (uint32_t group = 0; group < (width + 5) / 6; ++group, line += 16) {
        store_le32(line, kChromaFirst);
        store_le32(line + 4, kLumaFirst);
        store_le32(line + 8, kChromaFirst);
        store_le32(line + 12, kLumaFirst);
    }
}

void makeBlackFrame(uint32_t format, char* frame, uint32_t width, uint32_t rowBytes, uint32_t rows, uint32_t level) {
    const FormatLayout* layout = FindFormat(format);
    const uint32_t written = BlackLineBytes(layout, width);
    // Nothing is drawn for a null frame, zero rows, an unknown format, or a format without a black
    // line.
    if (!frame || rows == 0 || written == 0) return;
    auto* bytes = reinterpret_cast<unsigned char*>(frame);
    // When the line fits in a row, it is drawn straight into row 0 and copied down.
    if (written <= rowBytes) {
        makeBlackLine(format, frame, width, level);
        CopyFirstRow(bytes, rows, rowBytes, written);
        return;
    }
    // Rows shorter than the black line (row bytes cut down by a stored
    // frame size) take what fits of it.
    std::vector<char> line(written);
    makeBlackLine(format, line.data(), width, level);
    // Every row, row 0 included, receives the first rowBytes bytes of the scratch line.
    for (size_t row = 0; row < rows; ++row) MoveBytesUncached(line.data(), bytes + row * size_t{rowBytes}, rowBytes);
}

void copyFirstLineToFullFrame(unsigned char* frame, int32_t rows, int32_t rowBytes, int32_t bytes) {
    // Negative arguments and one-row frames do nothing.
    if (!frame || rows <= 1 || rowBytes < 0 || bytes <= 0) return;
    CopyFirstRow(frame, static_cast<size_t>(rows), static_cast<size_t>(rowBytes), static_cast<size_t>(bytes));
}

bool VideoFrameIsBlack(const char* frame, uint32_t length) {
    if (!frame) return true;
    // Up to 100 points 400 bytes apart, so only the first 40000 bytes are looked at, fewer in a
    // shorter frame.
    constexpr uint32_t kPoints = 100;
    constexpr uint32_t kSpacing = 400;
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame);
    for (uint32_t point = 0; point < kPoints; ++point) {
        const uint32_t at = point * kSpacing;
        // Stops before a point whose pair would run past `length`, so a frame shorter than 4 bytes
        // counts as black.
        if (length < 4 || at > length - 4) break;
        // The two luma bytes of a '2vuy' pair.
        if (bytes[at + 1] > 128 || bytes[at + 3] > 128) return false;
    }
    return true;
}
