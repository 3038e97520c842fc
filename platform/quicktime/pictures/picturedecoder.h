// What the picture decompressors share: one decoder object per instance,
// chosen by the component's subtype, and the scaler that takes a decoded
// picture into the destination. Only the files of this folder, and their
// tests, include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quicktime/toolbox/framememory.h"
#include "quicktime/codecs/platformdecompressors.h"
#include "quicktime/dv/ffmpegobjects.h"
#include "quicktime/codecs/imagedescription.h"

namespace quicktime::pictures {

// The owners of FFmpeg's objects are the DV codecs'.
using dv::CodecContextPtr;
using dv::FramePtr;
using dv::PacketPtr;
using dv::ScalerPtr;

// How Y'CbCr values become RGB.
struct Colours {
    int matrix = SWS_CS_ITU601;
    bool fullRange = false;
};

// A decoded picture's planes, as libswscale takes them.
struct Planes {
    const uint8_t* data[4] = {};
    int strides[4] = {};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
};

// Scales and converts a picture into a '2vuy' or ARGB destination,
// bilinearly when the sizes differ; keeps its context between frames.
// libswscale reads and writes whole vectors past a row's last pixel and
// past the last row: a packed picture is read from, and the picture drawn
// into, rows of the scaler's own with room to spare.
// What libswscale may read past the last row of a plane it is given.
constexpr size_t kScalerSpareBytes = 256;

class PictureScaler {
public:
    OSErr Scale(const Planes& from, const Colours& colours, const DecompressDestination& to);

private:
    ScalerPtr scaler_;
    FrameMemory source_, drawn_;
};

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    // Draws one frame; codecErr (nothing drawn) for bytes that are not a
    // whole picture of the description.
    virtual OSErr Draw(ImageDescriptionHandle desc, const uint8_t* data, int32_t size,
                       const DecompressDestination& to) = 0;
};

std::unique_ptr<PictureDecoder> MakeUncompressedDecoder();
std::unique_ptr<PictureDecoder> MakeJpegDecoder();

// The colours of a video-range picture of the description: its 'colr'
// matrix, or by its height when it has none.
Colours VideoColoursOf(ImageDescriptionHandle desc);

}  // namespace quicktime::pictures
