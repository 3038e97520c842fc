// What the playback codec's tests share: the component manager holding the
// card's video output on a recording Muxer and the playback codec, the
// video output kept open as an application keeps it while it plays, codec
// instances opened by subtype, and completion procedures that count.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "clock/clockcomponent.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "playbackcodec/pbcodecroutines.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "support/description.h"
#include "videoout/videooutput.h"

namespace pbcodectest {

using pbcodec::CodecGlobals;

// Completion procedures that count their calls per reference, with the
// last error and flags; they may run on the Muxer's thread.
class Completions {
public:
    struct Call {
        int count = 0;
        OSErr error = 0;
        int16_t flags = 0;
    };
    Completions() { Current() = this; }
    ~Completions() { Current() = nullptr; }
    Completions(const Completions&) = delete;
    Completions& operator=(const Completions&) = delete;

    ICMCompletionProcRecord Record(intptr_t id) const { return {Proc, id}; }
    Call Of(intptr_t id) const {
        std::lock_guard guard(lock_);
        const auto it = calls_.find(id);
        return it == calls_.end() ? Call{} : it->second;
    }
    // Ids 1 to n whose procedure ran other than once, leaving out those
    // that were given none.
    std::vector<intptr_t> NotOnce(intptr_t n) const {
        std::vector<intptr_t> wrong;
        std::lock_guard guard(lock_);
        for (intptr_t id = 1; id <= n; ++id) {
            const auto it = calls_.find(id);
            if (!skipped_.count(id) && (it == calls_.end() || it->second.count != 1)) wrong.push_back(id);
        }
        return wrong;
    }
    // A request made without a completion procedure.
    void Skip(intptr_t id) {
        std::lock_guard guard(lock_);
        skipped_.insert(id);
    }

private:
    static Completions*& Current() {
        static Completions* current = nullptr;
        return current;
    }
    static void Proc(OSErr error, int16_t flags, intptr_t id) {
        Completions* self = Current();
        std::lock_guard guard(self->lock_);
        Call& call = self->calls_[id];
        ++call.count;
        call.error = error;
        call.flags = flags;
    }
    mutable std::mutex lock_;
    std::map<intptr_t, Call> calls_;
    std::set<intptr_t> skipped_;
};

class PlaybackCodecTest : public testing::Test {
protected:
    void SetUp() override {
        quicktime::SetProcessSignature('TVOD');
        // 525i29.97 8-bit: the card's settings the video output starts from.
        muxer.answers.settings.frameRate = 4;
        muxer.answers.settings.frameGeometry = 2;
        muxer.answers.settings.standard = 2;
        muxer.answers.settings.videoOutFormat = 1;
        muxerComponent = muxersim::RegisterMuxerComponent(&muxer);
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        videoOutComponent = QYX::VO::Brisa::RegisterVideoOutput();
        ASSERT_NE(videoOutComponent, nullptr);
        ASSERT_EQ(pbcodec::RegisterPlaybackCodec(), 24);
    }
    void TearDown() override {
        for (ComponentInstance ci : codecs) CloseComponent(ci);
        if (videoOut) CloseComponent(videoOut);
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    // Opens the video output, as the application does before it plays.
    void OpenVideoOut() { ASSERT_EQ(OpenAComponent(videoOutComponent, &videoOut), noErr); }
    QYX::VO::Brisa::VideoOutput& object() const {
        return *static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(videoOut));
    }
    // Picks the first display mode of the pixel format.
    void SelectMode(OSType pixelFormat) {
        for (const auto& [mode, info] : object().ModeTable()) {
            if (info.pixelFormat == pixelFormat) {
                ASSERT_EQ(QTVideoOutputSetDisplayMode(videoOut, mode), noErr);
                return;
            }
        }
        FAIL() << "no mode of the format";
    }

    static Component Codec(OSType subtype) {
        ComponentDescription looking;
        looking.componentType = decompressorComponentType;
        looking.componentSubType = subtype;
        looking.componentManufacturer = pbcodec::kPlaybackCodecManufacturer;
        return FindNextComponent(nullptr, &looking);
    }
    // Opens the codec of the subtype; the open's result.
    OSErr OpenCodec(OSType subtype, ComponentInstance* out = nullptr) {
        ComponentInstance ci = nullptr;
        const OSErr err = OpenAComponent(Codec(subtype), &ci);
        if (ci) codecs.push_back(ci);
        if (out) *out = ci;
        return err;
    }
    static CodecGlobals* Globals(ComponentInstance ci) {
        return static_cast<CodecGlobals*>(GetComponentInstanceStorage(ci));
    }

    muxersim::RecordingMuxer muxer;
    Component muxerComponent = nullptr;
    Component videoOutComponent = nullptr;
    ComponentInstance videoOut = nullptr;
    std::vector<ComponentInstance> codecs;
};

using testsupport::Description;

// A '2vuy' world of the size, owning its pixels, filled with a pattern
// that moves across rows and columns.
class PatternWorld {
public:
    PatternWorld(int16_t width, int16_t height) {
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(QTNewGWorld(&world_, '2vuy', &bounds), noErr);
        const PixMap& pm = **GetGWorldPixMap(world_);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint8_t*>(pm.baseAddr) + y * pm.rowBytes;
            for (int x = 0; x < width * 2; ++x) row[x] = static_cast<uint8_t>(x % 2 ? 40 + (x / 8 + y) % 160 : 128 + (x / 32) % 60);
        }
    }
    ~PatternWorld() { DisposeGWorld(world_); }
    PatternWorld(const PatternWorld&) = delete;
    PatternWorld& operator=(const PatternWorld&) = delete;
    GWorldPtr get() const { return world_; }

private:
    GWorldPtr world_ = nullptr;
};

// The picture compressed by the platform's compressor of the type: the
// frame's bytes, its description filled in.
inline std::vector<char> CompressFrame(const PatternWorld& picture, OSType type, ImageDescriptionHandle description) {
    ImageSequence seq = 0;
    std::vector<char> data;
    if (CompressSequenceBegin(&seq, GetGWorldPixMap(picture.get()), nullptr, nullptr, nullptr, 0, type, anyCodec,
                              codecNormalQuality, 0, 0, nullptr, 0, description) != noErr) {
        ADD_FAILURE() << "no compressor";
        return data;
    }
    data.resize(1 << 20);
    int32_t size = 0;
    EXPECT_EQ(CompressSequenceFrame(seq, GetGWorldPixMap(picture.get()), nullptr, 0, data.data(), &size, nullptr,
                                    nullptr),
              noErr);
    data.resize(static_cast<size_t>(size));
    CDSequenceEnd(seq);
    return data;
}

// The frame as the platform's decompressor draws it into a world of the
// format and size: the world's pixels, row by row.
inline std::vector<char> DecodeFrame(std::vector<char>& frame, ImageDescriptionHandle description, OSType format,
                                     int16_t width, int16_t height, int32_t* rowBytes = nullptr) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, height, width};
    EXPECT_EQ(QTNewGWorld(&world, format, &bounds), noErr);
    ImageSequence seq = 0;
    EXPECT_EQ(DecompressSequenceBeginS(&seq, description, frame.data(), static_cast<int32_t>(frame.size()), world,
                                       nullptr, nullptr, nullptr, 0, nullptr, 0, codecMaxQuality, anyCodec),
              noErr);
    EXPECT_EQ(DecompressSequenceFrameS(seq, frame.data(), static_cast<int32_t>(frame.size()), 0, nullptr, nullptr),
              noErr);
    CDSequenceEnd(seq);
    const PixMap& pm = **GetGWorldPixMap(world);
    std::vector<char> pixels(pm.baseAddr, pm.baseAddr + static_cast<size_t>(pm.rowBytes) * height);
    if (rowBytes) *rowBytes = pm.rowBytes;
    DisposeGWorld(world);
    return pixels;
}

}  // namespace pbcodectest
