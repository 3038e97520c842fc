// Interrupt counts and waits, change events and the auto-circulate state of
// each crosspoint. In instant time a wait is one interrupt that comes at
// once; in real time the verticals come at the frame rate of the running
// format and the other kinds when something fires them.
#include <algorithm>
#include <cstring>

#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"
#include "cardsim/simformats.h"

namespace cardsim {
namespace {

constexpr uint32_t kOutputVertical = 0;
constexpr uint32_t kChangeEvent = 11;

// Field-ID bits of register 21 that each vertical toggles.
struct FieldBit {
    uint32_t kind;
    uint32_t bit;
};
constexpr FieldBit kFieldBits[] = {{0, 23}, {2, 21}, {3, 19}};

// Kinds that follow the frame clock in real time: the three verticals and audio.
bool FollowsFrames(uint32_t kind) { return kind == 0 || kind == 2 || kind == 3 || kind == 4; }

bool WaitableKind(uint32_t kind) {
    return kind < kInterruptKinds && kind != 1 && kind != kChangeEvent && kind != 12 && kind != 13;
}

enum AutoCirculateCommandCode : uint32_t {
    kInit = 0, kStart = 1, kStop = 2, kPause = 3, kFlush = 6, kPreroll = 7, kAbort = 9,
};
enum AutoCirculateStateCode : uint32_t {
    kIdle = 0, kInitialised = 1, kRunning = 2, kPaused = 3, kStopping = 4,
};

uint32_t HostWord(const uint8_t* block, size_t offset) {
    uint32_t word;
    std::memcpy(&word, block + offset, sizeof word);
    return word;
}

}  // namespace

uint64_t SimCard::FramePeriodNs() const {
    const uint32_t reg0 = state_->registers[0];
    return RatePeriodNs((reg0 & 7) | (reg0 >> 22 & 1) << 3);
}

void SimCard::CountInterrupts(uint32_t kind, uint32_t count) {
    state_->interruptCounts[kind] += count;
    for (const auto& f : kFieldBits) {
        if (f.kind == kind && (count & 1) != 0) state_->registers[21] ^= 1u << f.bit;
    }
    if (kind == kOutputVertical && count > 0 && !stopLingers_) {
        for (auto& s : state_->autoCirculateState) {
            if (s == kStopping) s = kIdle;
        }
    }
    RaiseChangeSignal(*state_);
}

void SimCard::RestartFrameClock(uint64_t period, uint64_t now) {
    state_->frameClockEpochNs = now;
    state_->frameClockPeriodNs = period;
    std::fill(std::begin(state_->realTimeFrame), std::end(state_->realTimeFrame), 0);
}

void SimCard::FireInterrupt(uint32_t kind, uint32_t count) {
    if (kind >= kInterruptKinds) return;
    CardLock lock(storage_->Lock());
    CountInterrupts(kind, count);
}

void SimCard::SetInterruptSilent(uint32_t kind, bool silent) {
    CardLock lock(storage_->Lock());
    if (silent) {
        silentKinds_.insert(kind);
    } else {
        silentKinds_.erase(kind);
    }
}

uint32_t SimCard::InterruptCount(uint32_t kind) const {
    CardLock lock(storage_->Lock());
    return kind < kInterruptKinds ? state_->interruptCounts[kind] : 0;
}

uint64_t SimCard::VerticalsAheadNs(uint32_t n) const {
    CardLock lock(storage_->Lock());
    const uint64_t period = FramePeriodNs();
    const uint64_t now = MonotonicNs();
    // A clock not yet running at this rate starts at the next wait: numbered from now.
    const bool running = state_->frameClockPeriodNs == period && state_->frameClockEpochNs <= now;
    const uint64_t epoch = running ? state_->frameClockEpochNs : now;
    return epoch + ((now - epoch) / period + n) * period;
}

void SimCard::SignalChange() {
    CardLock lock(storage_->Lock());
    state_->changePending = 1;
    RaiseChangeSignal(*state_);
}

iokit::IOReturn SimCard::WaitForInterrupt(uint32_t kind, uint32_t timeoutMs, uint64_t* occurred) {
    if (!WaitableKind(kind)) return iokit::kIOReturnBadArgument;
    const uint64_t deadline = MonotonicNs() + uint64_t{timeoutMs} * 1000000u;
    CardLock lock(storage_->Lock());
    const bool silent = silentKinds_.count(kind) != 0;
    if (config_.clock == ClockMode::Instant) {
        if (!silent) CountInterrupts(kind, 1);
        *occurred = silent ? 0 : 1;
        return iokit::kIOReturnSuccess;
    }
    if (!silent && FollowsFrames(kind)) {
        // Every program waiting on the card counts the same frame boundary
        // once: the count follows the boundary's number, not the waiters.
        const uint64_t period = FramePeriodNs();
        const uint64_t now = MonotonicNs();
        // Boundaries are numbered from when the card took up its rate: a new
        // rate, numbered from the old start, would count every vertical that
        // many more frames a second would have had since then.
        if (state_->frameClockPeriodNs != period || state_->frameClockEpochNs > now) RestartFrameClock(period, now);
        const uint64_t frame = (now - state_->frameClockEpochNs) / period + 1;
        const uint64_t boundary = state_->frameClockEpochNs + frame * period;
        if (boundary <= deadline) {
            const uint64_t epoch = state_->frameClockEpochNs;
            lock.SleepUntil(boundary);
            // A program that restarted the clock meanwhile counts from its start.
            if (state_->frameClockEpochNs == epoch && state_->realTimeFrame[kind] < frame) {
                const uint64_t passed = state_->realTimeFrame[kind] == 0 ? 1 : frame - state_->realTimeFrame[kind];
                state_->realTimeFrame[kind] = frame;
                CountInterrupts(kind, static_cast<uint32_t>(passed));
            }
            *occurred = 1;
            return iokit::kIOReturnSuccess;
        }
    }
    const uint32_t before = state_->interruptCounts[kind];
    while (state_->interruptCounts[kind] == before && lock.WaitForChange(*state_, deadline)) {
    }
    *occurred = state_->interruptCounts[kind] != before ? 1 : 0;
    return iokit::kIOReturnSuccess;
}

iokit::IOReturn SimCard::WaitForChange(uint32_t timeoutMs, uint64_t* changed) {
    const uint64_t deadline = MonotonicNs() + uint64_t{timeoutMs} * 1000000u;
    CardLock lock(storage_->Lock());
    if (config_.clock == ClockMode::RealTime) {
        while (state_->changePending == 0 && lock.WaitForChange(*state_, deadline)) {
        }
    }
    *changed = state_->changePending;
    state_->changePending = 0;
    return iokit::kIOReturnSuccess;
}

iokit::IOReturn SimCard::AutoCirculateCommand(const uint8_t* block) {
    const uint32_t command = HostWord(block, 0);
    const uint32_t crosspoint = HostWord(block, 4);
    if (crosspoint >= kCrosspoints) return iokit::kIOReturnBadArgument;
    CardLock lock(storage_->Lock());
    uint32_t& s = state_->autoCirculateState[crosspoint];
    switch (command) {
        case kInit:
            s = kInitialised;
            return iokit::kIOReturnSuccess;
        case kStart:
            s = kRunning;
            return iokit::kIOReturnSuccess;
        case kStop:
            if (s != kIdle) s = kStopping;
            return iokit::kIOReturnSuccess;
        case kPause: {
            const bool pause = HostWord(block, 32) != 0;
            if (pause && s == kRunning) s = kPaused;
            if (!pause && s == kPaused) s = kRunning;
            return iokit::kIOReturnSuccess;
        }
        case kFlush:
        case kPreroll:
            return iokit::kIOReturnSuccess;
        case kAbort:
            s = kIdle;
            return iokit::kIOReturnSuccess;
        default:
            // Status, frame stamps and transfers have selectors of their own;
            // start at time and routed transfers are not this driver's.
            return iokit::kIOReturnBadArgument;
    }
}

}  // namespace cardsim
