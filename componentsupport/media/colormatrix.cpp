/*
 * Each Make function copies one fixed table (unity, or the BT.601 or BT.709 decode or encode
 * matrix) into the caller's matrix, overwriting all nine entries.
 */
#include "componentsupport/media/colormatrix.h"

namespace {

constexpr ColorMatrix kUnity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Luma scaled by 255/219 or 219/255, chroma by 255/224 or 224/255.
constexpr ColorMatrix kRec601Decode = {
    2.01723105, 1.16438355, 0,
    -0.3911598, 1.16438355, -0.81296805,
    0, 1.16438355, 1.59602715,
};
// White (255, 255, 255) encodes to Y' 0.8588235 × 255 = 219, with Cb and Cr rows each summing to
// 0; the offsets then make it 235, 128, 128.
constexpr ColorMatrix kRec601Encode = {
    0.4392157, -0.2909922, -0.1482235,
    0.0979059, 0.5041294, 0.2567882,
    -0.0714275, -0.3677882, 0.4392157,
};
constexpr ColorMatrix kRec709Decode = {
    2.11240215, 1.16438355, 0,
    -0.21324885, 1.16438355, -0.5329092,
    0, 1.16438355, 1.7927418,
};
constexpr ColorMatrix kRec709Encode = {
    0.43921569, -0.33857255, -0.10064314,
    0.06200784, 0.61423137, 0.18258431,
    -0.04027451, -0.39894118, 0.43921569,
};

}  // namespace

void MakeUnityMatrix(ColorMatrix& matrix) { matrix = kUnity; }
void MakeRec601DecodeColorMatrix(ColorMatrix& matrix) { matrix = kRec601Decode; }
void MakeRec601EncodeColorMatrix(ColorMatrix& matrix) { matrix = kRec601Encode; }
void MakeRec709DecodeColorMatrix(ColorMatrix& matrix) { matrix = kRec709Decode; }
void MakeRec709EncodeColorMatrix(ColorMatrix& matrix) { matrix = kRec709Encode; }
