// The vertical thread: the card's verticals in free mode, counted from the
// card's own count, and a card that stops answering and answers again.
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "cardsim/simcard.h"
#include "muxer/simmuxer.h"
#include "quicktime/time/hosttime.h"

namespace muxersim {

void SimMuxer::Tick() {
    AskRealTime("vertical");
    iokit::DriverPatience patience(kCardPatience);
    std::optional<uint32_t> lastCount;
    // When the wait before the last count began: the count then held every
    // vertical up to at least that time, whenever this thread got to read it.
    uint64_t lastWaitNs = 0;
    // The card answered again; its next count tells the verticals of the silence.
    bool answered = false;
    for (;;) {
        const uint64_t waitNs = AudioGetCurrentHostTime();
        const bool waited = verticals_->WaitForVerticalInterrupt();
        if (!waited) NoteFailedCall();
        // The card counts every vertical, also those that passed while this
        // thread was kept from running. A card that cannot tell its count
        // has stopped answering: waiting on would spin on its failures. A
        // wait that the card's silence ended tells as much: asking its count
        // would wait for the card's lock as long again.
        uint32_t count = 0;
        const bool counted = !cardSilent_ && verticals_->GetOutputVerticalInterruptCount(&count);
        const uint64_t now = AudioGetCurrentHostTime();
        std::unique_lock lock(lock_);
        if (stopping_) return;
        if (!counted) {
            cardSilent_ = true;
            StopForSilentCard(lock);
            if (!AwaitAnswer(lock, patience)) return;
            // The card counted on while it did not answer: the count before
            // the silence stays, so the next tells what passed meanwhile.
            answered = true;
            continue;
        }
        // A call of the frame road that failed as the card's lock was let
        // go did not find it silent.
        cardSilent_ = false;
        const uint32_t passed = lastCount ? VerticalsPassed(*lastCount, count, now - lastWaitNs) : 1;
        lastCount = count;
        lastWaitNs = waitNs;
        lastVerticalNs_ = now;
        cardVertical_ = count;
        if (std::exchange(answered, false)) {
            // Every vertical before the newest came while the card was silent
            // or the streams waited for it: none was late.
            silentDue_ = std::exchange(silenceVerticals_, 0) + (passed - 1);
        } else {
            // A period not yet begun when the next vertical comes is late, as
            // is every vertical this thread missed; the newest runs whole.
            lateDue_ += periodsDue_ + (passed - 1);
        }
        periodsDue_ = 1;
        changed_.notify_all();
    }
}

void SimMuxer::NoteFailedCall() {
    // The card says why it answered as one that does not respond (its lock
    // kept past the wait, its state file unusable); a call that failed for
    // another reason leaves it answering.
    if (!simCard_->NotAnsweringReason().empty()) cardSilent_ = true;
}

uint32_t SimMuxer::VerticalsPassed(uint32_t lastCount, uint32_t count, uint64_t elapsedNs) {
    // No card runs faster than 60 frames a second; two more cover a wake
    // that came late by a vertical.
    constexpr uint64_t kShortestPeriodNs = 1'000'000'000 / 60;
    const uint32_t passed = count - lastCount;
    if (passed <= elapsedNs / kShortestPeriodNs + 2) return std::max<uint32_t>(passed, 1);
    // The state was rewritten under the card: a reset, not billions of verticals.
    Log("the card's vertical count jumped from " + std::to_string(lastCount) + " to " + std::to_string(count) +
        ", more than " + std::to_string(elapsedNs / 1'000'000) + " ms explain: counting goes on from there");
    return 1;
}

void SimMuxer::StopForSilentCard(std::unique_lock<std::mutex>& lock) {
    cardStopped_ = true;
    for (Client& client : clients_) {
        client.awaitsCard = client.stoppedBySilence = client.streaming;
        client.streaming = false;
    }
    // No period runs on a card that does not answer: those due are counted
    // with the silence, as the frames their verticals brought are lost.
    silenceVerticals_ += std::exchange(periodsDue_, 0) + std::exchange(lateDue_, 0);
    const std::string reason = simCard_->NotAnsweringReason();
    Log("the card stopped answering" + (reason.empty() ? std::string() : " (" + reason + ")") +
        ": the streams stop until it answers again");
    lock.unlock();
    // The Muxer thread serves this once the period it may be running has
    // ended, the frame that period captured handed to its client; then the
    // frames lent for the output come back to theirs.
    RequestCompletion();
    lock.lock();
    // Only now are the clients told: no frame of theirs is on its way.
    streamsStopped_ = true;
}

bool SimMuxer::AwaitAnswer(std::unique_lock<std::mutex>& lock, iokit::DriverPatience& patience) {
    // Often enough that a card taken up again shows within a moment; a card
    // whose lock another program keeps is asked all along its call's own
    // wait for the lock, which it takes the moment it is let go. A card only
    // slow to let go is thus taken up again a moment later.
    constexpr auto kBetweenAsks = std::chrono::milliseconds(200);
    for (;;) {
        if (changed_.wait_for(lock, kBetweenAsks, [&] { return stopping_; })) return false;
        patience.AskAgain(kCardPatience);
        lock.unlock();
        uint32_t count = 0;
        const bool counted = verticals_->GetOutputVerticalInterruptCount(&count);
        lock.lock();
        if (stopping_) return false;
        if (counted) break;
    }
    cardStopped_ = streamsStopped_ = false;
    cardSilent_ = false;
    for (Client& client : clients_) {
        client.streaming = client.streaming || client.awaitsCard;
        client.awaitsCard = false;
    }
    // Said by the Muxer thread once the card's next count tells what the
    // silence cost (RunMissedPeriods).
    changed_.notify_all();
    return true;
}

}  // namespace muxersim
