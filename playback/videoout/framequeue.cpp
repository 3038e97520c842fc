// The frame road's queue: the playback codec's records copied into a pool
// and queued as timed or immediate on the client's thread, handed to the
// Muxer's output frames and completed on the Muxer's thread. Every source
// frame's completion runs exactly once, whether it is shown, held, flushed
// or dropped by End.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/clock.h"
#include "classes/mavkutilities.h"
#include "quicktime/play/soundoutput.h"
#include "videoout/videooutput.h"

namespace QYX::VO::Brisa {

namespace {

using QYX::Brisa::DecompressRecord;
using QYX::Mux::Brisa::FrameOut;

constexpr uint32_t kFreeRecordWaitTicks = 60;
constexpr uint32_t kSyncFrameWaitTicks = 180;
constexpr uint32_t kFlushWaitTicks = 60;

bool IsSynchronous(const DecompressRecord* r) { return !r->async; }
int64_t ValueOf(const DecompressRecord* r) { return r->frameTime.value.value(); }

// Polls until done() or the deadline in ticks passes.
template <typename Done>
void WaitUntil(uint32_t ticks, useconds_t sleep, Done done) {
    // The deadline may wrap; the signed difference keeps the comparison right across the wrap.
    // done() is checked first, so a met condition ends the wait even when the deadline has already
    // passed.
    const uint32_t deadline = TickCount() + ticks;
    while (!done() && static_cast<int32_t>(TickCount() - deadline) <= 0) usleep(sleep);
}

// The record's frame number: value ÷ duration, one less in reverse play,
// never below 0; the low 32 bits.
uint32_t FrameNumberOf(const DecompressRecord* r) {
    // A zero duration gives frame 0 rather than a division by zero. Example: value 3003 and
    // duration 1001 give 3, or 2 when the rate is negative.
    if (r->frameTime.duration == 0) return 0;
    int64_t n = ValueOf(r) / r->frameTime.duration;
    if (r->frameTime.rate < 0) --n;
    return static_cast<uint32_t>(std::max<int64_t>(n, 0));
}

void Complete(DecompressRecord* r) {
    if (r->completionCallback) r->completionCallback(r);
}

}  // namespace

// How many output frames this record fills at its play rate. Rate 0 and the listed rates take a
// fixed count. Any other rate spreads frames over output slots k = 65536 ÷ |rate| wide, and counts
// the whole slot indices in this frame's span [n·k, (n+1)·k). Example: rate 24576 gives k ≈ 2.667,
// so frames 0, 1 and 2 get 3, 3 and 2, eight in all. When k < 1 a frame can get 0.
uint32_t VideoOutput::GetFrameRepeatCount(const DecompressRecord* record) const {
    const Fixed rate = record->frameTime.rate;
    switch (std::abs(rate)) {
    case 0:
    case 0x10000:
        return 1;
    case 0x8000:
        return 2;
    case 0x547A:
        return 3;
    case 0x4000:
        return 4;
    case 0x2000:
        return 8;
    default:
        break;
    }
    const int32_t duration = record->frameTime.duration;
    if (duration == 0) return 1;
    const double k = std::fabs(65536.0 / rate);
    // n counts frames from firstFrameTime, so the spread of copies starts again at each play's
    // first frame.
    const double n = static_cast<double>((ValueOf(record) - record->firstFrameTime) / duration);
    uint32_t count = 0;
    const double end = std::ceil((n + 1) * k);
    for (double i = std::floor(n * k); i < end; i += 1) {
        if (n * k <= i && i < (n + 1) * k) ++count;
    }
    return count;
}

int32_t VideoOutput::BandDecompress(DecompressRecord* record) {
    // These return before the record is touched or its completion is called.
    if (muxer->IsHardwareUnavailable()) return noHardwareErr;
    if (muxer->HasStreamError()) return paramErr;

    // A local copy: the format choices below shape only this record's frame description, not the
    // muxer's settings.
    QYX::Brisa::Settings local;
    muxer->GetSettings(local);
    const uint32_t w = record->srcWidth;
    const uint32_t h = record->srcHeight;
    const int32_t geometry = local.frameGeometry;
    auto is = [&](uint32_t width, uint32_t height) { return w == width && h == height; };
    // DVCPRO HD and aspect scaling never both hold at geometry 0, since their picture sizes
    // differ, so only one of the two formats is set.
    record->dvcproHDScaling = muxer->SupportsDVCProHD() &&
                              ((geometry == 1 && (is(480, 360) || is(960, 720))) ||
                               (geometry == 0 && (is(640, 540) || is(1280, 1080))));
    if (record->dvcproHDScaling) local.videoOutFormat = 9;
    record->aspectScaling = muxer->SupportsAspectScaling() && geometry == 0 && (is(720, 540) || is(1440, 1080));
    if (record->aspectScaling) local.videoOutFormat = 11;
    record->halfSizeScaling = muxer->SupportsHardwareScaling() &&
                              ((geometry == 2 && is(360, 243)) || (geometry == 3 && is(360, 288)) ||
                               (geometry == 1 && (is(480, 360) || is(640, 360))) ||
                               (geometry == 0 && (is(640, 540) || is(720, 540) || is(960, 540))));
    // Kept before the 'Qrez' and 'R10k'/'R10g' choices, so that the 'Qrez' fallback below can go
    // back to the format the mode and scaling gave.
    const int32_t modeFormat = local.videoOutFormat;
    record->qrezScaling = record->srcFormat == 'Qrez' && muxer->SupportsQrez();
    if (record->qrezScaling) local.videoOutFormat = 10;
    if (record->srcFormat == 'R10k' || record->srcFormat == 'R10g') local.videoOutFormat = 7;

    record->burnInMode = static_cast<uint32_t>(muxer->GetBurnInMode());
    record->fbData = nullptr;
    const auto describeFrame = [&] {
        record->fbWidth = static_cast<uint32_t>(local.GetFBWidth(false));
        record->fbHeight = static_cast<uint32_t>(local.GetFBHeight(false));
        record->fbFormat = local.GetFourCC(false);
        record->fbRowBytes = static_cast<uint32_t>(local.GetRowBytes(false));
        record->fbSize = static_cast<uint32_t>(local.GetFrameSize(false));
    };
    describeFrame();
    record->fbGamma = kGamma22;
    if (record->qrezScaling && VideoOutNeedsPreprocessing(record)) {
        // The card's 'Qrez' scaler enlarges only a picture it takes as it
        // stands; any other is enlarged here, into the mode's own frame.
        record->qrezScaling = 0;
        local.videoOutFormat = modeFormat;
        describeFrame();
    }
    if (VideoOutNeedsPreprocessing(record)) {
        // GetFrameBuffer is given this record's fbSize under the lock that guards convertBuffer
        // and its size.
        std::lock_guard guard(workBufferLock_);
        GetFrameBuffer(&convertBuffer, &convertBufferSize, record->fbSize);
    }
    // Cleared here; QueueTimed attaches any held copies.
    record->heldRecords[0] = record->heldRecords[1] = nullptr;
    record->heldCount = 0;

    const auto displayRate = static_cast<MAVKFrameRate>(settings.frameRate);
    const MAVKFrameRate movieRate =
        GetFrameRateFromScale(record->frameTime.scale, record->frameTime.duration, displayRate);
    pulldownActive = (displayRate == 4 && movieRate == 7) || (displayRate == 3 && movieRate == 6);
    if (record->hasCaptions && !captioner) {
        captioner = std::make_unique<CMAVKLine21Captioner>();
        captioner->InitEncodeBuffer(7);
    }
    const uint32_t frameNumber = FrameNumberOf(record);
    // The queue decides when the completion runs. An immediate record completes when the Muxer
    // takes it; a timed one completes when its first copy's frame completes.
    return IsTimed(record) ? QueueTimed(record, frameNumber, movieRate) : QueueImmediate(record, frameNumber);
}

int32_t VideoOutput::QueueTimed(DecompressRecord* record, uint32_t frameNumber, MAVKFrameRate movieRate) {
    lastTimeScale = record->frameTime.scale;
    // Seeded only when it is 0, after QueueImmediate or at the start; with pulldown active it is
    // not taken from the frame number.
    if (timecodeFrame == 0 && !pulldownActive) timecodeFrame = frameNumber;
    uint32_t copies = GetVaricamRepeatCount(movieRate, static_cast<MAVKFrameRate>(settings.frameRate), cadenceCount);
    // A count of 0 still queues one copy; without pulldown the timecode then snaps back to the
    // frame number.
    if (copies == 0) {
        copies = 1;
        if (!pulldownActive) timecodeFrame = frameNumber;
    }
    if (pulldownActive) {
        // The phase cycles 1, 2, 3, 4 with cadenceCount. A phase-4 frame gets one more copy, and
        // its copies are numbered 4 and 5. Example: cadenceCount 7 gives phase 4, so one copy
        // becomes two.
        record->pulldownPhase = cadenceCount % 4 + 1;
        if (record->pulldownPhase == 4) ++copies;
    }
    record->repeatCount = GetFrameRepeatCount(record);
    // A repeat count of 0 means this rate skips the frame. A heap copy waits, uncompleted, in
    // heldCopies (at most two of them) until a frame that plays carries it.
    if (record->repeatCount == 0) {
        QYX::PTA::SynchronizableLock lock(recordLock);
        auto* copy = heldCopies.size() <= 1 ? new (std::nothrow) DecompressRecord(*record) : nullptr;
        if (copy) {
            heldCopies.push_back(copy);
            return noErr;
        }
        // Two frames held already, or no memory for a third: this one plays.
        record->repeatCount = 1;
    }

    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        // heldCopies never holds more than two, so the two places in heldRecords suffice.
        for (DecompressRecord* held : heldCopies) record->heldRecords[record->heldCount++] = held;
        heldCopies.clear();
        // Every copy needs its own pool record, taken all at once; otherwise none is queued.
        if (freeRecords.size() < copies) {
            // The held frames go with this one, skipped, before it fails.
            CompleteDrpSkippedFrames(record, true);
            record->error = kFrameQueueFull;
            Complete(record);
            return kFrameQueueFull;
        }
        // Only the first copy's FrameComplete completes the source frame and its held frames. The
        // later copies carry the same held pointers but leave them alone.
        record->firstCopy = 1;
        const bool phaseFour = pulldownActive && record->pulldownPhase == 4;
        for (uint32_t i = 0; i < copies; ++i) {
            // The last argument is true only on the last copy.
            SetRP188TimeCode(record, timecodeFrame, true, i == copies - 1);
            if (phaseFour) record->pulldownPhase = i + 4;
            *freeRecords.front() = *record;
            // The pool's list node moves with its record: the road allocates nothing.
            scheduledQueue.splice(scheduledQueue.end(), freeRecords, freeRecords.begin());
            record->firstCopy = 0;
            ++timecodeFrame;
        }
        // cadenceCount moves once per source frame, not once per copy.
        ++cadenceCount;
    }
    // Told with the lock given back: the Muxer's thread takes the record at
    // once and would otherwise wake only to wait for this thread.
    muxer->NotifyFramesQueued();
    return noErr;
}

int32_t VideoOutput::QueueImmediate(DecompressRecord* record, uint32_t frameNumber) {
    // Immediate play breaks the cadence: both values restart, so the next timed frame reseeds the
    // timecode from its own number.
    cadenceCount = 0;
    timecodeFrame = 0;
    record->firstCopy = 1;
    SetRP188TimeCode(record, frameNumber, false, true);
    muxer->SetTransferMode(muxerClient, 0);

    DecompressRecord* slot = nullptr;
    // Polls the pool about every 1000 µs until a record frees up or the wait runs out.
    WaitUntil(kFreeRecordWaitTicks, 1000, [&] {
        QYX::PTA::SynchronizableLock lock(recordLock);
        if (freeRecords.empty()) return false;
        slot = freeRecords.front();
        freeRecords.pop_front();
        return true;
    });
    // No record came in time: the frame fails and its completion runs here, so it is still
    // finished exactly once.
    if (!slot) {
        record->error = kFrameQueueFull;
        Complete(record);
        return kFrameQueueFull;
    }
    *slot = *record;
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        immediateQueue.push_back(slot);
        // Counted so this thread can wait for the Muxer's thread to take a synchronous frame;
        // FrameNew or CompleteOutstanding counts it back down.
        if (IsSynchronous(record)) ++syncPending;
    }
    muxer->NotifyFramesQueued();
    // Returns noErr even when the wait runs out with the frame still queued.
    WaitUntil(kSyncFrameWaitTicks, 125, [&] { return syncPending == 0 || muxer->IsHardwareUnavailable(); });
    return noErr;
}

int32_t VideoOutput::FrameNotification(uint32_t message, void* frame) {
    switch (message) {
    case QYX::Mux::Brisa::kMuxerFrameNew:
        FrameNew(static_cast<FrameOut*>(frame));
        break;
    case QYX::Mux::Brisa::kMuxerFrameComplete:
        FrameComplete(static_cast<FrameOut*>(frame));
        break;
    default:
        break;
    }
    return noErr;
}

DecompressRecord* VideoOutput::GetNextDrp(FrameOut*) {
    // While flushing nothing is taken, so the taken list can drain.
    if (flushing) return nullptr;
    DecompressRecord* chosen = nullptr;
    auto take = [&](RecordList& queue) {
        QYX::PTA::SynchronizableLock lock(recordLock);
        if (queue.empty()) return;
        chosen = queue.front();
        // The record moves, node and all, to takenRecords. Busy and Flush see it there until
        // FrameNew returns it to the pool.
        takenRecords.splice(takenRecords.end(), queue, queue.begin());
    };
    // In scheduled playback a timed frame waits until it is due, unless the output free-runs;
    // immediate frames go out in the meantime.
    if (muxer->IsScheduledPlayback(0)) {
        bool queued = false;
        {
            QYX::PTA::SynchronizableLock lock(recordLock);
            queued = !scheduledQueue.empty();
        }
        if (queued && (muxer->IsFreeRunning(0) || !ScheduledFrameIsTooEarly())) take(scheduledQueue);
    } else {
        take(scheduledQueue);
    }
    if (!chosen) {
        take(immediateQueue);
        // lastTakenTimed records whether the last record taken was timed; while it is set,
        // ScheduledFrameIsTooEarly holds nothing back.
        if (chosen) lastTakenTimed = 0;
    }
    if (chosen && IsTimed(chosen)) lastTakenTimed = 1;
    return chosen;
}

bool VideoOutput::ScheduledFrameIsTooEarly() {
    // With no time base, or with timed frames already flowing, nothing counts as too early.
    if (!timeBase || lastTakenTimed) return false;
    Fixed rate = 0;
    TimeBaseStatus status = 0;
    TimeRecord duration;
    GetTimeBaseRateChangeStatus(timeBase, 0, &rate, &status, nullptr, nullptr, &duration);
    DecompressRecord head;
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        if (scheduledQueue.empty()) return false;
        // Copied under the lock so the time-base calls below run without it.
        head = *scheduledQueue.front();
    }
    ConvertTimeScale(&duration, head.frameTime.scale);
    TimeRecord nowRecord;
    GetTimeBaseTime(head.frameTime.base, head.frameTime.scale, &nowRecord);
    int64_t now = nowRecord.value.value();
    // A pending rate change moves now ahead by its duration, in the direction of play.
    if (rate > 0 && (status & kTimeBaseRateChangePendingForward)) now += duration.value.value();
    if (rate < 0 && (status & kTimeBaseRateChangePendingReverse)) now -= duration.value.value();
    // A frame without a duration is measured against 100 units.
    const int64_t d = head.frameTime.duration > 0 ? head.frameTime.duration : 100;
    const int64_t gap = rate >= 0 ? ValueOf(&head) - now : now - ValueOf(&head);
    // Too early when the head is two or more frame lengths ahead of now. Example: duration 1001,
    // head value 10010 and now 8000 in forward play give a gap of 2010 ≥ 2002, so the frame waits.
    return gap >= 2 * d;
}

void VideoOutput::FrameNew(FrameOut* frame) {
    if (DecompressRecord* record = GetNextDrp(frame)) {
        CopyDrpToFrame(record, frame);
        // Counted until FrameComplete; Flush waits for this count to reach 0.
        AtomicIncrement(&framesInFlight, 1, false);
        // An immediate record completes here, when it is taken; a timed one completes at
        // FrameComplete.
        if (!IsTimed(record)) Complete(record);
        if (IsSynchronous(record)) --syncPending;
        // The pool record goes back at once; FrameComplete reads the frame's own record slot, not
        // this one.
        if (!record->completed) {
            record->completed = 1;
            QYX::PTA::SynchronizableLock lock(recordLock);
            // A flush may have let go of the taken records already.
            const auto taken = std::find(takenRecords.begin(), takenRecords.end(), record);
            // After a flush has cleared takenRecords the record is no longer listed, so it joins
            // the pool as a new entry.
            if (taken != takenRecords.end()) {
                freeRecords.splice(freeRecords.end(), takenRecords, taken);
            } else {
                freeRecords.push_back(record);
            }
        }
    } else {
        // No record: the frame goes back empty, and FrameComplete skips it.
        frame->attachedRecord = 0;
        frame->GetRecordSlot()->fbData = nullptr;
        frame->GetRecordSlot()->srcData = nullptr;
    }
    muxer->ReleaseFrame(frame);
}

void VideoOutput::FrameComplete(FrameOut* frame) {
    if (frame->attachedRecord != 0) {
        DecompressRecord* slot = frame->GetRecordSlot();
        // Only a shown frame (not failed, skipped or repeat-0) moves the last-shown time; in
        // reverse the shown time is one duration earlier.
        if (slot->error == 0 && !slot->skipped && slot->repeatCount != 0) {
            int64_t shown = ValueOf(slot);
            if (slot->frameTime.rate < 0) shown -= slot->frameTime.duration;
            lastShownTime = static_cast<uint32_t>(shown);
            lastShownScale = slot->frameTime.scale;
            lastShownImmediate = IsTimed(slot) ? 0 : 1;
        }
        // Only the first copy of a timed frame completes it, with its held frames marked skipped
        // as the frame was.
        if (slot->firstCopy && IsTimed(slot)) {
            CompleteDrpSkippedFrames(slot, slot->skipped);
            Complete(slot);
        }
        AtomicIncrement(&framesInFlight, -1, true);
        frame->attachedRecord = 0;
    }
    muxer->ReleaseFrame(frame);
}

int32_t VideoOutput::CompleteDrpSkippedFrames(DecompressRecord* record, bool skipped) {
    // heldRecords has two places, so a larger count is clamped.
    const uint32_t count = std::min<uint32_t>(record->heldCount, 2);
    for (uint32_t i = 0; i < count; ++i) {
        DecompressRecord* held = record->heldRecords[i];
        if (!held || held->completed) continue;
        held->completed = 1;
        held->skipped = skipped;
        Complete(held);
        // Held copies were made with new in QueueTimed; the pointer is cleared so this record
        // never reaches the copy again.
        delete held;
        record->heldRecords[i] = nullptr;
    }
    return noErr;
}

bool VideoOutput::Busy() {
    QYX::PTA::SynchronizableLock lock(recordLock);
    const bool queued = !immediateQueue.empty() || !scheduledQueue.empty() || !takenRecords.empty();
    // With the hardware gone nothing will drain, so the queue is not reported busy.
    return queued && !muxer->IsHardwareUnavailable();
}

void VideoOutput::Flush() {
    TimeRecord nowRecord;
    GetTimeBaseTime(timeBase, lastTimeScale, &nowRecord);
    const int64_t now = nowRecord.value.value();
    // First waits, up to its timeout, while the scheduled head sits at the present time. In
    // forward play it waits while the head's value equals now; in reverse, while now has not
    // passed it.
    WaitUntil(kFlushWaitTicks, 1000, [&] {
        QYX::PTA::SynchronizableLock lock(recordLock);
        if (scheduledQueue.empty()) return true;
        const DecompressRecord* head = scheduledQueue.front();
        if (head->frameTime.rate < 0) return now > ValueOf(head);
        return ValueOf(head) != now;
    });

    // From here GetNextDrp hands out nothing.
    flushing = 1;
    WaitUntil(kFlushWaitTicks, 1000, [&] {
        QYX::PTA::SynchronizableLock lock(recordLock);
        return takenRecords.empty() || muxer->IsHardwareUnavailable();
    });
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        // Records still taken after the wait leave the list; FrameNew returns each one to the pool
        // itself.
        takenRecords.clear();
    }
    muxer->FlushOutput(&nowRecord, 0);
    // Waits for every frame handed to the Muxer to complete.
    WaitUntil(kFlushWaitTicks, 1000, [&] { return std::atomic_ref<int32_t>(framesInFlight).load() <= 0; });

    // Only then are the queued records completed as skipped.
    CompleteOutstanding();
    muxer->SetTransferMode(muxerClient, 0);
    flushing = 0;
    lastTakenTimed = 0;
}

void VideoOutput::CompleteOutstanding() {
    // Taken records are not here: the Muxer's thread completes what it took
    // (Flush lets it), and once End has cleared the callback nothing stays taken.
    // Each record goes back to the pool; a frame completes once, through its
    // first copy, with the frames held back for it.
    auto drain = [&](RecordList& queue) {
        for (;;) {
            DecompressRecord* record = nullptr;
            {
                QYX::PTA::SynchronizableLock lock(recordLock);
                if (queue.empty()) return;
                record = queue.front();
                queue.pop_front();
                // The record is back in the pool, under the lock, before its completion runs.
                freeRecords.push_back(record);
            }
            // Lets a QueueImmediate that is waiting on syncPending return.
            if (IsSynchronous(record)) --syncPending;
            if (record->completed) continue;
            record->completed = 1;
            record->skipped = 1;
            const bool timed = IsTimed(record);
            // A later copy of a timed frame only frees its record; the first copy completes the
            // frame.
            if (timed && !record->firstCopy) continue;
            if (timed) CompleteDrpSkippedFrames(record, true);
            Complete(record);
        }
    };
    drain(scheduledQueue);
    drain(immediateQueue);
    RecordList held;
    {
        QYX::PTA::SynchronizableLock lock(recordLock);
        // Swapped out so the completions run without recordLock.
        held.swap(heldCopies);
    }
    for (DecompressRecord* copy : held) {
        copy->skipped = 1;
        Complete(copy);
        delete copy;
    }
}

}  // namespace QYX::VO::Brisa
