#include "quicktime/play/decodestage.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"

#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/codecs/sequencetable.h"
#include "quicktime/play/trackframes.h"

namespace quicktime {

// A format a picture may be drawn in, and how a description names it.
struct PictureFormat {
    OSType pixels;
    CodecType type;
    int16_t depth;
    bool ycbcr;  // the pixels keep the source's Y'CbCr colours
};

namespace {

// Tried in this order: the card's 8-bit Y'CbCr, which its codec takes in
// every Y'CbCr mode, then 32-bit ARGB, which it takes in the RGB modes.
constexpr PictureFormat kPictureFormats[] = {
    {k2vuyPixelFormat, '2vuy', 24, true},
    {k32ARGBPixelFormat, 'raw ', 32, false},
};

// The largest picture drawn, in frames of the world it goes to, or a 2K
// film frame where that is larger (the video output scales any picture to
// its frame): every frame handed ahead holds one, and a movie declaring a
// vast picture would have them hold gigabytes.
constexpr int64_t kLargestPictureInWorlds = 4;
constexpr int64_t kLargestFilmPicture = int64_t{2048} * 1556;

int64_t Area(const Rect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); }

// A grey pixel, repeated over each row, in the formats whose bytes we know:
// RGB's half level, and the video level that shows as it (126 of 16-235).
struct GreyPattern {
    OSType format;
    uint8_t bytes[4];
    int size;
};
constexpr GreyPattern kGrey[] = {
    {k32ARGBPixelFormat, {0xFF, 0x80, 0x80, 0x80}, 4},
    {k32RGBAPixelFormat, {0x80, 0x80, 0x80, 0xFF}, 4},
    {k2vuyPixelFormat, {0x80, 0x7E, 0x80, 0x7E}, 4},
};

const GreyPattern* GreyOf(CGrafPtr port) {
    const OSType format = (**GetPortPixMap(port)).pixelFormat;
    const auto grey = std::find_if(std::begin(kGrey), std::end(kGrey), [&](const GreyPattern& g) { return g.format == format; });
    return grey == std::end(kGrey) ? nullptr : grey;
}

}  // namespace

bool KnowsGrey(CGrafPtr port) { return GreyOf(port) != nullptr; }

void FillGrey(CGrafPtr port) {
    const PixMap& pm = **GetPortPixMap(port);
    const GreyPattern* grey = GreyOf(port);
    if (!grey || !pm.baseAddr) return;
    const int64_t rowBytes = static_cast<int64_t>(pm.bounds.right - pm.bounds.left) * pm.pixelSize / 8;
    for (int64_t y = 0; y < pm.bounds.bottom - pm.bounds.top; ++y) {
        char* row = pm.baseAddr + y * pm.rowBytes;
        for (int64_t x = 0; x + grey->size <= rowBytes; x += grey->size) std::memcpy(row + x, grey->bytes, static_cast<size_t>(grey->size));
    }
}

DecodeStage::DecodeStage(ImageDescriptionHandle source, CGrafPtr world) {
    if (!source || !*source || !world || (*source)->width <= 0 || (*source)->height <= 0) return;
    const Rect picture{0, 0, (*source)->height, (*source)->width};
    const Rect& frame = (**GetPortPixMap(world)).bounds;
    if (Area(picture) > std::max(Area(frame) * kLargestPictureInWorlds, kLargestFilmPicture)) {
        problem_ = fnd::format("its %dx%d pictures are too large to decompress for %dx%d frames", picture.right,
                               picture.bottom, frame.right - frame.left, frame.bottom - frame.top);
        return;
    }
    for (const PictureFormat& format : kPictureFormats) {
        if (Try(format, source, world)) return;
    }
}

DecodeStage::DecodeStage(CGrafPtr world) {
    if (!world) return;
    const Rect& frame = (**GetPortPixMap(world)).bounds;
    if (frame.right <= frame.left || frame.bottom <= frame.top) return;
    for (const PictureFormat& format : kPictureFormats) {
        if (Try(format, nullptr, world, frame)) {
            FillGrey(pixels_);
            return;
        }
    }
}

DecodeStage::~DecodeStage() { Release(); }

bool DecodeStage::Try(const PictureFormat& format, ImageDescriptionHandle source, CGrafPtr world) {
    return Try(format, source, world, Rect{0, 0, (*source)->height, (*source)->width});
}

bool DecodeStage::Try(const PictureFormat& format, ImageDescriptionHandle source, CGrafPtr world, const Rect& size) {
    const auto width = static_cast<int16_t>(size.right - size.left);
    const auto height = static_cast<int16_t>(size.bottom - size.top);
    const Rect bounds{0, 0, height, width};
    if (QTNewGWorld(&pixels_, format.pixels, &bounds) != noErr) return false;
    const int32_t rowBytes = (**GetGWorldPixMap(pixels_)).rowBytes;
    pictureBytes_ = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    picture_ = std::make_unique<PixelsDescription>(format.type, width, height, format.depth);
    if (ImageDescriptionHandle picture = picture_->get()) {
        // The picture's rows are the world's, which the size tells its codec.
        (*picture)->dataSize = static_cast<int32_t>(pictureBytes_);
        const bool coloured = !source || !format.ycbcr || picture_->TakeColoursOf(source) == noErr;
        if (coloured && (drawer_ = detail::DecompressorFor(picture, world)) != nullptr &&
            (!source || DecompressSequenceBeginS(&sequence_, source, nullptr, 0, pixels_, nullptr, nullptr, nullptr,
                                                 0, nullptr, 0, codecNormalQuality, anyCodec) == noErr)) {
            found_ = true;
            return true;
        }
    }
    Release();
    return false;
}

void DecodeStage::Release() {
    found_ = false;
    if (sequence_) CDSequenceEnd(sequence_);
    sequence_ = 0;
    DisposeGWorld(pixels_);
    pixels_ = nullptr;
    picture_.reset();
    drawer_ = nullptr;
    pictureBytes_ = 0;
}

OSErr DecodeStage::DrawSample(Movie movie, uint32_t track, uint32_t sample, char* picture) {
    if (!sequence_) {
        std::memcpy(picture, (**GetGWorldPixMap(pixels_)).baseAddr, pictureBytes_);  // grey
        return noErr;
    }
    FrameLedger::Ticket read;
    int32_t size = 0;
    OSErr err = ReadTrackSample(movie, track, sample, *samples_, &read, &size);
    if (err != noErr) return err;
    err = DecompressSequenceFrameS(sequence_, read.data, size, 0, nullptr, nullptr);
    samples_->Settle(read.id);
    if (err == noErr) {
        std::memcpy(picture, (**GetGWorldPixMap(pixels_)).baseAddr, pictureBytes_);
        undrawn_.Drawn(sample);
    } else {
        undrawn_.Failed(sample, fnd::format("The decompressor cannot draw the track's sample %u (error %d); it is not "
                                            "shown.",
                                            sample + 1, err));
    }
    return err;
}

}  // namespace quicktime
