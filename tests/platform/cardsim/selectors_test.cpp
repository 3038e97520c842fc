/*
 * Checks how the simulated user client validates and answers each method selector. Shapes lists
 * the exact scalar and structure sizes each selector 0-28 accepts on a card with stored bitfiles 3
 * and 4. The fixture sends these raw through ConnectCallMethod, so each count, output counts
 * included, can be pushed off by one. The other tests use SimConnection for the settings a card
 * keeps between calls and for failures injected per selector or register, then read the card's
 * logs of calls and field writes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "cardsim/simbus.h"
#include "simconnection.h"

namespace {

using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

// The command block for selector 12 is 64 bytes plus four pointer-sized slots, which is 96 bytes
// on a 64-bit build, so its size follows the pointer width.
constexpr size_t kCommandBlock = 64 + 4 * sizeof(void*);

// One selector's accepted call: its scalar inputs, how many scalar outputs it returns, and the
// structure input and output sizes in bytes, where 0 means none.
struct Shape {
    uint32_t selector;
    std::vector<uint64_t> in;
    uint32_t scalarsOut;
    size_t structIn;
    size_t structOut;
};

// Every selector with arguments it accepts on a TARN2-like card.
std::vector<Shape> Shapes(uint64_t host) {
    // host goes where a selector takes a user address, and the fixture's 2048-byte buffers cover
    // every size here. 'KeyG' is a multi-character literal with an implementation-defined value;
    // selector 25 and the read of 10005 use the same literal.
    return {
        {0, {3, 0}, 0, 0, 0},            {1, {}, 2, 0, 0},
        {2, {9, 0xFFFFFFFF}, 1, 0, 0},   {3, {9, 0xFFFFFFFF, 1}, 0, 0, 0},
        {4, {0, 50}, 1, 0, 0},           {5, {0}, 1, 0, 0},
        {6, {100}, 1, 0, 0},             {7, {1, host, 0, 0, 16, 1}, 0, 0, 0},
        {8, {1, 1, 0, 0}, 0, 0, 0},      {9, {}, 1, 0, 0},
        {10, {host, 16}, 0, 0, 0},       {11, {host}, 0, 0, 0},
        {12, {}, 0, kCommandBlock, 0},   {13, {0}, 0, 0, 92},
        {14, {}, 0, 116, 116},           {15, {}, 0, 144, 148},
        {16, {}, 0, 256, 0},             {17, {}, 0, 0, 256},
        {18, {}, 2, 0, 0},               {19, {}, 0, 1024, 0},
        {20, {0}, 0, 0, 1024},           {21, {host, 16}, 0, 0, 0},
        {22, {0, 1}, 0, 0, 0},           {23, {4, 1, 0, 0}, 0, 0, 0},
        {24, {}, 1, 0, 0},               {25, {'KeyG'}, 0, 0, 0},
        {26, {}, 0, 0, 0},               {27, {}, 0, 0, 0},
        {28, {0x800000}, 0, 0, 0},
    };
}

class SimSelectors : public ::testing::Test {
protected:
    // The structure input is shared by every selector that takes one. Its first word serves
    // selector 12, and the words at 4 and 8 give the version and size that selector 19 requires.
    SimSelectors() {
        // A command block that starts channel 1; a valid information block.
        const uint32_t start = 1;
        std::memcpy(structIn_.data(), &start, 4);
        const uint32_t version = 3, size = 1024;
        std::memcpy(structIn_.data() + 4, &version, 4);
        std::memcpy(structIn_.data() + 8, &size, 4);
    }

    // Counts go in as given so a test can send any mismatch. A size of 0 passes a null pointer,
    // and the counts the call returns are not checked.
    iokit::IOReturn Send(const Shape& s, uint32_t scalarsOut, size_t structIn, size_t structOut) {
        std::vector<uint64_t> out(scalarsOut);
        size_t outSize = structOut;
        return iokit::ConnectCallMethod(connection_, s.selector, s.in.data(), static_cast<uint32_t>(s.in.size()),
                                        structIn ? structIn_.data() : nullptr, structIn, out.data(),
                                        &scalarsOut, structOut ? structOut_.data() : nullptr, &outSize);
    }

    SimCardConfig Config() {
        SimCardConfig c;
        c.storedBitfiles = {3, 4};
        return c;
    }

    // Declared before c_ so the card exists when the connection opens.
    ScopedSimCards cards_{Config()};
    SimConnection c_;
    // Opened by the test itself, since Send needs a raw handle; it stays 0 otherwise.
    iokit::Handle connection_ = 0;
    std::array<uint8_t, 2048> host_{};
    std::array<uint8_t, 2048> structIn_{};
    std::array<uint8_t, 2048> structOut_{};
};

TEST_F(SimSelectors, EveryShapeIsCheckedBeforeTheCall) {
    // The connection of the helper is private; open one of our own.
    iokit::Handle master = 0, iterator = 0;
    iokit::MasterPort(&master);
    iokit::GetMatchingServices(master, iokit::ServiceMatching("com_zeb_iokit_tarn"), &iterator);
    const iokit::Handle service = iokit::IteratorNext(iterator);
    ASSERT_EQ(iokit::ServiceOpen(service, iokit::TaskSelf(), 0, &connection_), iokit::kIOReturnSuccess);

    const auto host = reinterpret_cast<uintptr_t>(host_.data());
    // Each shape is sent once as listed, then four more times with one count off: an extra scalar
    // out, a longer structure in, a longer structure out and an extra scalar in, each refused. s
    // is a copy, so the pushed input leaves the list alone.
    for (Shape s : Shapes(host)) {
        EXPECT_EQ(Send(s, s.scalarsOut, s.structIn, s.structOut), iokit::kIOReturnSuccess)
            << "selector " << s.selector;
        EXPECT_EQ(Send(s, s.scalarsOut + 1, s.structIn, s.structOut), iokit::kIOReturnBadArgument)
            << "selector " << s.selector << " with an extra output";
        EXPECT_EQ(Send(s, s.scalarsOut, s.structIn + 1, s.structOut), iokit::kIOReturnBadArgument)
            << "selector " << s.selector << " with a longer structure";
        EXPECT_EQ(Send(s, s.scalarsOut, s.structIn, s.structOut + 4), iokit::kIOReturnBadArgument)
            << "selector " << s.selector << " with a longer answer";
        s.in.push_back(0);
        EXPECT_EQ(Send(s, s.scalarsOut, s.structIn, s.structOut), iokit::kIOReturnBadArgument)
            << "selector " << s.selector << " with an extra input";
    }
    // 29 is past the table and answers unsupported, yet it still becomes the last entry of the
    // card's call log.
    EXPECT_EQ(Send({29, {}, 0, 0, 0}, 0, 0, 0), iokit::kIOReturnUnsupported);

    const auto calls = cards_[0].Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().selector, 29u);
    // Released in the reverse order of acquisition.
    iokit::ServiceClose(connection_);
    iokit::ObjectRelease(service);
    iokit::ObjectRelease(iterator);
    iokit::PortDeallocate(iokit::TaskSelf(), master);
}

TEST_F(SimSelectors, DriverSettingsAreKept) {
    // Selector 8 stores four desktop values, and Settings shows all four below.
    EXPECT_EQ(c_.Scalars(8, {1, 1, 0, 0}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(c_.Scalars(9, {}, 1).out.at(0), 1u);
    EXPECT_EQ(c_.Scalars(24, {}, 1).out.at(0), 4u) << "default output mode at power-up";
    EXPECT_EQ(c_.Scalars(23, {7, 1, 0, 0}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(c_.Scalars(24, {}, 1).out.at(0), 7u);
    EXPECT_EQ(c_.Scalars(25, {'KeyG'}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(c_.Read(10005), uint32_t('KeyG'));
    // After 26 and 27 audio is suspended. 28 then resumes it, recording the size passed and one
    // procamp restore.
    c_.Scalars(26, {});
    c_.Scalars(27, {});
    EXPECT_TRUE(cards_[0].Settings().audioSuspended);
    c_.Scalars(28, {0x1000000});
    const auto settings = cards_[0].Settings();
    EXPECT_FALSE(settings.audioSuspended);
    EXPECT_EQ(settings.lastResumeSize, 0x1000000u);
    EXPECT_EQ(settings.procampRestores, 1u);
    EXPECT_EQ(settings.desktop, (std::array<uint32_t, 4>{1, 1, 0, 0}));

    // Filter texts are kept as sent, full fields included.
    std::array<uint8_t, 256> filters;
    filters.fill('x');
    ASSERT_EQ(c_.Call(16, {}, 0, filters.data(), 256, nullptr, 0), iokit::kIOReturnSuccess);
    std::array<uint8_t, 256> back{};
    ASSERT_EQ(c_.Call(17, {}, 0, nullptr, 0, back.data(), 256), iokit::kIOReturnSuccess);
    EXPECT_EQ(back, filters);

    const std::array<uint8_t, 4> pattern{1, 2, 3, 4};
    // Selector 21 copies the given number of bytes from the host address.
    c_.Scalars(21, {reinterpret_cast<uintptr_t>(pattern.data()), pattern.size()});
    EXPECT_EQ(cards_[0].Settings().avSyncPattern, std::vector<uint8_t>(pattern.begin(), pattern.end()));

    // Selector 18 returns the time as high and low 32-bit halves, and two calls in a row must not
    // go backwards.
    const auto time = c_.Scalars(18, {}, 2);
    const auto later = c_.Scalars(18, {}, 2);
    EXPECT_GE((later.out[0] << 32) | later.out[1], (time.out[0] << 32) | time.out[1]);
}

TEST_F(SimSelectors, InjectedFailuresAnswerTheirCodeAndRunOut) {
    // The next two calls of selector 9 answer NotReady, and the third succeeds again.
    cards_[0].FailSelector(9, iokit::kIOReturnNotReady, 2);
    EXPECT_EQ(c_.Scalars(9, {}, 1).result, iokit::kIOReturnNotReady);
    EXPECT_EQ(c_.Scalars(9, {}, 1).result, iokit::kIOReturnNotReady);
    EXPECT_EQ(c_.Scalars(9, {}, 1).result, iokit::kIOReturnSuccess);

    // A register read failure persists across reads and stays limited to register 50.
    cards_[0].FailRegisterRead(50);
    EXPECT_EQ(c_.Scalars(2, {50, 0xFFFFFFFF}, 1).result, iokit::kIOReturnError);
    EXPECT_EQ(c_.Scalars(2, {50, 0xFFFFFFFF}, 1).result, iokit::kIOReturnError);
    EXPECT_EQ(c_.Read(51), 0u) << "other registers still read";

    // FieldWrites(9, 0xF) lists the values written under mask 0xF in order, and the write under
    // 0xF0 does not appear.
    ASSERT_EQ(c_.Write(9, 3, 0x0000000F), iokit::kIOReturnSuccess);
    ASSERT_EQ(c_.Write(9, 1, 0x0000000F), iokit::kIOReturnSuccess);
    ASSERT_EQ(c_.Write(9, 1, 0x000000F0), iokit::kIOReturnSuccess);
    EXPECT_EQ(cards_[0].FieldWrites(9, 0xF), (std::vector<uint32_t>{3, 1}));
    cards_[0].ClearCalls();
    EXPECT_TRUE(cards_[0].Calls().empty());
}

}  // namespace
