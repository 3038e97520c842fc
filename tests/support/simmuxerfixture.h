// A simulated card with the simulated Muxer registered on it, fresh for each
// test. At the end the Muxer stops and checks its frame contracts: a test
// fails when a frame was kept, given back twice, or shown without a picture.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/components/components.h"

namespace simmuxertest {

// The rate, raster and standard of the video formats tests apply.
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

// A settings record for one of the formats above, with the two frame-buffer
// formats; a format not listed keeps the record's defaults.
inline QYX::Brisa::Settings SettingsFor(MAVKVideoFormat format, MAVKFrameBufferFormat in,
                                        MAVKFrameBufferFormat out) {
    const auto fields = std::find_if(std::begin(kFormats), std::end(kFormats),
                                     [format](const FormatFields& f) { return f.format == format; });
    QYX::Brisa::Settings settings;
    if (fields == std::end(kFormats)) return settings;
    settings.videoFormat = static_cast<int32_t>(format);
    settings.frameRate = static_cast<int32_t>(fields->rate);
    settings.frameGeometry = static_cast<int32_t>(fields->geometry);
    settings.standard = static_cast<int32_t>(fields->standard);
    settings.videoInFormat = static_cast<int32_t>(in);
    settings.videoOutFormat = static_cast<int32_t>(out);
    return settings;
}

// A Muxer that follows the card's verticals, as programs run it.
inline muxersim::SimMuxerOptions FreeRunning() {
    muxersim::SimMuxerOptions options;
    options.mode = muxersim::SimMuxerMode::Free;
    return options;
}

class SimMuxerFixture : public testing::Test {
protected:
    void SetUp() override { Restart({}, CardConfig()); }
    // The card a test starts with.
    virtual cardsim::SimCardConfig CardConfig() const { return MAVKSimCardConfig(BOARD_ID_TARN2); }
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
    muxersim::SimMuxer& muxer() { return *muxer_->get(); }
    cardsim::SimCard& card() { return (*cards_)[0]; }

    // Applies a video format with the direction's frame-buffer format.
    void Apply(int32_t direction, MAVKVideoFormat format, MAVKFrameBufferFormat buffer) {
        QYX::Brisa::Settings settings = SettingsFor(format, buffer, buffer);
        muxer().ApplySettings(0, direction, settings);
    }

    std::unique_ptr<cardsim::ScopedSimCards> cards_;
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer_;
};

}  // namespace simmuxertest
