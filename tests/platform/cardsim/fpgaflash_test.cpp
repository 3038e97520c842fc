/*
 * Exercises the simulated card's FPGA side: the bitfile information blocks it reports and accepts,
 * loading stored bitfiles or whole images, the programming register that collects a configuration
 * stream, and the flash chip reached through a mapped window. Each test builds its cards with
 * ScopedSimCards and talks to them through SimConnection as a client would. It then checks the
 * outcome through the card's own inspection calls, such as BitfileInfo, the recorded stream and
 * Flash. BitImage, Word and Text build inputs and pick fields out of a 1024-byte information
 * block, and the SimFlash fixture wraps the flash command sequences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cardsim/simbus.h"
#include "iokit/window.h"
#include "simconnection.h"

namespace {

using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

// Placed right after the length in every BitImage and written byte by byte to register 17 in the
// programming test, where the stream the card records is compared against it.
const std::vector<uint8_t> kSync = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};

// A .bit image: header fields, then the count, the sync word and a payload.
std::vector<uint8_t> BitImage(const std::string& design, size_t payload = 8) {
    // Fixed 13-byte prefix that the card checks; flipping one of its bytes, as the whole-image
    // test does at index 5, gets the image refused.
    std::vector<uint8_t> image = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
    // Each field is a tag byte, a two-byte big-endian length that counts the trailing NUL, the
    // text, then that NUL. The high length byte is always written as 0, so texts must stay under
    // 255 bytes; a 12-character name gives length bytes 0 and 13.
    const auto field = [&](char tag, const std::string& text) {
        image.push_back(static_cast<uint8_t>(tag));
        image.push_back(0);
        image.push_back(static_cast<uint8_t>(text.size() + 1));
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
    };
    field('a', design);
    field('b', "2vp30ff896");
    field('c', "2005/07/04");
    field('d', "10:11:12");
    // The length after the 'e' tag covers the sync bytes plus the payload. With the default
    // payload that is 8 + 8 = 16, written most significant byte first as 00 00 00 10, and it is
    // the 16 the card reports at offset 12.
    const uint32_t count = static_cast<uint32_t>(kSync.size() + payload);
    image.push_back('e');
    for (int shift = 24; shift >= 0; shift -= 8) image.push_back(static_cast<uint8_t>(count >> shift));
    image.insert(image.end(), kSync.begin(), kSync.end());
    image.insert(image.end(), payload, 0x5A);
    return image;
}

// Copies four bytes instead of casting the pointer, so an offset that is not 4-aligned stays well
// defined; the value comes out in host byte order, matching how the tests store words with memcpy.
uint32_t Word(const std::array<uint8_t, 1024>& block, size_t offset) {
    uint32_t word;
    std::memcpy(&word, block.data() + offset, 4);
    return word;
}

// A text field is read up to a NUL or 16 bytes, whichever comes first, so an unterminated field
// yields at most 16 characters instead of running on through the block.
std::string Text(const std::array<uint8_t, 1024>& block, size_t offset) {
    return std::string(reinterpret_cast<const char*>(block.data() + offset),
                       strnlen(reinterpret_cast<const char*>(block.data() + offset), 16));
}

// The card's video FPGA runs stored bitfile 3, it keeps bitfiles 3 and 4, and its second block
// names the PCI design; the tests below rely on each of these.
SimCardConfig Tarn2() {
    SimCardConfig c;
    c.videoBitfileType = 3;
    c.storedBitfiles = {3, 4};
    c.hasPciBitfileInfo = true;
    c.pciDesign = "tarn2pcix.ncd";
    return c;
}

TEST(SimBitfiles, PowerUpBlocksDescribeTheRunningImages) {
    SimCardConfig noPci;
    ScopedSimCards cards{Tarn2(), noPci};
    // Block 0 holds version 3 at offset 4, size 1024 at 8 and the running stored bitfile number at
    // 64.
    const auto video = cards[0].BitfileInfo(0);
    EXPECT_EQ(Word(video, 4), 3u);
    EXPECT_EQ(Word(video, 8), 1024u);
    EXPECT_EQ(Word(video, 64), 3u);
    EXPECT_EQ(Text(cards[0].BitfileInfo(1), 48), "tarn2pcix.ncd");

    // Board type 8 with index 1 opens the second card, built from a default config with no PCI
    // block. For it, block 1 is unsupported, an index past the blocks is a bad argument, and block
    // 0 still reads.
    SimConnection withoutPci(8, 1);
    std::array<uint8_t, 1024> block{};
    EXPECT_EQ(withoutPci.Call(20, {1}, 0, nullptr, 0, block.data(), 1024), iokit::kIOReturnUnsupported);
    EXPECT_EQ(withoutPci.Call(20, {2}, 0, nullptr, 0, block.data(), 1024), iokit::kIOReturnBadArgument);
    EXPECT_EQ(withoutPci.Call(20, {0}, 0, nullptr, 0, block.data(), 1024), iokit::kIOReturnSuccess);
}

TEST(SimBitfiles, InformationBlocksMustCarryVersionAndSize) {
    ScopedSimCards cards{Tarn2()};
    SimConnection c;
    std::array<uint8_t, 1024> block{};
    const uint32_t version = 3, size = 1024, type = 4;
    std::memcpy(block.data() + 4, &version, 4);
    std::memcpy(block.data() + 64, &type, 4);
    // Selector 19 takes a whole block as structure input. While the size word at offset 8 is still
    // zero the block is refused, and only once it is set does the type at 64 reach block 0.
    EXPECT_EQ(c.Call(19, {}, 0, block.data(), 1024, nullptr, 0), iokit::kIOReturnBadArgument);
    std::memcpy(block.data() + 8, &size, 4);
    EXPECT_EQ(c.Call(19, {}, 0, block.data(), 1024, nullptr, 0), iokit::kIOReturnSuccess);
    EXPECT_EQ(Word(cards[0].BitfileInfo(0), 64), 4u);
}

TEST(SimBitfiles, StoredBitfilesLoadByNumberOnly) {
    ScopedSimCards cards{Tarn2()};
    SimConnection c;
    // With a number listed in storedBitfiles and 0 as the second scalar, selector 0 loads that
    // bitfile by number.
    EXPECT_EQ(c.Scalars(0, {4, 0}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(Word(cards[0].BitfileInfo(0), 64), 4u);
    EXPECT_EQ(c.Scalars(0, {9, 0}).result, iokit::kIOReturnBadArgument) << "not one this board keeps";
    // A refused number leaves the running bitfile as it was.
    EXPECT_EQ(Word(cards[0].BitfileInfo(0), 64), 4u);
}

TEST(SimBitfiles, WholeImagesUpdateTheBlockOfTheirFpga) {
    ScopedSimCards cards{Tarn2()};
    SimConnection c;
    const auto video = BitImage("tarn2top.ncd");
    // The same selector 0 given a host address and a length reads a whole image out of test
    // memory.
    ASSERT_EQ(c.Scalars(0, {reinterpret_cast<uintptr_t>(video.data()), video.size()}).result, iokit::kIOReturnSuccess);
    const auto block = cards[0].BitfileInfo(0);
    EXPECT_EQ(Text(block, 48), "tarn2top.ncd");
    EXPECT_EQ(Text(block, 16), "2005/07/04");
    // The count, 16 for the default payload, lands at offset 12, and the stored number at 64 reads
    // 0 for an image loaded from the host.
    EXPECT_EQ(Word(block, 12), 16u);
    EXPECT_EQ(Word(block, 64), 0u);

    const auto pci = BitImage("tarn2pcix.ncd");
    // A design name equal to the config's pciDesign sends this image to block 1, leaving block 0's
    // name untouched.
    ASSERT_EQ(c.Scalars(0, {reinterpret_cast<uintptr_t>(pci.data()), pci.size()}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(Text(cards[0].BitfileInfo(1), 32), "10:11:12");
    EXPECT_EQ(Text(cards[0].BitfileInfo(0), 48), "tarn2top.ncd");

    // A header cut short or broken is refused without reading past its end.
    for (size_t length : {size_t{12}, size_t{20}, video.size() - 12}) {
        // 12 bytes end inside the fixed prefix and 20 inside the first field. Dropping the last 12
        // bytes cuts into the sync bytes, so the length after 'e' promises more than remains.
        EXPECT_EQ(c.Scalars(0, {reinterpret_cast<uintptr_t>(video.data()), length}).result,
                  iokit::kIOReturnBadArgument) << length;
    }
    auto broken = video;
    // Byte 5 lies in the fixed prefix.
    broken[5] ^= 1;
    EXPECT_EQ(c.Scalars(0, {reinterpret_cast<uintptr_t>(broken.data()), broken.size()}).result,
              iokit::kIOReturnBadArgument);
}

TEST(SimProgrammingRegister, AStreamWithTheSyncWordEndsDone) {
    SimCardConfig notReady = Tarn2();
    notReady.fpgaReadyAfterStart = false;
    SimCardConfig neverDone = Tarn2();
    neverDone.fpgaDoneAfterStream = false;
    // Card 0 behaves normally, card 1 reads back 0x100 after the start write, and card 2 never
    // sets 0x200; the loop runs the same steps on all three.
    ScopedSimCards cards{Tarn2(), notReady, neverDone};
    for (uint32_t i = 0; i < 3; ++i) {
        SimConnection c(8, i);
        // Register 17 is the eighteenth 32-bit word of mapped window 0.
        auto* reg17 = static_cast<uint32_t*>(c.Map(0)) + 17;
        EXPECT_EQ(iokit::WindowRead32(reg17) & 0x300, 0x200u) << "programmed at power-up";
        // Writing 0x100 begins a programming pass. It clears 0x200 on every card, and only the
        // card built with fpgaReadyAfterStart false reads 0x100 back.
        iokit::WindowWrite32(reg17, 0x100);
        EXPECT_EQ(iokit::WindowRead32(reg17) & 0x300, i == 1 ? 0x100u : 0u);
        // Each write carries one stream byte in its low eight bits. The trailing 0x00 is recorded
        // too, which is why the expected stream is kSync plus one zero.
        for (uint8_t byte : kSync) iokit::WindowWrite32(reg17, byte);
        iokit::WindowWrite32(reg17, 0x00);
        EXPECT_EQ((iokit::WindowRead32(reg17) & 0x200) != 0, i != 2) << "card " << i;
        // 0x400 is not added to the stream, as the comparison below shows.
        iokit::WindowWrite32(reg17, 0x400);
        auto expected = kSync;
        expected.push_back(0);
        EXPECT_EQ(cards[i].XilinxStream(), expected);
    }
    // Through the register selector the same commands arrive.
    SimConnection c(8, 0);
    // Write takes value before mask, so this sets only bit 8 through selector 3, the same start
    // command as writing 0x100. It empties the stream card 0 recorded in the loop and clears its
    // 0x200 bit.
    c.Write(17, 1, 0x100);
    EXPECT_EQ(c.Read(17, 0x200), 0u);
    EXPECT_TRUE(cards[0].XilinxStream().empty());
}

// Drives the flash in mapped window 2 with command sequences the simulated chip decodes. Each
// flash byte address is one 32-bit word of the window, so flash_ + address steps by words.
class SimFlash : public ::testing::Test {
protected:
    void Write(uint32_t address, uint8_t value) { iokit::WindowWrite32(flash_ + address, value); }
    uint8_t Read(uint32_t address) { return static_cast<uint8_t>(iokit::WindowRead32(flash_ + address)); }
    // Two-write unlock that precedes each command below except the reset, 0xF0 written to address
    // 0.
    void Unlock() {
        Write(0xAAA, 0xAA);
        Write(0x555, 0x55);
    }
    void Program(uint32_t address, uint8_t value) {
        Unlock();
        Write(0xAAA, 0xA0);
        Write(address, value);
    }
    // Erase needs the unlock both before and after 0x80. The 0x30 may go to any address in the
    // sector, as erasing at 0x2FFFF clears 0x20000.
    void EraseSector(uint32_t address) {
        Unlock();
        Write(0xAAA, 0x80);
        Unlock();
        Write(address, 0x30);
    }

    // Members start in declaration order: the cards must exist before c_ opens a connection, and
    // c_ must exist before flash_ maps its window.
    ScopedSimCards cards_{SimCardConfig{}};
    SimConnection c_;
    uint32_t* flash_ = static_cast<uint32_t*>(c_.Map(2));
};

// 0x90 after the unlock switches reads to identification. Offsets 0 and 2 give the ids, and offset
// 4 within a sector gives 1 if that sector is protected, so 0x30004 reads 1 and 0x20004 reads 0.
// 0xF0 returns to array reads of the erased chip.
TEST_F(SimFlash, AutoselectAnswersTheIdsAndProtection) {
    cards_[0].SetSectorProtected(0x30000, true);
    Unlock();
    Write(0xAAA, 0x90);
    EXPECT_EQ(Read(0), 0x01);
    EXPECT_EQ(Read(2), 0xF9);
    EXPECT_EQ(Read(0x30004), 1);
    EXPECT_EQ(Read(0x20004), 0);
    Write(0, 0xF0);
    EXPECT_EQ(Read(0), 0xFF);
}

TEST_F(SimFlash, ProgramClearsBitsAndEraseSetsThem) {
    Program(0x20000, 0xA5);
    EXPECT_EQ(Read(0x20000), 0xA5);
    EXPECT_EQ(cards_[0].Flash()[0x20000], 0xA5);

    // A 1 over a 0 cannot be programmed: the status shows it until a reset.
    Program(0x20000, 0xFF);
    EXPECT_EQ(Read(0x20000), 0x20) << "bit 7 the complement of 0xFF's, bit 5 set";
    Write(0, 0xF0);
    // The failed program changed nothing, so after the reset the old byte is back.
    EXPECT_EQ(Read(0x20000), 0xA5);

    EraseSector(0x2FFFF);
    EXPECT_EQ(Read(0x20000), 0xFF);

    // With an injected failure, status 0xA0 is bit 7 as the complement of the 0x00 being written
    // (0x80) plus the failure bit 0x20, and the byte stays erased after the reset.
    cards_[0].FailFlashProgramAt(0x20001);
    Program(0x20001, 0x00);
    EXPECT_EQ(Read(0x20001), 0xA0);
    Write(0, 0xF0);
    EXPECT_EQ(Read(0x20001), 0xFF);

    cards_[0].SetSectorProtected(0x40000, true);
    EraseSector(0x40000);
    EXPECT_EQ(Read(0), 0x20) << "a refused erase reports failure";
    Write(0, 0xF0);

    // Unlock, 0x80, unlock, then 0x10 at 0xAAA erases the whole chip, undoing the program at
    // 0x50000.
    Program(0x50000, 0x00);
    Unlock();
    Write(0xAAA, 0x80);
    Unlock();
    Write(0xAAA, 0x10);
    EXPECT_EQ(Read(0x50000), 0xFF);
}

TEST_F(SimFlash, ABusyOperationShowsItsStatusUntilItEnds) {
    // Each following operation answers status for two reads before its data shows; the reset
    // written straight after the program does not cut that short.
    cards_[0].SetFlashBusyReads(2);
    Program(0x20000, 0x5A);
    Write(0, 0xF0);
    EXPECT_EQ(Read(0x20000), 0x80) << "bit 7 the complement of 0x5A's, bit 5 clear";
    EXPECT_EQ(Read(0x20000), 0x80);
    EXPECT_EQ(Read(0x20000), 0x5A) << "done after two busy reads";

    // During an erase bit 7 reads 0, so the status is 0x00 rather than the program's 0x80.
    EraseSector(0x20000);
    EXPECT_EQ(Read(0x20000), 0x00);
    EXPECT_EQ(Read(0x20000), 0x00);
    EXPECT_EQ(Read(0x20000), 0xFF);

    // -1 keeps the operation busy until the count changes; setting 0 ends it at the next read and
    // lets later programs finish at once.
    cards_[0].SetFlashBusyReads(-1);
    Program(0x20001, 0x00);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Read(0x20001), 0x80) << "read " << i;
    cards_[0].SetFlashBusyReads(0);
    EXPECT_EQ(Read(0x20001), 0x00);
    Program(0x20002, 0x11);
    EXPECT_EQ(Read(0x20002), 0x11);
}

}  // namespace
