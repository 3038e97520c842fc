// A picture of a size the card's frame cannot take as it is, which the
// format converter would cut to the frame's corner: scaled to fill the
// frame instead, or the part of it that keeps the picture's shape, through
// the 4:2:2 scaler, with a picture or a frame of another format converted
// into or out of 4:2:2 around it. A picture that cannot be converted at all
// leaves black on the card, and the log says so.
#include <string>

#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/frameconvertresult.h"
#include "videoout/picturefit.h"
#include "videoout/videooutput.h"

namespace QYX::VO::Brisa {

namespace {

using QYX::Brisa::DecompressRecord;

constexpr OSType kScaledFormat = k2vuyPixelFormat;

// The 4:2:2 formats the scaler reads and draws as they are ('2Vuy' is laid
// out as '2vuy', 'Qrez' too, at the size it holds).
OSType AsScaled(OSType format) {
    if (format == k2VuyCodecType) return k2vuyPixelFormat;
    return format == k2vuyPixelFormat || format == kV210PixelFormat || format == kQrezPixelFormat ? format : 0;
}

// A 'Qrez' picture is named by the size it stands for and holds half of
// it both ways; a 'Qrez' card frame is named by the size it holds.
uint32_t Held(OSType format, uint32_t named) { return format == kQrezPixelFormat ? named / 2 : named; }

// "a WxH 'code' picture into the card's WxH 'code' frame".
std::string Describe(const DecompressRecord* r) {
    return "a " + std::to_string(r->srcWidth) + "x" + std::to_string(r->srcHeight) + " '" + FourCCText(r->srcFormat) +
           "' picture into the card's " + std::to_string(r->fbWidth) + "x" + std::to_string(r->fbHeight) + " '" +
           FourCCText(r->fbFormat) + "' frame";
}

}  // namespace

int32_t VideoOutput::ConvertPicture(const DecompressRecord* r, char* src, uint32_t srcWidth, uint32_t srcHeight,
                                    uint32_t srcRowBytes, char* dst, uint32_t dstWidth, uint32_t dstHeight,
                                    uint32_t dstRowBytes) {
    // A 'Qrez' picture is enlarged as the card's own 'Qrez' scaler enlarges
    // it, so that the frames it scales and those scaled here look alike.
    if (r->srcFormat != kQrezPixelFormat &&
        formatConverter.KeepsWholePicture(srcWidth, srcHeight, dstWidth, dstHeight)) {
        return formatConverter.CConvertFrame(src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight,
                                             dstRowBytes);
    }
    return ScalePicture(r, src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight, dstRowBytes);
}

int32_t VideoOutput::ScalePicture(const DecompressRecord* r, char* src, uint32_t srcWidth, uint32_t srcHeight,
                                  uint32_t srcRowBytes, char* dst, uint32_t dstWidth, uint32_t dstHeight,
                                  uint32_t dstRowBytes) {
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return kConvertSizeErr;
    const PictureArea area = FitPicture(r->srcWidth, r->srcHeight, r->fbWidth, r->fbHeight, r->fbFormat);
    const std::string what =
        Describe(r) + (area == PictureArea{0, 0, r->fbWidth, r->fbHeight}
                           ? " to fill it"
                           : " to " + std::to_string(area.width) + "x" + std::to_string(area.height) +
                                 " in it, keeping its shape, between black bars");
    if (what != scaled_) {
        scaled_ = what;
        if (logProducer) logProducer->LogMsg(0, "scales %s", what.c_str());
    }
    YCbCrPicture from{reinterpret_cast<const uint8_t*>(src), 0, Held(r->srcFormat, srcWidth),
                      Held(r->srcFormat, srcHeight), srcRowBytes, AsScaled(r->srcFormat)};
    if (from.width == 0 || from.height == 0) return kConvertSizeErr;
    if (from.format == 0) {
        // Made 4:2:2 at its own size first.
        from.format = kScaledFormat;
        from.rowBytes = static_cast<uint32_t>(YCbCrScaler::LineBytes(kScaledFormat, srcWidth));
        const uint64_t bytes = uint64_t{from.rowBytes} * srcHeight;
        if (bytes > UINT32_MAX || !GetFrameBuffer(&scaleSource_, &scaleSourceSize_, static_cast<uint32_t>(bytes)))
            return memFullErr;
        toScaled_.SetSourceType(r->srcFormat);
        toScaled_.SetSourceGamma(r->srcGamma);
        toScaled_.SetMatrixType(r->srcMatrix);
        toScaled_.SetDestinationType(kScaledFormat);
        toScaled_.SetDestinationGamma(r->fbGamma);
        toScaled_.LoadTables();
        const int32_t err = toScaled_.CConvertFrame(src, srcWidth, srcHeight, srcRowBytes, scaleSource_, srcWidth,
                                                    srcHeight, from.rowBytes);
        if (err != noErr) return err;
        from.data = reinterpret_cast<const uint8_t*>(scaleSource_);
    }
    from.bytes = size_t{from.height - 1} * from.rowBytes + YCbCrScaler::LineBytes(from.format, from.width);

    YCbCrFrame to{reinterpret_cast<uint8_t*>(dst), dstWidth, dstHeight, dstRowBytes, AsScaled(r->fbFormat)};
    if (to.format != 0) {
        if (!YCbCrScaler::Fits(from, to)) return kConvertSizeErr;
        pictureScaler_.Scale(from, to);
        return noErr;
    }
    // Drawn 4:2:2 at the frame's size, then made the card's format.
    to.format = kScaledFormat;
    to.rowBytes = static_cast<uint32_t>(YCbCrScaler::LineBytes(kScaledFormat, dstWidth));
    const uint64_t bytes = uint64_t{to.rowBytes} * dstHeight;
    if (bytes > UINT32_MAX || !GetFrameBuffer(&scaleFrame_, &scaleFrameSize_, static_cast<uint32_t>(bytes)))
        return memFullErr;
    to.data = reinterpret_cast<uint8_t*>(scaleFrame_);
    if (!YCbCrScaler::Fits(from, to)) return kConvertSizeErr;
    pictureScaler_.Scale(from, to);
    fromScaled_.SetSourceType(kScaledFormat);
    fromScaled_.SetMatrixType(r->srcMatrix);
    fromScaled_.SetDestinationType(r->fbFormat);
    fromScaled_.SetDestinationGamma(r->fbGamma);
    fromScaled_.LoadTables();
    return fromScaled_.CConvertFrame(scaleFrame_, dstWidth, dstHeight, to.rowBytes, dst, dstWidth, dstHeight,
                                     dstRowBytes);
}

void VideoOutput::ShowUnconverted(DecompressRecord* r, int32_t err) {
    if (err == noErr) {
        unconverted_.clear();
        return;
    }
    makeBlackFrame(r->fbFormat, convertBuffer, r->fbWidth, r->fbRowBytes, r->fbHeight, 0);
    const std::string what = Describe(r);
    if (what == unconverted_) return;
    unconverted_ = what;
    if (logProducer) logProducer->LogMsg(0, "cannot convert %s (error %d); the card shows black", what.c_str(), err);
}

}  // namespace QYX::VO::Brisa
