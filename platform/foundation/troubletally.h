// Trouble of a few kinds that can come again and again while something runs
// (frames late for the card on a busy machine): the first of a run is said
// in a line of its own, as it comes; the rest are counted, and said in one
// line of running totals when the run ends, or a minute after the last such
// line while the trouble goes on. A log then tells what went wrong and how
// much in a few lines, however long it lasts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fnd {

class TroubleTally {
public:
    // How a kind's count reads in the totals: its times and the amount they add up to.
    using Describe = std::string (*)(uint64_t times, uint64_t amount);
    // kinds: one per kind, by index; say: writes a line (to the log).
    TroubleTally(std::span<const Describe> kinds, std::string totalsIntro, std::function<void(const std::string&)> say);
    TroubleTally(const TroubleTally&) = delete;
    TroubleTally& operator=(const TroubleTally&) = delete;

    static constexpr uint64_t kTotalsIntervalNs = 60'000'000'000;

    // One trouble of the kind, `amount` of it, at nowNs (a monotonic clock);
    // `line` makes its own line when it is the first of the run.
    void Note(size_t kind, uint64_t amount, const std::function<std::string()>& line, uint64_t nowNs);
    // The run ended: what was counted since the last line is said, and the
    // next trouble begins a new run. The owner calls it at its end too.
    void End();

private:
    void SayTotals();

    struct Count {
        uint64_t times = 0;
        uint64_t amount = 0;
    };
    std::vector<Describe> kinds_;
    std::string totalsIntro_;
    std::function<void(const std::string&)> say_;
    std::vector<Count> counts_;  // since the last line, by kind
    bool running_ = false;       // a run's first line was said
    uint64_t lastLineNs_ = 0;
};

}  // namespace fnd
