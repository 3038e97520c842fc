// Frames of the card's formats as they come from movie files, opened through
// the software codec: a description with whatever extensions the file gives
// ('rowb', 'Rnge', 'DpxE', 'colr', 'gama' among them) and a sample of any
// length, decompressed through a sequence into a pixel map the application
// takes. The codec must refuse what it cannot read and never read past the
// sample or write past the pixel map.
//
// Input: byte 0 picks the stored format and the destination, bytes 1 and 2
// the frame's width and height, byte 3 how many of the following bytes are
// the description's extension list, byte 4 the accuracy and whether the
// description states its data size; the rest is the sample.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "componentsupport/media/pixelformats.h"
#include "fuzzdescription.h"
#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/toolbox/process.h"
#include "softwarecodec/swcodec.h"

namespace {

constexpr OSType kSubtypes[] = {kV210PixelFormat, k2vuyPixelFormat, k2VuyCodecType,
                                kQrezPixelFormat, kR10kPixelFormat, kR10gPixelFormat};
constexpr OSType kDestinations[] = {k32ARGBPixelFormat, k2vuyPixelFormat, k64ARGBPixelFormat,
                                    k4444YpCbCrA32RPixelFormat};
constexpr size_t kHeaderBytes = 5;

void Register() {
    static const bool registered = [] {
        quicktime::SetProcessSignature('FTch');  // a host in which every subtype registers
        quicktime::RegisterBaseImageDecompressor();
        return RegisterSoftwareCodec() > 0;
    }();
    (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    if (size < kHeaderBytes || size > (1 << 20)) return 0;
    const OSType subtype = kSubtypes[data[0] % std::size(kSubtypes)];
    const OSType destination = kDestinations[(data[0] / std::size(kSubtypes)) % std::size(kDestinations)];
    const auto width = static_cast<int16_t>(1 + data[1] % 64);
    const auto height = static_cast<int16_t>(1 + data[2] % 32);
    const size_t extensionBytes = std::min<size_t>(data[3], size - kHeaderBytes);
    const uint8_t steer = data[4];
    const uint8_t* extensions = data + kHeaderBytes;
    const uint8_t* sample = extensions + extensionBytes;
    const size_t sampleBytes = size - kHeaderBytes - extensionBytes;
    if (sampleBytes == 0) return 0;  // a sample always has its length

    const OwnedHandle handle(NewFuzzDescription(subtype, width, height,
                                                (steer & 1) ? static_cast<int32_t>(sampleBytes) : 0, extensions,
                                                extensionBytes));
    if (!handle) return 0;
    auto desc = reinterpret_cast<ImageDescriptionHandle>(handle.get());

    // Exactly the sample's bytes, so a read past them is caught.
    std::vector<char> frame(sample, sample + sampleBytes);
    const Rect bounds{0, 0, height, width};
    GWorldPtr world = nullptr;
    if (QTNewGWorld(&world, destination, &bounds) != noErr) return 0;
    ImageSequence sequence = 0;
    const CodecQ accuracy = (steer & 2) ? codecHighQuality : codecNormalQuality;
    if (DecompressSequenceBeginS(&sequence, desc, frame.data(), static_cast<int32_t>(sampleBytes), world, nullptr,
                                 nullptr, nullptr, 0, nullptr, 0, accuracy, anyCodec) == noErr) {
        DecompressSequenceFrameWhen(sequence, frame.data(), static_cast<int32_t>(sampleBytes), 0, nullptr, nullptr,
                                    nullptr);
        CDSequenceEnd(sequence);
    }
    DisposeGWorld(world);
    return 0;
}
