/*
 * Exercises the bus transfer engine on a simulated card: transfers in both directions, failing
 * transfers, programmed and register copies, the microsecond floor on timing, changes made
 * mid-run, and teardown. Each test sets the engine's card, DMA engine and size, starts its one
 * thread in the idle state, sets it running and polls its state until it goes idle again. finish
 * moves it to the finishing state, waits for it to stop and joins the thread, after which its
 * totals are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "TarnSystemTest/pcithumpthread.h"
#include "appkit/progressindicator.h"
#include "appkit/testharness.h"
#include "appkit/textfield.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavkvidproc.h"

namespace {

struct Tarn2 {
    // sims is declared before card, so the simulated card exists when card is built from its board
    // type.
    Tarn2() : sims{MAVKSimCardConfig(BOARD_ID_TARN2)}, card(0, false, static_cast<uint16_t>(sims[0].Config().boardType)) {}
    cardsim::SimCard& sim() const { return sims[0]; }
    cardsim::ScopedSimCards sims;
    CMAVKVidProc card;
};

// Generous: a run that fills a host buffer the size of the card's window takes
// seconds under the thread sanitizer on a busy machine; success ends the wait at once.
bool waitFor(const std::function<bool()>& done) {
    // Polls every millisecond for up to a minute; the last call of done decides the result, so a
    // success at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Runs count transfers in one direction on a fresh thread and leaves it idle.
void runIdle(PCIThumpThread& engine, int32_t direction, int32_t count, bool start) {
    engine.setDirection(direction);
    engine.setCount(count);
    // Only a first run starts the thread; later runs reuse it by setting it running again.
    if (start) {
        engine.setState(kThumpIdle);
        ASSERT_TRUE(engine.startThread(nullptr));
    }
    engine.setState(kThumpRunning);
    // A run with a nonzero count ends by going idle, which the wait detects; a failed ASSERT here
    // ends only this helper, not the calling test.
    ASSERT_TRUE(waitFor([&] { return engine.state() == kThumpIdle; }));
}

void finish(PCIThumpThread& engine) {
    engine.setState(kThumpFinish);
    ASSERT_TRUE(waitFor([&] { return engine.state() == kThumpNotRunning; }));
    // Joined only once the thread has reported it is no longer running.
    engine.joinThread();
}

}  // namespace

// Apart from the thread-checked suite: the status goes through the windowing layer.
TEST(BusEngineStatus, BothDirectionsOfAThousandTransfers) {
    appkit::test::ensureApplication();
    appkit::TextField readText({{0, 0}, {200, 20}}), writeText({{0, 0}, {200, 20}});
    appkit::ProgressIndicator progress({{0, 0}, {200, 20}});
    Tarn2 t;
    PCIThumpThread engine;
    engine.setOutlets(&readText, &writeText, &progress);
    engine.setCard(&t.card);
    engine.setDmaEngine(MAVK_DMA1);
    // 122880 bytes a transfer, painted with the fill word on writes.
    engine.setBytes(122880);
    engine.setColor(0x00FF0000);
    engine.preTestInit();
    // preTestInit resets the write text to zero before any run.
    EXPECT_EQ(writeText.stringValue(), "Write: 0.0 MB/s");
    runIdle(engine, 0, 1000, true);
    engine.updateStatus();
    EXPECT_EQ(progress.doubleValue(), 100) << "idle after the thousandth transfer";
    EXPECT_NE(writeText.stringValue(), "Write: 0.0 MB/s");
    EXPECT_EQ(writeText.textColor(), appkit::Color::blackColor()) << "idle: not red";
    EXPECT_EQ(engine.totalWriteFrames(), 1000u);
    EXPECT_EQ(engine.count(), 0);
    EXPECT_GT(engine.writeRate(), 0);
    uint32_t word = 0;
    // The last word of frame 0, at 122880 - 4, holds the fill word after the writes.
    std::memcpy(&word, t.sim().FrameMemory() + 122880 - 4, 4);
    EXPECT_EQ(word, 0x00FF0000u) << "frame 0 painted with the fill word";
    // Direction 1 reads on the same thread, which is left idle after the writes.
    runIdle(engine, 1, 1000, false);
    EXPECT_EQ(engine.totalReadFrames(), 1000u);
    engine.setSpeedLabel(kSpeedFramesPerSecond);
    engine.displayTestResults();
    EXPECT_EQ(readText.stringValue().substr(readText.stringValue().size() - 4), " fps");
    EXPECT_GT(engine.totalReadRate(), 0);
    // The total rate is frames times bytes over total time: 1000 × 122880 / totalReadTime.
    EXPECT_FLOAT_EQ(engine.totalReadRate(), 1000.0f * 122880 / engine.totalReadTime());
    finish(engine);
    engine.updateStatus();
    EXPECT_EQ(progress.doubleValue(), 0) << "not running";
}

TEST(BusEngine, FailuresGiveMinusOneAndTheRunGoesOn) {
    Tarn2 t;
    struct Case {
        const char* name;
        MAVKDMAEngine dma;
        int32_t bytes;
        bool card;
    };
    // Each case fails every transfer in its own way; its engine is fresh, so no earlier totals mix
    // in.
    const Case cases[] = {
        {"no card", MAVK_DMA1, 4096, false},
        {"no bytes", MAVK_DMA1, 0, true},
        {"copy past the mapped memory", MAVK_PIO, static_cast<int32_t>(t.card.FrameBufferWindowBytes() + 4), true},
        {"register write", MAVK_REGISTER_COPY, 4096, true},
    };
    for (const auto& c : cases) {
        PCIThumpThread engine;
        engine.setCard(c.card ? &t.card : nullptr);
        engine.setDmaEngine(c.dma);
        engine.setBytes(c.bytes);
        runIdle(engine, 0, 3, true);
        EXPECT_EQ(engine.writeRate(), -1.0f) << c.name;
        // Failed transfers still count among the frames, and the rate reads -1.
        EXPECT_EQ(engine.totalWriteFrames(), 3u) << c.name << ": failed transfers count";
        finish(engine);
    }
    PCIThumpThread engine;
    engine.setCard(&t.card);
    engine.setDmaEngine(MAVK_DMA1);
    engine.setBytes(4096);
    // The simulated card fails one call, so only the first read reports -1.
    t.sim().FailSelector(7, -1, 1);
    runIdle(engine, 1, 1, true);
    EXPECT_EQ(engine.readRate(), -1.0f) << "a failing DMA call";
    runIdle(engine, 1, 1, false);
    EXPECT_GT(engine.readRate(), 0) << "the next one goes through";
    finish(engine);
}

TEST(BusEngine, ProgrammedAndRegisterCopies) {
    Tarn2 t;
    PCIThumpThread pio;
    pio.setCard(&t.card);
    pio.setDmaEngine(MAVK_PIO);
    pio.setBytes(8192);
    pio.setColor(0x12345678);
    runIdle(pio, 0, 1, true);
    EXPECT_GT(pio.writeRate(), 0);
    uint32_t word = 0;
    std::memcpy(&word, t.sim().FrameMemory() + 8188, 4);
    EXPECT_EQ(word, 0x12345678u);
    finish(pio);

    PCIThumpThread regs;
    regs.setCard(&t.card);
    regs.setDmaEngine(MAVK_REGISTER_COPY);
    regs.setBytes(256);
    runIdle(regs, 1, 2, true);
    EXPECT_GT(regs.readRate(), 0);
    finish(regs);
}

TEST(BusEngine, TransfersQuickerThanTheClockCountAsOneMicrosecond) {
    Tarn2 t;
    // A clock that always reads 5000 makes every transfer take no time, which counts as one
    // microsecond.
    PCIThumpThread engine([] { return uint64_t{5000}; });
    engine.setCard(&t.card);
    engine.setDmaEngine(MAVK_DMA1);
    engine.setBytes(4096);
    runIdle(engine, 0, 4, true);
    // 4096 bytes over one microsecond gives a rate of 4096, and four transfers total four
    // microseconds.
    EXPECT_EQ(engine.writeRate(), 4096.0f);
    EXPECT_EQ(engine.totalWriteTime(), 4u);
    finish(engine);
}

TEST(BusEngine, ASizeChangedDuringARunAppliesToTheNext) {
    Tarn2 t;
    PCIThumpThread engine;
    engine.setCard(&t.card);
    engine.setDmaEngine(MAVK_DMA1);
    engine.setBytes(4096);
    engine.setDirection(1);
    // A count of 0 keeps the run going until told to stop, as the waits below need.
    engine.setCount(0);
    engine.setState(kThumpIdle);
    ASSERT_TRUE(engine.startThread(nullptr));
    engine.setState(kThumpRunning);
    ASSERT_TRUE(waitFor([&] { return engine.totalReadFrames() >= 10; }));
    // The new size and engine are set while the run goes on; the total rate below still uses 4096,
    // so the run keeps the settings it started with.
    engine.setBytes(8 << 20);
    engine.setDmaEngine(MAVK_PIO);
    const uint32_t before = engine.totalReadFrames();
    ASSERT_TRUE(waitFor([&] { return engine.totalReadFrames() >= before + 10; }));
    EXPECT_GT(engine.readRate(), 0) << "still the run's own DMA of its own size";
    // A second start on an engine that already has a thread fails.
    EXPECT_FALSE(engine.startThread(nullptr)) << "one thread per engine";
    finish(engine);
    EXPECT_EQ(engine.totalReadRate(), engine.totalReadFrames() * 4096.0f / engine.totalReadTime());
}

TEST(BusEngine, DestructionEndsAnIdleOrRunningThread) {
    Tarn2 t;
    // A count of 0 leaves the thread running, while 5 may have gone idle, when each engine is
    // destroyed at the end of its loop pass.
    for (int32_t count : {0, 5}) {
        PCIThumpThread engine;
        engine.setCard(&t.card);
        engine.setDmaEngine(MAVK_DMA1);
        engine.setBytes(4096);
        engine.setCount(count);
        engine.setState(kThumpIdle);
        ASSERT_TRUE(engine.startThread(nullptr));
        engine.setState(kThumpRunning);
    }
    // The test passes by ending at all: destruction must stop and join each thread without a hang.
    SUCCEED();
}
