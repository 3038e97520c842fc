/*
 * Checks DMA transfers, interrupt waits and counters, event subscriptions and AutoCirculate
 * commands against a simulated card that records each driver call. Frame and field transfers are
 * checked in the card's frame memory and in the call arguments. Waits are made to fire, or to time
 * out by silencing an interrupt kind. AutoCirculate commands are checked through the command block
 * of the last selector-12 call, which LastBlock fetches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "drivertest.h"

namespace {

using DmaAndEvents = DriverTest;

TEST_F(DmaAndEvents, FramesAndFieldsGoThereAndBack) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    std::vector<uint32_t> frame(1024), back(1024);
    // The values 1 to 1024 make any shifted or missing word show. Writing with engine 1 and
    // reading with engine 2 shows that both reach the same frame 2.
    std::iota(frame.begin(), frame.end(), 1u);
    const uint32_t bytes = static_cast<uint32_t>(frame.size() * 4);
    ASSERT_TRUE(card.DmaWriteFrame(MAVK_DMA1, 2, frame.data(), bytes));
    ASSERT_TRUE(card.DmaReadFrame(MAVK_DMA2, 2, back.data(), bytes));
    EXPECT_EQ(back, frame);

    ASSERT_TRUE(card.DmaWriteField(MAVK_DMA1, 1, MAVK_FIELD1, frame.data(), bytes));
    EXPECT_EQ(std::memcmp(sim.FrameMemory() + card.FrameBufferSize() + card.FrameBufferSize() / 2,
                          frame.data(), bytes), 0) << "field 1 starts half a frame in";
    // Clearing the log leaves only the next three transfers to inspect.
    sim.ClearCalls();
    ASSERT_TRUE(card.DmaReadField(MAVK_DMA1, 1, MAVK_FIELD1, back.data(), bytes));
    ASSERT_TRUE(card.DmaRead(MAVK_DMA3, 1, back.data(), 12, 4));
    ASSERT_TRUE(card.DmaWrite(static_cast<MAVKDMAEngine>(7), 1, back.data(), 12, 4));
    const auto calls = sim.Calls();
    ASSERT_EQ(calls.size(), 3u);
    // engine, host, frame, offset, count, direction
    EXPECT_EQ(calls[0].in[3], card.FrameBufferSize() / 2);
    // The field read sends offset FrameBufferSize/2 and direction 0, and DmaRead passes engine 3
    // and offset 12 as given. Engine 7, which is no named engine, reaches the driver unchanged
    // with direction 1.
    EXPECT_EQ(calls[0].in[5], 0u);
    EXPECT_EQ(calls[1].in[0], 3u);
    EXPECT_EQ(calls[1].in[3], 12u);
    EXPECT_EQ(calls[2].in[0], 7u);
    EXPECT_EQ(calls[2].in[5], 1u);
}

TEST_F(DmaAndEvents, RefusedTransfersAreFalse) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    uint32_t word = 0;
    sim.ClearCalls();
    EXPECT_FALSE(card.DmaWrite(MAVK_DMA1, 0, &word, 0, 4, false)) << "asynchronous DMA is not offered";
    EXPECT_TRUE(sim.Calls().empty());
    EXPECT_FALSE(card.DmaReadFrame(MAVK_DMA1, 1000, &word, 4)) << "beyond the frame window";
}

TEST_F(DmaAndEvents, WaitsFireOrTimeOut) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    using Wait = bool (CMAVKCard::*)();
    struct Case {
        Wait wait;
        uint32_t kind;
    };
    // Each wait is paired with the interrupt kind the simulation counts for it. The first wait
    // fires that kind once, and after the kind is silenced the same wait times out.
    const Case cases[] = {
        {&CMAVKCard::WaitForVerticalInterrupt, 0},    {&CMAVKCard::WaitForInput1Vertical, 2},
        {&CMAVKCard::WaitForInput2Vertical, 3},       {&CMAVKCard::WaitForAudioInterrupt, 4},
        {&CMAVKCard::WaitForAudioInWrapInterrupt, 5}, {&CMAVKCard::WaitForAudioOutWrapInterrupt, 6},
        {&CMAVKCard::WaitForDMA1Interrupt, 7},        {&CMAVKCard::WaitForDMA4Interrupt, 10},
        {&CMAVKCard::WaitForUartTxInterruptEvent, 14}, {&CMAVKCard::WaitForUartRxInterruptEvent, 15},
    };
    for (const auto& k : cases) {
        EXPECT_TRUE((card.*k.wait)()) << "kind " << k.kind;
        EXPECT_EQ(sim.InterruptCount(k.kind), 1u) << "kind " << k.kind;
        sim.SetInterruptSilent(k.kind, true);
        EXPECT_FALSE((card.*k.wait)()) << "kind " << k.kind;
    }
    // A change event is false until it is signalled, then true once, then false again, so each
    // signal is used up by one wait.
    EXPECT_FALSE(card.WaitForChangeEvent());
    sim.SignalChange();
    EXPECT_TRUE(card.WaitForChangeEvent());
    EXPECT_FALSE(card.WaitForChangeEvent());

    uint32_t count = 0;
    // Only the first vertical wait fired kind 0, so the count is 1. Input 1 was fired once by its
    // own wait, and four more bring it to 5. The mask is register 20 as read.
    EXPECT_TRUE(card.GetOutputVerticalInterruptCount(&count));
    EXPECT_EQ(count, 1u);
    sim.FireInterrupt(2, 4);
    EXPECT_TRUE(card.GetInput1VerticalInterruptCount(&count));
    EXPECT_EQ(count, 5u);
    sim.PokeReg(20, 0x15);
    MAVKInterruptMask mask = 0;
    EXPECT_TRUE(card.GetCurrentInterruptMask(&mask));
    EXPECT_EQ(mask, 0x15u);
}

TEST_F(DmaAndEvents, FieldWaitsTakeOneOrTwoVerticals) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    // Each vertical toggles the field bit, which starts at 0: after one
    // vertical the output shows field 1.
    EXPECT_TRUE(card.WaitForFieldID(MAVK_FIELD1));
    EXPECT_EQ(sim.InterruptCount(0), 1u);
    // Even when the output is already on field 1, waiting for field 1 takes two verticals (the
    // count goes from 1 to 3), so a wait never returns without a vertical. Input 1 likewise needs
    // two verticals to reach field 0.
    EXPECT_TRUE(card.WaitForFieldID(MAVK_FIELD1));
    EXPECT_EQ(sim.InterruptCount(0), 3u);
    EXPECT_TRUE(card.WaitForInput1FieldID(MAVK_FIELD0));
    EXPECT_EQ(sim.InterruptCount(2), 2u);
    EXPECT_TRUE(card.WaitForInput2FieldID(MAVK_FIELD1));
    EXPECT_EQ(sim.InterruptCount(3), 1u);
    // With verticals silenced no field change comes, so the wait fails.
    sim.SetInterruptSilent(0, true);
    EXPECT_FALSE(card.WaitForFieldID(MAVK_FIELD0));
}

TEST_F(DmaAndEvents, SubscribingStartsTheEventCounterAgain) {
    Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    EXPECT_TRUE(card.SetOutputVerticalEventCount(9));
    EXPECT_TRUE(card.SetAudioOutWrapInterruptEventCount(4));
    uint32_t count = 0;
    EXPECT_TRUE(card.GetOutputVerticalEventCount(&count));
    EXPECT_EQ(count, 9u);
    // Subscribing brings the output vertical count from 9 back to 0.
    EXPECT_TRUE(card.SubscribeOutputVerticalEvent());
    EXPECT_TRUE(card.GetOutputVerticalEventCount(&count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(card.GetAudioOutWrapInterruptEventCount(&count));
    EXPECT_EQ(count, 4u) << "only the subscribed kind starts again";
    EXPECT_EQ(card.VerticalHandle(), nullptr) << "subscriptions are not this platform's";
    EXPECT_TRUE(card.UnsubscribeOutputVerticalEvent());
    EXPECT_TRUE(card.EnableVerticalInterrupt());
    EXPECT_TRUE(card.DisableUartRxInterrupt());
}

// The command block as the driver received it on selector 12.
struct SentBlock {
    uint32_t word[16];
};

// Walks the call log from the newest call back to the last selector-12 call and copies its first
// 16 words; with no such call the block stays all zero.
SentBlock LastBlock(const cardsim::SimCard& sim) {
    SentBlock block{};
    const auto calls = sim.Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->selector == 12) {
            std::memcpy(block.word, it->structIn.data(), sizeof block.word);
            break;
        }
    }
    return block;
}

TEST_F(DmaAndEvents, AutoCirculateCommandsFillTheirBlock) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    // Word 1 carries 2 for INPUT1, which matches the frame stamp's channelSpec below. Word 2 holds
    // the 3 that was passed, word 3 holds 10 for the -1, and words 8 to 14 hold the seven booleans
    // in order, with true as 1. The simulation's state for channel spec 2 becomes 1.
    ASSERT_TRUE(card.InitAutoCirculate(MAVK_CROSSPOINT_INPUT1, 3, -1, true, false, true, false, false, false, true));
    SentBlock b = LastBlock(sim);
    EXPECT_EQ(b.word[0], 0u);
    EXPECT_EQ(b.word[1], 2u);
    EXPECT_EQ(b.word[2], 3u);
    EXPECT_EQ(b.word[3], 10u) << "a negative second integer becomes 10";
    EXPECT_EQ((std::vector<uint32_t>{b.word + 8, b.word + 15}), (std::vector<uint32_t>{1, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(sim.AutoCirculateState(2), 1u);

    ASSERT_TRUE(card.StartAutoCirculate(MAVK_CROSSPOINT_INPUT1));
    ASSERT_TRUE(card.PauseAutoCirculate(MAVK_CROSSPOINT_INPUT1, true));
    // Pausing with true puts 1 in word 8, and after start and pause the status state is 3.
    EXPECT_EQ(LastBlock(sim).word[8], 1u);
    AUTOCIRCULATE_STATUS_STRUCT status{};
    ASSERT_TRUE(card.GetAutoCirculate(MAVK_CROSSPOINT_INPUT1, &status));
    EXPECT_EQ(status.state, 3u);
    ASSERT_TRUE(card.PrerollAutoCirculate(MAVK_CROSSPOINT_INPUT1, 5));
    // Preroll's frame count goes in word 2.
    EXPECT_EQ(LastBlock(sim).word[2], 5u);
    ASSERT_TRUE(card.FlushAutoCirculate(MAVK_CROSSPOINT_INPUT1));

    FRAME_STAMP_STRUCT stamp{};
    ASSERT_TRUE(card.GetFrameStamp(MAVK_CROSSPOINT_INPUT1, 42, &stamp));
    EXPECT_EQ(stamp.channelSpec, 2u);
    EXPECT_EQ(stamp.frame, 42u);

    sim.ClearCalls();
    // StartAutoCirculateAtTime and the Ex transfer answer false. A transfer with alignedWord2 set
    // to 8 is refused before the driver, while one with alignedWord2 0 and alignedWord1 6
    // succeeds.
    EXPECT_FALSE(card.StartAutoCirculateAtTime(MAVK_CROSSPOINT_INPUT1, 0x100000002));
    AUTOCIRCULATE_TRANSFER_STRUCT transfer{};
    AUTOCIRCULATE_TRANSFER_STATUS_STRUCT transferStatus{};
    Vorn2RoutingTable routing{};
    EXPECT_FALSE(card.TransferWithAutoCirculateEx(&transfer, &transferStatus, &routing));
    transfer.alignedWord1 = 6;
    transfer.alignedWord2 = 8;
    EXPECT_FALSE(card.TransferWithAutoCirculate(&transfer, &transferStatus));
    EXPECT_TRUE(sim.Calls().empty()) << "refused before the driver";
    transfer.alignedWord2 = 0;
    EXPECT_TRUE(card.TransferWithAutoCirculate(&transfer, &transferStatus));
    EXPECT_EQ(transferStatus.driverWords[0], 1u);

    // One failure of selector 15 makes the transfer return false and print the driver's code in
    // hex on stdout.
    sim.FailSelector(15, iokit::kIOReturnNotReady, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(card.TransferWithAutoCirculate(&transfer, &transferStatus));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\xA5\xA5 AutoCirculate TransferAutoCirculate() returned error 0xe00002d8\n");
}

TEST_F(DmaAndEvents, StopRunsOutOrAborts) {
    cardsim::SimCard& sim = Add(BOARD_ID_TARN2);
    ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
    card.StartAutoCirculate(MAVK_CROSSPOINT_CHANNEL1);
    sim.ClearCalls();
    // Without lingering, stop waits two verticals and its last block has word 0 of 2. When the
    // simulated channel lingers, stop sends a block with word 0 of 9 and the channel state returns
    // to 0.
    EXPECT_TRUE(card.StopAutoCirculate(MAVK_CROSSPOINT_CHANNEL1));
    EXPECT_EQ(sim.InterruptCount(0), 2u);
    EXPECT_EQ(LastBlock(sim).word[0], 2u) << "no abort needed";

    sim.SetStopLingers(true);
    card.StartAutoCirculate(MAVK_CROSSPOINT_CHANNEL1);
    EXPECT_TRUE(card.StopAutoCirculate(MAVK_CROSSPOINT_CHANNEL1));
    EXPECT_EQ(LastBlock(sim).word[0], 9u);
    EXPECT_EQ(sim.AutoCirculateState(0), 0u);
}

TEST_F(DmaAndEvents, AutoCirculateOnAClosedObjectIsRefusedWithItsMessage) {
    // A default-constructed object that was never opened answers false. First it prints an
    // assertion message that starts with the source path and names _boardOpened.
    ProbeCard card;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(card.StartAutoCirculate(MAVK_CROSSPOINT_CHANNEL1));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("classes/mavkautocirculate:", 0), 0u) << message;
    EXPECT_NE(message.find(": failed assertion `_boardOpened'\n"), std::string::npos) << message;
}

}  // namespace
