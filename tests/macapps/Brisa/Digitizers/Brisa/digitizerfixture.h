// A digitizer opened through the component manager on a recording Muxer,
// with the host application's signature set per test. Frames are delivered
// on the test's thread, as the Muxer's own thread would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/components.h"
#include "quicktime/time/hosttime.h"
#include "quicktime/toolbox/process.h"

namespace digitizertest {

// The bytes of one NTSC DV sequence.
constexpr size_t kSequence = 12000;

using QYX::Mux::Brisa::FrameIn;
using QYX::VDO::Brisa::Digitizer;

// A recording Muxer that can refuse some input formats.
class FormatMuxer : public muxersim::RecordingMuxer {
public:
    // Accepts only the rows whose standard is 2 or 3 (525 and 625 lines).
    bool sdOnly = false;

    bool IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry, MAVKFrameBufferFormat format,
                           MAVKStandard standard, bool variCam) override {
        const bool answer = RecordingMuxer::IsFormatSupported(rate, geometry, format, standard, variCam);
        return answer && (!sdOnly || standard == 2 || standard == 3);
    }
};

// A compressor that only opens and closes: enough for the compressor map.
inline Component RegisterFakeCompressor(OSType type, OSType manufacturer) {
    ComponentDescription description;
    description.componentType = 'imco';
    description.componentSubType = type;
    description.componentManufacturer = manufacturer;
    return RegisterComponent(
        description,
        [](ComponentParameters* params, void*) -> ComponentResult {
            return params->what == kComponentOpenSelect || params->what == kComponentCloseSelect ? noErr
                                                                                                  : badComponentSelector;
        },
        "Fake compressor");
}

// Every compressor the digitizer's map can hold.
inline void RegisterAllCompressors() {
    const std::pair<OSType, OSType> compressors[] = {
        {'v210', 'KeyG'}, {'2vuy', 'KeyG'}, {'2Vuy', 'Zebv'}, {'Qrez', 'Zebv'}, {'dvh5', 'appl'}, {'dvh6', 'appl'},
        {'dvhp', 'appl'}, {'R10k', 'Zebv'}, {'R10g', 'Zebv'}, {'dvc ', 'appl'}, {'dv5n', 'appl'}};
    for (const auto& [type, manufacturer] : compressors) RegisterFakeCompressor(type, manufacturer);
}

// Muxer settings of one input: 525i29.97 '2vuy' by default.
inline QYX::Brisa::Settings SettingsOf(int32_t videoFormat, int32_t rate, int32_t geometry, int32_t standard,
                                       int32_t variCam = 0, int32_t bufferFormat = 1) {
    QYX::Brisa::Settings s;
    s.videoFormat = videoFormat;
    s.frameRate = rate;
    s.frameGeometry = geometry;
    s.standard = standard;
    s.variCam = variCam;
    s.videoInFormat = s.videoOutFormat = bufferFormat;
    return s;
}

// A captured frame with a buffer of its own.
struct TestFrame {
    explicit TestFrame(size_t bytes = 0, uint32_t number = 0) : pixels(bytes) {
        frame.buffer = pixels.data();
        frame.GetFrameInfo().frameNumber = number;
        frame.GetFrameInfo().frameAdvance = 1;
        frame.GetFrameInfo().hostTime = AudioGetCurrentHostTime();
    }
    FrameIn frame;
    std::vector<char> pixels;
};

// An RP-188 register image of a timecode; present (bit 17) and the 720p
// frame ID (bit 22) as the driver marks them.
inline RP188_STRUCT TimecodeImage(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                                  bool present = true, uint32_t frameID = 0) {
    CRP188 tc(frames, seconds, minutes, hours, kTimecodeFormat30);
    RP188_STRUCT image{};
    tc.GetRP188Reg(image);
    image.DBB = (present ? 1u << 17 : 0) | (frameID << 22);
    return image;
}

class DigitizerTest : public testing::Test {
protected:
    void SetUp() override {
        quicktime::SetProcessSignature('KeyG');
        muxerComponent = muxersim::RegisterMuxerComponent(&muxer);
        components = QYX::VDO::Brisa::RegisterDigitizer();
    }
    void TearDown() override {
        if (instance) CloseComponent(instance);
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    // Opens the digitizer of the subtype; the result of the open.
    OSErr Open(OSType subtype = '2vuy') {
        return OpenAComponent(subtype == 'v210' ? components.v210 : components.twoVuy, &instance);
    }
    Digitizer& digitizer() { return *static_cast<Digitizer*>(GetComponentInstanceStorage(instance)); }

    template <typename... Args>
    ComponentResult Call(int16_t selector, Args... args) {
        return CallComponent(instance, selector, args...);
    }

    // Opens on a card set up for the input and selects that input.
    void OpenOn(const QYX::Brisa::Settings& settings, OSType subtype = '2vuy') {
        muxer.answers.settings = settings;
        ASSERT_EQ(Open(subtype), noErr);
    }

    // Opens on the card's set-up, captures 8-bit 4:2:2 at the bounds,
    // announces the capture state when one is given, arms and asks for the
    // first frame.
    static constexpr uint32_t kCaptureStartForRecord = 0x09;
    void OpenForCapture(int16_t height, int16_t width, uint32_t captureState = 0) {
        ASSERT_EQ(Open(), noErr);
        Rect bounds{0, 0, height, width};
        ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'2vuy'}, static_cast<int16_t>(16), &bounds, 0u, 0u, 0),
                  noErr);
        if (captureState) {
            ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, captureState), noErr);
        }
        StartCapture();
    }
    // Arms capture and asks for the first frame: the callback is registered.
    void StartCapture() {
        ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, true), noErr);
        ASSERT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    }
    struct HandOut {
        ComponentResult result = 0;
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
    };
    HandOut CompressDone() {
        HandOut out;
        out.queued = 0xEE;
        out.result = Call(QYX::VDO::kVDCompressDoneSelect, &out.queued, &out.data, &out.size, nullptr, &out.time);
        return out;
    }
    ComponentResult Release(Ptr data) { return Call(QYX::VDO::kVDReleaseCompressBufferSelect, data); }

    FormatMuxer muxer;
    Component muxerComponent = nullptr;
    QYX::VDO::Brisa::DigitizerComponents components;
    ComponentInstance instance = nullptr;
};

}  // namespace digitizertest
