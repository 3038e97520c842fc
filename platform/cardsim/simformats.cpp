/*
 * Answers what the card's detectors and clocks know through linear scans of two constant tables
 * and one clock read, keeping no state of its own. Detect maps a format number to its detector
 * entry, RatePeriodNs turns a rate code into a frame length from its exact fraction, and
 * MonotonicNs gives the clock the frame boundaries are counted on.
 */
#include "cardsim/simformats.h"

#include <time.h>

#include <algorithm>
#include <iterator>

namespace cardsim {
namespace {

constexpr Detection kDetections[] = {
    {32, 1, 4, false}, {35, 1, 6, false}, {34, 1, 7, false},
    {33, 2, 5, false},
    {5, 3, 1, false},  {4, 3, 2, false},  {21, 3, 7, false}, {17, 3, 8, false},
    {3, 4, 3, false},  {2, 4, 4, false},  {1, 4, 5, false},  {7, 4, 6, false},  {6, 4, 7, false},
    {9, 4, 3, true},   {8, 4, 4, true},   {10, 4, 5, true},  {12, 4, 6, true},  {11, 4, 7, true},
    {16, 8, 6, false}, {15, 8, 7, false}, {14, 8, 6, true},  {13, 8, 7, true},
    {67, 9, 6, false}, {66, 9, 7, false}, {65, 9, 13, false}, {64, 9, 14, false},
};

// Frames per second of each rate code, as a fraction.
struct FrameRate {
    uint32_t code;
    uint64_t numerator;
    uint64_t denominator;
};
constexpr FrameRate kFrameRates[] = {
    {1, 60, 1},     {2, 60000, 1001}, {3, 30, 1},  {4, 30000, 1001}, {5, 25, 1},
    {6, 24, 1},     {7, 24000, 1001}, {8, 50, 1},  {13, 15, 1},      {14, 15000, 1001},
};
// Index of code 4 (30000/1001) in kFrameRates, the fallback for an unknown code; it has to move if
// that entry moves.
constexpr size_t kRate2997 = 3;

}  // namespace

const Detection* Detect(uint32_t format) {
    const auto* found = std::find_if(std::begin(kDetections), std::end(kDetections),
                                     [format](const Detection& d) { return d.format == format; });
    return found == std::end(kDetections) ? nullptr : found;
}

uint64_t RatePeriodNs(uint32_t rateCode) {
    const auto* found = std::find_if(std::begin(kFrameRates), std::end(kFrameRates),
                                     [rateCode](const FrameRate& r) { return r.code == rateCode; });
    const FrameRate& r = found == std::end(kFrameRates) ? kFrameRates[kRate2997] : *found;
    // Truncating integer division: code 2 gives 1000000000 * 1001 / 60000 = 16683333 ns, the
    // fraction of a nanosecond dropped.
    return 1000000000u * r.denominator / r.numerator;
}

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are scaled to nanoseconds before adding; the product fits easily in 64 bits.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // namespace cardsim
