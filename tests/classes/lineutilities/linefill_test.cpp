// Component masks, solid lines and frames, and cubic resampling.
#include "classes/mavklineutilities.h"
#include "classes/mavkutilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LineFill, MaskKeepsTheChosenComponents) {
    // Bit 1 keeps luma, 2 keeps Cb and 4 keeps Cr. Dropped components are set to the black values,
    // 64 for luma and 512 for chroma. A mask of 7 keeps all, and so does 8 alone.
    struct Case { uint16_t mask; std::vector<uint16_t> result; };
    const std::vector<uint16_t> line = {100, 200, 300, 400, 101, 201, 301, 401};
    const Case cases[] = {
        {7, line},
        {8, line},
        {0, {512, 64, 512, 64, 512, 64, 512, 64}},
        {1, {512, 200, 512, 400, 512, 201, 512, 401}},
        {2, {100, 64, 512, 64, 101, 64, 512, 64}},
        {4, {512, 64, 300, 64, 512, 64, 301, 64}},
        {6, {100, 64, 300, 64, 101, 64, 301, 64}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> work = line;
        // A guard value after the four pixels catches any write beyond the count.
        work.push_back(0xBEEF);
        MaskYCbCrLine(work.data(), c.mask, 4);
        EXPECT_EQ(work.back(), 0xBEEF);
        work.pop_back();
        EXPECT_EQ(work, c.result) << "mask " << c.mask;
    }
}

TEST(LineFill, SolidLines) {
    constexpr uint16_t kGuard = 0xBEEF;
    std::vector<uint16_t> ten(7, kGuard);
    // Counts are in pixels: 3 pixels write 6 samples, and white over 2 pixels leaves the third
    // pixel black.
    Make10BitBlackLine(ten.data(), 3);
    EXPECT_EQ(ten, (std::vector<uint16_t>{512, 64, 512, 64, 512, 64, kGuard}));
    Make10BitWhiteLine(ten.data(), 2);
    EXPECT_EQ(ten, (std::vector<uint16_t>{512, 940, 512, 940, 512, 64, kGuard}));
    // The arguments run luma, Cb, Cr. With an odd count the last pixel gets Cb and luma only, so
    // the sixth sample is luma 500 and the guard stays.
    Make10BitLine(ten.data(), 500, 300, 700, 3);
    EXPECT_EQ(ten, (std::vector<uint16_t>{300, 500, 700, 500, 300, 500, kGuard}));

    struct Case { void (*make)(uint8_t*, uint32_t, MAVKFrameBufferFormat); MAVKFrameBufferFormat format; std::vector<uint8_t> bytes; };
    // The format picks the byte order: MAVK_FBF_8BIT_YCBCR starts each pair with Cb, while YUY2
    // and DVCPRO start it with luma.
    const Case cases[] = {
        {Make8BitBlackLine, MAVK_FBF_8BIT_YCBCR, {128, 16, 128, 16, 128, 16, 0xEE}},
        {Make8BitWhiteLine, MAVK_FBF_8BIT_YCBCR, {128, 235, 128, 235, 128, 235, 0xEE}},
        {Make8BitBlackLine, MAVK_FBF_8BIT_YCBCR_YUY2, {16, 128, 16, 128, 16, 128, 0xEE}},
        {Make8BitWhiteLine, MAVK_FBF_8BIT_DVCPRO, {235, 128, 235, 128, 235, 128, 0xEE}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> eight(7, 0xEE);
        c.make(eight.data(), 3, c.format);
        EXPECT_EQ(eight, c.bytes) << "format " << c.format;
    }
    std::vector<uint8_t> eight(9, 0xEE);
    Make8BitLine(eight.data(), 180, 40, 200, 4, MAVK_FBF_8BIT_YCBCR);
    EXPECT_EQ(eight, (std::vector<uint8_t>{40, 180, 200, 180, 40, 180, 200, 180, 0xEE}));
    // YUY2 over 2 pixels writes Y, Cb, Y, Cr into the first four bytes and leaves the rest from
    // the previous call.
    Make8BitLine(eight.data(), 180, 40, 200, 2, MAVK_FBF_8BIT_YCBCR_YUY2);
    EXPECT_EQ(eight, (std::vector<uint8_t>{180, 40, 180, 200, 40, 180, 200, 180, 0xEE}));
}

// Frames laid out as a descriptor says, with guard words after them; one
// buffer serves every frame of a test.
class Frames {
public:
    // Sizes the buffer to numLines lines of linePitch 32-bit words plus the guard, and fills every
    // byte with 0xA5. The pointer is good only until the next Lay, since resize may reallocate.
    uint32_t* Lay(const FormatDescriptor& fd) {
        words_.resize(size_t{fd.numLines} * fd.linePitch + kGuardWords);
        std::memset(words_.data(), kUntouchedByte, words_.size() * sizeof(uint32_t));
        return words_.data();
    }
    // Returns true when no fill wrote into the words after the frame.
    bool GuardIntact() const {
        return std::all_of(words_.end() - kGuardWords, words_.end(), [](uint32_t w) { return w == kUntouched; });
    }

private:
    static constexpr uint8_t kUntouchedByte = 0xA5;
    static constexpr uint32_t kUntouched = 0xA5A5A5A5;
    static constexpr size_t kGuardWords = 64;
    std::vector<uint32_t> words_;
};

TEST(LineFill, FramesStayInsideTheirLines) {
    const YCbCr10BitPixel colour10{400, 600, 800};
    const YCbCrPixel colour8{100, 150, 200};
    Frames frames;
    for (MAVKStandard standard : {MAVK_STANDARD_525, MAVK_STANDARD_625}) {
        // This runs format numbers 0 to 15, with both VANC settings and both widths, for two
        // standards: 64 layouts each.
        for (uint32_t f = 0; f <= 15; ++f) {
            const auto format = static_cast<MAVKFrameBufferFormat>(f);
            for (bool vanc : {false, true}) {
                for (bool wide : {false, true}) {
                    const FormatDescriptor fd = GetFormatDescriptor(standard, format, vanc, wide);
                    const std::string what = "standard " + std::to_string(standard) + " format " +
                                             std::to_string(f) + (vanc ? " vanc" : "") + (wide ? " 2K" : "");
                    // The buffer is laid afresh before each fill, so a guard hit is blamed on the
                    // right call.
                    Fill10BitYCbCrVideoFrame(frames.Lay(fd), standard, format, colour10, vanc, wide);
                    EXPECT_TRUE(frames.GuardIntact()) << what;
                    Fill8BitYCbCrVideoFrame(frames.Lay(fd), standard, format, colour8, vanc, wide);
                    EXPECT_TRUE(frames.GuardIntact()) << what;
                }
            }
        }
    }
}

TEST(LineFill, FrameLinesHoldTheColour) {
    struct Case { MAVKStandard standard; MAVKFrameBufferFormat format; bool vanc, wide; };
    const Case cases[] = {
        {MAVK_STANDARD_1080, MAVK_FBF_10BIT_YCBCR, false, false},
        {MAVK_STANDARD_720, MAVK_FBF_10BIT_YCBCR, true, false},
        {MAVK_STANDARD_1080, MAVK_FBF_10BIT_YCBCR, false, true},
        {MAVK_STANDARD_525, MAVK_FBF_10BIT_YCBCR, false, false},
    };
    const YCbCr10BitPixel colour{400, 600, 800};
    Frames frames;
    for (const auto& c : cases) {
        const FormatDescriptor fd = GetFormatDescriptor(c.standard, c.format, c.vanc, c.wide);
        uint32_t* frame = frames.Lay(fd);
        Fill10BitYCbCrVideoFrame(frame, c.standard, c.format, colour, c.vanc, c.wide);
        // Both vectors get 12 samples of slack past the 2·numPixels that are compared.
        std::vector<uint16_t> expected(2 * fd.numPixels + 12), line(2 * fd.numPixels + 12);
        Make10BitLine(expected.data(), colour.y, colour.cb, colour.cr, fd.numPixels);
        // The loop steps by numLines - 1, so only the first and last lines are compared.
        for (uint32_t l = 0; l < fd.numLines; l += fd.numLines - 1) {
            UnPackLineData(frame + size_t{l} * fd.linePitch, line.data(), fd.numPixels);
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + 2 * fd.numPixels, line.begin()))
                << "standard " << c.standard << " line " << l;
        }
        EXPECT_TRUE(frames.GuardIntact());
    }

    const FormatDescriptor fd = GetFormatDescriptor(MAVK_STANDARD_720, MAVK_FBF_8BIT_YCBCR_YUY2, false, false);
    uint32_t* frame = frames.Lay(fd);
    Fill8BitYCbCrVideoFrame(frame, MAVK_STANDARD_720, MAVK_FBF_8BIT_YCBCR_YUY2, {100, 150, 200}, false, false);
    // linePitch counts 32-bit words, so the offset is taken on the uint32_t pointer before turning
    // to bytes.
    const auto* last = reinterpret_cast<const uint8_t*>(frame + size_t{fd.numLines - 1} * fd.linePitch);
    EXPECT_EQ((std::vector<uint8_t>(last, last + 4)), (std::vector<uint8_t>{150, 100, 150, 200}));
    // The line's last byte holds Cr, which shows the fill reached the end of the last line.
    EXPECT_EQ(last[2 * fd.numPixels - 1], 200);
}

TEST(Resampling, CubicCoefficients) {
    // The table has 129 entries, 32 per sample step. 65536 is 1.0, reached at the centre; there
    // are zeros at 32, 96 and both ends, and a negative lobe at 16.
    EXPECT_EQ(CubicCoef[64], 65536);
    EXPECT_EQ(CubicCoef[32], 0);
    EXPECT_EQ(CubicCoef[96], 0);
    EXPECT_EQ(CubicCoef[48], 36864);
    EXPECT_EQ(CubicCoef[16], -4096);
    EXPECT_EQ(CubicCoef[0], 0);
    EXPECT_EQ(CubicCoef[128], 0);
    for (int k = 0; k <= 128; ++k) EXPECT_EQ(CubicCoef[k], CubicCoef[128 - k]) << k;
    // At each phase f the four taps, 32 apart, sum to 1.0, so a flat line stays flat.
    for (int f = 0; f < 32; ++f)
        EXPECT_EQ(CubicCoef[32 - f] + CubicCoef[64 - f] + CubicCoef[96 - f] + CubicCoef[128 - f], 65536) << f;
}

TEST(Resampling, InterpolateWord) {
    struct Case { std::vector<uint16_t> s; int phase; uint16_t value; };
    // Pointers go to the second value, so the kernel reads one sample before and two after. Phase
    // 0 returns the sample itself, 16 is halfway (100,100,200,200 gives 150), and 8 is a quarter
    // of the way (125).
    const Case cases[] = {
        {{7, 123, 900, 3}, 0, 123},
        {{100, 100, 200, 200}, 16, 150},
        {{0, 100, 200, 300}, 8, 125},
        // The kernel overshoots next to hard edges; the result stays in range.
        {{1023, 0, 0, 1023}, 16, 0},
        {{0, 1023, 1023, 0}, 16, 1023},
    };
    // At phase 16 the outer taps weigh -4096 and the inner ones 36864. So 1023,0,0,1023 sums to
    // about -2·4096·1023/65536 ≈ -128, clamped to 0, and 0,1023,1023,0 sums to about 1151, clamped
    // to 1023.
    for (const auto& c : cases) EXPECT_EQ(CubicInterPolateWord(c.s.data() + 1, c.phase), c.value) << "phase " << c.phase;

    const RGBAlphaPixel pixels[4] = {{0, 100, 255, 0}, {0, 100, 0, 0}, {255, 200, 0, 255}, {255, 200, 255, 0}};
    RGBAlphaPixel out{};
    // At phase 16 each channel is (-a + 9b + 9c - d)/16. Blue is (9·255 - 255)/16 = 127.5, which
    // drops to 127. Green is 2400/16 = 150. Red is -510/16, clamped to 0. Alpha is 9·255/16 ≈
    // 143.4, giving 143.
    CubicInterPolate(&out, pixels + 1, 16);
    EXPECT_EQ(out.blue, 127);
    EXPECT_EQ(out.green, 150);
    EXPECT_EQ(out.red, 0) << "clamped below";
    EXPECT_EQ(out.alpha, 143);
    // Phase 0 gives the centre pixel's value.
    CubicInterPolate(&out, pixels + 1, 0);
    EXPECT_EQ(out.green, 100);
}

TEST(Resampling, ReSampleLine) {
    // Equal widths copy the line; the padding goes around the source.
    std::vector<uint16_t> buffer(1 + 16 + 2, 0);
    uint16_t* src = buffer.data() + 1;
    for (int i = 0; i < 16; ++i) src[i] = uint16_t(100 + 10 * i);
    std::vector<uint16_t> dst(32, 0xBEEF);
    // Besides the copy, buffer[0] gets the first value, 100, and the two slots after the source
    // get the last value, 250.
    ReSampleLine(src, dst.data(), 0, 16, 16, 16);
    EXPECT_TRUE(std::equal(src, src + 16, dst.begin()));
    EXPECT_EQ(dst[16], 0xBEEF);
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(buffer[17], 250);
    EXPECT_EQ(buffer[18], 250);

    // Doubling a ramp keeps it straight away from the padded ends.
    ReSampleLine(src, dst.data(), 0, 16, 16, 32);
    // Away from the ends each output step covers half a source step, so 10/2 = 5 per sample.
    for (int d = 2; d < 28; ++d) EXPECT_EQ(dst[d], 100 + 5 * d) << d;

    // Only the span first..end is written; an empty span or width writes nothing.
    std::fill(dst.begin(), dst.end(), 0xBEEF);
    // first and end are source positions: doubling maps source 4..8 to dst 8..15, whose values 140
    // and 175 follow the ramp.
    ReSampleLine(src, dst.data(), 4, 8, 16, 32);
    EXPECT_EQ(dst[7], 0xBEEF);
    EXPECT_EQ(dst[8], 140);
    EXPECT_EQ(dst[15], 175);
    EXPECT_EQ(dst[16], 0xBEEF);
    ReSampleLine(src, dst.data(), 8, 8, 16, 32);
    ReSampleLine(src, dst.data(), 0, 16, 0, 32);
    ReSampleLine(src, dst.data(), 0, 16, 16, 0);
    // 32 slots less the 8 written by the span call leaves 24.
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xBEEF), 24);

    std::vector<RGBAlphaPixel> rgbBuffer(1 + 4 + 2);
    for (int i = 0; i < 4; ++i) rgbBuffer[1 + i] = {uint8_t(10 * i), 50, 60, 70};
    std::vector<RGBAlphaPixel> rgbOut(4);
    // The RGB overload pads the same way: slot 0 copies blue 0, and slot 6 copies the last pixel's
    // blue, 30.
    ReSampleLine(rgbBuffer.data() + 1, rgbOut.data(), 0, 4, 4, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rgbOut[i].blue, 10 * i);
    EXPECT_EQ(rgbBuffer[0].blue, 0);
    EXPECT_EQ(rgbBuffer[6].blue, 30);
}

TEST(Resampling, YCbCrSampleLine) {
    // 8 pixels: luma ramp, chroma constant per component.
    std::vector<uint16_t> src;
    for (int i = 0; i < 8; ++i) {
        src.push_back(i % 2 ? 700 : 300);  // Cb on even pixels, Cr on odd
        src.push_back(uint16_t(100 + 20 * i));
    }
    std::vector<uint16_t> same(16, 0);
    // Equal pixel counts copy the samples unchanged.
    ReSampleYCbCrSampleLine(src.data(), same.data(), 8, 8);
    EXPECT_EQ(same, src);

    std::vector<uint16_t> wide(33, 0xBEEF);
    // Doubling to 16 pixels fills 32 samples; the guard at 32 shows nothing past them is written.
    ReSampleYCbCrSampleLine(src.data(), wide.data(), 8, 16);
    EXPECT_EQ(wide[32], 0xBEEF);
    // Chroma that is constant per component stays on its own slots: Cb at every fourth sample and
    // Cr two after it.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(wide[4 * i], 300) << i;
        EXPECT_EQ(wide[4 * i + 2], 700) << i;
    }
    // Luma at the odd samples is the source ramp at half the step, 10 per output pixel, checked
    // away from the ends.
    for (int i = 2; i < 12; ++i) EXPECT_EQ(wide[2 * i + 1], 100 + 10 * i) << i;

    std::vector<uint16_t> untouched(4, 0xBEEF);
    // A zero destination width or a one-pixel source writes nothing.
    ReSampleYCbCrSampleLine(src.data(), untouched.data(), 8, 0);
    ReSampleYCbCrSampleLine(src.data(), untouched.data(), 1, 2);
    EXPECT_EQ(untouched, std::vector<uint16_t>(4, 0xBEEF));
}

}  // namespace
