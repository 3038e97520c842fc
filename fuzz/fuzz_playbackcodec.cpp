// Frames of movie files played to the card through the playback codec: a
// description with whatever extensions the file gives and a sample of any
// length, decompressed through a sequence on the video output's world, then
// taken by the Muxer, which has the video output prepare the picture. The
// codec must refuse a sample shorter than its picture and never let anything
// read past it; DV samples also give up their caption packs.
//
// Input: byte 0 picks the source type, bytes 1 and 2 the frame's width and
// height, byte 3 how many of the following bytes are the description's
// extension list, byte 4 whether the description states its data size (bit
// 0) and whether the frame may be as large as the card's (all of bits 4-7);
// the rest is the sample. Frames are mostly small: a converted frame's
// buffer is made and painted for every input, and at the card's size that
// cost more than the rest of a run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "clock/clockcomponent.h"
#include "fuzzdescription.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "playbackcodec/playbackcodec.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "videoout/videooutput.h"

namespace {

constexpr OSType kSubtypes[] = {'2vuy', 'v210', '2Vuy', 'Qrez', 'R10k', 'R10g', 'dvc ', 'dvcp', 'dvh5'};
constexpr size_t kHeaderBytes = 5;

void Completed(OSErr, int16_t, intptr_t) {}

// The card's components on a recording Muxer, the video output begun on the
// 525 8-bit mode, for every input; all closed when the program ends.
struct Card {
    Card() {
        // The memory layer's block registry is made now, so that it outlives
        // this object: the video output gives its buffers back to it at exit.
        DisposePtr(NewPtr(1));
        quicktime::SetProcessSignature('TVOD');
        muxer.answers.settings.frameRate = 4;
        muxer.answers.settings.frameGeometry = 2;
        muxer.answers.settings.standard = 2;
        muxer.answers.settings.videoOutFormat = 1;
        muxersim::RegisterMuxerComponent(&muxer);
        quicktime::RegisterBaseVideoOutput();
        quicktime::RegisterMicrosecondClock();
        quicktime::RegisterDVCodecs();
        QYX::VO::Brisa::RegisterClock();
        pbcodec::RegisterPlaybackCodec();
        OpenAComponent(QYX::VO::Brisa::RegisterVideoOutput(), &output);
        QTVideoOutputBegin(output);
        QTVideoOutputGetGWorld(output, &world);
    }
    ~Card() {
        QTVideoOutputEnd(output);
        CloseComponent(output);
        quicktime::ResetComponentsForTests();
    }
    muxersim::RecordingMuxer muxer;
    ComponentInstance output = nullptr;
    GWorldPtr world = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Card card;
    muxersim::RecordingMuxer& muxer = card.muxer;
    GWorldPtr world = card.world;
    if (!world || size < kHeaderBytes || size > (1 << 20)) return 0;
    const OSType subtype = kSubtypes[data[0] % std::size(kSubtypes)];
    const bool large = (data[4] >> 4) == 0xF;
    const auto width = static_cast<int16_t>(2 + data[1] % (large ? 96 : 32) * 8);
    const auto height = static_cast<int16_t>(1 + (large ? data[2] % 64 * 9 : data[2] % 40));
    const size_t extensionBytes = std::min<size_t>(data[3], size - kHeaderBytes);
    const uint8_t* extensions = data + kHeaderBytes;
    const uint8_t* sample = extensions + extensionBytes;
    const size_t sampleBytes = size - kHeaderBytes - extensionBytes;
    if (sampleBytes == 0) return 0;

    Handle handle = NewFuzzDescription(subtype, width, height, (data[4] & 1) ? static_cast<int32_t>(sampleBytes) : 0,
                                       extensions, extensionBytes);
    if (!handle) return 0;
    auto desc = reinterpret_cast<ImageDescriptionHandle>(handle);

    // Exactly the sample's bytes, so a read past them is caught.
    std::vector<char> frame(sample, sample + sampleBytes);
    ImageSequence sequence = 0;
    if (DecompressSequenceBeginS(&sequence, desc, frame.data(), static_cast<int32_t>(sampleBytes), world, nullptr,
                                 nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec) == noErr) {
        ICMCompletionProcRecord completion{Completed, 0};
        DecompressSequenceFrameS(sequence, frame.data(), static_cast<int32_t>(sampleBytes), 0, nullptr,
                                 &completion);
        QYX::Mux::Brisa::FrameOut out;
        muxer.RequestOutputFrame(&out);
        muxer.ReportFrameShown(&out);
        CDSequenceEnd(sequence);
    }
    DisposeHandle(handle);
    muxer.ClearCalls();
    return 0;
}
