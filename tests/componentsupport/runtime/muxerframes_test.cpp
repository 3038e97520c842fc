#include <gtest/gtest.h>

#include "componentsupport/runtime/muxerinterface.h"

namespace {

using QYX::Mux::Brisa::FrameOut;

TEST(MuxerFrames, OutputFrameTakesItsTime) {
    FrameOut frame;
    TimeRecord time;
    time.value = wide::from(5000);
    time.scale = 2997;
    frame.SetFrameTime(&time);
    frame.SetFrameTime(nullptr);  // no time given: the frame keeps the last
    EXPECT_EQ(frame.FrameTime().value.value(), 5000);
    EXPECT_EQ(frame.FrameTime().scale, 2997);
}

}  // namespace
