// DV and DVCPRO HD frames as they come from movie files, decompressed through
// a sequence into '2vuy' or ARGB. The first byte picks the type and the
// destination; the second says how the rest becomes a frame: as it is
// (mostly too short), repeated to the profile's size, or laid over a frame
// the compressor made, so the decoder meets damaged frames of every kind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "quicktime/dv/dvcodecs.h"
#include "quicktime/dv/dvprofiles.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

using quicktime::dv::kProfiles;
using quicktime::dv::Profile;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

ImageDescriptionHandle NewDescription(OSType type) {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = type;
    return desc;
}

// A frame of a grey ramp from the platform's own compressor, made once per type.
const std::vector<char>& MadeFrame(const Profile& p) {
    static std::map<OSType, std::vector<char>> made;
    auto& frame = made[p.type];
    if (!frame.empty()) return frame;
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, static_cast<int16_t>(p.codedHeight), static_cast<int16_t>(p.codedWidth)};
    Check(QTNewGWorld(&world, '2vuy', &bounds) == noErr);
    const PixMap& pm = **GetGWorldPixMap(world);
    for (int y = 0; y < p.codedHeight; ++y) {
        for (int x = 0; x < 2 * p.codedWidth; ++x) pm.baseAddr[y * pm.rowBytes + x] = static_cast<char>(16 + (x + y) % 200);
    }
    ImageDescriptionHandle desc = NewDescription(p.type);
    ImageSequence seq = 0;
    Check(CompressSequenceBegin(&seq, GetGWorldPixMap(world), nullptr, nullptr, nullptr, 0, p.type, anyCodec,
                                codecNormalQuality, 0, 0, nullptr, 0, desc) == noErr);
    frame.resize(static_cast<size_t>(p.frameSize));
    int32_t size = 0;
    Check(CompressSequenceFrame(seq, GetGWorldPixMap(world), nullptr, 0, frame.data(), &size, nullptr, nullptr) ==
          noErr);
    CDSequenceEnd(seq);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    DisposeGWorld(world);
    return frame;
}

// A frame's worth of bytes for each type, made once.
std::vector<char>& WholeFrame(const Profile& p) {
    static std::map<OSType, std::vector<char>> frames;
    auto& frame = frames[p.type];
    if (frame.empty()) frame.resize(static_cast<size_t>(p.frameSize));
    return frame;
}

// The frame filled with the input's bytes over and over (zeros without
// any): the bytes written so far are copied after themselves until it is full.
void RepeatInto(std::vector<char>& frame, const uint8_t* data, size_t size) {
    if (size == 0) {
        std::fill(frame.begin(), frame.end(), 0);
        return;
    }
    size_t filled = std::min(size, frame.size());
    std::memcpy(frame.data(), data, filled);
    while (filled < frame.size()) {
        const size_t copied = std::min(filled, frame.size() - filled);
        std::memcpy(frame.data() + filled, frame.data(), copied);
        filled += copied;
    }
}

// A sequence into a small destination, '2vuy' or ARGB, sometimes the coded
// size: begun once for each type and destination and kept for every input,
// as a movie's frames go through one sequence, so that an input costs one
// frame's decoding rather than a decoder's and a world's set-up.
struct Decoding {
    Decoding() = default;
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding() {
        if (sequence) CDSequenceEnd(sequence);
        if (world) DisposeGWorld(world);
    }
    GWorldPtr world = nullptr;
    ImageSequence sequence = 0;
};

const Decoding& DecodingFor(const Profile& p, uint8_t how) {
    const bool coded = how & 0x10;
    const bool argb = how & 0x20;
    // The compressor's frame is made first: that makes the sequence table,
    // which must outlive the sequences kept here, since they end at exit.
    const std::vector<char>& made = MadeFrame(p);
    static std::map<std::tuple<OSType, bool, bool>, Decoding> begun;
    Decoding& decoding = begun[{p.type, coded, argb}];
    if (decoding.world) return decoding;
    const int16_t width = coded ? static_cast<int16_t>(p.codedWidth) : 64;
    const int16_t height = coded ? static_cast<int16_t>(p.codedHeight) : 48;
    const Rect bounds{0, 0, height, width};
    Check(QTNewGWorld(&decoding.world, argb ? k32ARGBPixelFormat : '2vuy', &bounds) == noErr);
    ImageDescriptionHandle desc = NewDescription(p.type);
    Check(DecompressSequenceBeginS(&decoding.sequence, desc, const_cast<char*>(made.data()), static_cast<int32_t>(made.size()),
                                   decoding.world, nullptr, nullptr, nullptr, 0, nullptr, 0, codecNormalQuality,
                                   bestSpeedCodec) == noErr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return decoding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (quicktime::RegisterDVCodecs(), true);
    (void)registered;
    if (size < 2) return 0;
    const Profile& p = kProfiles[data[0] % std::size(kProfiles)];
    const uint8_t how = data[1];
    data += 2;
    size -= 2;

    // Exactly the frame's bytes, so that a read past them is caught. A
    // whole frame is written into one kept for its type: DV frames are
    // large, and a fresh one each input cost more than its decoding.
    std::vector<char> shortFrame;
    std::vector<char>* frame = &shortFrame;
    switch (how % 3) {
    case 0:
        shortFrame.assign(data, data + size);
        break;
    case 1:
        frame = &WholeFrame(p);
        RepeatInto(*frame, data, size);
        break;
    default:
        // Bytes at positions the input chooses, over a good frame.
        frame = &WholeFrame(p);
        std::memcpy(frame->data(), MadeFrame(p).data(), frame->size());
        for (size_t i = 0; i + 3 <= size; i += 3) {
            const size_t at = (size_t{data[i]} << 16 | size_t{data[i + 1]} << 8) % frame->size();
            (*frame)[at] = static_cast<char>(data[i + 2]);
        }
        break;
    }

    const Decoding& decoding = DecodingFor(p, how);
    const OSErr err =
        DecompressSequenceFrameS(decoding.sequence, frame->data(), static_cast<int32_t>(frame->size()), 0, nullptr, nullptr);
    Check(err == noErr || err == codecErr);
    Check(err == codecErr || frame->size() >= static_cast<size_t>(p.frameSize));
    return 0;
}
