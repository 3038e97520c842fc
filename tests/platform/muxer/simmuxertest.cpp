/*
 * Provides the helpers the Muxer tests share. SimMuxerTest swaps the fixture's card and Muxer for
 * a simulated card whose state lives in a new temporary folder, and RemoveStateFolder undoes that.
 * FakeClient opens a Muxer client and starts it streaming. Its static callback records each
 * message with the Muxer's current period under a mutex, fills new output frames, and gives each
 * frame back unless `keep` holds on to it.
 */
#include "simmuxertest.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "classes/mavksimcards.h"

namespace simmuxertest {

std::string SimMuxerTest::CardInStateFolder(cardsim::ClockMode clock) {
    muxer_.reset();
    cards_.reset();
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array, and
    // afterwards it holds the created path.
    char pattern[] = "/tmp/tarn-muxer-state-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "no folder for the card's state";
        return {};
    }
    std::string error;
    EXPECT_TRUE(MAVKAddSimCards("8:TARN2", pattern, clock, &error)) << error;
    return pattern;
}

void SimMuxerTest::RemoveStateFolder(const std::string& dir) {
    cardsim::SimBus::Instance().Clear();
    std::filesystem::remove_all(dir);
}

FakeClient::FakeClient(SimMuxer& muxer, int32_t direction, int32_t transferMode)
    : muxer_(muxer), direction_(direction), id_(muxer.OpenClient()) {
    EXPECT_NE(id_, 0);
    EXPECT_TRUE(muxer_.AcquireChannel(id_, direction_));
    muxer_.SetTransferMode(id_, transferMode);
    muxer_.SetFrameCallback(id_, Callback, this);
    EXPECT_EQ(muxer_.StartStreaming(id_), 0);
}

FakeClient::~FakeClient() {
    muxer_.StopStreaming(id_);
    muxer_.ClearFrameCallback(id_);
    muxer_.ReleaseChannel(id_);
    muxer_.CloseClient(id_);
}

std::vector<FakeClient::Event> FakeClient::Events() const {
    std::lock_guard guard(lock_);
    return events_;
}

std::vector<uint32_t> FakeClient::MessagesIn(uint64_t period) const {
    std::vector<uint32_t> messages;
    for (const Event& e : Events()) {
        if (e.period == period) messages.push_back(e.message);
    }
    return messages;
}

int32_t FakeClient::Callback(void* refcon, uint32_t message, void* frame) {
    auto* self = static_cast<FakeClient*>(refcon);
    // Captured frames arrive as FrameIn and all others as FrameOut; casting through the real type
    // first gives the correct Frame base pointer, which is recorded and released.
    Frame* base = message == QYX::Mux::Brisa::kMuxerFrameCaptured
                      ? static_cast<Frame*>(static_cast<FrameIn*>(frame))
                      : static_cast<Frame*>(static_cast<FrameOut*>(frame));
    {
        std::lock_guard guard(self->lock_);
        self->events_.push_back({self->muxer_.Periods(), message, base});
    }
    if (message == QYX::Mux::Brisa::kMuxerFrameNew && self->fill) self->fill(*static_cast<FrameOut*>(frame));
    // When `keep` returns true the frame stays with the client, and something else must release it
    // later.
    if (self->keep && self->keep(message, frame)) return 0;
    self->muxer_.ReleaseFrame(base);
    return 0;
}

}  // namespace simmuxertest
