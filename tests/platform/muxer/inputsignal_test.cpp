// The pictures at the simulated card's input.
#include <gtest/gtest.h>

#include <vector>

#include "base/byteorder.h"
#include "classes/mavklineutilities.h"
#include "muxer/inputsignal.h"

namespace {

using muxersim::InputSignal;
using muxersim::SignalKind;

// Fills only the four fields that the signal and Luma read, stored as int32_t; every other field
// keeps its Settings default.
QYX::Brisa::Settings Input(MAVKVideoFormat format, MAVKFrameGeometry geometry, MAVKStandard standard,
                           MAVKFrameBufferFormat buffer) {
    QYX::Brisa::Settings s;
    s.videoFormat = static_cast<int32_t>(format);
    s.frameGeometry = static_cast<int32_t>(geometry);
    s.standard = static_cast<int32_t>(standard);
    s.videoInFormat = static_cast<int32_t>(buffer);
    return s;
}

// These three formats cover the three branches of Luma: 8-bit YCbCr, packed 10-bit YCbCr and
// 10-bit DPX RGB.
const QYX::Brisa::Settings k525 = Input(MAVK_FORMAT_525_5994, MAVK_FG_720x486, MAVK_STANDARD_525, MAVK_FBF_8BIT_YCBCR);
const QYX::Brisa::Settings k1080 =
    Input(MAVK_FORMAT_1080i_5994, MAVK_FG_1920x1080, MAVK_STANDARD_1080, MAVK_FBF_10BIT_YCBCR);

const QYX::Brisa::Settings k1080RGB =
    Input(MAVK_FORMAT_1080i_5994, MAVK_FG_1920x1080, MAVK_STANDARD_1080, MAVK_FBF_10BIT_DPX);

// Luma of pixel x of a frame's first row.
double Luma(const QYX::Brisa::Settings& s, const std::vector<uint8_t>& frame, uint32_t x) {
    // Bytes alternate chroma and luma, so the luma of pixel x is byte 2x+1; for x = 51 that is
    // byte 103.
    if (s.videoInFormat == MAVK_FBF_8BIT_YCBCR) return frame[2 * x + 1];
    if (s.videoInFormat == MAVK_FBF_10BIT_DPX) {
        // Big-endian words of 10-bit red, green and blue over two unused bits.
        const uint32_t word = load_be32(frame.data() + 4 * x);
        // These are the Rec. 709 luma weights, and they sum to 1, so a grey pixel gives back its
        // own value.
        return 0.2126 * (word >> 22 & 0x3FF) + 0.7152 * (word >> 12 & 0x3FF) + 0.0722 * (word >> 2 & 0x3FF);
    }
    // Unpacks the first row's little-endian words into 1920 interleaved chroma and luma samples,
    // so luma is again at index 2x+1.
    std::vector<uint32_t> words(s.GetRowBytes(true) / 4);
    for (size_t w = 0; w < words.size(); ++w) words[w] = load_le32(frame.data() + 4 * w);
    std::vector<uint16_t> samples(2 * 1920 + 12);
    UnPackLineData(words.data(), samples.data(), 1920);
    return samples[2 * x + 1];
}

TEST(InputSignal, ColourBarsRunFromWhiteToBlueInEveryFormat) {
    for (const QYX::Brisa::Settings& s : {k525, k1080, k1080RGB}) {
        InputSignal signal;
        signal.SetKind(SignalKind::ColourBars);
        std::vector<uint8_t> frame(s.GetFrameSize(true));
        signal.Write(s, 0, 0, frame.data(), frame.size());
        // Seven bars of 75 % colour: their luma falls from left to right.
        const uint32_t width = s.GetFBWidth(true);
        // Starts above any luma, so bar 0 always passes and each later bar must be darker than the
        // one to its left.
        double previous = 1e9;
        for (uint32_t bar = 0; bar < 7; ++bar) {
            // Reads the middle of each seventh of the width: at 720 pixels, bar 0 is read at
            // 720*1/14 = 51 and bar 6 at 720*13/14 = 668.
            const double luma = Luma(s, frame, width * (2 * bar + 1) / 14);
            EXPECT_LT(luma, previous) << "bar " << bar << ", format " << s.videoInFormat;
            previous = luma;
        }
    }
}

TEST(InputSignal, BlackIsTheFormatsBlackAndIsWrittenOncePerCardFrame) {
    InputSignal signal;
    std::vector<uint8_t> frame(k525.GetFrameSize(true), 0xEE);
    // Black is the kind used before any SetKind, and the third argument is the card frame. Bytes 0
    // and 1 are the first pixel's chroma and luma, and the last byte is a luma byte.
    signal.Write(k525, 0, 3, frame.data(), frame.size());
    EXPECT_EQ(frame[0], 0x80);
    EXPECT_EQ(frame[1], 0x10);
    EXPECT_EQ(frame[frame.size() - 1], 0x10);

    frame[1] = 0x55;  // the card frame still holds the black picture: left alone
    signal.Write(k525, 1, 3, frame.data(), frame.size());
    EXPECT_EQ(frame[1], 0x55);
    signal.Write(k525, 1, 4, frame.data(), frame.size());
    EXPECT_EQ(frame[1], 0x10) << "another card frame gets it";
    frame[1] = 0x55;
    // Setting the kind, even to the one already in use, makes the next write into card frame 3
    // draw again.
    signal.SetKind(SignalKind::Black);
    signal.Write(k525, 2, 3, frame.data(), frame.size());
    EXPECT_EQ(frame[1], 0x10) << "a changed signal is drawn again";
}

TEST(InputSignal, FrameNumbersStampEachPicture) {
    InputSignal signal;
    signal.SetKind(SignalKind::FrameNumber);
    std::vector<uint8_t> first(k1080.GetFrameSize(true)), again(first.size()), second(first.size());
    // The picture depends on the second argument and not on the card frame: 41 in card frames 0
    // and 1 matches, while 42 differs.
    signal.Write(k1080, 41, 0, first.data(), first.size());
    signal.Write(k1080, 41, 1, again.data(), again.size());
    signal.Write(k1080, 42, 2, second.data(), second.size());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, second);
}

TEST(InputSignal, SuppliedFramesComeInTurnCutToTheCardFrame) {
    InputSignal signal;
    signal.SetKind(SignalKind::Supplied);
    // The frames are used in turn and wrap around: 16 bytes cut to 8, then 4 bytes over the first
    // 4, then the first frame again.
    signal.SetSuppliedFrames({std::vector<uint8_t>(16, 1), std::vector<uint8_t>(4, 2)});
    std::vector<uint8_t> frame(8, 0);
    signal.Write(k525, 0, 0, frame.data(), frame.size());
    EXPECT_EQ(frame, std::vector<uint8_t>(8, 1));
    signal.Write(k525, 1, 0, frame.data(), frame.size());
    EXPECT_EQ(frame, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1})) << "a short frame leaves the rest";
    signal.Write(k525, 2, 0, frame.data(), frame.size());
    EXPECT_EQ(frame, std::vector<uint8_t>(8, 1));
}

}  // namespace
