#include "quicktime/time/timebase.h"

#include <mutex>
#include <new>
#include <optional>

#include "base/clock.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/toolbox/memory.h"

namespace {

struct ClockReading {
    int64_t value = 0;
    TimeScale scale = 0;
};

int64_t SaturateInt64(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// value counted in `from` units per second, counted in `to` units; both > 0.
int64_t Rescale(int64_t value, TimeScale from, TimeScale to) {
    return SaturateInt64(static_cast<__int128>(value) * to / from);
}

}  // namespace

// The clock is read without the lock held: a clock component may itself ask
// this time base for its time.
struct TimeBaseRecord {
    std::mutex lock;
    ComponentInstance clock = nullptr;
    TimeScale scale = kMicrosecondScale;  // of the time base's own values
    int64_t anchorValue = 0;
    ClockReading anchor;  // its scale is the one every clock reading is brought to
    Fixed rate = 0;       // last set
    Fixed running = 0;    // in effect now
    bool pending = false;
    int64_t pendingAt = 0;  // clock value (anchor scale) at which `rate` takes over
    int64_t lastNow = 0;    // the clock's value when last read (anchor scale)

    // The time at clock value c, with the rate in effect.
    int64_t ValueAt(int64_t c) const {
        const __int128 delta = (static_cast<__int128>(c) - anchor.value) * running * scale;
        return SaturateInt64(anchorValue + delta / (static_cast<__int128>(anchor.scale) * 65536));
    }

    // The clock's value in the anchor's scale. A clock that cannot be read
    // leaves the time where it was last read.
    int64_t ClockNow(const std::optional<ClockReading>& reading) {
        if (reading) lastNow = InAnchorScale(*reading);
        return lastNow;
    }

    int64_t InAnchorScale(const ClockReading& reading) const {
        return reading.scale == anchor.scale ? reading.value : Rescale(reading.value, reading.scale, anchor.scale);
    }

    // Makes a pending change take effect once the clock has reached it.
    void Settle(int64_t now) {
        if (!pending || now < pendingAt) return;
        anchorValue = ValueAt(pendingAt);
        anchor.value = pendingAt;
        running = rate;
        pending = false;
    }

    void Reanchor(int64_t now) {
        anchorValue = ValueAt(now);
        anchor.value = now;
    }
};

namespace {

std::optional<ClockReading> ReadClock(ComponentInstance clock) {
    if (!clock) return ClockReading{static_cast<int64_t>(MicrosecondsNow()), kMicrosecondScale};
    TimeRecord now;
    if (ClockGetTime(clock, &now) != noErr || now.scale <= 0) return std::nullopt;
    return ClockReading{now.value.value(), now.scale};
}

ComponentInstance ClockOf(TimeBase tb) {
    std::lock_guard guard(tb->lock);
    return tb->clock;
}

void Fill(TimeRecord* tr, int64_t value, TimeScale scale, TimeBase base) {
    if (!tr) return;
    tr->value = wide::from(value);
    tr->scale = scale;
    tr->base = base;
}

// How long the master clock wants before a change from `from` to `to`, in
// the clock's scale; none when the change can happen at once. The clock's
// times may count from any origin, so only their difference is used.
std::optional<ClockReading> RateChangeDelay(ComponentInstance clock, Fixed from, Fixed to) {
    if (!clock || CallComponentCanDo(clock, kClockGetTimesForRateChangeSelect) <= 0) return std::nullopt;
    TimeRecord current;
    TimeRecord preferred;
    TimeRecord safeIncrement;
    if (ClockGetTimesForRateChange(clock, from, to, &current, &preferred, &safeIncrement) != noErr ||
        current.scale <= 0 || preferred.scale <= 0) {
        return std::nullopt;
    }
    const int64_t delay =
        Rescale(preferred.value.value(), preferred.scale, current.scale) - current.value.value();
    if (delay <= 0) return std::nullopt;
    return ClockReading{delay, current.scale};
}

}  // namespace

TimeBase NewTimeBase() {
    if (!quicktime::TakeAllocation()) return nullptr;
    auto* tb = new (std::nothrow) TimeBaseRecord;
    if (!tb) return nullptr;
    tb->anchor = *ReadClock(nullptr);
    tb->lastNow = tb->anchor.value;
    return tb;
}

void DisposeTimeBase(TimeBase tb) { delete tb; }

void SetTimeBaseMasterClock(TimeBase tb, ComponentInstance clock) {
    if (!tb) return;
    const auto before = ReadClock(ClockOf(tb));
    const auto after = ReadClock(clock);
    std::lock_guard guard(tb->lock);
    const int64_t now = tb->ClockNow(before);
    tb->Settle(now);
    tb->anchorValue = tb->ValueAt(now);
    // A change pending on the old clock's time happens now instead.
    tb->running = tb->rate;
    tb->pending = false;
    tb->anchor = after ? *after : ClockReading{0, kMicrosecondScale};
    tb->lastNow = tb->anchor.value;
    tb->clock = clock;
}

ComponentInstance GetTimeBaseMasterClock(TimeBase tb) { return tb ? ClockOf(tb) : nullptr; }

void SetTimeBaseTime(TimeBase tb, const TimeRecord* tr) {
    if (!tb || !tr) return;
    const auto reading = ReadClock(ClockOf(tb));
    std::lock_guard guard(tb->lock);
    const int64_t now = tb->ClockNow(reading);
    tb->Settle(now);
    // A stop still waiting for the clock's moment takes effect now: the time
    // of a stopped time base stands where it is set, rather than running on
    // from there until the clock's frame boundary.
    if (tb->pending && tb->rate == 0) {
        tb->running = 0;
        tb->pending = false;
    }
    tb->anchorValue = tr->value.value();
    tb->anchor.value = now;
    if (tr->scale > 0) tb->scale = tr->scale;
}

TimeValue GetTimeBaseTime(TimeBase tb, TimeScale s, TimeRecord* tr) {
    if (!tb) {
        Fill(tr, 0, s, nullptr);
        return 0;
    }
    const auto reading = ReadClock(ClockOf(tb));
    int64_t value = 0;
    TimeScale scale = s;
    {
        std::lock_guard guard(tb->lock);
        const int64_t now = tb->ClockNow(reading);
        tb->Settle(now);
        value = tb->ValueAt(now);
        if (scale <= 0) {
            scale = tb->scale;
        } else if (scale != tb->scale) {
            value = Rescale(value, tb->scale, scale);
        }
    }
    Fill(tr, value, scale, tb);
    return static_cast<TimeValue>(value);
}

void SetTimeBaseRate(TimeBase tb, Fixed r) {
    if (!tb) return;
    Fixed from = 0;
    ComponentInstance clock = nullptr;
    {
        std::lock_guard guard(tb->lock);
        from = tb->rate;
        clock = tb->clock;
    }
    if (from == r) return;
    // The clock may take its time to answer (the card's waits for a frame
    // boundary), so it is asked before the time is read.
    const auto delay = RateChangeDelay(clock, from, r);
    const auto reading = ReadClock(clock);
    std::lock_guard guard(tb->lock);
    const int64_t now = tb->ClockNow(reading);
    tb->Settle(now);
    tb->rate = r;
    const int64_t wait = delay ? tb->InAnchorScale(*delay) : 0;
    if (wait > 0) {
        tb->pending = true;
        tb->pendingAt = now + wait;
        return;
    }
    tb->Reanchor(now);
    tb->running = r;
    tb->pending = false;
}

Fixed GetTimeBaseRate(TimeBase tb) {
    if (!tb) return 0;
    std::lock_guard guard(tb->lock);
    return tb->rate;
}

Fixed GetTimeBaseEffectiveRate(TimeBase tb) {
    if (!tb) return 0;
    const auto reading = ReadClock(ClockOf(tb));
    std::lock_guard guard(tb->lock);
    tb->Settle(tb->ClockNow(reading));
    return tb->running;
}

OSErr GetTimeBaseRateChangeStatus(TimeBase tb, TimeScale scale, Fixed* rateChangedTo, TimeBaseStatus* flags,
                                  TimeRecord* rateChangeTimeBaseTime, TimeRecord* rateChangeWallTime,
                                  TimeRecord* rateChangeTimeBaseDuration) {
    if (!tb) return paramErr;
    const auto reading = ReadClock(ClockOf(tb));
    std::lock_guard guard(tb->lock);
    const int64_t now = tb->ClockNow(reading);
    tb->Settle(now);
    const TimeScale s = scale > 0 ? scale : tb->scale;
    const int64_t changeAt = tb->pending ? tb->pendingAt : now;
    const Fixed to = tb->pending ? tb->rate : tb->running;
    if (rateChangedTo) *rateChangedTo = to;
    if (flags) {
        *flags = !tb->pending ? 0
                 : to > 0     ? kTimeBaseRateChangePendingForward
                 : to < 0     ? kTimeBaseRateChangePendingReverse
                              : 0;
    }
    Fill(rateChangeTimeBaseTime, Rescale(tb->ValueAt(changeAt), tb->scale, s), s, tb);
    Fill(rateChangeWallTime, changeAt, tb->anchor.scale, nullptr);
    Fill(rateChangeTimeBaseDuration, Rescale(changeAt - now, tb->anchor.scale, s), s, tb);
    return noErr;
}

void ConvertTimeScale(TimeRecord* theTime, TimeScale newScale) {
    if (!theTime || theTime->scale <= 0 || newScale <= 0) return;
    theTime->value = wide::from(Rescale(theTime->value.value(), theTime->scale, newScale));
    theTime->scale = newScale;
}

namespace {
void AddSigned(TimeRecord* dst, const TimeRecord* src, int sign) {
    if (!dst || !src || src->scale <= 0) return;
    if (dst->scale <= 0) dst->scale = src->scale;
    const int64_t delta = Rescale(src->value.value(), src->scale, dst->scale);
    dst->value =
        wide::from(SaturateInt64(static_cast<__int128>(dst->value.value()) + sign * static_cast<__int128>(delta)));
}
}  // namespace

void AddTime(TimeRecord* dst, const TimeRecord* src) { AddSigned(dst, src, 1); }

void SubtractTime(TimeRecord* dst, const TimeRecord* src) { AddSigned(dst, src, -1); }
