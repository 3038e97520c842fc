// A track's samples in a row whose pictures could not be made (a damaged
// stretch, samples shorter than their pictures): said where the run starts,
// and counted where it ends, when a sample is drawn again or the road that
// drew them ends. A sample tried again within the run counts once.
#pragma once

#include <cstdint>
#include <string>

namespace quicktime {

class UndrawnSamples {
public:
    UndrawnSamples() = default;
    ~UndrawnSamples();
    UndrawnSamples(const UndrawnSamples&) = delete;
    UndrawnSamples& operator=(const UndrawnSamples&) = delete;

    // Sample `sample` (from 0) made no picture; `start` is said when it
    // begins a run.
    void Failed(uint32_t sample, const std::string& start);
    // Sample `sample` made its picture.
    void Drawn(uint32_t sample);

private:
    uint64_t inARow_ = 0;
    uint32_t first_ = 0;
    uint32_t last_ = 0;
};

}  // namespace quicktime
