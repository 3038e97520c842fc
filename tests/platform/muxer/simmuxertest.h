// A simulated Muxer on a simulated card for each test, and small clients that
// answer its frames as the components do.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/components.h"

namespace simmuxertest {

using muxersim::SimMuxer;
using QYX::Mux::Brisa::Frame;
using QYX::Mux::Brisa::FrameIn;
using QYX::Mux::Brisa::FrameOut;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

class SimMuxerTest : public testing::Test {
protected:
    void SetUp() override { Restart({}); }
    void TearDown() override {
        if (muxer_ && *muxer_) {
            muxer_->get()->Stop();
            muxer_->get()->CheckBalanced();
            EXPECT_THAT(muxer_->get()->Violations(), testing::IsEmpty());
        }
        muxer_.reset();
        cards_.reset();
        quicktime::ResetComponentsForTests();
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
    }
    // A new card and Muxer.
    void Restart(const muxersim::SimMuxerOptions& options,
                 cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2)) {
        muxer_.reset();
        cards_.reset();
        cards_ = std::make_unique<cardsim::ScopedSimCards>(std::initializer_list<cardsim::SimCardConfig>{config});
        muxer_ = std::make_unique<muxersim::ScopedSimMuxer>(options);
        ASSERT_TRUE(*muxer_);
    }
    SimMuxer& muxer() { return *muxer_->get(); }
    cardsim::SimCard& card() { return (*cards_)[0]; }

    // Applies a video format with the direction's frame-buffer format.
    void Apply(int32_t direction, MAVKVideoFormat format, MAVKFrameBufferFormat buffer);

    std::unique_ptr<cardsim::ScopedSimCards> cards_;
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer_;
};

// The rate, raster and standard of each video format the tests apply.
struct FormatFields {
    MAVKVideoFormat format;
    MAVKFrameRate rate;
    MAVKFrameGeometry geometry;
    MAVKStandard standard;
};
constexpr FormatFields kFormats[] = {
    {MAVK_FORMAT_525_5994, MAVK_FRAMERATE_2997, MAVK_FG_720x486, MAVK_STANDARD_525},
    {MAVK_FORMAT_625_5000, MAVK_FRAMERATE_2500, MAVK_FG_720x576, MAVK_STANDARD_625},
    {MAVK_FORMAT_1080i_5994, MAVK_FRAMERATE_2997, MAVK_FG_1920x1080, MAVK_STANDARD_1080},
    {MAVK_FORMAT_1080i_5000, MAVK_FRAMERATE_2500, MAVK_FG_1920x1080, MAVK_STANDARD_1080},
    {MAVK_FORMAT_720p_5994, MAVK_FRAMERATE_5994, MAVK_FG_1280x720, MAVK_STANDARD_720},
    {MAVK_FORMAT_720p_6000, MAVK_FRAMERATE_6000, MAVK_FG_1280x720, MAVK_STANDARD_720},
    {MAVK_FORMAT_1080psf_2398, MAVK_FRAMERATE_2398, MAVK_FG_1920x1080, MAVK_STANDARD_1080},
};

QYX::Brisa::Settings SettingsFor(MAVKVideoFormat format, MAVKFrameBufferFormat in, MAVKFrameBufferFormat out);

inline void SimMuxerTest::Apply(int32_t direction, MAVKVideoFormat format, MAVKFrameBufferFormat buffer) {
    QYX::Brisa::Settings settings = SettingsFor(format, buffer, buffer);
    muxer().ApplySettings(0, direction, settings);
}

// A client of one direction. By default it gives every frame back at once,
// filling output frames with `fill` first; it writes down each message with
// the period it came in.
class FakeClient {
public:
    struct Event {
        uint64_t period;
        uint32_t message;
        Frame* frame;
    };

    FakeClient(SimMuxer& muxer, int32_t direction, int32_t transferMode);
    ~FakeClient();
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    QYX::Mux::Brisa::MuxerClient id() const { return id_; }
    std::vector<Event> Events() const;
    std::vector<uint32_t> MessagesIn(uint64_t period) const;

    // What the client does with a frame; runs on the Muxer thread.
    std::function<void(FrameOut&)> fill;
    std::function<bool(uint32_t message, void* frame)> keep;  // true: keep it for now

private:
    static int32_t Callback(void* refcon, uint32_t message, void* frame);

    SimMuxer& muxer_;
    int32_t direction_;
    QYX::Mux::Brisa::MuxerClient id_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace simmuxertest
