/*
 * Drives CMAVKPCIFlashProgram against a simulated card and checks what ends up in its flash. A
 * subclass records both output hooks, the progress address and each failed address and value, and
 * lets a test run code at each progress call. Tests load a generated bit file, then program,
 * verify, read headers and erase banks. They compare the simulated flash with the expected header
 * bytes, the bit-reversed bitstream, and 0xFF for erased space. Error paths are checked by the
 * exact text thrown and by flash that is left unwritten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classes/mavkpciflashprogram.h"
#include "classes/xilinx/bitfilefixture.h"

namespace {

// Size of the simulated flash, 4 MiB; any address from this value up lies outside it.
constexpr uint32_t kFlashBytes = 0x400000;

// Records what the hooks are told; a test may act in the progress hook.
class RecordingFlashProgram : public CMAVKPCIFlashProgram {
public:
    using CMAVKPCIFlashProgram::CMAVKPCIFlashProgram;
    // Progress hook: records the address, then runs onProgress so that a test can change the flash
    // while Program is still running.
    void OutputFlashValue(uint32_t address) override {
        progress.push_back(address);
        if (onProgress) onProgress(address);
    }
    // Failure hook: keeps each byte that failed to program, together with the value that was being
    // written.
    void OutputFlashValue(uint32_t address, uint8_t value) override { failures.emplace_back(address, value); }
    const BitfileHeader& Header() const { return _header; }

    std::vector<uint32_t> progress;
    std::vector<std::pair<uint32_t, uint8_t>> failures;
    std::function<void(uint32_t)> onProgress;
};

using FlashOnCard = ProgrammerOnCard<RecordingFlashProgram>;

// Flash bytes of [first, first + count) as the card holds them.
std::vector<uint8_t> FlashBytes(const cardsim::SimCard& sim, uint32_t first, size_t count) {
    const auto flash = sim.Flash();
    return std::vector<uint8_t>(flash.begin() + first, flash.begin() + first + count);
}

// The bitstream is stored with each byte's bits reversed, so the expected flash contents are built
// by passing each byte through FlipDataBits.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes) {
    for (auto& b : bytes) b = FlipDataBits(b);
    return bytes;
}

// 0xFF is the erased state; an empty range counts as erased.
bool AllErased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

TEST(FlipDataBits, ReversesTheBitOrder) {
    // For example, 0x12 is 00010010, which read backwards is 01001000, or 0x48.
    constexpr std::pair<uint8_t, uint8_t> cases[] = {
        {0x01, 0x80}, {0xA0, 0x05}, {0xFF, 0xFF}, {0x00, 0x00}, {0x12, 0x48}, {0x0F, 0xF0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FlipDataBits(in), out) << int(in);
    // Reversing twice must give the byte back, checked for all 256 values.
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(FlipDataBits(FlipDataBits(static_cast<uint8_t>(b))), b) << b;
    }
}

TEST(PCIFlash, IdentifiesTheFlashAndLeavesItReadingData) {
    FlashOnCard on;
    EXPECT_TRUE(on.card.CheckFlash());
    EXPECT_EQ(on.card.ReadManufactureID(), 0x01);
    EXPECT_EQ(on.card.ReadDeviceID(), 0xF9);
    on.sim().SetSectorProtected(0x30000, true);
    EXPECT_TRUE(on.card.CheckSectorProtect(0x30000));
    EXPECT_FALSE(on.card.CheckSectorProtect(0x20000));
    // After the ID and protect reads, an array read must return the erased 0xFF rather than an ID
    // value.
    EXPECT_EQ(on.card.ReadPCIFlash(2), 0xFF) << "array data again after the IDs";
}

TEST(PCIFlash, AnotherFlashIsNeverProgrammed) {
    cardsim::SimCardConfig other = MAVKSimCardConfig(BOARD_ID_TARN2);
    // This device ID differs from the 0xF9 the card reads by default, so Program must throw before
    // writing anything, leaving the flash erased.
    other.flashDevice = 0xF8;
    FlashOnCard wrong(other);
    ASSERT_TRUE(wrong.Load({}));
    EXPECT_EQ(ThrownBy([&] { wrong.card.Program(0); }), "Incorrect Flash Installed");
    EXPECT_TRUE(AllErased(wrong.sim().Flash()));
}

TEST(PCIFlash, ProgramWritesTheHeaderAndTheReversedBitstreamIntoTheBank) {
    FlashOnCard on;
    BitfileRecipe recipe;
    recipe.design = "tarn2pcix.ncd";
    recipe.payload = 3000;
    ASSERT_TRUE(on.Load(recipe));
    EXPECT_TRUE(on.card.Program(1));

    const auto header = BitfileHeaderBytes(recipe);
    const auto stream = BitfileStream(recipe);
    // Bank 1 puts the header at 0x110000 and the bitstream at 0x120000. Everything else in the
    // flash, including the gap between header and bitstream, must stay erased.
    EXPECT_EQ(FlashBytes(on.sim(), 0x110000, header.size()), header);
    EXPECT_EQ(FlashBytes(on.sim(), 0x120000, stream.size()), Flipped(stream));
    EXPECT_TRUE(AllErased(FlashBytes(on.sim(), 0, 0x110000))) << "nothing below the bank's image";
    EXPECT_TRUE(AllErased(FlashBytes(on.sim(), 0x110000 + header.size(), 0x10000 - header.size())));
    EXPECT_TRUE(AllErased(FlashBytes(on.sim(), 0x120000 + stream.size(), kFlashBytes - 0x120000 - stream.size())));
    // Progress at every address that is a multiple of 1000 in the bitstream.
    EXPECT_EQ(on.card.progress, (std::vector<uint32_t>{1180000, 1181000, 1182000}));
    EXPECT_TRUE(on.card.failures.empty());

    // The file is ready for another check, and the bank reads back.
    EXPECT_TRUE(on.card.VerifyFlash(1));
    // A second verify passing shows that the first left the file ready to be read again. Bank 0
    // fails because nothing was programmed there.
    EXPECT_TRUE(on.card.VerifyFlash(1));
    EXPECT_FALSE(on.card.VerifyFlash(0));
    EXPECT_TRUE(on.card.ReadHeader(1));
    EXPECT_EQ(on.card.Header().designName, "tarn2pcix.ncd");
    // The header records 3008 bytes for a 3000-byte payload.
    EXPECT_EQ(on.card.Header().numBytes, 3008u);
    EXPECT_FALSE(on.card.ReadHeader(2)) << "an erased bank holds no header";

    // Another file does not verify against the bank.
    recipe.payload = 3001;
    // Reloading with one more payload byte gives a file that no longer matches what bank 1 holds.
    ASSERT_TRUE(on.Load(recipe, "longer.bit"));
    EXPECT_FALSE(on.card.VerifyFlash(1));
}

TEST(PCIFlash, EachFailureOfProgramHasItsMessage) {
    struct Case {
        const char* name;
        uint32_t failingAddress;  // 0: none
        // Added to the byte count the header declares, so that it disagrees with the real
        // bitstream length in either direction.
        int64_t countAdjust;
        const char* message;
    };
    // Every failing address is in bank 1: 0x120003 in the sync word at the start of the bitstream,
    // 0x120010 in its data, and 0x110005 in the header. The bitstream error text carries the
    // address as eight hex digits.
    constexpr Case cases[] = {
        {"sync word", 0x120003, 0, "xError Programming Flash"},
        {"bitstream", 0x120010, 0, "Programming Error at 00120010"},
        {"header", 0x110005, 0, "Error Programming Header"},
        {"count", 0, 100, "Problem with Bit File, Device Not Programmed"},
        {"count", 0, -1, "Problem with Bit File, Device Not Programmed"},
    };
    for (const auto& c : cases) {
        FlashOnCard on;
        BitfileRecipe recipe;
        recipe.countAdjust = c.countAdjust;
        ASSERT_TRUE(on.Load(recipe));
        if (c.failingAddress != 0) on.sim().FailFlashProgramAt(c.failingAddress);
        EXPECT_EQ(ThrownBy([&] { on.card.Program(1); }), c.message) << c.name;
        // A failed byte must reach the failure hook exactly once, with the address that failed.
        if (c.failingAddress != 0) {
            ASSERT_EQ(on.card.failures.size(), 1u) << c.name;
            EXPECT_EQ(on.card.failures[0].first, c.failingAddress) << c.name;
        }
    }

    FlashOnCard noFile;
    // Without SetBitFile there is nothing to program or verify.
    EXPECT_EQ(ThrownBy([&] { noFile.card.Program(0); }), "Bit File not Open");
    EXPECT_FALSE(noFile.card.VerifyFlash(0));
}

TEST(PCIFlash, AnImageThatDoesNotVerifyIsReported) {
    FlashOnCard on;
    BitfileRecipe recipe;
    recipe.payload = 2000;
    ASSERT_TRUE(on.Load(recipe));
    // A cell that loses its bits after it was programmed.
    on.card.onProgress = [&](uint32_t) { on.card.ProgramByte(0x20100, 0x00); };
    // The progress hook first fires at 132000, which is past 0x20100 (131328). So that byte is
    // already written when the hook clears it to 0x00, and the check after programming finds the
    // mismatch.
    EXPECT_EQ(ThrownBy([&] { on.card.Program(0); }), "Close but no cigar");
}

TEST(PCIFlash, BanksAndImagesStayInsideTheFlash) {
    struct Case {
        MAVKBoardID board;
        uint32_t lastBank;
        uint32_t bitstreamBytes;  // from base + 0x20000 to the end of the erased range
    };
    // Banks 0–3 are valid for TARN2 and banks 0–2 for VORNX. The bitstream space is 0xE0000 for
    // TARN2, ending below 0x100000, and 0x1D0000 for VORNX, ending below 0x1F0000.
    constexpr Case cases[] = {{BOARD_ID_TARN2, 3, 0xE0000}, {BOARD_ID_VORNX, 2, 0x1D0000}};
    for (const auto& c : cases) {
        FlashOnCard on(c.board);
        ASSERT_TRUE(on.Load({}));
        EXPECT_EQ(ThrownBy([&] { on.card.Program(c.lastBank + 1); }), "Invalid Flash Bank");
        EXPECT_EQ(ThrownBy([&] { on.card.EraseBlock(c.lastBank + 1); }), "Invalid Flash Bank");
        // The largest possible bank number must be refused just like the first invalid one.
        EXPECT_EQ(ThrownBy([&] { on.card.Program(0xFFFFFFFF); }), "Invalid Flash Bank");
        EXPECT_FALSE(on.card.ReadHeader(c.lastBank + 1));
        EXPECT_FALSE(on.card.VerifyFlash(c.lastBank + 1));
        EXPECT_FALSE(on.card.ProgramHeader(c.lastBank + 1));
        EXPECT_TRUE(on.card.Program(c.lastBank)) << std::hex << c.board;

        // One byte more than the bank holds is refused before anything is written.
        FlashOnCard full(c.board);
        BitfileRecipe big;
        // The payload plus the sync word comes to bitstreamBytes + 1, one byte more than the space
        // holds.
        big.payload = c.bitstreamBytes - sizeof kBitfileSyncWord + 1;
        ASSERT_TRUE(full.Load(big));
        EXPECT_EQ(ThrownBy([&] { full.card.Program(0); }), "Problem with Bit File, Device Not Programmed");
        EXPECT_TRUE(AllErased(full.sim().Flash())) << std::hex << c.board;
    }

    FlashOnCard on;
    // The last byte alone lies inside the flash. Two bytes from it, or a range starting at
    // 0xFFFFFFFF whose end overflows 32 bits, reach past the end and are refused.
    EXPECT_TRUE(on.card.CheckFlashErased(kFlashBytes - 1, 1));
    EXPECT_FALSE(on.card.CheckFlashErased(kFlashBytes - 1, 2));
    EXPECT_FALSE(on.card.CheckFlashErased(0xFFFFFFFF, 2));
    EXPECT_FALSE(on.card.ProgramByte(kFlashBytes, 0x00));
    // Out-of-range reads give 0, and CheckDone gives 2 out of range, apart from the 0 and 1 it
    // returns for in-range polls.
    EXPECT_EQ(on.card.ReadPCIFlash(kFlashBytes), 0);
    EXPECT_EQ(on.card.CheckDone(kFlashBytes, 0xFF), 2);
    EXPECT_FALSE(on.card.EraseSector(kFlashBytes));
    EXPECT_TRUE(on.card.ProgramByte(0, 0x12)) << "the refusals left no command half sent";
    EXPECT_EQ(on.card.ReadPCIFlash(0), 0x12);
}

TEST(PCIFlash, EraseBlockErasesOnlyTheSectorsThatNeedIt) {
    struct Case {
        MAVKBoardID board;
        uint32_t lastErased;   // an address in the last sector of bank 0's range
        uint32_t firstKept;    // the first address after it
    };
    constexpr Case cases[] = {{BOARD_ID_TARN2, 0xF0000, 0x100000}, {BOARD_ID_VORNX, 0x1E0000, 0x1F0000}};
    for (const auto& c : cases) {
        FlashOnCard on(c.board);
        // Marks a byte below bank 0's range (0x0), bytes inside it and the first byte past it,
        // while 0x20000 stays erased.
        for (uint32_t address : {0x00000u, 0x10000u, 0x40000u, c.lastErased, c.firstKept}) {
            ASSERT_TRUE(on.card.ProgramByte(address, 0x00)) << std::hex << address;
        }
        // An erased sector that cannot be erased shows that it is skipped.
        on.sim().SetSectorProtected(0x20000, true);
        EXPECT_TRUE(on.card.EraseBlock(0)) << std::hex << c.board;
        const auto flash = on.sim().Flash();
        EXPECT_EQ(flash[0x00000], 0x00) << "below the bank's range";
        EXPECT_EQ(flash[0x10000], 0xFF);
        EXPECT_EQ(flash[0x40000], 0xFF);
        EXPECT_EQ(flash[c.lastErased], 0xFF) << std::hex << c.board;
        EXPECT_EQ(flash[c.firstKept], 0x00) << std::hex << c.board;
    }

    FlashOnCard protectedBank;
    // Here the protected sector holds data, so it needs erasing; the failure must be reported and
    // the data left in place.
    ASSERT_TRUE(protectedBank.card.ProgramByte(0x20010, 0x00));
    protectedBank.sim().SetSectorProtected(0x20000, true);
    EXPECT_EQ(ThrownBy([&] { protectedBank.card.EraseBlock(0); }), "Error Erasing Block");
    EXPECT_EQ(protectedBank.card.ReadPCIFlash(0x20010), 0x00);
}

TEST(PCIFlash, EraseFlashErasesEverySector) {
    FlashOnCard on;
    // Marks the first byte, one in the middle and the last byte, so the whole-flash check and
    // erase must cover the full range.
    for (uint32_t address : {0x0u, 0x123456u, kFlashBytes - 1}) ASSERT_TRUE(on.card.ProgramByte(address, 0x5A));
    EXPECT_FALSE(on.card.CheckFlashErased());
    EXPECT_TRUE(on.card.EraseFlash());
    EXPECT_TRUE(on.card.CheckFlashErased());
}

TEST(PCIFlash, StatusPollsTellBusyDoneAndFailed) {
    FlashOnCard on;
    // A program still running is polled until it ends.
    on.sim().SetFlashBusyReads(5);
    // With the flash busy for 5 status reads, both the program and the erase still succeed, and
    // the erase clears the byte just written.
    EXPECT_TRUE(on.card.ProgramByte(0x1000, 0x3C));
    EXPECT_TRUE(on.card.EraseSector(0x0));
    EXPECT_EQ(on.card.ReadPCIFlash(0x1000), 0xFF);

    // A failing program: bit 7 differs and bit 5 is set. The flash is reset
    // and reads data again.
    on.sim().SetFlashBusyReads(0);
    on.sim().FailFlashProgramAt(0x2000);
    EXPECT_FALSE(on.card.ProgramByte(0x2000, 0x00));
    ASSERT_EQ(on.card.failures.size(), 1u);
    EXPECT_EQ(on.card.failures[0], (std::pair<uint32_t, uint8_t>{0x2000, 0x00}));
    EXPECT_EQ(on.card.ReadPCIFlash(0x2000), 0xFF);
    // After the reset the byte reads 0xFF, so polling for 0xFF reports done with 0.
    EXPECT_EQ(on.card.CheckDone(0x2000, 0xFF), 0);

    // A program that never ends is given up.
    on.sim().SetFlashBusyReads(-1);
    EXPECT_FALSE(on.card.ProgramByte(0x3000, 0x00));
    EXPECT_EQ(on.card.CheckDone(0x3000, 0x00), 1) << "bit 7 differs, bit 5 clear";
    on.sim().SetFlashBusyReads(0);
    // Once the flash is no longer busy, the byte reads 0x00, which matches, so CheckDone gives 0.
    EXPECT_EQ(on.card.CheckDone(0x3000, 0x00), 0);
}

TEST(PCIFlash, WithoutABoardNothingIsTouched) {
    TempFolder folder;
    const std::string path = folder.Write("pci.bit", BitfileImage({}));
    // With no open board the flash can't be identified, so Program reports an incorrect flash,
    // while EraseBlock reports that the board can't be opened.
    RecordingFlashProgram noBoard(0, false, BOARDTYPE_ZEBTARN);
    EXPECT_FALSE(noBoard.CheckFlash());
    ASSERT_TRUE(noBoard.SetBitFile(path));
    EXPECT_EQ(ThrownBy([&] { noBoard.Program(0); }), "Incorrect Flash Installed");
    EXPECT_EQ(ThrownBy([&] { noBoard.EraseBlock(0); }), "Board Can't be opened");
    // Plain accesses without a board give 0 or false rather than throwing.
    EXPECT_EQ(noBoard.ReadPCIFlash(0), 0);
    EXPECT_FALSE(noBoard.ProgramByte(0, 0));
    EXPECT_FALSE(noBoard.EraseFlash());

    // Closed after it was identified.
    FlashOnCard on;
    ASSERT_TRUE(on.Load({}));
    // Close must stop both Program and EraseBlock before any byte is written, even though the
    // flash was identified earlier.
    on.card.Close();
    EXPECT_EQ(ThrownBy([&] { on.card.Program(0); }), "Board Can't be opened");
    EXPECT_EQ(ThrownBy([&] { on.card.EraseBlock(0); }), "Board Can't be opened");
    EXPECT_TRUE(AllErased(on.sim().Flash()));

    // A switch to a board that is not open lets go of the old window.
    FlashOnCard switched;
    // SetBoard(1) fails, and the old window must be released, so reads give 0 just as with no
    // board.
    EXPECT_FALSE(switched.card.SetBoard(1));
    EXPECT_EQ(switched.card.ReadPCIFlash(0), 0);
}

}  // namespace
