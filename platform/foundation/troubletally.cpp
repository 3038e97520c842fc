/*
 * Keeps one count per kind between log lines. Note says the first trouble of a run at once through
 * its own line, then only counts, flushing totals once a minute has passed since the last line.
 * End flushes and closes the run.
 */
#include "foundation/troubletally.h"

#include <algorithm>
#include <utility>

namespace fnd {

TroubleTally::TroubleTally(std::span<const Describe> kinds, std::string totalsIntro,
                           std::function<void(const std::string&)> say)
    : kinds_(kinds.begin(), kinds.end()),
      totalsIntro_(std::move(totalsIntro)),
      say_(std::move(say)),
      counts_(kinds_.size()) {}

void TroubleTally::Note(size_t kind, uint64_t amount, const std::function<std::string()>& line, uint64_t nowNs) {
    // A kind beyond the table given at construction is dropped without a word.
    if (kind >= counts_.size()) return;
    if (!running_) {
        running_ = true;
        lastLineNs_ = nowNs;
        say_(line());
        return;
    }
    ++counts_[kind].times;
    counts_[kind].amount += amount;
    // For example, with the last line at 10 s and now at 69 s, 59 s have passed; that is under the
    // 60 s interval, so nothing is said yet.
    if (nowNs - lastLineNs_ < kTotalsIntervalNs) return;
    lastLineNs_ = nowNs;
    SayTotals();
}

void TroubleTally::End() {
    SayTotals();
    running_ = false;
}

void TroubleTally::SayTotals() {
    if (std::all_of(counts_.begin(), counts_.end(), [](const Count& c) { return c.times == 0; })) return;
    std::string totals;
    for (size_t kind = 0; kind < counts_.size(); ++kind) {
        if (counts_[kind].times == 0) continue;
        totals += (totals.empty() ? "" : "; ") + kinds_[kind](counts_[kind].times, counts_[kind].amount);
        // Each count is cleared as it is said, so a totals line covers only the time since the
        // previous line.
        counts_[kind] = {};
    }
    say_(totalsIntro_ + totals);
}

}  // namespace fnd
