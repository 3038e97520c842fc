// A simulated Muxer on a simulated card for each test, and small clients that
// answer its frames as the components do.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "support/simmuxerfixture.h"

namespace simmuxertest {

using muxersim::SimMuxer;
using QYX::Mux::Brisa::Frame;
using QYX::Mux::Brisa::FrameIn;
using QYX::Mux::Brisa::FrameOut;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

constexpr uint32_t kNew = QYX::Mux::Brisa::kMuxerFrameNew;

class SimMuxerTest : public SimMuxerFixture {
protected:
    // The fixture's card and Muxer give way to a TARN 2 as board 0 whose
    // state lies in a file of a new folder, as programs share a card; the
    // folder's path, empty when it could not be made.
    std::string CardInStateFolder(cardsim::ClockMode clock);
    // Takes the card away and removes its folder.
    void RemoveStateFolder(const std::string& dir);
};

// A client of one direction. By default it gives every frame back at once,
// filling output frames with `fill` first; it writes down each message with
// the period it came in.
class FakeClient {
public:
    struct Event {
        uint64_t period;
        uint32_t message;
        Frame* frame;
    };

    FakeClient(SimMuxer& muxer, int32_t direction, int32_t transferMode);
    ~FakeClient();
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    QYX::Mux::Brisa::MuxerClient id() const { return id_; }
    std::vector<Event> Events() const;
    std::vector<uint32_t> MessagesIn(uint64_t period) const;

    // What the client does with a frame; runs on the Muxer thread.
    std::function<void(FrameOut&)> fill;
    std::function<bool(uint32_t message, void* frame)> keep;  // true: keep it for now

private:
    static int32_t Callback(void* refcon, uint32_t message, void* frame);

    SimMuxer& muxer_;
    int32_t direction_;
    QYX::Mux::Brisa::MuxerClient id_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace simmuxertest
