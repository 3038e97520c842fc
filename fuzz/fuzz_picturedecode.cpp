// Pictures as they come from movie files, decompressed through a sequence by
// the platform's picture decompressors. The first byte picks the type, the
// destination ('2vuy' or ARGB) and its size (the picture's own, or another,
// so that scaling runs too); the next three give the description's width and
// height (1 to 64 each) and its depth; the rest is the frame.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr OSType kTypes[] = {'2vuy', 'v210', 'raw ', 'jpeg', 'mjpa'};
constexpr int16_t kDepths[] = {24, 32, 16, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (quicktime::RegisterPictureDecompressors(), true);
    (void)registered;
    if (size < 4) return 0;
    const OSType type = kTypes[data[0] % std::size(kTypes)];
    const bool toARGB = data[0] & 0x80;
    const bool ownSize = data[0] & 0x40;
    const auto width = static_cast<int16_t>(1 + data[1] % 64);
    const auto height = static_cast<int16_t>(1 + data[2] % 64);
    const int16_t depth = kDepths[data[3] % std::size(kDepths)];
    std::vector<char> frame(data + 4, data + size);

    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = type;
    (*desc)->width = width;
    (*desc)->height = height;
    (*desc)->depth = depth;
    const Rect bounds = ownSize ? Rect{0, 0, height, width}
                                : Rect{0, 0, static_cast<int16_t>(1 + height / 2), static_cast<int16_t>(2 + width)};
    GWorldPtr world = nullptr;
    Check(QTNewGWorld(&world, toARGB ? k32ARGBPixelFormat : k2vuyPixelFormat, &bounds) == noErr);
    ImageSequence seq = 0;
    const OSErr begun = DecompressSequenceBeginS(&seq, desc, frame.data(), static_cast<int32_t>(frame.size()), world,
                                                 nullptr, nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec);
    // Only the JPEG decompressors draw '2vuy'.
    Check(begun == noErr || (!toARGB && (type == '2vuy' || type == 'v210' || type == 'raw ')));
    if (begun == noErr) {
        const OSErr err =
            DecompressSequenceFrameS(seq, frame.data(), static_cast<int32_t>(frame.size()), 0, nullptr, nullptr);
        Check(err == noErr || err == codecErr);
        CDSequenceEnd(seq);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(world);
    return 0;
}
