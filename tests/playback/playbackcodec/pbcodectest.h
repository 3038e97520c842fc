// What the playback codec's tests share: the component manager holding the
// card's video output on a recording Muxer and the playback codec, the
// video output kept open as an application keeps it while it plays, codec
// instances opened by subtype, and completion procedures that count.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "clock/clockcomponent.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "playbackcodec/pbcodecroutines.h"
#include "quicktime/clockcomponent.h"
#include "quicktime/componentcall.h"
#include "quicktime/memory.h"
#include "quicktime/process.h"
#include "quicktime/videooutput.h"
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
    // Ids 1 to n whose procedure ran other than once.
    std::vector<intptr_t> NotOnce(intptr_t n) const {
        std::vector<intptr_t> wrong;
        for (intptr_t id = 1; id <= n; ++id)
            if (Of(id).count != 1) wrong.push_back(id);
        return wrong;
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

// A description handle of the type and size, disposed of with the object.
class Description {
public:
    Description(OSType type, int16_t width, int16_t height, int16_t depth = 24)
        : handle_(NewHandleClear(sizeof(ImageDescription))) {
        ImageDescription& d = **get();
        d.idSize = sizeof(ImageDescription);
        d.cType = type;
        d.width = width;
        d.height = height;
        d.depth = depth;
    }
    ~Description() { DisposeHandle(handle_); }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;
    ImageDescriptionHandle get() const { return reinterpret_cast<ImageDescriptionHandle>(handle_); }
    ImageDescription& operator*() const { return **get(); }

private:
    Handle handle_;
};

}  // namespace pbcodectest
