// The frame converters around 'Qrez' (declared in halfsizefilters.h).
#include <algorithm>
#include <climits>
#include <cstddef>

#include "quicktime/toolbox/pixelformat.h"
#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/media/framemove.h"
#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translators8bit.h"
#include "quicktime/toolbox/memory.h"

namespace {

// An intermediate '2vuy' frame, freed however the converter ends.
class IntermediateFrame {
public:
    // Rows are packed at two bytes a pixel with no padding, so a 720-pixel width gives 1440 row
    // bytes and a 720 × 486 frame asks for 699840 bytes.
    IntermediateFrame(uint32_t width, uint32_t height)
        : rowBytes_(2 * static_cast<size_t>(width)), p_(NewPtr(static_cast<Size>(rowBytes_ * height))) {}
    // Only a block that NewPtr actually returned is disposed of, so a failed allocation also
    // destructs without harm.
    ~IntermediateFrame() {
        if (p_) DisposePtr(p_);
    }
    // Copying is refused so that the block has one owner and is disposed of once.
    IntermediateFrame(const IntermediateFrame&) = delete;
    IntermediateFrame& operator=(const IntermediateFrame&) = delete;
    // Callers must check ok() before base(), because a failed NewPtr leaves p_ null.
    bool ok() const { return p_ != nullptr; }
    char* base() const { return p_; }
    int rowBytes() const { return static_cast<int>(rowBytes_); }

private:
    size_t rowBytes_;
    Ptr p_;
};

// Converts through a '2vuy' frame of the source size: `first` fills it with
// the smaller width and height (mw, mh, its row bytes), `second` reads it,
// run only when `first` answers 0.
template <typename First, typename Second>
int32_t ThroughTwoVuy(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight, First first,
                      Second second) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight)) return kConvertSizeErr;
    // Both steps work on the overlap of the two sizes: a 1920 × 1080 source with a 960 × 540
    // destination gives mw = 960 and mh = 540.
    const int mw = static_cast<int>(std::min(srcWidth, dstWidth));
    const int mh = static_cast<int>(std::min(srcHeight, dstHeight));
    // The frame has the full source size, but only its top-left mw × mh pixels are written and
    // read.
    IntermediateFrame frame(srcWidth, srcHeight);
    if (!frame.ok()) return memFullErr;
    const int err = first(frame.base(), mw, mh, frame.rowBytes());
    // On a nonzero error the second step never runs, and the destructor frees the frame on every
    // return path.
    if (err != 0) return err;
    return second(frame.base(), mw, mh, frame.rowBytes());
}

}  // namespace

int32_t ConvertQrezTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight)) return kConvertSizeErr;
    // Equal sizes translate straight across, and `interlaced` is passed through.
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        return TranslateQrezTo2vuy(src, dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                                   static_cast<int>(srcRowBytes), static_cast<int>(dstRowBytes), interlaced, 1);
    }
    // When the destination is exactly half the source in both dimensions, a dstWidth × dstHeight
    // block of '2vuy' pixels is moved out of the source rows with no translation. For example, a
    // 1920 × 1080 source gives a 960 × 540 move.
    if (srcWidth / 2 == dstWidth && srcHeight / 2 == dstHeight) {
        return MoveFrame(src, dstWidth, dstHeight, srcRowBytes, dst, dstWidth, dstHeight, dstRowBytes,
                         k2vuyPixelFormat);
    }
    // Any other size pair is refused, even though ConvertibleSizes accepted it.
    return kConvertSizeErr;
}

int32_t ConvertARGBToQrez(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance scaler) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight)) return kConvertSizeErr;
    // This intermediate has the destination's size rather than the source's. ConvertARGBTo2vuy
    // does any scaling through `scaler`, and the Qrez step then runs at the destination size.
    IntermediateFrame frame(dstWidth, dstHeight);
    if (!frame.ok()) return memFullErr;
    const int32_t err = ConvertARGBTo2vuy(src, srcWidth, srcHeight, srcRowBytes, frame.base(), dstWidth, dstHeight,
                                          static_cast<uint32_t>(frame.rowBytes()), scaler);
    // If the first step fails, its error is returned and the frame is freed.
    if (err != 0) return err;
    return Translate2vuyToQrez(frame.base(), dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                               frame.rowBytes(), static_cast<int>(dstRowBytes), interlaced, 1);
}

int32_t ConvertR408ToQrez(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance) {
    // Both translations get mw × mh, so nothing is scaled, and the part of the larger frame
    // outside that overlap is left untouched.
    return ThroughTwoVuy(
        srcWidth, srcHeight, dstWidth, dstHeight,
        [&](char* mid, int mw, int mh, int midRowBytes) {
            return TranslateR408To2vuy(src, mid, mw, mh, static_cast<int>(srcRowBytes), midRowBytes, 1, 1);
        },
        [&](char* mid, int mw, int mh, int midRowBytes) {
            return Translate2vuyToQrez(mid, dst, mw, mh, midRowBytes, static_cast<int>(dstRowBytes), interlaced, 1);
        });
}

int32_t ConvertQrezToR408(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, unsigned char interlaced,
                          ComponentInstance) {
    return ThroughTwoVuy(
        srcWidth, srcHeight, dstWidth, dstHeight,
        [&](char* mid, int mw, int mh, int midRowBytes) {
            // `interlaced` reaches only the Qrez translation. The R408 step gets fixed arguments
            // instead.
            return TranslateQrezTo2vuy(src, mid, mw, mh, static_cast<int>(srcRowBytes), midRowBytes, interlaced, 1);
        },
        [&](char* mid, int mw, int mh, int midRowBytes) {
            return Translate2vuyToR408(mid, dst, mw, mh, midRowBytes, static_cast<int>(dstRowBytes), 1, 1);
        });
}
