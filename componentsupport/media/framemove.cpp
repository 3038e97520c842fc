/*
 * Copies frames and fields row by row with uncached moves, and forwards scaling to a host scaler
 * component. MoveFrame makes a single block move only when both strides equal the line length
 * GetRowBytesForFormat gives for the format and match each other. Otherwise it copies the rows
 * both frames share, each cut to the shortest of the two line lengths and two strides. MoveField
 * copies every second row of one field, and CanScale and StretchBlit decide on and pass through a
 * scale call.
 */
#include "componentsupport/media/framemove.h"

#include <algorithm>

#include "componentsupport/media/pixelformats.h"
#include "componentsupport/media/uncachedmove.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/hostscaler.h"

namespace {

// firstRow and rowStep pick the rows (0 and 1 every row, 1 and 2 the odd ones); rows bounds the
// row index, so it is not a count of rows copied.
void MoveRows(const char* src, size_t srcRowBytes, char* dst, size_t dstRowBytes, size_t firstRow, size_t rowStep,
              size_t rows, size_t bytes) {
    for (size_t row = firstRow; row < rows; row += rowStep) {
        MoveBytesUncached(src + row * srcRowBytes, dst + row * dstRowBytes, bytes);
    }
}

bool Is8Bit422(uint32_t format) { return format == k2vuyPixelFormat || format == k2VuyCodecType; }

}  // namespace

int32_t MoveFrame(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                  uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, uint32_t format) {
    const uint32_t srcLine = GetRowBytesForFormat(format, srcWidth, srcHeight, 0, 32);
    const uint32_t dstLine = GetRowBytesForFormat(format, dstWidth, dstHeight, 0, 32);
    const size_t rows = std::min(srcHeight, dstHeight);
    if (srcRowBytes == srcLine && dstRowBytes == dstLine && srcRowBytes == dstRowBytes) {
        MoveBytesUncached(src, dst, rows * srcRowBytes);
    } else {
        // Row bytes below the line length (cut down by a stored frame size)
        // bound the row too, or the last row would run past its frame.
        const size_t bytes = std::min({srcLine, dstLine, srcRowBytes, dstRowBytes});
        MoveRows(src, srcRowBytes, dst, dstRowBytes, 0, 1, rows, bytes);
    }
    return 0;
}

int32_t MoveField(char* src, uint32_t, uint32_t srcHeight, uint32_t srcRowBytes, char* dst, uint32_t,
                  uint32_t dstHeight, uint32_t dstRowBytes, bool bottomField) {
    // Widths are ignored: each row moves the smaller stride's worth of bytes, padding included.
    MoveRows(src, srcRowBytes, dst, dstRowBytes, bottomField ? 1 : 0, 2, std::min(srcHeight, dstHeight),
             std::min(srcRowBytes, dstRowBytes));
    return 0;
}

bool CanScale(uint32_t srcFormat, uint32_t dstFormat, ComponentInstance scaler) {
    // Only an 8-bit 4:2:2 destination can be scaled into; a 'Qrez' source qualifies without a
    // scaler, an 8-bit 4:2:2 source only with one.
    if (!Is8Bit422(dstFormat)) return false;
    return srcFormat == kQrezPixelFormat || (Is8Bit422(srcFormat) && scaler);
}

int32_t StretchBlit(ComponentInstance scaler, char* dstBase, uint32_t dstFormat, uint32_t dstHeight,
                    uint32_t dstWidth, uint32_t dstRowBytes, char* srcBase, uint32_t srcFormat, uint32_t srcHeight,
                    uint32_t srcWidth, uint32_t srcRowBytes) {
    if (!scaler) return paramErr;
    // Arguments go destination first, then source, each with height before width.
    return CallComponent(scaler, kHostScaleSelect, dstBase, dstFormat, dstHeight, dstWidth, dstRowBytes, srcBase,
                         srcFormat, srcHeight, srcWidth, srcRowBytes);
}
