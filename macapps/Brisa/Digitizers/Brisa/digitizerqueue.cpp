// The road of a captured frame: the Muxer's thread queues frames under the
// queue lock (after the pulldown test of the current mode); the host's
// thread hands out the oldest due frame with its time, and takes it back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Brisa/digitizer.h"
#include "base/clock.h"
#include "componentsupport/media/framemove.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/time/hosttime.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/time/timebase.h"

namespace QYX::VDO::Brisa {

namespace {

using QYX::LWE::OSStatus;

// Waits on another thread's progress are bounded at one second.
constexpr uint32_t kWaitTicks = 60;

// Host clock in nanoseconds, the value that frame hostTime is compared against in FrameIsDue and
// with discardThreshold_.
uint64_t HostNanosecondsNow() { return AudioConvertHostTimeToNanos(AudioGetCurrentHostTime()); }

// Every RP-188 read in this file uses the 30-frame timecode format.
CRP188 TimecodeOf(FrameIn* frame) { return CRP188(frame->GetFrameInfo().rp188, kTimecodeFormat30); }

// A frame whose DBB lacks bit 17 is treated as carrying no timecode. ProcessDVCProHDVariCamBits
// applies the same test.
bool TimecodePresent(FrameIn* frame) { return (frame->GetFrameInfo().rp188.DBB & (1u << 17)) != 0; }

// The host's count is a byte, so the value saturates: 300 ready frames report 255.
uint8_t CountByte(size_t n) { return static_cast<uint8_t>(std::min<size_t>(n, 255)); }

}  // namespace

// When not armed, each call made while recording only raises framesRequested_, which caps what
// CompressDone delivers. When armed, it re-registers the callback, sets up pulldown and queue
// depth, starts streaming once, flushes and disarms.
void Digitizer::CompressOneFrameAsync() {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    if (!armed_) {
        if (recording_) {
            QYX::PTA::SynchronizableLock hold(queueLock_);
            ++framesRequested_;
        }
        return;
    }
    const QYX::Mux::Brisa::MuxerClient client = client_.get();
    // What the callback reads outside the queue lock (pulldown phase and
    // cadence, the field buffer) is prepared while no callback can run.
    if (callbackRegistered_) {
        muxer.ClearFrameCallback(client);
        callbackRegistered_ = 0;
    }
    // Reverse 3:2 restarts at the Muxer's cadence phase with a cycle of 5. The field buffer only
    // grows. If the allocation fails, the buffer is left empty with size 0, so
    // TestRevPulldownFrame moves no fields.
    if (pulldownMode_ == kPulldownReverse32) {
        cadencePhase_ = muxer.GetCadencePhase();
        cadenceLength_ = 5;
        const int32_t frameSize = CardSettings().GetFrameSize(true);
        if (fieldBufferSize_ < frameSize) {
            fieldBuffer_.reset();
            fieldBufferSize_ = 0;
            if (Ptr made = frameSize > 0 ? NewPtr(frameSize) : nullptr) {
                fieldBuffer_.reset(made);
                fieldBufferSize_ = frameSize;
            }
        }
    }
    {
        QYX::PTA::SynchronizableLock hold(queueLock_);
        // Pulldown modes neither skip nor hold back frames. A skipped delay releases the next
        // GetFrameDelay frames; otherwise the delay becomes queueDepth_, the count CompressDone
        // leaves uncounted after a restart. Negative delays clamp to 0.
        if (pulldownMode_ != kPulldownNone) {
            skipCount_ = queueDepth_ = 0;
        } else if (muxer.IsFrameDelaySkipped()) {
            skipCount_ = static_cast<uint32_t>(std::max(muxer.GetFrameDelay(), 0));
            queueDepth_ = 0;
        } else {
            skipCount_ = 0;
            queueDepth_ = static_cast<uint32_t>(std::max(muxer.GetFrameDelay(), 0));
        }
    }
    // The VariCam counter written into binary-group packs restarts at each arming.
    variCamCounter_ = 0;
    muxer.SetTransferMode(client, 1);
    muxer.SetFrameCallback(client, FrameNotificationEntry, this);
    callbackRegistered_ = 1;

    // StartStreaming and the sync pattern happen only once. started_ is also what the destructor
    // checks before stopping streaming.
    if (!started_) {
        if (muxer.StartStreaming(client) != 0) throw OSStatus(kDigitizerBadArgument);
        SendSyncPattern();
        started_ = 1;
    }
    muxer.SetCaptureTimeScale(timeScale_);
    muxer.SetInputOption(2, 1);
    // Frames queued under the old settings are dropped, and the discard threshold is set to now.
    Flush();
    // A record capture that is starting resets the counts so that one frame is requested, then
    // turns recording on.
    if ((captureFlags_ & kCaptureStarting) && (captureFlags_ & kCaptureForRecord)) {
        QYX::PTA::SynchronizableLock hold(queueLock_);
        framesRequested_ = 1;
        framesDelivered_ = 0;
        recording_ = 1;
    }
    armed_ = 0;
    timecodeValid_ = 0;
}

void Digitizer::FrameNotification(uint32_t message, void* frame) {
    if (message != QYX::Mux::Brisa::kMuxerFrameCaptured) return;
    auto* in = static_cast<FrameIn*>(frame);
    // 720p frames get their frame ID from the timecode before the pulldown test, because
    // TestVaricamFrame reads frameID720p.
    if (Is720pFormat(CurrentInput().videoFormat)) {
        CRP188 tc = TimecodeOf(in);
        in->frameID720p = static_cast<uint32_t>(Get720pFrameID(tc));
    }

    bool keep = true;
    switch (pulldownMode_.load()) {
        case kPulldownVariCam:
            keep = TestVaricamFrame(in);
            break;
        case kPulldownReverse32:
            keep = TestRevPulldownFrame(in);
            break;
        case kPulldownOneOfN:
            keep = Test1ofNDropFrame(in);
            break;
        default:
            break;
    }
    // A pulldown test drops a frame only while recording; otherwise every frame goes on to the
    // queue.
    if (recording_ && !keep) {
        muxer_->ReleaseFrame(in);
        return;
    }

    QYX::PTA::SynchronizableLock hold(queueLock_);
    // The threshold is tested first, then the skip count, then the frame is queued. When not
    // recording, the queue is trimmed to queueDepth_ + 2 by releasing the oldest frame, so a depth
    // of 0 keeps at most 2. While recording it is not trimmed.
    if (discardThreshold_ != 0 && in->GetFrameInfo().hostTime < discardThreshold_) {
        muxer_->ReleaseFrame(in);
    } else if (skipCount_ > 0) {
        --skipCount_;
        muxer_->ReleaseFrame(in);
    } else {
        frameQueue_.push_back(in);
        if (!recording_ && frameQueue_.size() > queueDepth_ + 2) {
            FrameIn* oldest = frameQueue_.front();
            frameQueue_.pop_front();
            muxer_->ReleaseFrame(oldest);
        }
    }
    // Cleared after every frame, so the threshold set by Flush only ever tests the first frame
    // that arrives after it.
    discardThreshold_ = 0;
}

// Every frame is kept when the timecode is absent, the VaricamFrameRate is 0, or the input is not
// VariCam. Otherwise frame ID 0 is kept only if F0 is active, ID 1 only if F1 is active, and any
// other ID is dropped.
bool Digitizer::TestVaricamFrame(FrameIn* frame) {
    CRP188 tc = TimecodeOf(frame);
    if (!TimecodePresent(frame) || tc.VaricamFrameRate() == 0 || !CurrentInput().variCam) return true;
    return (frame->frameID720p == 0 && tc.IsVaricamActiveF0()) || (frame->frameID720p == 1 && tc.IsVaricamActiveF1());
}

// Before transport time reaches startCount_, every frame is kept and the phase does not move.
// Pulldown mode 2 drops phase 4 and mode 1 drops phase 2. Any other mode drops phase 2 after
// saving its field, then writes that field into the phase 3 frame.
bool Digitizer::TestRevPulldownFrame(FrameIn* frame) {
    if (muxer_->GetTransportTime(nullptr, 0) < startCount_) return true;
    const QYX::Brisa::Settings settings = CardSettings();
    const bool not525 = settings.videoFormat != kVideoFormat525i2997;
    const int32_t phase = cadencePhase_;
    bool keep = true;
    switch (muxer_->GetPulldownMode()) {
        case 2:
            keep = phase != 4;
            break;
        case 1:
            keep = phase != 2;
            break;
        default: {
            const auto width = static_cast<uint32_t>(settings.GetFBWidth(true));
            const auto height = static_cast<uint32_t>(settings.GetFBHeight(true));
            const auto rowBytes = static_cast<uint32_t>(settings.GetRowBytes(true));
            // Without a buffer that holds the frame no field is saved or
            // restored; the cadence still drops the repeated frame.
            const bool fits = fieldBuffer_ && fieldBufferSize_ >= settings.GetFrameSize(true);
            if (phase == 2) {
                if (fits)
                    MoveField(frame->buffer, width, height, rowBytes, fieldBuffer_.get(), width, height, rowBytes,
                              not525);
                keep = false;
            } else if (phase == 3 && fits) {
                MoveField(fieldBuffer_.get(), width, height, rowBytes, frame->buffer, width, height, rowBytes,
                          not525);
            }
            break;
        }
    }
    // Clamped to 1 so the modulo never divides by zero. A length of 5 steps the phase 0,1,2,3,4,0.
    const int32_t length = std::max<int32_t>(cadenceLength_, 1);
    cadencePhase_ = (phase + 1) % length;
    return keep;
}

// With n = 3 and the phase at 0, the next calls reach phase 1 (keep), 2 (keep) and 3 (drop, back
// to 0), so every third frame is dropped. A length of 1 or less keeps every frame.
bool Digitizer::Test1ofNDropFrame(FrameIn*) {
    const int32_t n = cadenceLength_;
    if (n <= 1) return true;
    if (muxer_->GetTransportTime(nullptr, 0) < startCount_) return true;
    const int32_t phase = cadencePhase_ + 1;
    if (phase >= n) {
        cadencePhase_ = 0;
        return false;
    }
    cadencePhase_ = phase;
    return true;
}

void Digitizer::Flush() {
    // Only this thread empties the handed-out list, so the wait is held
    // without the queue lock: the Muxer's thread goes on queueing meanwhile.
    const uint32_t deadline = TickCount() + kWaitTicks;
    while (!handedOut_.empty() && TickCount() < deadline) usleep(1000);

    // If the wait timed out, frames still handed out stay out. restartTiming_ makes the next
    // CompressDone rebase its times.
    QYX::PTA::SynchronizableLock hold(queueLock_);
    for (FrameIn* frame : frameQueue_) muxer_->ReleaseFrame(frame);
    frameQueue_.clear();
    discardThreshold_ = HostNanosecondsNow();
    restartTiming_ = 1;
}

// A frame is due once its hostTime is not later than now.
bool Digitizer::FrameIsDue(FrameIn* frame, uint64_t now) const { return frame->GetFrameInfo().hostTime <= now; }

void Digitizer::CompressDone(uint8_t* queuedFrameCount, Ptr* data, int32_t* dataSize, uint8_t* similarity,
                             TimeRecord* time) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    uint8_t scratchCount = 0;
    // The count is optional. A local byte stands in, so the code below can write through a single
    // reference.
    uint8_t& queued = queuedFrameCount ? *queuedFrameCount : scratchCount;
    queued = 0;
    const bool is720p = Is720pFormat(CurrentInput().videoFormat);

    FrameIn* head = nullptr;
    bool restarted = false;
    {
        QYX::PTA::SynchronizableLock hold(queueLock_);
        const size_t n = frameQueue_.size();
        // After a restart, the newest queueDepth_ frames are not counted: 5 queued with a depth of
        // 3 count 2, and 2 queued count 0. Outside a restart every queued frame counts.
        const size_t counted = !restartTiming_ ? n : (n > queueDepth_ ? n - queueDepth_ : 0);
        // When nothing counts, hardware loss and stream errors become exceptions. Otherwise the
        // call returns with a count of 0 and every other output untouched.
        if (counted == 0) {
            if (muxer.IsHardwareUnavailable()) throw OSStatus(kDigitizerHardwareUnavailable);
            if (muxer.HasStreamError()) throw OSStatus(paramErr);
            return;
        }
        const uint64_t now = HostNanosecondsNow();
        // While recording, ready is capped by requests minus deliveries, and a negative difference
        // counts as 0. For example, 5 requested, 3 delivered and 4 due give 2.
        size_t ready = static_cast<size_t>(std::count_if(frameQueue_.begin(), frameQueue_.begin() + counted,
                                                         [&](FrameIn* f) { return FrameIsDue(f, now); }));
        if (recording_) ready = std::min<size_t>(ready, std::max(framesRequested_ - framesDelivered_, 0));
        // Only the head is delivered, so the head itself must be due even when later frames are.
        if (ready == 0 || !FrameIsDue(frameQueue_.front(), now)) return;
        head = frameQueue_.front();
        frameQueue_.pop_front();
        // restartTiming_ stays set on this path, so each later call repeats the test on the new
        // head.
        if (is720p && restartTiming_ && muxer.HasRP188() && TimecodePresent(head) &&
            !(head->GetFrameInfo().rp188.DBB & (1u << 22))) {
            // Capture after a restart begins on a frame whose 720p frame ID is 1.
            muxer.ReleaseFrame(head);
            return;
        }
        restarted = restartTiming_ != 0;
        if (restarted) {
            framesDelivered_ = 0;
            restartTiming_ = 0;
        }
        if (recording_) ++framesDelivered_;
        // The reported count includes the frame just taken.
        queued = CountByte(ready);
    }

    TimeRecord stamp;
    int32_t duration = 0;
    StampFrame(head, restarted, &stamp, &duration);
    if (time) *time = stamp;
    if (similarity) *similarity = 0;

    Ptr handed = nullptr;
    int32_t size = 0;
    // On failure, the count is reset to 0 before throwing; HandOut has already released the frame.
    if (const OSErr err = HandOut(head, &handed, &size, similarity); err != noErr) {
        queued = 0;
        throw OSStatus(err);
    }
    if (data) *data = handed;
    if (dataSize) *dataSize = size;

    // For 720p with host 'KeyG' and RP-188, this waits up to one second for transport time to
    // reach recordStart_.
    if (is720p && host_ == 'KeyG' && muxer.HasRP188()) {
        const uint32_t deadline = TickCount() + kWaitTicks;
        while (muxer.GetTransportTime(nullptr, 0) < recordStart_ && TickCount() < deadline) usleep(100);
    }
    KeepTimecode(head, stamp, duration);
    // A record capture that is stopping ends recording once deliveries reach requests.
    if (recording_ && (captureFlags_ & kCaptureStopping) && (captureFlags_ & kCaptureForRecord)) {
        QYX::PTA::SynchronizableLock hold(queueLock_);
        if (framesDelivered_ >= framesRequested_) recording_ = 0;
    }
}

void Digitizer::StampFrame(FrameIn* head, bool restarted, TimeRecord* time, int32_t* duration) {
    const uint32_t f = head->GetFrameInfo().frameNumber;
    // A restart takes the base time from the time base, zeroes its value if the Muxer uses
    // frame-count time, and sets both frame counters to the frame's number.
    if (restarted) {
        GetTimeBaseTime(timeBase_, timeScale_, &firstFrameTime_);
        if (muxer_->UsesFrameCountTime(0)) firstFrameTime_.value = wide{};
        firstFrameNumber_ = nextFrameNumber_ = f;
    }
    const Fixed rate = frameRate_;
    int32_t d = CurrentInput().frameDuration;
    int64_t value = 0;
    // Without recording, or under a pulldown, times follow a counter that the card's frameAdvance
    // also moves while recording. Otherwise times follow the card's frame number: with d = 100, a
    // first number of 1000 and f = 1003, the value is base + 300.
    if (!recording_ || pulldownMode_ != kPulldownNone) {
        if (InFilmBand(rate)) d = 125;
        if (recording_) nextFrameNumber_ += head->GetFrameInfo().frameAdvance;
        value = firstFrameTime_.value.value() +
                static_cast<int64_t>(d) * static_cast<int32_t>(nextFrameNumber_ - firstFrameNumber_);
        ++nextFrameNumber_;
    } else {
        // For geometry 11 the duration depends on the rate band: 200 in the fifteen band, 125 in
        // the film band, otherwise 100.
        if (CurrentInput().frameGeometry == 11) d = InFifteenBand(rate) ? 200 : InFilmBand(rate) ? 125 : 100;
        value = firstFrameTime_.value.value() + static_cast<int64_t>(d) * static_cast<int32_t>(f - firstFrameNumber_);
        nextFrameNumber_ = f + 1;
    }
    time->value = wide::from(value);
    time->scale = firstFrameTime_.scale;
    time->base = firstFrameTime_.base;
    *duration = d;
}

// Each non-DV path records the buffer, whether the digitizer owns it, and the frame in handedOut_,
// so ReturnHandedOut can release both later. DV output goes to the compress routines.
OSErr Digitizer::HandOut(FrameIn* head, Ptr* data, int32_t* size, uint8_t* similarity) {
    const bool dvType = compressionType_ == 'dvc ' || compressionType_ == 'dv5n';
    OSErr err = noErr;
    if (dvcproHD_) {
        err = QTCompressDVCProHDFrame(head, data, size, similarity);
    } else if (outputWidth_ == 720 && outputHeight_ == 480 && dvType &&
               CurrentInput().videoFormat == kVideoFormat525i2997) {
        err = QTCompressNTSCDVFrame(head, data, size, similarity);
    } else if (outputWidth_ == 720 && outputHeight_ == 480) {
        // The 486-line frame from its fifth line.
        *data = head->buffer + 4 * outputRowBytes_;
        handedOut_.push_back({*data, 0, head});
        *size = DescribedSize();
    } else if (scaledOutput_ && scaler_) {
        // Takes a free-list buffer if there is one, otherwise a new allocation of outputHeight_ ×
        // outputRowBytes_.
        char* buffer = TakeOutputBuffer(static_cast<size_t>(outputHeight_) * static_cast<size_t>(outputRowBytes_));
        if (!buffer) {
            err = memFullErr;
        } else {
            *data = buffer;
            handedOut_.push_back({buffer, 1, head});
            // A 486-line source scaled to 240 lines is read from its fifth line as 480 lines.
            const bool fromFifthLine = frameBufferHeight_ == 486 && outputHeight_ == 240;
            char* source = head->buffer + (fromFifthLine ? 4 * frameBufferRowBytes_ : 0);
            const auto sourceHeight = static_cast<uint32_t>(fromFifthLine ? 480 : frameBufferHeight_);
            err = static_cast<OSErr>(StretchBlit(scaler_.get(), buffer, '2vuy', static_cast<uint32_t>(outputHeight_),
                                                 static_cast<uint32_t>(outputWidth_),
                                                 static_cast<uint32_t>(outputRowBytes_), source, '2vuy', sourceHeight,
                                                 static_cast<uint32_t>(frameBufferWidth_),
                                                 static_cast<uint32_t>(frameBufferRowBytes_)));
            *size = DescribedSize();
            if (err != noErr) {
                // Gives the buffer and the frame back together.
                ReturnHandedOut(buffer);
                *data = nullptr;
                *size = 0;
                return err;
            }
        }
    } else {
        *data = head->buffer;
        handedOut_.push_back({*data, 0, head});
        *size = DescribedSize();
    }
    // A compress routine that failed took its buffer back; the frame is
    // released here, once.
    if (err != noErr) muxer_->ReleaseFrame(head);
    return err;
}

// The oldest freed buffer is reused first. New buffers are owned by ownBuffers_, which frees them;
// a failed malloc returns null.
char* Digitizer::TakeOutputBuffer(size_t size) {
    if (!freeBuffers_.empty()) {
        char* buffer = freeBuffers_.front();
        freeBuffers_.erase(freeBuffers_.begin());
        return buffer;
    }
    auto* made = static_cast<char*>(std::malloc(size));
    if (!made) return nullptr;
    ownBuffers_.emplace_back(made);
    return made;
}

// Drops the entry without releasing its frame, and returns an owned buffer to the free list. A
// buffer that is not handed out is ignored.
void Digitizer::RemoveHandedOut(char* buffer) {
    const auto it = std::find_if(handedOut_.begin(), handedOut_.end(),
                                 [buffer](const BufferInfo& b) { return b.buffer == buffer; });
    if (it == handedOut_.end()) return;
    if (it->own) freeBuffers_.push_back(buffer);
    handedOut_.erase(it);
}

// Returns false for a buffer that is not handed out. An owned buffer found in retiredBuffers_ is
// erased, which frees it through OwnedBuffer; otherwise it is put back for reuse. The frame goes
// back to the Muxer in every case.
bool Digitizer::ReturnHandedOut(Ptr data) {
    const auto it = std::find_if(handedOut_.begin(), handedOut_.end(),
                                 [data](const BufferInfo& b) { return b.buffer == data; });
    if (it == handedOut_.end()) return false;
    const BufferInfo held = *it;
    handedOut_.erase(it);
    if (held.own) {
        const auto retired = std::find_if(retiredBuffers_.begin(), retiredBuffers_.end(),
                                          [data](const OwnedBuffer& b) { return b.get() == data; });
        if (retired != retiredBuffers_.end())
            retiredBuffers_.erase(retired);
        else
            freeBuffers_.push_back(held.buffer);
    }
    muxer_->ReleaseFrame(held.frame);
    return true;
}

// The host's release. A pointer this digitizer never handed out is ignored.
void Digitizer::ReleaseCompressBuffer(Ptr data) {
    RequireMuxer();
    ReturnHandedOut(data);
}

}  // namespace QYX::VDO::Brisa
