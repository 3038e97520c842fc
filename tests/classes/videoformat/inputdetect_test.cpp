// The formats detected on the inputs and the reference, from the input
// status register as the card fills it and from hand-made words.
#include "formatcard.h"

#include <gtest/gtest.h>

namespace {

// Every format the detector can report.
constexpr MAVKVideoFormat kDetectable[] = {
    MAVK_FORMAT_525_5994,        MAVK_FORMAT_525_2400,        MAVK_FORMAT_525_2398,
    MAVK_FORMAT_625_5000,        MAVK_FORMAT_720p_6000,       MAVK_FORMAT_720p_5994,
    MAVK_FORMAT_720p_2398,       MAVK_FORMAT_720p_5000,       MAVK_FORMAT_1080i_6000,
    MAVK_FORMAT_1080i_5994,      MAVK_FORMAT_1080i_5000,      MAVK_FORMAT_1080psf_2400,
    MAVK_FORMAT_1080psf_2398,    MAVK_FORMAT_1080p_3000,      MAVK_FORMAT_1080p_2997,
    MAVK_FORMAT_1080p_2500,      MAVK_FORMAT_1080p_2400,      MAVK_FORMAT_1080p_2398,
    MAVK_FORMAT_1080psf_2K_2400, MAVK_FORMAT_1080psf_2K_2398, MAVK_FORMAT_1080p_2K_2400,
    MAVK_FORMAT_1080p_2K_2398,   MAVK_FORMAT_2K_2400,         MAVK_FORMAT_2K_2398,
    MAVK_FORMAT_2K_1500,         MAVK_FORMAT_2K_1498,
};

bool Is2KStandard(MAVKVideoFormat f) {
    return (f >= MAVK_FORMAT_1080p_2K_2398 && f <= MAVK_FORMAT_1080psf_2K_2400) ||
           f >= MAVK_FORMAT_2K_1498;
}

// Each detectable format is tried on input 1, then on input 2, and on the reference when the
// reference can carry it, on one VORN2 card.
TEST(InputDetection, EachSignalReportsItsFormat) {
    OpenCard<> open(BOARD_ID_VORN2);
    cardsim::SimCard& sim = open.sim();
    for (const MAVKVideoFormat f : kDetectable) {
        // The two inputs carry different formats so that neither reads the other's bits.
        const MAVKVideoFormat other = f == MAVK_FORMAT_2K_1498 ? MAVK_FORMAT_525_5994 : MAVK_FORMAT_2K_1498;
        sim.SetInputFormat(1, f);
        sim.SetInputFormat(2, other);
        // Both inputs are checked, so a decoder that reads the wrong input's bits fails here.
        EXPECT_EQ(open.card.GetInput1VideoFormat(), f);
        EXPECT_EQ(open.card.GetInput2VideoFormat(), other);
        // The reference's three-bit standard code cannot carry the 2K standards.
        if (!Is2KStandard(f)) {
            sim.SetReferenceFormat(f);
            EXPECT_EQ(open.card.GetReferenceVideoFormat(), f);
        }
        // The formats swap inputs, so each format is also decoded from input 2's bit positions.
        sim.SetInputFormat(1, other);
        sim.SetInputFormat(2, f);
        EXPECT_EQ(open.card.GetInput2VideoFormat(), f);
    }
    // With no signal on input 1, the detector must report unknown rather than the last format it
    // saw.
    sim.SetInputFormat(1, MAVK_FORMAT_UNKNOWN);
    EXPECT_EQ(open.card.GetInput1VideoFormat(), MAVK_FORMAT_UNKNOWN);
}

// The words are poked straight into register 22, which lets the test set bit combinations the
// simulated signals would not produce, and every word is decoded for all three sources.
TEST(InputDetection, StatusWords) {
    struct Case {
        uint32_t status;
        MAVKVideoFormat input1, input2, reference;
    };
    constexpr Case cases[] = {
        {0x0000C500, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_1080p_2500, MAVK_FORMAT_UNKNOWN},
        {0x00340000, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN},
        {0x00430000, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_1080i_6000},
        {0x00C70000, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_1080p_2398},
        {0x00380000, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_720p_5000},
        // Rate bit 3 and code bit 3 of the inputs lie in bits 28 to 31.
        {0x50000016, MAVK_FORMAT_2K_1498, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN},
        {0xA0001500, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_2K_1500, MAVK_FORMAT_UNKNOWN},
        {0x10000030, MAVK_FORMAT_720p_5000, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN},
        {0x40000006, MAVK_FORMAT_1080psf_2K_2400, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN},
        {0x40000087, MAVK_FORMAT_1080p_2K_2398, MAVK_FORMAT_UNKNOWN, MAVK_FORMAT_UNKNOWN},
        // 525 and 720 ignore the progressive bit; 1080 and 2K over 1080 do not.
        {0x0000B794, MAVK_FORMAT_525_5994, MAVK_FORMAT_720p_2398, MAVK_FORMAT_UNKNOWN},
    };
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        open.sim().PokeReg(22, c.status);
        EXPECT_EQ(open.card.GetInput1VideoFormat(), c.input1) << std::hex << c.status;
        EXPECT_EQ(open.card.GetInput2VideoFormat(), c.input2) << std::hex << c.status;
        EXPECT_EQ(open.card.GetReferenceVideoFormat(), c.reference) << std::hex << c.status;
    }
    // Register 22 still holds a word that reads as 1080p25 on input 2, so UNKNOWN can come only
    // from the failed read.
    open.sim().PokeReg(22, 0x0000C500);
    open.sim().FailRegisterRead(22, 1);
    EXPECT_EQ(open.card.GetInput2VideoFormat(), MAVK_FORMAT_UNKNOWN);
}

// GetMAVKVideoFormat decodes a status byte plus one extra bit; the same byte 0x45 gives 1080i50
// with 0 and unknown with 1.
TEST(InputDetection, BytePairForm) {
    struct Case {
        uint8_t status;
        uint8_t high;
        MAVKVideoFormat format;
    };
    constexpr Case cases[] = {
        {0x45, 0, MAVK_FORMAT_1080i_5000},
        {0xC5, 0, MAVK_FORMAT_1080p_2500},
        {0x4D, 0, MAVK_FORMAT_1080i_5000},  // bit 3 is not read
        {0x14, 0, MAVK_FORMAT_525_5994},
        {0xA5, 0, MAVK_FORMAT_625_5000},
        {0x31, 0, MAVK_FORMAT_720p_6000},
        {0x30, 1, MAVK_FORMAT_720p_5000},
        {0x37, 0, MAVK_FORMAT_UNKNOWN},  // 720 at 23.98 is not known in this form
        {0x46, 0, MAVK_FORMAT_1080psf_2400},
        {0x45, 1, MAVK_FORMAT_UNKNOWN},  // rate 13
        {0x00, 0, MAVK_FORMAT_UNKNOWN},
    };
    OpenCard<> open(BOARD_ID_VORN2);
    for (const auto& c : cases) {
        // Both bytes are widened to int so the stream prints them as hex numbers rather than
        // characters.
        EXPECT_EQ(open.card.GetMAVKVideoFormat(c.status, c.high), c.format)
            << std::hex << int{c.status} << " " << int{c.high};
    }
}

}  // namespace
