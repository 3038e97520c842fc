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

}  // namespace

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

DecodeStage::~DecodeStage() { Release(); }

bool DecodeStage::Try(const PictureFormat& format, ImageDescriptionHandle source, CGrafPtr world) {
    const int16_t width = (*source)->width;
    const int16_t height = (*source)->height;
    const Rect bounds{0, 0, height, width};
    if (QTNewGWorld(&pixels_, format.pixels, &bounds) != noErr) return false;
    const int32_t rowBytes = (**GetGWorldPixMap(pixels_)).rowBytes;
    pictureBytes_ = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    picture_ = std::make_unique<PixelsDescription>(format.type, width, height, format.depth);
    if (ImageDescriptionHandle picture = picture_->get()) {
        // The picture's rows are the world's, which the size tells its codec.
        (*picture)->dataSize = static_cast<int32_t>(pictureBytes_);
        if ((!format.ycbcr || picture_->TakeColoursOf(source) == noErr) &&
            (drawer_ = detail::DecompressorFor(picture, world)) != nullptr &&
            DecompressSequenceBeginS(&sequence_, source, nullptr, 0, pixels_, nullptr, nullptr, nullptr, 0, nullptr,
                                     0, codecNormalQuality, anyCodec) == noErr) {
            return true;
        }
    }
    Release();
    return false;
}

void DecodeStage::Release() {
    if (sequence_) CDSequenceEnd(sequence_);
    sequence_ = 0;
    DisposeGWorld(pixels_);
    pixels_ = nullptr;
    picture_.reset();
    drawer_ = nullptr;
    pictureBytes_ = 0;
}

OSErr DecodeStage::DrawSample(Movie movie, uint32_t track, uint32_t sample, char* picture) {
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
