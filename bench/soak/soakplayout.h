// Play-out of a movie through the player's road: the player's movie and its
// video output client, the playback codec and the video output on the
// free-running simulated Muxer, looped at its end as a person loops a clip.
// A watcher looks at the card after every vertical: which frame of the movie
// the output frame register shows, known by a hash of its bytes in card
// memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cardsim/simcard.h"
#include "muxer/simmuxer.h"
#include "soakframes.h"
#include "soaktally.h"

namespace tarntv {
class MyMovie;
}  // namespace tarntv
class MyVideoOut;

namespace soak {

// Writes a 1080 'v210' movie of the input signal's frames 0 to count - 1
// at 29.97 and answers the hash of each frame; empty when it was not made.
std::vector<uint64_t> MakePlayOutMovie(const std::string& path, SignalFrames& frames, uint32_t count);

class PlayRun {
public:
    PlayRun(muxersim::SimMuxer& muxer, cardsim::SimCard& card, std::string path, std::vector<uint64_t> hashes);
    ~PlayRun();
    PlayRun(const PlayRun&) = delete;
    PlayRun& operator=(const PlayRun&) = delete;

    // Opens the movie, starts the video output on it and plays; false with
    // the failure set. Start, Pump and Finish run on one thread.
    bool Start();
    // The movie's task; once it has stopped at its end, back to the start as the player's loop goes.
    void Pump();
    void Finish();
    // On the watcher's thread: checks the frame on air once a vertical has
    // passed since the last look.
    void Watch();

    const PlayFigures& Figures() const { return tally_.Figures(); }
    const std::string& Failure() const { return failure_; }

private:
    muxersim::SimMuxer& muxer_;
    cardsim::SimCard& card_;
    std::string path_;
    std::unordered_map<uint64_t, uint32_t> frameOfHash_;
    std::unique_ptr<tarntv::MyMovie> movie_;
    std::unique_ptr<MyVideoOut> out_;
    void* window_ = nullptr;
    std::string failure_;
    // Times the movie was sent back to its start, told to the watcher.
    std::atomic<uint64_t> restarts_{0};
    // The watcher's own.
    uint64_t lastPeriod_ = 0;
    PlayTally tally_;
};

}  // namespace soak
