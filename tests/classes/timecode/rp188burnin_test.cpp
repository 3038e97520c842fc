/*
 * Checks the RP188 timecode burn-in. For each frame-buffer format and frame size, InitBurnIn must
 * build a bitmap that BurnTC then copies into a caller's frame as eleven glyph cells. GuardedFrame
 * surrounds each frame with guard bytes, so a test can measure the box of changed bytes and catch
 * writes outside the frame. LevelAt decodes a pixel back into a dot level, and ExpectCells
 * compares each cell with GlyphDotLevel. Expect restates the size rules for the sweep. BurnTC
 * draws only after a successful InitBurnIn; without a bitmap it returns false and writes nothing.
 */
#include "classes/rp188.h"
#include "classes/rp188glyphs.h"

#include "base/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every byte of a fresh frame and of its guards starts at this value; any byte that differs
// afterwards counts as written.
constexpr uint8_t kUntouched = 0xA5;
// Guard size on each side. A stray write lands in a guard and is caught only if it stays within
// this many bytes of the frame.
constexpr size_t kGuardBytes = 4096;

// A frame with guard zones before and after it, all bytes kUntouched.
class GuardedFrame {
public:
    GuardedFrame(int32_t rowBytes, int32_t lines) { Reset(rowBytes, lines); }
    // Lays out a new frame in the same storage.
    void Reset(int32_t rowBytes, int32_t lines) {
        rowBytes_ = rowBytes;
        // A negative line count leaves an empty frame between the guards, and the size passed to
        // assign never goes negative on that account.
        lines_ = std::max(lines, 0);
        // Storage is guard, rowBytes times lines, then guard, so Reset(16, 1) gives 8208 bytes.
        // Because assign refills every byte, a reused frame starts fully untouched again.
        bytes_.assign(2 * kGuardBytes + static_cast<size_t>(rowBytes_) * lines_, kUntouched);
    }
    uint8_t* data() { return bytes_.data() + kGuardBytes; }
    const uint8_t* data() const { return bytes_.data() + kGuardBytes; }
    int32_t rowBytes() const { return rowBytes_; }

    // Only the two guard zones are checked. Changes inside the frame are the job of Changed.
    bool GuardsIntact() const {
        auto untouched = [](uint8_t b) { return b == kUntouched; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuardBytes, untouched) &&
               std::all_of(bytes_.end() - kGuardBytes, bytes_.end(), untouched);
    }

    // First line, end line, first byte and end byte of everything changed;
    // all zero when nothing changed.
    struct Box { int32_t top = 0, bottom = 0, left = 0, right = 0; };
    Box Changed() const {
        Box box{lines_, 0, rowBytes_, 0};
        bool any = false;
        // A whole untouched row lets memcmp skip unchanged lines quickly before the byte-wise
        // searches run.
        const std::vector<uint8_t> untouchedRow(static_cast<size_t>(rowBytes_), kUntouched);
        for (int32_t line = 0; line < lines_; ++line) {
            const uint8_t* row = data() + static_cast<size_t>(line) * rowBytes_;
            if (std::memcmp(row, untouchedRow.data(), untouchedRow.size()) == 0) continue;
            const uint8_t* end = row + rowBytes_;
            const uint8_t* first = std::find_if(row, end, [](uint8_t b) { return b != kUntouched; });
            if (first == end) continue;
            // The reverse search's base() points one past the last changed byte, hence the -1.
            // With first, it gives the span changed on this line.
            const uint8_t* last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(row),
                                               [](uint8_t b) { return b != kUntouched; }).base() - 1;
            any = true;
            box.top = std::min(box.top, line);
            // Lines are visited in ascending order, so the latest changed line always gives the
            // end line.
            box.bottom = line + 1;
            box.left = std::min<int32_t>(box.left, static_cast<int32_t>(first - row));
            box.right = std::max<int32_t>(box.right, static_cast<int32_t>(last - row) + 1);
        }
        // With no change the box is all zero, so callers test bottom == 0 to mean nothing was
        // drawn.
        return any ? box : Box{};
    }

private:
    int32_t rowBytes_ = 0;
    int32_t lines_ = 0;
    std::vector<uint8_t> bytes_;
};

// Where the eleven cells land and how each glyph dot is scaled.
struct Geometry {
    // x and cellWidth count bytes from the line start, while y and cellHeight count lines. repeat
    // is the number of frame pixels per glyph dot across. scale makes each glyph row cover 2 *
    // scale lines, as ExpectCells reads it.
    int32_t x, y, cellWidth, cellHeight, repeat, scale;
};

// The four values a burn-in pixel may take in each format family; IndexOf turns a value into its
// level 0 to 3.
constexpr uint16_t kLevels10[4] = {64, 356, 648, 940};
constexpr uint8_t kLevelsLuma8[4] = {16, 76, 134, 192};
constexpr uint8_t kLevelsABGR[4] = {0, 85, 170, 255};

// Returns -1 for any value outside the four levels, so an off-level pixel counts as a mismatch in
// ExpectCells.
template <typename T>
int IndexOf(const T (&levels)[4], uint32_t value) {
    for (int i = 0; i < 4; ++i)
        if (levels[i] == value) return i;
    return -1;
}

// Reads a little-endian 32-bit word and extracts the 10-bit field that starts at bit shift.
uint32_t Field10(const uint8_t* word, int shift) { return (load_le32(word) >> shift) & 0x3FF; }

// The dot level (0 to 3) drawn at one pixel of a cell, or -1 when the pixel
// is not a well-formed burn-in pixel of that format.
int LevelAt(MAVKFrameBufferFormat format, const uint8_t* line, int32_t pixel) {
    // Each format has its own pixel layout and its own rule for a well-formed grey pixel; the
    // level index comes from the matching table.
    switch (format) {
    // Two bytes per pixel: the first byte must be 128 and the second must be one of kLevelsLuma8.
    case MAVK_FBF_8BIT_YCBCR: {
        const uint8_t* p = line + 2 * pixel;
        return p[0] == 128 ? IndexOf(kLevelsLuma8, p[1]) : -1;
    }
    // Four bytes per pixel: byte 0 must be 0 and the other three equal, giving a grey level from
    // kLevelsABGR.
    case MAVK_FBF_ABGR: {
        const uint8_t* p = line + 4 * pixel;
        return (p[0] == 0 && p[1] == p[2] && p[2] == p[3]) ? IndexOf(kLevelsABGR, p[1]) : -1;
    }
    // One big-endian word per pixel with 10-bit fields at bits 22, 12 and 2. The low two bits must
    // be clear and all three fields equal.
    case MAVK_FBF_10BIT_DPX: {
        const uint32_t w = load_be32(line + 4 * pixel);
        const uint32_t r = w >> 22, g = (w >> 12) & 0x3FF, b = (w >> 2) & 0x3FF;
        return ((w & 3) == 0 && r == g && g == b) ? IndexOf(kLevels10, g) : -1;
    }
    // Each group of six pixels takes 16 bytes. For pixel 7, the group starts at byte 16 and place
    // 1 applies: luma in word 1 at bit 0, chroma in word 0 at bit 20.
    default: {  // 10-bit 4:2:2: six pixels in four words
        const uint8_t* group = line + 16 * (pixel / 6);
        struct Place { int lumaWord, lumaShift, chromaWord, chromaShift; };
        constexpr Place places[6] = {{0, 10, 0, 0}, {1, 0, 0, 20}, {1, 20, 1, 10},
                                     {2, 10, 2, 0}, {3, 0, 2, 20}, {3, 20, 3, 10}};
        const Place& at = places[pixel % 6];
        // The top two bits of every word in the group must be zero, even for words this pixel does
        // not use.
        for (int word = 0; word < 4; ++word)
            if (load_le32(group + 4 * word) >> 30) return -1;
        // The chroma must be 512; any other value makes the pixel malformed.
        if (Field10(group + 4 * at.chromaWord, at.chromaShift) != 512) return -1;
        return IndexOf(kLevels10, Field10(group + 4 * at.lumaWord, at.lumaShift));
    }
    }
}

// Checks every pixel of the eleven cells against the glyphs expected there.
void ExpectCells(const GuardedFrame& frame, MAVKFrameBufferFormat format, const Geometry& g,
                 const std::array<int, 11>& glyphs, const std::string& what) {
    // Mismatches are counted per cell, so a failure names the wrong cell and its glyph rather than
    // a single pixel.
    for (int cell = 0; cell < 11; ++cell) {
        int mismatches = 0;
        for (int32_t line = 0; line < g.cellHeight; ++line) {
            // A cell's first byte is the line start plus x plus cell times cellWidth, all in
            // bytes, so cells sit side by side on the same lines.
            const uint8_t* row = frame.data() + static_cast<size_t>(g.y + line) * frame.rowBytes() +
                                 g.x + cell * g.cellWidth;
            for (int32_t pixel = 0; pixel < kGlyphDots * g.repeat; ++pixel) {
                const int expected =
                    GlyphDotLevel(glyphs[cell], line / (2 * g.scale), pixel / g.repeat);
                if (LevelAt(format, row, pixel) != expected) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << what << ": cell " << cell << " should show glyph " << glyphs[cell];
    }
}

SIZE Size(int32_t width, int32_t height) { return SIZE{width, height}; }

// Each case gives the exact box the cells must fill for one format and size. Box, cell contents
// and guards are all checked.
TEST(RP188BurnIn, CellsLandWhereTheFrameSizeSays) {
    struct Case { MAVKFrameBufferFormat format; int32_t width, height, rowBytes; Geometry g; };
    const Case cases[] = {
        {MAVK_FBF_8BIT_YCBCR, 720, 486, 1440, {456, 388, 48, 36, 1, 1}},
        {MAVK_FBF_10BIT_YCBCR, 1920, 1080, 5120, {1504, 864, 192, 108, 3, 3}},
        {MAVK_FBF_ABGR, 1280, 720, 5120, {1504, 576, 192, 72, 2, 2}},
        {MAVK_FBF_10BIT_DPX, 2048, 1556, 8192, {2512, 1244, 288, 108, 3, 3}},
        {MAVK_FBF_8BIT_YCBCR, 1440, 1080, 2880, {912, 864, 96, 108, 2, 3}},
        {MAVK_FBF_10BIT_YCBCR, 1280, 720, 3456, {992, 576, 128, 72, 2, 2}},  // x on a 16-byte group
        {MAVK_FBF_10BIT_YCBCR, 720, 486, 1920, {608, 388, 64, 36, 1, 1}},
        {MAVK_FBF_8BIT_YCBCR, 720, 650, 1440, {456, 520, 48, 36, 1, 1}},
        {MAVK_FBF_8BIT_YCBCR, 720, 651, 1440, {192, 520, 96, 72, 2, 2}},
        {MAVK_FBF_10BIT_DPX, 720, 576, 2880, {912, 460, 96, 36, 1, 1}},
    };
    // The copy taken per case below means every case starts from this timecode with no bitmap of
    // its own.
    const CRP188 tc(29, 45, 23, 1, kTimecodeFormat2997Drop);  // 01:23:45;29
    const std::array<int, 11> glyphs{0, 1, kGlyphColon, 2, 3, kGlyphColon, 4, 5, kGlyphSemicolon, 2, 9};
    for (const auto& c : cases) {
        const std::string what = "format " + std::to_string(c.format) + " at " +
                                 std::to_string(c.width) + "x" + std::to_string(c.height);
        CRP188 burner = tc;
        // ASSERT stops the loop at the first size that InitBurnIn refuses, since BurnTC would then
        // have nothing to draw.
        ASSERT_TRUE(burner.InitBurnIn(c.format, Size(c.width, c.height))) << what;
        GuardedFrame frame(c.rowBytes, c.height);
        EXPECT_TRUE(burner.BurnTC(frame.data(), c.rowBytes, kTimecodeBurnTimecode, 0)) << what;
        // The changed-byte box must equal the eleven-cell strip. Glyph dots of level 0 still write
        // bytes, so the whole strip changes.
        const auto box = frame.Changed();
        EXPECT_EQ(box.top, c.g.y) << what;
        EXPECT_EQ(box.bottom, c.g.y + c.g.cellHeight) << what;
        EXPECT_EQ(box.left, c.g.x) << what;
        EXPECT_EQ(box.right, c.g.x + 11 * c.g.cellWidth) << what;
        ExpectCells(frame, c.format, c.g, glyphs, what);
        EXPECT_TRUE(frame.GuardsIntact()) << what;
    }
}

// Cell size and place as the frame size decides them, for the sweep below.
struct Expected { bool fits; int64_t lineLength; int64_t x, y, cellWidth, cellHeight; };
// Mirrors the size rules the burn-in must follow. For 720x651 8-bit: scale 2, repeat 2, cellWidth
// 96, cellHeight 72, y 520, lineLength 1440, and x = (1440 - 1056) / 2 = 192.
Expected Expect(MAVKFrameBufferFormat format, int32_t width, int32_t height) {
    // Frames over 900 lines use scale 3, frames of at most 650 lines use scale 1, and frames in
    // between use scale 2.
    const int32_t scale = height > 900 ? 3 : (height <= 650 ? 1 : 2);
    // Tall frames no wider than 1440 pixels repeat each dot twice rather than three times. For
    // 1440x1080 8-bit this gives cellWidth 24 * 2 * 2 = 96.
    const int32_t repeat = (height > 900 && width <= 1440) ? 2 : scale;
    const int32_t bytesPerPixel = format == MAVK_FBF_8BIT_YCBCR ? 2 : 4;
    const bool packed = format == MAVK_FBF_10BIT_YCBCR;
    Expected e{};
    e.cellWidth = packed ? 64 * repeat : 24 * repeat * bytesPerPixel;
    e.cellHeight = 36 * scale;
    // Packed 10-bit takes 16 bytes per six pixels, so 1920 pixels give 5120 bytes; other formats
    // use 2 or 4 bytes per pixel.
    e.lineLength = packed ? int64_t{width} * 16 / 6 : int64_t{width} * bytesPerPixel;
    e.y = int64_t{height} * 8 / 10;
    // A size fits only if the cells end within the frame height and all eleven cells fit on one
    // line.
    e.fits = e.y + e.cellHeight <= height && 11 * e.cellWidth <= e.lineLength;
    e.x = (e.lineLength - 11 * e.cellWidth) / 2;
    // Packed rows start the strip on a 16-byte group. At 1280 wide: lineLength 3413, cells 1408,
    // (3413 - 1408) / 2 = 1002, rounded down to 992.
    if (packed) e.x &= ~int64_t{15};
    return e;
}

TEST(RP188BurnIn, NeverDrawsOutsideTheFrame) {
    constexpr MAVKFrameBufferFormat formats[] = {MAVK_FBF_10BIT_YCBCR, MAVK_FBF_8BIT_YCBCR,
                                                 MAVK_FBF_ABGR, MAVK_FBF_10BIT_DPX};
    // Widths bracket the fit limits. At scale 1, eleven cells need 528 bytes, which is 264 pixels
    // of 8-bit, so 263 fails and 264 fits. 528 plays the same part at scale 2.
    constexpr int32_t widths[] = {-8, 0, 1, 263, 264, 527, 528, 1440, 1441, 1920};
    // Heights 174 and 175 are too short: 175 gives y 140, and 140 + 36 = 176. 176 is the first
    // height that fits at scale 1.
    constexpr int32_t heights[] = {-1, 0, 1, 174, 175, 176, 179, 650, 651, 901};
    CRP188 tc(1799, kTimecodeFormat2997Drop);
    GuardedFrame frame(0, 0);
    for (auto format : formats) {
        for (int32_t width : widths) {
            for (int32_t height : heights) {
                const std::string what = "format " + std::to_string(format) + " at " +
                                         std::to_string(width) + "x" + std::to_string(height);
                const Expected expected = Expect(format, width, height);
                // InitBurnIn must agree with Expect for every size, including negative and zero
                // sizes, which must be refused.
                ASSERT_EQ(tc.InitBurnIn(format, Size(width, height)), expected.fits) << what;
                if (!expected.fits) {
                    // No bitmap is kept, so nothing is drawn.
                    frame.Reset(16, 1);
                    EXPECT_FALSE(tc.BurnTC(frame.data(), 16, kTimecodeBurnTimecode, 0)) << what;
                    EXPECT_EQ(frame.Changed().bottom, 0) << what;
                    continue;
                }
                // Rows exactly as long as the pixels need, so that a cell
                // spilling past the line would land on the next one.
                const auto rowBytes = static_cast<int32_t>(expected.lineLength);
                // Reset refills the frame, so the box below shows only what this size drew.
                frame.Reset(rowBytes, height);
                // All four modes draw into the same frame with the value -123. The box must still
                // be the same eleven cells, so no mode draws outside them.
                for (auto mode : {kTimecodeBurnTimecode, kTimecodeBurnUserBits, kTimecodeBurnCounter,
                                  kTimecodeBurnPlaceholder}) {
                    EXPECT_TRUE(tc.BurnTC(frame.data(), rowBytes, mode, -123)) << what;
                }
                const auto box = frame.Changed();
                EXPECT_TRUE(frame.GuardsIntact()) << what;
                EXPECT_EQ(box.top, expected.y) << what;
                EXPECT_EQ(box.bottom, expected.y + expected.cellHeight) << what;
                EXPECT_EQ(box.left, expected.x) << what;
                EXPECT_EQ(box.right, expected.x + 11 * expected.cellWidth) << what;
            }
        }
    }
}

// Each case names the glyph expected in every cell for one mode and value, all drawn at 720x486
// 8-bit.
TEST(RP188BurnIn, WhatEachModeDraws) {
    RP188_STRUCT words{};
    // Binary groups 8 to 1: 1, 2, C, A, E, F, 9, 0.
    words.High = (0x1u << 28) | (0x2u << 20) | (0xCu << 12) | (0xAu << 4);
    words.Low = (0xEu << 28) | (0xFu << 20) | (0x9u << 12) | (0x0u << 4);
    // The user-bits groups come from the RP188 words set above, not from a time value.
    const CRP188 userBits(words, kTimecodeFormat30);

    constexpr int B = kGlyphBlank, D = kGlyphDash, C = kGlyphColon, S = kGlyphSemicolon;
    struct Case { const CRP188 tc; TimecodeBurnMode mode; int32_t value; std::array<int, 11> glyphs; };
    // In counter mode the first cell holds the sign, then nine digit cells show the low nine
    // decimal digits with zero padding, then a blank. 1234567890 therefore shows 234567890, and
    // mode 7 draws 42 the same way. The last case passes kBurnFrameCount, which shows the
    // timecode's own count, 1800, as 0001800 framed by blanks.
    const Case cases[] = {
        {CRP188(29, 45, 23, 1, kTimecodeFormat2997Drop), kTimecodeBurnTimecode, 0,
         {0, 1, C, 2, 3, C, 4, 5, S, 2, 9}},
        {CRP188(4, 3, 2, 1, kTimecodeFormat25), kTimecodeBurnTimecode, 0,
         {0, 1, C, 0, 2, C, 0, 3, S, 0, 4}},
        // Groups of 10 to 12 show as ':', ';' and '-', above that blank.
        {userBits, kTimecodeBurnUserBits, 0, {1, 2, C, D, C, C, B, B, S, 9, 0}},
        {userBits, kTimecodeBurnPlaceholder, 0, {D, D, C, D, D, C, D, D, C, D, D}},
        {userBits, kTimecodeBurnCounter, -5, {D, 0, 0, 0, 0, 0, 0, 0, 0, 5, B}},
        {userBits, kTimecodeBurnCounter, 1234567890, {B, 2, 3, 4, 5, 6, 7, 8, 9, 0, B}},
        {userBits, kTimecodeBurnCounter, INT32_MIN + 1, {D, 1, 4, 7, 4, 8, 3, 6, 4, 7, B}},
        {userBits, static_cast<TimecodeBurnMode>(7), 42, {B, 0, 0, 0, 0, 0, 0, 0, 4, 2, B}},
        {CRP188(1800, kTimecodeFormat2997Drop), kTimecodeBurnCounter, kBurnFrameCount,
         {B, B, 0, 0, 0, 1, 8, 0, 0, B, B}},
    };
    // Matches the first case of CellsLandWhereTheFrameSizeSays, since every case here uses that
    // size.
    const Geometry g{456, 388, 48, 36, 1, 1};
    for (const auto& c : cases) {
        CRP188 tc = c.tc;
        ASSERT_TRUE(tc.InitBurnIn(MAVK_FBF_8BIT_YCBCR, Size(720, 486)));
        GuardedFrame frame(1440, 486);
        EXPECT_TRUE(tc.BurnTC(frame.data(), 1440, c.mode, c.value));
        ExpectCells(frame, MAVK_FBF_8BIT_YCBCR, g, c.glyphs,
                    "mode " + std::to_string(c.mode) + " value " + std::to_string(c.value));
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

// Follows one object through bitmap creation, refusal, replacement and loss, and checks whether
// BurnTC draws at each step.
TEST(RP188BurnIn, BitmapLifecycle) {
    CRP188 tc(0, kTimecodeFormat30);
    GuardedFrame frame(1440, 486);
    EXPECT_FALSE(tc.BurnTC(frame.data(), 1440, kTimecodeBurnTimecode, 0)) << "no bitmap yet";
    EXPECT_EQ(frame.Changed().bottom, 0);

    ASSERT_TRUE(tc.InitBurnIn(MAVK_FBF_8BIT_YCBCR, Size(720, 486)));
    // Calling InitBurnIn again with the same format and size succeeds again.
    EXPECT_TRUE(tc.InitBurnIn(MAVK_FBF_8BIT_YCBCR, Size(720, 486))) << "the same bitmap again";
    // A format it cannot draw is refused and the earlier bitmap stays.
    for (auto format : {MAVK_FBF_ARGB, MAVK_FBF_RGBA, MAVK_FBF_10BIT_RGB, MAVK_FBF_8BIT_YCBCR_YUY2,
                        MAVK_FBF_10BIT_YCBCR_DPX, MAVK_FBF_8BIT_HDV, static_cast<MAVKFrameBufferFormat>(99)})
        EXPECT_FALSE(tc.InitBurnIn(format, Size(720, 486))) << "format " << format;
    EXPECT_TRUE(tc.BurnTC(frame.data(), 1440, kTimecodeBurnTimecode, 0));
    EXPECT_EQ(frame.Changed().top, 388);

    // A frame too small drops the bitmap.
    EXPECT_FALSE(tc.InitBurnIn(MAVK_FBF_8BIT_YCBCR, Size(720, 100)));
    GuardedFrame again(1440, 486);
    EXPECT_FALSE(tc.BurnTC(again.data(), 1440, kTimecodeBurnTimecode, 0));
    EXPECT_EQ(again.Changed().bottom, 0);

    // An invalid timecode still draws, but answers false.
    CRP188 empty;
    ASSERT_TRUE(empty.InitBurnIn(MAVK_FBF_ABGR, Size(720, 486)));
    GuardedFrame abgr(2880, 486);
    // The result is false, yet the top of the changed box shows the placeholder was still drawn.
    EXPECT_FALSE(empty.BurnTC(abgr.data(), 2880, kTimecodeBurnPlaceholder, 0));
    EXPECT_EQ(abgr.Changed().top, 388);

    uint32_t word = 0;
    // The overload taking a format, a size and a word pointer must succeed for a valid timecode
    // and fail for the invalid one, and the word reads 0 after the failed call.
    EXPECT_TRUE(tc.BurnTC(MAVK_FBF_8BIT_YCBCR, Size(720, 486), &word));
    EXPECT_FALSE(empty.BurnTC(MAVK_FBF_8BIT_YCBCR, Size(720, 486), &word));
    EXPECT_EQ(word, 0u);
}

// writeV210Pixel takes a cursor, a pixel index, chroma and luma. It places the two fields in the
// packed word for that index and advances the cursor as a side effect.
TEST(RP188BurnIn, WriteV210PixelSetsOnlyItsFields) {
    uint8_t line[12];
    std::fill(std::begin(line), std::end(line), 0xFF);
    uint8_t* cursor = line;
    // Index 0 fills bits 0 to 9 and 10 to 19 of the first word and leaves the cursor where it was.
    CRP188::writeV210Pixel(cursor, 0, 0x200, 0x3AC);
    EXPECT_EQ(cursor, line);
    // Chroma bits 0-9, luma 10-19, bits 20-29 kept, 30-31 cleared.
    const uint8_t first[4] = {0x00, 0xB2, 0xFE, 0x3F};
    EXPECT_TRUE(std::equal(first, first + 4, line));

    // Index 1 puts its chroma in bits 20 to 29 of word 0 and its luma in bits 0 to 9 of the next
    // word. The cursor moves on to that word, and its top two bits are cleared.
    CRP188::writeV210Pixel(cursor, 1, 0x155, 0x0AA);
    EXPECT_EQ(cursor, line + 4);
    EXPECT_EQ(load_le32(line), 0x155u << 20 | 0x3ACu << 10 | 0x200u);
    EXPECT_EQ(load_le32(line + 4), 0x3FFFFC00u | 0x0AAu);

    // Here the chroma lands in bits 10 to 19 and the luma in bits 20 to 29 of the word at the
    // cursor, and the cursor then moves four bytes on.
    CRP188::writeV210Pixel(cursor, 5, 0x001, 0x3FF);  // index 5: the third of its three
    EXPECT_EQ(cursor, line + 8);
    EXPECT_EQ(load_le32(line + 4), 0x3FFu << 20 | 0x001u << 10 | 0x0AAu);
    EXPECT_EQ(load_le32(line + 8), 0xFFFFFFFFu) << "the next word is untouched";
}

// The arguments are source cell, width in bytes, line count, destination and destination pitch.
// Lines are copied to offsets 1, 8 and 15, and bytes between them stay zero.
TEST(RP188BurnIn, CopyDigitCopiesLineByLine) {
    const uint8_t cell[6] = {1, 2, 3, 4, 5, 6};  // three lines of two bytes
    uint8_t frame[20] = {};
    CRP188::CopyDigit(cell, 2, 3, frame + 1, 7);
    const uint8_t expected[20] = {0, 1, 2, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 5, 6, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), frame));
}

// Fixes the font's shapes. Each digit inks something and only within rows 2 to 15. The colon,
// semicolon, dash and blank have exact dot sets.
TEST(RP188BurnIn, FontShapes) {
    auto inked = [](int glyph, int row, int dot) { return GlyphDotLevel(glyph, row, dot) != 0; };
    for (int glyph = 0; glyph <= 9; ++glyph) {
        bool any = false;
        for (int row = 0; row < kGlyphRows; ++row)
            for (int dot = 0; dot < kGlyphDots; ++dot) {
                if (!inked(glyph, row, dot)) continue;
                any = true;
                EXPECT_TRUE(row >= 2 && row <= 15) << "digit " << glyph << " row " << row;
            }
        EXPECT_TRUE(any) << "digit " << glyph;
    }
    for (int row = 0; row < kGlyphRows; ++row) {
        for (int dot = 0; dot < kGlyphDots; ++dot) {
            // Colon dots fill rows 4 and 5 and rows 12 and 13, across dots 9 to 14.
            const bool colonDot = (row == 4 || row == 5 || row == 12 || row == 13) && dot >= 9 && dot <= 14;
            EXPECT_EQ(inked(kGlyphColon, row, dot), colonDot) << row << "," << dot;
            if (row < 14) {
                EXPECT_EQ(inked(kGlyphSemicolon, row, dot), colonDot) << row << "," << dot;
            }
            const bool dashDot = (row == 8 || row == 9) && dot >= 4 && dot <= 19;
            EXPECT_EQ(inked(kGlyphDash, row, dot), dashDot) << row << "," << dot;
            EXPECT_FALSE(inked(kGlyphBlank, row, dot));
        }
    }
    // Both semicolon tail rows must be inked in at least one shared dot column.
    bool tail = false;
    for (int dot = 0; dot < kGlyphDots; ++dot) tail |= inked(kGlyphSemicolon, 14, dot) && inked(kGlyphSemicolon, 15, dot);
    EXPECT_TRUE(tail);
}

}  // namespace
