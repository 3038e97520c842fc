// The play-out's account of the frames on air, one look a vertical: which
// frame of the looped movie the card showed, and how that follows the frame
// before. A pass of the movie is known by the loop's restarts rather than by
// the frame numbers alone: under load a pass can end long before its last
// frame (the movie's time runs on while the output starves), so a step back
// to the movie's start is a new pass only when the movie was restarted in
// between, and out of order otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace soak {

struct PlayFigures {
    uint64_t expected = 0;      // verticals from the first frame of the movie on air to the last
    uint64_t shown = 0;         // verticals that showed the movie's next frame
    uint64_t dropped = 0;       // frames of the movie never on air
    uint64_t repeated = 0;      // verticals that held the frame before
    uint64_t outOfOrder = 0;    // frames shown after a later one of the same pass
    uint64_t doubled = 0;       // frames shown twice in one pass of the movie
    uint64_t checkedEqual = 0;  // verticals whose frame on air was a frame of the movie byte for byte
    uint64_t notTheMovie = 0;   // verticals whose frame on air was no frame of the movie
    uint64_t unwatched = 0;     // verticals the watcher did not see
};

class PlayTally {
public:
    explicit PlayTally(uint32_t frameCount) : frameCount_(frameCount), seenThisPass_(frameCount, false) {}

    // The frame on air in `period` (-1: no frame of the movie), and how many
    // times the movie had been restarted when it was seen: read after the
    // frame, since the count goes up before a new pass's first frame is
    // handed over.
    void Count(uint64_t period, int64_t frame, uint64_t restarts);

    const PlayFigures& Figures() const { return figures_; }

private:
    // A frame of the same pass that follows the one before.
    void Forward(uint32_t n, uint32_t before, uint64_t missed);
    void NewPass(uint32_t n, uint32_t before, uint64_t missed, uint64_t passesUnseen);

    uint32_t frameCount_;
    uint64_t lastPeriod_ = 0;
    uint64_t firstPeriod_ = 0;
    int64_t lastFrame_ = -1;
    uint64_t passRestarts_ = 0;  // the restarts when this pass began on air
    std::vector<bool> seenThisPass_;
    PlayFigures figures_;
};

}  // namespace soak
