#include "quicktime/codecs/hostscaler.h"

#include <algorithm>
#include <iterator>

#include "quicktime/components/componentcall.h"

namespace {

// The scaler keeps no state; its instances need no storage.
struct NoStorage;

bool Is422(OSType format) { return format == '2vuy' || format == '2Vuy'; }

struct Frame {
    char* base;
    OSType format;
    uint32_t height;
    uint32_t width;
    uint32_t rowBytes;

    bool Usable() const {
        return base && Is422(format) && width && height && uint64_t{rowBytes} >= uint64_t{width} * 2;
    }
    unsigned char* Row(uint32_t y) const {
        return reinterpret_cast<unsigned char*>(base) + uint64_t{y} * rowBytes;
    }
};

// A source pixel's luma and the chroma of its pair. The last pixel of an odd
// width has no Cr of its own; it borrows the previous pair's, or neutral
// chroma when there is none.
struct Sample {
    unsigned char cb, y, cr;
};

Sample SourceSample(const unsigned char* row, uint32_t width, uint32_t x) {
    const uint32_t pair = x / 2;
    const unsigned char* p = row + pair * 4;
    const bool wholePair = pair * 2 + 1 < width;
    const unsigned char cr = wholePair ? p[2] : (pair > 0 ? p[-2] : 128);
    return {p[0], p[1 + (x & 1) * 2], cr};
}

ComponentResult Scale(NoStorage*, char* dstBase, OSType dstFormat, uint32_t dstHeight, uint32_t dstWidth,
                      uint32_t dstRowBytes, char* srcBase, OSType srcFormat, uint32_t srcHeight, uint32_t srcWidth,
                      uint32_t srcRowBytes) {
    const Frame dst{dstBase, dstFormat, dstHeight, dstWidth, dstRowBytes};
    const Frame src{srcBase, srcFormat, srcHeight, srcWidth, srcRowBytes};
    if (!dst.Usable() || !src.Usable()) return paramErr;
    for (uint32_t y = 0; y < dst.height; ++y) {
        const unsigned char* in = src.Row(static_cast<uint32_t>(uint64_t{y} * src.height / dst.height));
        unsigned char* out = dst.Row(y);
        Sample even{};
        for (uint32_t x = 0; x < dst.width; ++x) {
            const Sample s = SourceSample(in, src.width, static_cast<uint32_t>(uint64_t{x} * src.width / dst.width));
            // A pair's chroma is its even pixel's: Cb beside the even luma,
            // Cr beside the odd one.
            if (x % 2 == 0) even = s;
            out[x * 2] = x % 2 ? even.cr : even.cb;
            out[x * 2 + 1] = s.y;
        }
    }
    return noErr;
}

constexpr int16_t kAnswered[] = {kComponentOpenSelect, kComponentCloseSelect, kComponentCanDoSelect,
                                 kHostScaleSelect};

ComponentResult HostScalerEntry(ComponentParameters* params, void* storage) {
    switch (params->what) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
        return noErr;
    case kComponentCanDoSelect: {
        if (params->paramSize < 4) return paramErr;
        const auto selector = ParamWord<int16_t>(params, 0);
        return std::find(std::begin(kAnswered), std::end(kAnswered), selector) != std::end(kAnswered) ? 1 : 0;
    }
    case kHostScaleSelect:
        return CallComponentFunctionWithStorage(storage, params, ComponentFunction<Scale>);
    default:
        return badComponentSelector;
    }
}

}  // namespace

namespace quicktime {

Component RegisterHostScaler() {
    ComponentDescription description;
    description.componentType = decompressorComponentType;
    description.componentSubType = kHostScalerSubType;
    description.componentManufacturer = kHostApplicationManufacturer;
    return RegisterComponent(description, HostScalerEntry, "Host 4:2:2 Decompressor");
}

}  // namespace quicktime
