// The video output opened through the component manager on a recording
// Muxer, with the base video output, the clocks and the host's signature set
// per test.
#pragma once

#include <gtest/gtest.h>

#include "clock/clockcomponent.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "videoout/videooutput.h"

namespace videoouttest {

using QYX::VO::Brisa::VideoOutput;

class VideoOutTest : public testing::Test {
protected:
    // Registers the recording muxer, the base video output, both clocks and the video output
    // component under the 'KeyG' signature; instances are opened later, by each test.
    void SetUp() override {
        quicktime::SetProcessSignature('KeyG');
        muxerComponent = muxersim::RegisterMuxerComponent(&muxer);
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        videoOut = QYX::VO::Brisa::RegisterVideoOutput();
        ASSERT_NE(videoOut, nullptr);
    }
    void TearDown() override {
        // Closes whatever instances a test left open, then empties the registry and restores the
        // unknown signature.
        for (ComponentInstance ci : instances) CloseComponent(ci);
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    // Opens one more instance; the result of the open.
    OSErr Open(ComponentInstance* out = nullptr) {
        ComponentInstance ci = nullptr;
        const OSErr err = OpenAComponent(videoOut, &ci);
        // An instance is kept for TearDown whenever one came back, even if the open reported an
        // error.
        if (ci) instances.push_back(ci);
        if (out) *out = ci;
        return err;
    }
    // A test must have opened at least one instance first; the front is the first one opened.
    ComponentInstance instance() const { return instances.front(); }
    // The component's instance storage is the VideoOutput object.
    VideoOutput& object() const { return *static_cast<VideoOutput*>(GetComponentInstanceStorage(instance())); }
    void Close(ComponentInstance ci) {
        // Removed from the list first, so TearDown does not close it a second time.
        std::erase(instances, ci);
        CloseComponent(ci);
    }

    // Forwards a selector and its arguments to the first instance through the component manager's
    // call.
    template <typename... Args>
    ComponentResult Call(int16_t selector, Args... args) {
        return CallComponent(instance(), selector, args...);
    }

    muxersim::RecordingMuxer muxer;
    Component muxerComponent = nullptr;
    Component videoOut = nullptr;
    std::vector<ComponentInstance> instances;
};

}  // namespace videoouttest
