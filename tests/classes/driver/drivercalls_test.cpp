/*
 * Checks the card's driver calls on a simulated card. They cover register access by mask and
 * shift, the frame, register and flash windows, and frame sizes in the 2K standard. They also
 * cover driver settings and versions, virtual registers, debug filter texts, bitfile information
 * and switching, RP-188 reads that repeat until stable, and operations that do nothing here. The
 * simulation records each call and its arguments, so the tests check both the answers and what
 * reached the driver.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "classes/mavkboardfeatures.h"
#include "drivertest.h"

namespace {

using DriverCalls = DriverTest;

TEST_F(DriverCalls, RegistersAreReadAndWrittenByField) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    // Register 24 starts at 0x08200000. Writing 1 under mask 0x04000000 with shift 26 sets bit 26,
    // giving 0x0C200000. Writing 0 to bit 21 is accepted, but that simulated bit is read-only and
    // stays set. Reading with mask 0x0C000000 and shift 26 then gives 3.
    sim.PokeReg(24, 0x08200000);
    EXPECT_TRUE(card.WriteRegister(24, 1, 0x04000000, 26));
    EXPECT_TRUE(card.WriteRegister(24, 0, 0x00200000, 21)) << "a read-only bit is accepted and kept";
    uint32_t value = 0;
    EXPECT_TRUE(card.ReadRegister(24, &value, 0x0C000000, 26));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(card.ReadRegister(24, &value));
    EXPECT_EQ(value, 0x0C200000u);
    EXPECT_EQ(sim.FieldWrites(24, 0x04000000), std::vector<uint32_t>{1}) << "the value goes unshifted";
    // A failed read answers false and leaves the caller's value as it was.
    sim.FailRegisterRead(24, 1);
    value = 7;
    EXPECT_FALSE(card.ReadRegister(24, &value));
    EXPECT_EQ(value, 7u);
}

TEST_F(DriverCalls, FrameWindowsOfSingleAndDualBaseBoards) {
    Add(BOARD_ID_VORN_HD_JX);
    Add(BOARD_ID_TARN2);
    // The VORN HD JX has two channel bases: channel 1 at the frame base and channel 2
    // ChannelTwoOffset bytes further on. The single-base TARN2 has neither.
    ProbeCard dual(0, false, BOARDTYPE_THD);
    ProbeCard single(0, false, BOARDTYPE_ZEBTARN);
    ASSERT_TRUE(dual.MapFrameBuffers());
    ASSERT_TRUE(single.MapFrameBuffers());
    EXPECT_EQ(dual.Ch1Base(), dual.FrameBase());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(dual.Ch2Base()) - reinterpret_cast<uint8_t*>(dual.FrameBase()),
              dual.ChannelTwoOffset());
    EXPECT_NE(dual.ChannelTwoOffset(), 0u);
    EXPECT_EQ(single.Ch1Base(), nullptr);
    EXPECT_EQ(single.Ch2Base(), nullptr);

    // Every object of a board maps it at one address, and it stays mapped.
    ProbeCard other(0, false, BOARDTYPE_ZEBTARN);
    ASSERT_TRUE(other.MapFrameBuffers());
    // A second object of the same board maps the frame window at the same address.
    EXPECT_EQ(other.FrameBase(), single.FrameBase());
    ASSERT_TRUE(single.MapRegisters());
    ASSERT_TRUE(single.MapVorn2Flash());
    EXPECT_EQ(single.RegisterBase()[50], BOARD_ID_TARN2);
    EXPECT_NE(single.FlashBase(), nullptr);
    uint32_t* registers = single.RegisterBase();
    EXPECT_TRUE(single.UnmapRegisters());
    EXPECT_TRUE(single.UnmapFrameBuffers());
    // Unmapping clears this object's pointers, while the copy kept in registers still reads the
    // board ID below.
    EXPECT_EQ(single.RegisterBase(), nullptr);
    EXPECT_EQ(single.FrameBase(), nullptr);
    single.Close();
    EXPECT_EQ(registers[50], BOARD_ID_TARN2) << "a stale window stays valid while the card exists";
}

// Each simulated board is added alone in the 2K standard, so it is board 0 of its type. Boards
// that can do 2K report 16 frames of 0x1000000 bytes, and the rest keep their table's size and
// count. The bus is cleared before the next board.
TEST_F(DriverCalls, TwoKBoardsInTheTwoKStandardGetSixteenLargeFrames) {
    ASSERT_TRUE(MAVKBoardCanDo2KVideo(BOARD_ID_VORN2));
    for (const MAVKBoardID id : MAVKSimBoardIDs()) {
        cardsim::SimCardConfig config = MAVKSimCardConfig(id);
        config.initialStandard = MAVK_STANDARD_2K;
        Add(config);
        {
            ProbeCard card(0, false, static_cast<uint16_t>(config.boardType));
            const bool twoK = MAVKBoardCanDo2KVideo(id);
            EXPECT_EQ(card.FrameBufferSize(), twoK ? 0x1000000u : MAVKBoardGetFrameBufferSize(id)) << id;
            EXPECT_EQ(card.FrameBuffers(), twoK ? 16u : MAVKBoardGetNumberFrameBuffers(id)) << id;
        }
        cardsim::SimBus::Instance().Clear();
    }
}

TEST_F(DriverCalls, DriverSettingsRoundTrip) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    EXPECT_TRUE(card.SetDesktopDisplayMode(true, 1, 0, 0));
    EXPECT_EQ(card.GetDesktopDisplayMode(), 1u);
    EXPECT_TRUE(card.SetDefaultVideoOutMode(3, 1, 0, 0));
    EXPECT_EQ(card.GetDefaultVideoOutMode(), 3u);
    // A multi-character constant goes in as a 32-bit value and must come back equal.
    EXPECT_TRUE(card.SetQuicktimeUsingBoard('KeyG'));
    uint32_t value = 0;
    EXPECT_TRUE(card.GetQuicktimeUsingBoard(&value));
    EXPECT_EQ(value, uint32_t('KeyG'));
    EXPECT_TRUE(card.RestoreHardwareProcampRegisters());
    EXPECT_TRUE(card.SuspendAudio());
    EXPECT_TRUE(card.ResumeAudio(0x1000000));
    EXPECT_EQ(sim.Settings().lastResumeSize, 0x1000000u);
    EXPECT_EQ(sim.Settings().procampRestores, 1u);
    EXPECT_TRUE(card.PrepareDMAMemory(&value, 4));
    EXPECT_TRUE(card.CompleteDMAMemory(&value));
    EXPECT_TRUE(card.SetAVSyncPattern(&value, 4));
    EXPECT_TRUE(card.TriggerAVSync(MAVK_CROSSPOINT_CHANNEL1, 1));
    uint32_t high = 0, low = 0;
    EXPECT_TRUE(card.GetTime(&high, &low));

    NumVersion version;
    EXPECT_EQ(card.GetDriverVersion(&version), 2u);
    EXPECT_EQ(version.majorRev, 0x02);
    EXPECT_EQ(version.minorAndBugRev, 0x10);
    EXPECT_EQ(version.stage, 0x80);
    EXPECT_FALSE(card.GetDriverVersion(&value)) << "the virtual query stays inert";

    // Value getters and the audio commands throw what the driver answers.
    sim.FailSelector(9, iokit::kIOReturnNotReady, 1);
    // Each FailSelector call sets up one failure. Selector 9 makes the getter throw, 27 makes
    // SuspendAudio throw, and 23 makes the setter answer false.
    EXPECT_THROW(card.GetDesktopDisplayMode(), long);
    sim.FailSelector(27, iokit::kIOReturnNotReady, 1);
    EXPECT_THROW(card.SuspendAudio(), long);
    sim.FailSelector(23, iokit::kIOReturnNotReady, 1);
    EXPECT_FALSE(card.SetDefaultVideoOutMode(3, 1, 0, 0)) << "setters answer false";
}

TEST_F(DriverCalls, VirtualRegisterAccessorsUseTheirRegisters) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    struct Case {
        uint32_t reg;
        bool (CMAVKMacDriverInterface::*set)(uint32_t);
        bool (CMAVKMacDriverInterface::*get)(uint32_t*);
    };
    const Case cases[] = {
        {10000, &CMAVKMacDriverInterface::SetUserModeDebugLevel, &CMAVKMacDriverInterface::GetUserModeDebugLevel},
        {10001, &CMAVKMacDriverInterface::SetKernelModeDebugLevel, &CMAVKMacDriverInterface::GetKernelModeDebugLevel},
        {10002, &CMAVKMacDriverInterface::SetUserModePingLevel, &CMAVKMacDriverInterface::GetUserModePingLevel},
        {10003, &CMAVKMacDriverInterface::SetKernelModePingLevel, &CMAVKMacDriverInterface::GetKernelModePingLevel},
        {10004, &CMAVKMacDriverInterface::SetLatencyTimerValue, &CMAVKMacDriverInterface::GetLatencyTimerValue},
        {10006, &CMAVKMacDriverInterface::SetOutputTimecodeOffset, &CMAVKMacDriverInterface::GetOutputTimecodeOffset},
        {10007, &CMAVKMacDriverInterface::SetOutputTimecodeType, &CMAVKMacDriverInterface::GetOutputTimecodeType},
    };
    // Each case sets the next value, from 101 to 107, checks that it reached its virtual register
    // in the simulation, and reads it back through the getter.
    uint32_t value = 100;
    for (const auto& k : cases) {
        EXPECT_TRUE((card.*k.set)(++value));
        EXPECT_EQ(sim.VReg(k.reg), value) << k.reg;
        uint32_t back = 0;
        EXPECT_TRUE((card.*k.get)(&back));
        EXPECT_EQ(back, value) << k.reg;
    }
    bool enable = false;
    EXPECT_TRUE(card.SetAudioAVSyncEnable(true));
    // An AV sync enable of true is stored as 1 in register 10009.
    EXPECT_EQ(sim.VReg(10009), 1u);
    EXPECT_TRUE(card.GetAudioAVSyncEnable(&enable));
    EXPECT_TRUE(enable);
}

TEST_F(DriverCalls, DebugFilterTextsTravelInBoundedFields) {
    Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    // The 200 characters are cut to the 128-byte field. The buffers are one byte longer and
    // zeroed, so include[128] staying 0 shows that nothing past 128 was written. A null exclude
    // comes back empty.
    const std::string longText(200, 'i');
    ASSERT_TRUE(card.SetDebugFilterStrings(longText.c_str(), nullptr));
    char include[129] = {}, exclude[129] = {};
    ASSERT_TRUE(card.GetDebugFilterStrings(include, exclude));
    EXPECT_EQ(std::string(include, 128), longText.substr(0, 128)) << "cut at 128, no terminator";
    EXPECT_EQ(include[128], 0) << "nothing written past the field";
    EXPECT_STREQ(exclude, "");
    ASSERT_TRUE(card.SetDebugFilterStrings("dma", "irq"));
    ASSERT_TRUE(card.GetDebugFilterStrings(include, exclude));
    EXPECT_STREQ(include, "dma");
    EXPECT_STREQ(exclude, "irq");
}

TEST_F(DriverCalls, BitfileInformationRoundTrips) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    BITFILE_INFO_STRUCT info{};
    // The video and PCI slots come back with the simulated TARN2's stored type and design name,
    // and the name is read to at most 16 bytes.
    ASSERT_TRUE(card.DriverGetBitFileInformation(info, MAVK_T2_BITFILE_VIDEO));
    EXPECT_EQ(info.bitFileType, MAVK_BITFILE_TARN2_DOWNCONVERT);
    ASSERT_TRUE(card.DriverGetBitFileInformation(info, MAVK_T2_BITFILE_PCI));
    EXPECT_EQ(std::string(info.designNameStr, strnlen(info.designNameStr, 16)), "tarn2pcix.ncd");

    BITFILE_INFO_STRUCT sent{};
    sent.structVersion = kBitfileInfoVersion;
    sent.structSize = sizeof sent;
    sent.numBytes = 1234;
    // Only 16 bytes of the longer literal are copied, which fills the name field with no
    // terminator. The sent block lands byte for byte in slot 0, and version 2 is refused.
    std::memcpy(sent.designNameStr, "a_design_name_of_20c", 16);
    sent.bitFileType = MAVK_BITFILE_TARN2_UPCONVERT;
    ASSERT_TRUE(card.DriverSetBitFileInformation(sent));
    const auto block = sim.BitfileInfo(0);
    EXPECT_EQ(std::memcmp(block.data(), &sent, sizeof sent), 0);
    sent.structVersion = 2;
    EXPECT_FALSE(card.DriverSetBitFileInformation(sent));
}

TEST_F(DriverCalls, SwitchBitfileLoadsOnlyStoredBitfiles) {
    cardsim::SimCard& tarn = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    struct Case {
        MAVKBoardID board;
        MAVKBitfileType type;
        bool sent;
    };
    // Each case holds a board, a bitfile type and whether a driver call is expected. A type
    // outside that board's own set answers true with no call, while a type in the set is sent as
    // {type, 0}. Only the TARN2 case succeeds, because the simulated card keeps only its own
    // bitfiles.
    const Case cases[] = {
        {BOARD_ID_TARN2, MAVK_BITFILE_TARN2_UPCONVERT, true},
        {BOARD_ID_TARN2, MAVK_BITFILE_TARN3_DOWNCONVERT, false},
        {BOARD_ID_VORN_HD, MAVK_BITFILE_TARN2_UPCONVERT, false},
        {BOARD_ID_VORN2, MAVK_BITFILE_TARN3_720_TO_1080, true},
        {BOARD_ID_TARNNOX, MAVK_BITFILE_NOX_SD, true},
        {BOARD_ID_TARNNOX, MAVK_BITFILE_NOX_QREZ_HD, false},
    };
    for (const auto& k : cases) {
        tarn.ClearCalls();
        const bool result = card.SwitchBitfile(k.board, k.type);
        const auto calls = tarn.Calls();
        EXPECT_EQ(!calls.empty(), k.sent) << k.board << " " << k.type;
        if (k.sent) {
            EXPECT_EQ(calls[0].in, (std::vector<uint64_t>{k.type, 0}));
            // The simulated TARN2 keeps only its own two: the others fail.
            EXPECT_EQ(result, k.board == BOARD_ID_TARN2) << k.board << " " << k.type;
        } else {
            EXPECT_TRUE(result);
        }
    }
    uint32_t type = 0;
    // After the switches, slot 0's block holds the TARN2 upconvert type at byte 64.
    std::memcpy(&type, tarn.BitfileInfo(0).data() + 64, 4);
    EXPECT_EQ(type, MAVK_BITFILE_TARN2_UPCONVERT);
}

// Registers that change between readings, for the RP-188 reader.
class ChangingTimecode : public ProbeCard {
public:
    using ProbeCard::ProbeCard;
    int settlesAfter = 0;  // readings of the three registers before they hold still
    int reads = 0;
    // Every three reads form one reading. Each value is reg * 0x100 plus the reading's index, and
    // the index stops growing at settlesAfter, so readings repeat from then on.
    bool ReadRegister(uint32_t reg, uint32_t* value, uint32_t, uint32_t) override {
        const int reading = reads++ / 3;
        *value = reg * 0x100 + static_cast<uint32_t>(std::min(reading, settlesAfter));
        return true;
    }
};

TEST_F(DriverCalls, RP188ReadingsMustRepeatWithinABound) {
    Add(BOARD_ID_TARN2);
    ChangingTimecode card(0, false, BOARDTYPE_ZEBTARN);
    RP188_STRUCT rp188{};
    card.settlesAfter = 3;
    // With settlesAfter 3, readings 0, 1, 2, 3 and 3 first repeat at the fifth, so 5 * 3 = 15
    // reads. Channel 1's DBB is register 29 and its High is 31, while channel 2's Low is register
    // 65.
    EXPECT_TRUE(card.ReadRP188Registers(MAVK_CHANNEL1, &rp188));
    EXPECT_EQ(rp188.DBB, 29u * 0x100 + 3);
    EXPECT_EQ(rp188.High, 31u * 0x100 + 3);
    EXPECT_EQ(card.reads, 15);
    card.reads = 0;
    EXPECT_TRUE(card.ReadRP188Registers(MAVK_CHANNEL2, &rp188));
    EXPECT_EQ(rp188.Low, 65u * 0x100 + 3);
    card.reads = 0;
    card.settlesAfter = 1000;
    // Readings that never settle end after 16 readings, which is 48 reads.
    EXPECT_FALSE(card.ReadRP188Registers(MAVK_CHANNEL1, &rp188)) << "never settles: gives up";
    EXPECT_EQ(card.reads, 16 * 3);
}

TEST_F(DriverCalls, InertOperationsAnswerAsThePlatformDoes) {
    Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    uint32_t word = 0;
    // These calls answer false here. SwitchBitfile is given a video format rather than a bitfile
    // type, and SleepMs returns 0.
    EXPECT_FALSE(card.SetShareMode(true));
    EXPECT_FALSE(card.DmaUnlock());
    EXPECT_FALSE(card.PrepareMemoryForDMA(&word, 4));
    EXPECT_FALSE(card.CompleteMemoryForDMA(&word));
    EXPECT_FALSE(card.ControlDriverDebugMessages(MAVK_DriverDebugMessageSet{}, true));
    EXPECT_FALSE(card.SwitchBitfile(BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994));
    EXPECT_FALSE(card.DisplayMAVKError("message"));
    EXPECT_EQ(card.SleepMs(1), 0);
}

}  // namespace
