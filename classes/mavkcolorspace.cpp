// Colour-space converter 1's matrix and the output LUT's curve chosen for a
// video format from the driver-held selections, the LUT curves and their
// download into the colour-correction banks, and the converters' custom
// coefficients.
#include "classes/mavkcard.h"

#include "base/byteorder.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkformatfamily.h"

#include <cmath>

namespace {

using F = MAVKField;

// Register 10026: which matrix converter 1 uses.
constexpr uint32_t kMatrixByFormat = 0;
constexpr uint32_t kMatrixRec709 = 2;

// Register 10027: which curve the output LUT holds.
// (2 and any other value: the identity.)
constexpr uint32_t kLUTCustom = 0;
constexpr uint32_t kLUTByFormat = 1;
constexpr uint32_t kLUTPower = 3;
constexpr uint32_t kLUTRec709 = 4;

MAVKLutType LUTTypeFor(uint32_t select, MAVKVideoFormat format) {
    switch (select) {
        case kLUTCustom: return MAVK_LUT_NONE;  // the user's own tables stay
        case kLUTByFormat: return MAVKIsSDVideoFormat(format) ? MAVK_LUT_POWER : MAVK_LUT_REC709;
        case kLUTPower: return MAVK_LUT_POWER;
        case kLUTRec709: return MAVK_LUT_REC709;
    }
    return MAVK_LUT_IDENTITY;
}

constexpr int kLUTEntries = 1024;
constexpr double kLUTMax = 1023.0;

double PowerCurve(double x, int direction) {
    return kLUTMax * std::pow(x, direction == 0 ? 0.8181818181818181 : 1.2222222222222223);
}

double Rec709Curve(double x, int direction) {
    if (direction == 0) {
        const double y = std::pow(x, 1.8);
        return y < 0.018 ? kLUTMax * 4.5 * y : kLUTMax * (1.099 * std::pow(y, 0.45) - 0.099);
    }
    const double z = x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 2.2222222222222223);
    return kLUTMax * std::pow(z, 0.5555555555555556);
}

// A LUT value as the 10-bit code the hardware holds: rounded, then limited.
uint32_t LUTCode(double value) {
    const double rounded = std::trunc(value + 0.5);
    if (!(rounded > 0.0)) return 0;  // NaN too
    return rounded >= kLUTMax ? 1023u : static_cast<uint32_t>(rounded);
}

// Each LUT window holds 512 words of two codes: the even entry in bits 6-15,
// the odd one in bits 22-31.
constexpr uint32_t kLUTWindowWords = kLUTEntries / 2;
constexpr uint32_t kLUTWindowRegisters[] = {512, 1024, 1536};

constexpr uint32_t kCoefficientCount = 10;

}  // namespace

bool CMAVKCard::UpdateT2ColorSpaceMatrixSelect(MAVKVideoFormat format) {
    if (!MAVKBoardCanDoProgrammableCSC(static_cast<MAVKBoardID>(_boardID))) return true;
    uint32_t matrixOverride = 1;
    ReadField(F::ColorSpaceMatrixOverride, &matrixOverride);
    if (format == MAVK_FORMAT_UNKNOWN) GetVideoFormat(&format);

    MAVKT2ColorSpaceMatrixType type = MAVK_T2_CSC_MATRIX_REC601;
    if (matrixOverride == kMatrixByFormat) {
        type = MAVKIsSDVideoFormat(format) ? MAVK_T2_CSC_MATRIX_REC601 : MAVK_T2_CSC_MATRIX_REC709;
    } else if (matrixOverride == kMatrixRec709) {
        type = MAVK_T2_CSC_MATRIX_REC709;
    }
    return SetT2ColorSpaceMatrixSelect(type, MAVK_CHANNEL1);
}

bool CMAVKCard::UpdateT2LUTSelect(MAVKVideoFormat format) {
    if (!MAVKBoardCanDoColorCorrection(static_cast<MAVKBoardID>(_boardID))) return true;
    uint32_t select = kLUTCustom;
    ReadField(F::LUTSelect, &select);
    if (format == MAVK_FORMAT_UNKNOWN) GetVideoFormat(&format);
    const MAVKLutType type = LUTTypeFor(select, format);

    uint32_t loaded = 0;
    ReadField(F::LUTTypeLoaded, &loaded);
    if (type == MAVK_LUT_NONE || type == loaded) return true;

    // Banks 0 and 1 hold the two directions. Only a curve that reached both
    // is marked loaded, so a failed download is tried again next time.
    double table[kLUTEntries];
    bool downloaded = true;
    for (int bank = 0; bank < 2; ++bank) {
        GenerateGammaTable(type, bank, table);
        downloaded = DownloadLUTToHW(table, MAVK_CHANNEL1, bank) && downloaded;
    }
    if (!downloaded) return false;
    WriteField(F::LUTTypeLoaded, type);
    return true;
}

bool CMAVKCard::GenerateGammaTable(MAVKLutType type, int direction, double* table) {
    for (int i = 0; i < kLUTEntries; ++i) {
        const double x = i / kLUTMax;
        if (type == MAVK_LUT_POWER) {
            table[i] = PowerCurve(x, direction);
        } else if (type == MAVK_LUT_REC709) {
            table[i] = Rec709Curve(x, direction);
        } else {
            table[i] = i;
        }
    }
    return true;
}

bool CMAVKCard::DownloadLUTToHW(const double* table, MAVKChannel channel, int bank) {
    uint32_t* windows[std::size(kLUTWindowRegisters)];
    for (size_t w = 0; w < std::size(kLUTWindowRegisters); ++w) {
        if (!GetRegisterBaseAddress(kLUTWindowRegisters[w], &windows[w])) return false;
    }
    // Channel 2's banks follow channel 1's two.
    const int hostBank = channel == MAVK_CHANNEL1 ? bank : bank + 2;
    SetColorCorrectionHostAccessBank(static_cast<MAVKColorCorrectionHostAccessBank>(hostBank));

    // The LUT windows are card memory holding little-endian words; they are
    // stored directly, one store per word and window.
    for (uint32_t i = 0; i < kLUTWindowWords; ++i) {
        const uint32_t word = LUTCode(table[2 * i]) << 6 | LUTCode(table[2 * i + 1]) << 22;
        for (uint32_t* window : windows) store_le32(window + i, word);
    }
    return true;
}

bool CMAVKCard::SetT2ColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients coefficients,
                                                  MAVKChannel channel) {
    bool written = true;
    for (uint32_t k = 0; k < kCoefficientCount; ++k) {
        const auto field = static_cast<MAVKField>(static_cast<uint32_t>(F::T2ColorSpaceCoefficient1) + k);
        written = WriteField(field, coefficients.coefficients[k], channel) && written;
    }
    return written;
}

bool CMAVKCard::GetT2ColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients* coefficients,
                                                  MAVKChannel channel) {
    bool read = true;
    for (uint32_t k = 0; k < kCoefficientCount; ++k) {
        const auto field = static_cast<MAVKField>(static_cast<uint32_t>(F::T2ColorSpaceCoefficient1) + k);
        read = ReadField(field, &coefficients->coefficients[k], channel) && read;
    }
    return read;
}
