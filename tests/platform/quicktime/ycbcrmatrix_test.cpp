/*
 * Checks the in-place change of packed '2vuy' rows from Rec. 601 to Rec. 709 colour. One test
 * converts eight 75% bars and compares each with its 709 values within a level, with greys exactly
 * unchanged; the other builds 65536 rows, one Cb,Cr pair each repeated five times, and checks that
 * the first and last copies of every row agree after conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "quicktime/pictures/ycbcrmatrix.h"

namespace {

// 75% colour bars as 8-bit video-range Y', Cb, Cr in each matrix.
struct Bar {
    const char* name;
    int rec601[3];
    int rec709[3];
};
constexpr Bar kBars[] = {
    {"white", {180, 128, 128}, {180, 128, 128}}, {"yellow", {162, 44, 142}, {168, 44, 136}},
    {"cyan", {131, 156, 44}, {145, 147, 44}},    {"green", {112, 72, 58}, {133, 63, 52}},
    {"magenta", {84, 184, 198}, {63, 193, 204}}, {"red", {65, 100, 212}, {51, 109, 212}},
    {"blue", {35, 212, 114}, {28, 212, 120}},    {"black", {16, 128, 128}, {16, 128, 128}},
};

TEST(YCbCrMatrix, Rec601BarsBecomeRec709BarsAndGreysStayExactly) {
    constexpr int kPairs = std::size(kBars);
    std::vector<uint8_t> row(kPairs * 4);
    for (int i = 0; i < kPairs; ++i) {
        const int* c = kBars[i].rec601;
        // Each pair is laid out Cb, Y', Cr, Y', with both lumas the same.
        row[i * 4] = static_cast<uint8_t>(c[1]);
        row[i * 4 + 1] = static_cast<uint8_t>(c[0]);
        row[i * 4 + 2] = static_cast<uint8_t>(c[2]);
        row[i * 4 + 3] = static_cast<uint8_t>(c[0]);
    }
    quicktime::pictures::Rec601To709({row.data(), kPairs * 4, kPairs * 2, 1, '2vuy'});
    for (int i = 0; i < kPairs; ++i) {
        const Bar& bar = kBars[i];
        // Reordered to Y', Cb, Cr to match the table.
        const int got[3] = {row[i * 4 + 1], row[i * 4], row[i * 4 + 2]};
        // Only white and black have neutral chroma; their bytes must not move at all.
        const bool grey = bar.rec601[1] == 128 && bar.rec601[2] == 128;
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - bar.rec709[k]), grey ? 0 : 1) << bar.name << " " << k;
        // The two lumas went in equal and must come out equal.
        EXPECT_EQ(row[i * 4 + 3], row[i * 4 + 1]) << bar.name;
    }
}

// A row's pairs go four at a time through one path and its last ones
// through another: every Cb,Cr pair, beside lumas from 0 to 255, in the
// first place of each and in the last, must come out the same.
TEST(YCbCrMatrix, EveryPairComesOutTheSameWhereverItStandsInItsRow) {
    constexpr int kPairs = 5, kRowBytes = kPairs * 4;
    std::vector<uint8_t> picture(size_t{kRowBytes} << 16);
    for (uint32_t row = 0; row < 1u << 16; ++row) {
        // The row's high byte is Cb and low byte Cr; for row 0x0102 the pair is Cb 1, Y' 14, Cr 2,
        // Y' 229.
        const uint8_t pair[4] = {static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row * 7),
                                 static_cast<uint8_t>(row), static_cast<uint8_t>(255 - row * 13)};
        for (int i = 0; i < kPairs; ++i) std::copy(pair, pair + 4, &picture[row * kRowBytes + i * 4]);
    }
    quicktime::pictures::Rec601To709({picture.data(), kRowBytes, kPairs * 2, 1 << 16, '2vuy'});
    int differing = 0;
    for (uint32_t row = 0; row < 1u << 16; ++row) {
        const uint8_t* first = &picture[row * kRowBytes];
        const uint8_t* last = first + (kPairs - 1) * 4;
        // Only the first five differing rows are reported, but all are counted.
        if (!std::equal(first, first + 4, last) && ++differing <= 5) {
            ADD_FAILURE() << "Cb " << (row >> 8) << " Cr " << (row & 0xFF) << ": " << int{first[0]} << " "
                          << int{first[1]} << " " << int{first[2]} << " " << int{first[3]} << " against "
                          << int{last[0]} << " " << int{last[1]} << " " << int{last[2]} << " " << int{last[3]};
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
