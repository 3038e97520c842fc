// The formats the card detects on its two video inputs and its reference
// input, from the rate code, standard code and progressive bit each signal
// has in the input status register.
#include "classes/mavkcard.h"

namespace {

// Either matches both states of the progressive bit, for rows where scan does not pick the format.
enum class Scan : uint8_t { Either, Interlaced, Progressive };

// Standard codes of the detector.
constexpr uint8_t kCode525 = 1;
constexpr uint8_t kCode625 = 2;
constexpr uint8_t kCode720 = 3;
constexpr uint8_t kCode1080 = 4;
// Codes 8 and 9 need the fourth code bit. The reference has no such bit and reads at most 7, so it
// can never report these rows. Codes 5 to 7 have no row and always give unknown.
constexpr uint8_t kCode2048x1080 = 8;
constexpr uint8_t kCode2048x1556 = 9;

struct Detection {
    uint8_t code;
    Scan scan;
    MAVKFrameRate rate;
    MAVKVideoFormat format;
};

// Searched in order and the first match wins. No code, rate and scan combination appears twice.
// For 1080, interlaced rows carry the frame rate: code 4, rate 2997, interlaced gives 1080i_5994.
constexpr Detection kDetections[] = {
    {kCode525, Scan::Either, MAVK_FRAMERATE_2997, MAVK_FORMAT_525_5994},
    {kCode525, Scan::Either, MAVK_FRAMERATE_2400, MAVK_FORMAT_525_2400},
    {kCode525, Scan::Either, MAVK_FRAMERATE_2398, MAVK_FORMAT_525_2398},
    {kCode625, Scan::Either, MAVK_FRAMERATE_2500, MAVK_FORMAT_625_5000},
    {kCode720, Scan::Either, MAVK_FRAMERATE_6000, MAVK_FORMAT_720p_6000},
    {kCode720, Scan::Either, MAVK_FRAMERATE_5994, MAVK_FORMAT_720p_5994},
    {kCode720, Scan::Either, MAVK_FRAMERATE_2398, MAVK_FORMAT_720p_2398},
    {kCode720, Scan::Either, MAVK_FRAMERATE_5000, MAVK_FORMAT_720p_5000},
    {kCode1080, Scan::Interlaced, MAVK_FRAMERATE_3000, MAVK_FORMAT_1080i_6000},
    {kCode1080, Scan::Interlaced, MAVK_FRAMERATE_2997, MAVK_FORMAT_1080i_5994},
    {kCode1080, Scan::Interlaced, MAVK_FRAMERATE_2500, MAVK_FORMAT_1080i_5000},
    {kCode1080, Scan::Interlaced, MAVK_FRAMERATE_2400, MAVK_FORMAT_1080psf_2400},
    {kCode1080, Scan::Interlaced, MAVK_FRAMERATE_2398, MAVK_FORMAT_1080psf_2398},
    {kCode1080, Scan::Progressive, MAVK_FRAMERATE_3000, MAVK_FORMAT_1080p_3000},
    {kCode1080, Scan::Progressive, MAVK_FRAMERATE_2997, MAVK_FORMAT_1080p_2997},
    {kCode1080, Scan::Progressive, MAVK_FRAMERATE_2500, MAVK_FORMAT_1080p_2500},
    {kCode1080, Scan::Progressive, MAVK_FRAMERATE_2400, MAVK_FORMAT_1080p_2400},
    {kCode1080, Scan::Progressive, MAVK_FRAMERATE_2398, MAVK_FORMAT_1080p_2398},
    {kCode2048x1080, Scan::Interlaced, MAVK_FRAMERATE_2400, MAVK_FORMAT_1080psf_2K_2400},
    {kCode2048x1080, Scan::Interlaced, MAVK_FRAMERATE_2398, MAVK_FORMAT_1080psf_2K_2398},
    {kCode2048x1080, Scan::Progressive, MAVK_FRAMERATE_2400, MAVK_FORMAT_1080p_2K_2400},
    {kCode2048x1080, Scan::Progressive, MAVK_FRAMERATE_2398, MAVK_FORMAT_1080p_2K_2398},
    {kCode2048x1556, Scan::Either, MAVK_FRAMERATE_2400, MAVK_FORMAT_2K_2400},
    {kCode2048x1556, Scan::Either, MAVK_FRAMERATE_2398, MAVK_FORMAT_2K_2398},
    {kCode2048x1556, Scan::Either, MAVK_FRAMERATE_1500, MAVK_FORMAT_2K_1500},
    {kCode2048x1556, Scan::Either, MAVK_FRAMERATE_1498, MAVK_FORMAT_2K_1498},
};

// Where one signal's values lie in the input status register. The inputs
// carry a fourth rate bit and a fourth code bit apart from the others; the
// reference has four rate bits in a row and only three code bits.
struct StatusSignal {
    uint32_t rateShift;
    uint32_t rateMask;
    uint32_t rateBit3;
    uint32_t codeShift;
    uint32_t codeBit3;
    uint32_t progressive;
};

// Input 1: rate from bits 0 to 2 plus bit 28 as value 8, code from bits 4 to 6 plus bit 30,
// progressive flag in bit 7.
constexpr StatusSignal kInput1 = {0, 0x7, 1u << 28, 4, 1u << 30, 1u << 7};
constexpr StatusSignal kInput2 = {8, 0x7, 1u << 29, 12, 1u << 31, 1u << 15};
// Mask 0xF takes reference rate bits 16 to 19 directly. Zero for rateBit3 and codeBit3 adds
// nothing, and the code comes from bits 20 to 22 only.
constexpr StatusSignal kReference = {16, 0xF, 0, 20, 0, 1u << 23};

MAVKVideoFormat DetectedFormat(CMAVKCard& card, const StatusSignal& s) {
    uint32_t status = 0;
    // A failed register read reports unknown rather than decoding a zero status.
    if (!card.ReadInputStatusRegister(&status)) return MAVK_FORMAT_UNKNOWN;
    // The shift binds tighter than the mask. For input 1 with status 0x10000043, the rate is 3
    // plus 8 from bit 28, giving 11. The code is 4 and bit 7 is clear, so the scan is interlaced.
    const uint32_t rate = (status >> s.rateShift & s.rateMask) | ((status & s.rateBit3) ? 8u : 0u);
    const uint32_t code = (status >> s.codeShift & 0x7) | ((status & s.codeBit3) ? 8u : 0u);
    return card.GetMAVKVideoFormat(static_cast<MAVKFrameRate>(rate), static_cast<uint8_t>(code),
                                   (status & s.progressive) != 0);
}

}  // namespace

MAVKVideoFormat CMAVKCard::GetInput1VideoFormat() { return DetectedFormat(*this, kInput1); }

MAVKVideoFormat CMAVKCard::GetInput2VideoFormat() { return DetectedFormat(*this, kInput2); }

MAVKVideoFormat CMAVKCard::GetReferenceVideoFormat() { return DetectedFormat(*this, kReference); }

MAVKVideoFormat CMAVKCard::GetMAVKVideoFormat(MAVKFrameRate rate, uint8_t standardCode,
                                              bool progressive) {
    const Scan scan = progressive ? Scan::Progressive : Scan::Interlaced;
    for (const Detection& d : kDetections) {
        // A row matches on code and rate, and on scan unless the row accepts either.
        if (d.code == standardCode && d.rate == rate && (d.scan == Scan::Either || d.scan == scan)) {
            return d.format;
        }
    }
    return MAVK_FORMAT_UNKNOWN;
}

MAVKVideoFormat CMAVKCard::GetMAVKVideoFormat(uint8_t status, uint8_t highRateBits) {
    // highRateBits supplies rate bits 3 and up; the low three bits come from status. Status 0x42
    // with highRateBits 1 gives a rate of 2 plus 8, which is 10, and code 4.
    const uint32_t rate = (status & 0x7u) | ((highRateBits * 8u) & 0xF8u);
    const uint8_t code = (status >> 4) & 0x7;
    // The byte-pair form has never mapped 720 at 23.98.
    if (code == kCode720 && rate == MAVK_FRAMERATE_2398) return MAVK_FORMAT_UNKNOWN;
    // Bit 7 of status is the progressive flag, as for input 1 in the register form.
    return GetMAVKVideoFormat(static_cast<MAVKFrameRate>(rate), code, (status & 0x80) != 0);
}
