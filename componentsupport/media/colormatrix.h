// The 3 × 3 colour matrices of the translators between Y'CbCr and RGB.
// Rows and columns run in one component order everywhere: index 0 is blue
// or Cb, 1 green or Y', 2 red or Cr. A decode matrix takes (Cb, Y', Cr)
// with the offsets removed to (blue, green, red); an encode matrix takes
// (blue, green, red) to (Cb, Y', Cr) before the offsets are added. The
// offsets (16 and 128 for 8-bit, 64 and 512 for 10-bit) are the
// translators' business.
#pragma once

#include <array>

// Nine entries, row-major: entry 3 × row + column.
using ColorMatrix = std::array<double, 9>;

void MakeUnityMatrix(ColorMatrix& matrix);
// BT.601 and BT.709 between full-range 8-bit RGB and video-range Y'CbCr.
void MakeRec601DecodeColorMatrix(ColorMatrix& matrix);
void MakeRec601EncodeColorMatrix(ColorMatrix& matrix);
void MakeRec709DecodeColorMatrix(ColorMatrix& matrix);
void MakeRec709EncodeColorMatrix(ColorMatrix& matrix);

// out[r] = m[r][0]·in[0] + m[r][1]·in[1] + m[r][2]·in[2], summed left to
// right: the order in which the translators apply a matrix.
inline std::array<double, 3> ApplyColorMatrix(const ColorMatrix& m, const std::array<double, 3>& in) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
    return out;
}
