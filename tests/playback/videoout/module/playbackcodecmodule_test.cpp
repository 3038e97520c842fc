// The playback codec's module beside the video output's and the clock's:
// a program that carries none of them plays a frame through the three.
#include <gtest/gtest.h>

#include <vector>

#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "support/installedmodules.h"

namespace {

// The refcon carries the address of a vector of OSErr, and each completion appends its error, so
// the test can count completions and read their results.
void Completed(OSErr error, int16_t, intptr_t refcon) {
    auto* calls = reinterpret_cast<std::vector<OSErr>*>(refcon);
    calls->push_back(error);
}

}  // namespace

TEST(PlaybackCodecModule, AFramePlaysThroughTheLoadedComponents) {
    // Starts from an empty component registry under a set process signature; both are restored at
    // the end so later tests see neither.
    quicktime::ResetComponentsForTests();
    quicktime::SetProcessSignature('TVOD');
    muxersim::RecordingMuxer muxer;
    muxer.answers.settings.frameRate = 4;  // 525i29.97 8-bit
    muxer.answers.settings.frameGeometry = 2;
    muxer.answers.settings.standard = 2;
    muxer.answers.settings.videoOutFormat = 1;
    muxersim::RegisterMuxerComponent(&muxer);
    ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
    quicktime::RegisterMicrosecondClock();
    fnd::ScopedTestRoot root;
    // Installs the clock, video output and playback codec modules into the scoped root folder, and
    // the load must then report all three.
    testsupport::InstallComponentModules(root, {TARN_CLOCK_MODULE, TARN_VIDEOOUT_MODULE, TARN_PLAYBACKCODEC_MODULE});
    const quicktime::ComponentModuleReport report = quicktime::LoadInstalledComponentModules();
    ASSERT_EQ(report.loaded.size(), 3u);

    // The output is found by type, subtype and manufacturer among the loaded components, then
    // opened.
    ComponentDescription looking{QTVideoOutputComponentType, 'TarX', 'ZebV'};
    ComponentInstance output = nullptr;
    ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &looking), &output), noErr);
    // Begin comes before the world is asked for, and the sequence below decompresses into that
    // world.
    ASSERT_EQ(QTVideoOutputBegin(output), noErr);
    GWorldPtr world = nullptr;
    ASSERT_EQ(QTVideoOutputGetGWorld(output, &world), noErr);
    Handle description = NewHandleClear(sizeof(ImageDescription));
    ImageDescription& d = *reinterpret_cast<ImageDescription*>(*description);
    d.idSize = sizeof(ImageDescription);
    d.cType = '2vuy';
    d.width = 720;
    d.height = 486;
    // Each of the 486 rows holds 1440 bytes, two per pixel at a width of 720, all set to 0x40.
    std::vector<char> frame(1440 * 486, 0x40);
    ImageSequence sequence = 0;
    // anyCodec leaves the choice of decompressor to the component lookup; the frame's bytes are
    // passed here and again for each frame.
    ASSERT_EQ(DecompressSequenceBeginS(&sequence, reinterpret_cast<ImageDescriptionHandle>(description), frame.data(),
                                       static_cast<int32_t>(frame.size()), world, nullptr, nullptr, nullptr, 0,
                                       nullptr, 0, codecNormalQuality, anyCodec),
              noErr);
    std::vector<OSErr> completions;
    ICMCompletionProcRecord completion{Completed, reinterpret_cast<intptr_t>(&completions)};
    ASSERT_EQ(DecompressSequenceFrameS(sequence, frame.data(), static_cast<int32_t>(frame.size()), 0, nullptr,
                                       &completion),
              noErr);
    // The muxer hands back the queued frame, and its source is the test's own buffer, so the
    // pointer reached the card unchanged.
    QYX::Mux::Brisa::FrameOut out;
    ASSERT_TRUE(muxer.RequestOutputFrame(&out));
    EXPECT_EQ(out.GetRecordSlot()->srcData, frame.data());
    // Only once the muxer reports the frame shown does the completion run, and it runs once, with
    // noErr.
    ASSERT_TRUE(muxer.ReportFrameShown(&out));
    EXPECT_EQ(completions, std::vector<OSErr>{noErr});

    EXPECT_EQ(CDSequenceEnd(sequence), noErr);
    EXPECT_EQ(QTVideoOutputEnd(output), noErr);
    EXPECT_EQ(CloseComponent(output), noErr);
    DisposeHandle(description);
    // With the sequence and the output ended, the muxer counts no frames still out.
    EXPECT_EQ(muxer.FramesOut(), 0u);
    quicktime::ResetComponentsForTests();
    quicktime::SetProcessSignature(kUnknownProcessSignature);
}
