// The Muxer thread and the frame road: periods, lending and taking back,
// the DMA into and out of card memory, and the prompt requests.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "cardsim/simcard.h"
#include "muxer/cardscaler.h"
#include "muxer/simmuxer.h"
#include "quicktime/time/hosttime.h"

namespace muxersim {

using QYX::Mux::Brisa::Frame;
using QYX::Mux::Brisa::kMuxerFrameCaptured;
using QYX::Mux::Brisa::kMuxerFrameComplete;
using QYX::Mux::Brisa::kMuxerFrameNew;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

namespace {

constexpr MAVKDMAEngine kEngine = MAVK_DMA1;
constexpr uint32_t kRP188Present = 1u << 17;
constexpr uint32_t kRP188FrameID = 1u << 22;

// The timecode a card frame rate runs with.
struct RateTimecode {
    int32_t rate;
    TimecodeFormat format;
};
constexpr RateTimecode kRateTimecodes[] = {
    {MAVK_FRAMERATE_6000, kTimecodeFormat30}, {MAVK_FRAMERATE_3000, kTimecodeFormat30},
    {MAVK_FRAMERATE_5994, kTimecodeFormat2997Drop}, {MAVK_FRAMERATE_2997, kTimecodeFormat2997Drop},
    {MAVK_FRAMERATE_5000, kTimecodeFormat25}, {MAVK_FRAMERATE_2500, kTimecodeFormat25},
    {MAVK_FRAMERATE_2400, kTimecodeFormat24}, {MAVK_FRAMERATE_2398, kTimecodeFormat24},
};

TimecodeFormat TimecodeFormatOf(int32_t rate) {
    for (const RateTimecode& r : kRateTimecodes) {
        if (r.rate == rate) return r.format;
    }
    return kTimecodeFormat2997Drop;
}

// 720p carries two frames per timecode value, told apart by the frame ID.
bool Is720p(int32_t videoFormat) {
    return videoFormat == MAVK_FORMAT_720p_5994 || videoFormat == MAVK_FORMAT_720p_6000 ||
           videoFormat == MAVK_FORMAT_720p_5000;
}

const TimeRecord kNoTime{};

uint32_t* HostWords(const void* p) { return reinterpret_cast<uint32_t*>(const_cast<void*>(p)); }

}  // namespace

void SimMuxer::UpdateRate(const QYX::Brisa::Settings& card) {
    int32_t scale = card.GetScale();
    const bool known = scale != QYX::Brisa::kFixRatioZeroByZero && scale > 0;
    if (!known) {
        // Ten times the "no rate" mark would not fit the scale; 29.97 stands in.
        if (!rateUnknown_) Log("unknown frame rate " + std::to_string(card.frameRate) + ": transport time runs at 29.97");
        scale = 2997;
    }
    rateUnknown_ = !known;
    transportScale_ = scale * 10;
    periodNs_ = 100'000'000'000ull / static_cast<uint64_t>(scale);
}

uint32_t SimMuxer::TransportCounter() const {
    uint64_t sub = subFrame_;
    if (options_.mode == SimMuxerMode::Free && periodNs_ != 0 && lastVerticalNs_ != 0) {
        const uint64_t since = AudioGetCurrentHostTime() - lastVerticalNs_;
        sub = std::min<uint64_t>(999, since * 1000 / periodNs_);
    }
    // Wraps as the components' unsigned arithmetic expects.
    return static_cast<uint32_t>(1000 * periods_ + sub);
}

// ---- The thread ----------------------------------------------------------

void SimMuxer::Step(uint32_t n) { RunSteppedVerticals("Step", n, &SimMuxer::periodsDue_); }

void SimMuxer::MissVerticals(uint32_t n) { RunSteppedVerticals("MissVerticals", n, &SimMuxer::lateDue_); }

void SimMuxer::RunSteppedVerticals(const char* caller, uint32_t n, uint64_t SimMuxer::*due) {
    std::unique_lock lock(lock_);
    if (options_.mode != SimMuxerMode::Stepped || OnMuxerThread() || stopping_) {
        Violation(std::string(caller) + " called in free mode, on the Muxer thread or after Stop");
        return;
    }
    this->*due += n;
    const uint64_t until = periods_ + lateDue_ + periodsDue_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return periods_ >= until || stopping_; });
}

void SimMuxer::Stop() {
    {
        std::lock_guard guard(lock_);
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
        changed_.notify_all();
    }
    if (ticker_.joinable()) ticker_.join();
    if (thread_.joinable()) thread_.join();
    std::lock_guard guard(lock_);
    playTrouble_.End();
}

bool SimMuxer::CheckBalanced() {
    std::lock_guard guard(lock_);
    const size_t before = violations_.size();
    for (size_t i = 0; i < output_.size(); ++i) {
        const OutState state = output_[i].state;
        if (state == OutState::Filling || state == OutState::Completing)
            Violation("output frame " + std::to_string(i) + " still lent (message " +
                      (state == OutState::Filling ? "2" : "3") + ")");
    }
    for (size_t i = 0; i < input_.size(); ++i) {
        if (input_[i].lent) Violation("captured frame " + std::to_string(i) + " still lent");
    }
    return violations_.size() == before;
}

void SimMuxer::AskRealTime(const char* thread) {
    // Below the system's own real-time threads, above everything else.
    sched_param parameters{};
    parameters.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 40);
    const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    // Refused for want of the right is how most users run: nothing to act
    // on, and verticals a thread is late for are counted and said anyway.
    if (refused == 0 || refused == EPERM) return;
    std::lock_guard guard(lock_);
    Log(std::string("the system refused real-time scheduling for the ") + thread + " thread (" +
        std::strerror(refused) + "): it runs at normal priority, and verticals it is late for are counted");
}

void SimMuxer::Run() {
    threadID_ = std::this_thread::get_id();
    if (options_.mode == SimMuxerMode::Free) AskRealTime("Muxer");
    iokit::DriverPatience patience(kCardPatience);
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] {
            return stopping_ || !completions_.empty() || (promptPending_ && CanLend(true)) || silentDue_ ||
                   lateDue_ > 0 || periodsDue_ > 0;
        });
        if (stopping_) break;
        // Each request may reach the card again; the frame road's calls are
        // skipped meanwhile while the card is known to be silent.
        patience.AskAgain(kCardPatience);
        if (!completions_.empty()) {
            bool* done = completions_.front();
            completions_.pop_front();
            CompleteOutput(lock, true);
            *done = true;
        } else if (promptPending_ && CanLend(true)) {
            promptPending_ = false;
            LendOutput(lock);
        } else if (silentDue_) {
            const uint64_t n = *silentDue_;
            silentDue_.reset();
            RunMissedPeriods(lock, n, Missed::Silent);
        } else if (lateDue_ > 0) {
            RunMissedPeriods(lock, std::exchange(lateDue_, 0), Missed::Late);
        } else {
            --periodsDue_;
            // The newest vertical's: one that comes while this period runs is the next period's.
            RunPeriod(lock, cardVertical_);
            ++periods_;
        }
        changed_.notify_all();
    }
    // Nobody waits for a request the stopped thread will not serve.
    for (bool* done : completions_) *done = true;
    completions_.clear();
    changed_.notify_all();
}

void SimMuxer::RequestCompletion() {
    std::unique_lock lock(lock_);
    if (OnMuxerThread()) {
        CompleteOutput(lock, true);
        return;
    }
    if (stopping_) return;
    bool done = false;
    completions_.push_back(&done);
    changed_.notify_all();
    changed_.wait(lock, [&] { return done; });
}

void SimMuxer::RunPeriod(std::unique_lock<std::mutex>& lock, uint32_t vertical) {
    lock.unlock();
    ApplyAgainOnNewCard();
    // In stepped mode a vertical the card gives is its answer.
    if (options_.mode == SimMuxerMode::Stepped && verticals_->WaitForVerticalInterrupt()) cardSilent_ = false;
    const QYX::Brisa::Settings card = ReadCard();
    lock.lock();
    UpdateRate(card);
    const uint64_t period = periods_;

    CompleteOutput(lock, false);
    // A new frame once the one on screen will have had its repeat count by
    // this period's end.
    const bool onScreenDone = onScreen_ == nullptr || onScreen_->shownPeriods + 1 >= onScreen_->repeat;
    if (showQueue_.empty() && onScreenDone && CanLend(false)) LendOutput(lock);
    CaptureInput(lock, card, period, vertical);
    AdvanceDisplay(period);

    audioSamples_[kMuxerOutput] += static_cast<uint64_t>(std::max(card.GetSampleCountForSequence(false, period), 0));
    audioSamples_[kMuxerInput] += static_cast<uint64_t>(std::max(card.GetSampleCountForSequence(true, period), 0));
}

void SimMuxer::RunMissedPeriods(std::unique_lock<std::mutex>& lock, uint64_t n, Missed why) {
    lock.unlock();
    if (options_.mode == SimMuxerMode::Stepped) {
        for (uint64_t i = 0; i < n; ++i) verticals_->WaitForVerticalInterrupt();
    }
    const QYX::Brisa::Settings card = ReadCard();
    lock.lock();
    const Client* input = ChannelOwner(kMuxerInput);
    // A silence costs frames only of a capture that streamed when it began:
    // one started meanwhile had asked for none of them.
    const bool capturing = input != nullptr && input->streaming && input->callback != nullptr &&
                           input->transferMode == 1 && FrameBytes(card, true) != 0 &&
                           (why == Missed::Late || input->stoppedBySilence);
    const Client* output = ChannelOwner(kMuxerOutput);
    const bool playing = output != nullptr && output->streaming;
    if (why == Missed::Silent) {
        for (Client& client : clients_) client.stoppedBySilence = false;
    }
    uint32_t dropped = 0, repeated = 0;
    const uint64_t first = periods_;
    for (uint64_t i = 0; i < n; ++i) {
        // The frame number moves on as the card's input did.
        if (capturing) {
            ++captureNumber_;
            ++dropped;
        }
        // The card showed the frame on air once more.
        if (playing && onScreen_ != nullptr && onScreen_->shownPeriods + 1 < onScreen_->repeat) {
            ++onScreen_->shownPeriods;
        } else if (playing && (onScreen_ != nullptr || holding_)) {
            ++repeated;
        }
        audioSamples_[kMuxerOutput] +=
            static_cast<uint64_t>(std::max(card.GetSampleCountForSequence(false, periods_), 0));
        audioSamples_[kMuxerInput] += static_cast<uint64_t>(std::max(card.GetSampleCountForSequence(true, periods_), 0));
        ++periods_;
    }
    drops_ += dropped;
    repeats_ += repeated;
    // The frames dropped here run up to the newest number; a capture the
    // card's silence cut short went before them.
    const auto framesDropped = [&](uint64_t count) {
        return std::to_string(count) + " captured frame(s) dropped, frames " +
               std::to_string(captureNumber_ - count) + " to " + std::to_string(captureNumber_ - 1) + " (" +
               std::to_string(drops_) + " dropped in all)";
    };
    if (why == Missed::Silent) {
        // The card's own count tells how many frames its input gave unseen:
        // said once, now that it is known, with the answer.
        const uint64_t lost = dropped + std::exchange(silenceDrops_, 0);
        std::string line = "the card answers again after " + std::to_string(n) + " vertical(s) unanswered";
        if (std::any_of(clients_.begin(), clients_.end(), [](const Client& c) { return c.streaming; }))
            line += ": the streams restart";
        if (lost > 0) line += "; meanwhile " + framesDropped(lost);
        Log(line);
        return;
    }
    lateVerticals_ += n;
    // A late vertical of an idle card loses nothing worth a line.
    if (!capturing && !playing) return;
    const auto late = [&] {
        return "late for " + std::to_string(n) + " vertical(s) from period " + std::to_string(first) + ": " +
               (dropped > 0 ? framesDropped(dropped) : "0 captured frame(s) dropped") + ", " +
               std::to_string(repeated) + " output frame(s) repeated";
    };
    // Half a second or more of verticals at once is a stop (the card's lock
    // held by another program, the machine stopped), said as it is found
    // rather than in the next totals of everyday lateness.
    if (periodNs_ != 0 && n * periodNs_ >= 500'000'000) {
        Log(late());
        return;
    }
    playTrouble_.Note(kLate, n, late, AudioGetCurrentHostTime());
}

// ---- Callbacks -----------------------------------------------------------

bool SimMuxer::Deliver(std::unique_lock<std::mutex>& lock, int32_t direction, uint32_t message, void* frame) {
    Client* client = ChannelOwner(direction);
    if (client == nullptr || client->callback == nullptr) return false;
    const QYX::Mux::Brisa::FrameCallback callback = client->callback;
    void* const refcon = client->refcon;
    const MuxerClient id = client->id;
    ++client->running;
    lock.unlock();
    callback(refcon, message, frame);
    lock.lock();
    if (Client* again = FindClient(id)) --again->running;
    changed_.notify_all();
    return true;
}

// ---- Output ----------------------------------------------------------------

bool SimMuxer::CanLend(bool prompt) {
    const Client* client = ChannelOwner(kMuxerOutput);
    if (client == nullptr || !client->streaming || client->callback == nullptr) return false;
    if (prompt && client->transferMode != 0) return false;
    // One frame being filled at a time, and one free to lend.
    bool freeSlot = false;
    for (const OutputSlot& slot : output_) {
        if (slot.state == OutState::Filling || slot.state == OutState::Writing) return false;
        freeSlot = freeSlot || slot.state == OutState::Free;
    }
    return freeSlot;
}

bool SimMuxer::LendOutput(std::unique_lock<std::mutex>& lock) {
    const auto free = std::find_if(output_.begin(), output_.end(),
                                   [](const OutputSlot& s) { return s.state == OutState::Free; });
    if (free == output_.end()) return false;
    OutputSlot& slot = *free;
    QYX::Mux::Brisa::FrameOut& frame = slot.frame;
    // A frame goes out blank; the client fills what it has.
    frame.GetFrameInfo() = {};
    *frame.GetRecordSlot() = {};
    frame.SetFrameTime(&kNoTime);
    frame.sequenceNumber = 0;
    frame.attachedRecord = 0;
    frame.dvcproHDScaling = frame.qrezScaling = frame.aspectScaling = frame.halfSizeScaling = 0;
    slot.state = OutState::Filling;
    if (Deliver(lock, kMuxerOutput, kMuxerFrameNew, &frame)) return true;
    slot.state = OutState::Free;
    return false;
}

void SimMuxer::CompleteOutput(std::unique_lock<std::mutex>& lock, bool everything) {
    // Message 3 in the order the frames were shown.
    std::vector<OutputSlot*> due;
    for (OutputSlot& slot : output_) {
        if (slot.state == OutState::Shown && (everything || slot.completeAt <= periods_)) due.push_back(&slot);
    }
    std::sort(due.begin(), due.end(), [](const OutputSlot* a, const OutputSlot* b) { return a->completeAt < b->completeAt; });
    if (everything) {
        if (onScreen_ != nullptr) due.push_back(onScreen_);
        due.insert(due.end(), showQueue_.begin(), showQueue_.end());
        onScreen_ = nullptr;
        showQueue_.clear();
        holding_ = false;
        playingTimed_ = false;
        // Play ended: the last picture stayed on air as it should.
        heldFor_ = 0;
        playTrouble_.End();
    }
    for (OutputSlot* slot : due) slot->state = OutState::Completing;
    for (OutputSlot* slot : due) {
        if (!Deliver(lock, kMuxerOutput, kMuxerFrameComplete, &slot->frame)) slot->state = OutState::Free;
    }
}

void SimMuxer::AdvanceDisplay(uint64_t period) {
    const bool ended = onScreen_ != nullptr && ++onScreen_->shownPeriods >= onScreen_->repeat;
    if (ended) {
        onScreen_->state = OutState::Shown;
        onScreen_->completeAt = period + options_.latency;
        onScreen_ = nullptr;
    }
    const Client* client = ChannelOwner(kMuxerOutput);
    const bool streaming = client != nullptr && client->streaming;
    if (onScreen_ == nullptr && showQueue_.empty()) {
        // The picture on air stays past its count while frames stream: the
        // next one was not ready.
        holding_ = (ended || holding_) && streaming;
        if (holding_) CountHold(period);
        return;
    }
    if (onScreen_ == nullptr) {
        holding_ = false;
        OutputSlot& slot = *showQueue_.front();
        showQueue_.pop_front();
        slot.state = OutState::OnScreen;
        slot.shownPeriods = 0;
        onScreen_ = &slot;
        QYX::Mux::Brisa::FrameOut& frame = slot.frame;
        if (slot.picture) {
            outputRegister_ = slot.cardFrame;
            {
                std::lock_guard card(cardLock_);
                CallCard([&] { return card_->SetOutputFrame(kOutputChannel, slot.cardFrame); });
            }
            EndHold();
            playingTimed_ = frame.attachedRecord == 2;
        }
        const QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
        Keep(shown_, ShownFrame{period, outputRegister_, slot.picture, frame.sequenceNumber, frame.attachedRecord,
                                record, record.rp188, frame.GetFrameInfo().pixelFormat,
                                frame.GetFrameInfo().repeatCount,
                                {frame.dvcproHDScaling, frame.qrezScaling, frame.aspectScaling, frame.halfSizeScaling},
                                frame.FrameTime(), audioSamples_[kMuxerOutput]});
    }
    // A frame given back without a picture leaves the one before on air:
    // while timed frames play, that picture is held past its time.
    if (!onScreen_->picture && playingTimed_ && streaming) CountHold(period);
}

void SimMuxer::CountHold(uint64_t period) {
    ++repeats_;
    if (heldFor_++ == 0) heldSince_ = period;
}

void SimMuxer::EndHold() {
    if (heldFor_ == 0) return;
    playTrouble_.Note(kHeld, heldFor_, [&] {
        return "held the frame on air for " + std::to_string(heldFor_) + " vertical(s) from period " +
               std::to_string(heldSince_) + ": no new frame was ready";
    }, AudioGetCurrentHostTime());
    heldFor_ = 0;
}

namespace {

// The size of picture a frame's scalings ask the card to enlarge to its
// frame: the frame-buffer format each names on the card's raster, halved
// both ways for a half-size picture, as the video output sized it (where
// a frame asks for more than one format, the last it set stands).
std::pair<uint32_t, uint32_t> ScaledPictureSize(QYX::Brisa::Settings card, const QYX::Brisa::DecompressRecord& r) {
    if (r.dvcproHDScaling) card.videoOutFormat = MAVK_FBF_8BIT_DVCPRO;
    if (r.aspectScaling) card.videoOutFormat = MAVK_FBF_8BIT_HDV;
    if (r.qrezScaling) card.videoOutFormat = MAVK_FBF_8BIT_QREZ;
    auto width = static_cast<uint32_t>(std::max(card.GetFBWidth(false), 0));
    auto height = static_cast<uint32_t>(std::max(card.GetFBHeight(false), 0));
    if (r.halfSizeScaling) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return {width, height};
}

std::string ScalingsOf(const QYX::Brisa::DecompressRecord& r) {
    std::string named;
    for (const auto& [asked, name] : {std::pair{r.dvcproHDScaling, "DVCPRO HD"}, std::pair{r.aspectScaling, "HDV"},
                                      std::pair{r.qrezScaling, "'Qrez'"}, std::pair{r.halfSizeScaling, "half size"}}) {
        if (asked) named += (named.empty() ? "" : " and ") + std::string(name);
    }
    return named;
}

}  // namespace

bool SimMuxer::WritePicture(const QYX::Brisa::DecompressRecord& record, uint32_t cardFrame, std::string* refusal) {
    const QYX::Brisa::Settings card = ReadCard();
    const size_t cardRowBytes = FrameBytes(card, false) == 0 ? 0 : static_cast<size_t>(card.GetRowBytes(false));
    const size_t cardRows = static_cast<size_t>(std::max(card.GetFBHeight(false), 0));
    const size_t bufferBytes = FrameBufferBytes();
    if (cardRowBytes == 0 || cardRows == 0 || bufferBytes == 0) return false;
    // Never past the card frame, nor past the frame buffer.
    const size_t rows = std::min(cardRows, bufferBytes / cardRowBytes);

    // The video output's converted picture, or the codec's own.
    HostPicture picture;
    if (record.fbData != nullptr) {
        picture = {reinterpret_cast<const uint8_t*>(record.fbData), record.fbSize, record.fbWidth, record.fbHeight,
                   record.fbRowBytes, record.fbFormat};
    } else {
        // The codec names a 'Qrez' picture by the size it stands for; it
        // holds half of it both ways.
        const uint32_t held = record.srcFormat == 'Qrez' ? 2 : 1;
        picture = {reinterpret_cast<const uint8_t*>(record.srcData), record.srcDataSize, record.srcWidth / held,
                   record.srcHeight / held, record.srcRowBytes, record.srcFormat};
    }
    if (picture.data == nullptr || picture.rowBytes == 0) return false;

    const FrameShape frame{static_cast<uint32_t>(std::max(card.GetFBWidth(false), 0)),
                           static_cast<uint32_t>(cardRows), static_cast<uint32_t>(cardRowBytes),
                           card.GetFourCC(false)};
    const bool scaled = record.dvcproHDScaling || record.aspectScaling || record.qrezScaling || record.halfSizeScaling;
    // A picture of the frame's size in the other Y'CbCr format is converted on the way.
    const bool converted = !scaled && picture.format != frame.format && picture.width == frame.width &&
                           picture.height == frame.height && CardScaler::Refusal(picture, frame).empty();
    if (scaled || converted) {
        if (scaled) {
            const auto [width, height] = ScaledPictureSize(card, record);
            if (picture.width != width || picture.height != height) {
                *refusal = "the card's scaler enlarges " + ScalingsOf(record) + " pictures of " +
                           std::to_string(width) + "x" + std::to_string(height) + " to its " +
                           std::to_string(frame.width) + "x" + std::to_string(frame.height) + " frame, not one of " +
                           std::to_string(picture.width) + "x" + std::to_string(picture.height);
                return false;
            }
        }
        std::lock_guard scaling(scalerLock_);
        const std::span<const uint8_t> drawn = scaler_.Scale(picture, frame);
        if (drawn.empty()) {
            *refusal = CardScaler::Refusal(picture, frame);
            return false;
        }
        std::lock_guard lock(cardLock_);
        return CallCard([&] {
            return card_->DmaWrite(kEngine, cardFrame, HostWords(drawn.data()), 0,
                                   static_cast<uint32_t>(rows * cardRowBytes));
        });
    }

    // A picture the card shows as it stands: its rows, as far as both it and the frame reach.
    const size_t sourceRows = picture.height;
    const size_t rowBytes = picture.rowBytes;
    const size_t sourceBytes = picture.bytes;
    const char* source = reinterpret_cast<const char*>(picture.data);
    std::lock_guard lock(cardLock_);
    if (rowBytes == cardRowBytes) {
        const size_t bytes = std::min({std::min(sourceRows, rows) * rowBytes, sourceBytes});
        return CallCard([&] {
            return card_->DmaWrite(kEngine, cardFrame, HostWords(source), 0, static_cast<uint32_t>(bytes));
        });
    }
    // Rows of another length go one by one; longer ones are cut.
    bool written = true;
    for (size_t row = 0; row < std::min(sourceRows, rows); ++row) {
        const size_t at = row * rowBytes;
        if (at >= sourceBytes) break;
        const size_t bytes = std::min({rowBytes, cardRowBytes, sourceBytes - at});
        written = CallCard([&] {
                      return card_->DmaWrite(kEngine, cardFrame, HostWords(source + at),
                                             static_cast<uint32_t>(row * cardRowBytes), static_cast<uint32_t>(bytes));
                  }) &&
                  written;
    }
    return written;
}

// ---- Input -------------------------------------------------------------------

RP188_STRUCT SimMuxer::InputRP188(const QYX::Brisa::Settings& card, uint32_t n) const {
    RP188_STRUCT words{};
    if (!answers_.hasRP188) return words;
    const bool twoFrames = Is720p(card.videoFormat);
    const TimecodeFormat format = TimecodeFormatOf(card.frameRate);
    CRP188 timecode(inputTimecode_.startFrame + (twoFrames ? n / 2 : n), format);
    timecode.SetDropFrame(format == kTimecodeFormat2997Drop);
    if (inputTimecode_.variCam) {
        timecode.SetVaricamRate(inputTimecode_.variCamRate);
        timecode.SetVaricamFrameActive(inputTimecode_.frameActive0, 0);
        timecode.SetVaricamFrameActive(inputTimecode_.frameActive1, 1);
    }
    timecode.GetRP188Reg(words);
    words.DBB |= kRP188Present;
    if (twoFrames) words.DBB = (words.DBB & ~kRP188FrameID) | ((n & 1) != 0 ? kRP188FrameID : 0);
    return words;
}

void SimMuxer::ResizeInputPool(size_t bytes) {
    for (InputSlot& slot : input_) {
        if (slot.capacity == bytes) continue;
        // Page-aligned, as the driver maps capture buffers: a frame written to disk with direct I/O
        // then goes from here without a copy.
        slot.buffer.reset(bytes == 0 ? nullptr
                                     : static_cast<char*>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096)));
        slot.capacity = slot.buffer ? bytes : 0;
        slot.frame.buffer = slot.buffer.get();
    }
}

void SimMuxer::CaptureInput(std::unique_lock<std::mutex>& lock, const QYX::Brisa::Settings& card, uint64_t period,
                            uint32_t vertical) {
    const Client* client = ChannelOwner(kMuxerInput);
    if (client == nullptr || !client->streaming || client->callback == nullptr || client->transferMode != 1) return;
    const size_t frameBytes = FrameBytes(card, true);
    if (frameBytes == 0) return;
    if (std::none_of(input_.begin(), input_.end(), [](const InputSlot& s) { return s.lent; }))
        ResizeInputPool(frameBytes);

    const uint32_t n = captureNumber_++;
    const uint32_t cardFrame = kFirstInputCardFrame + n % kInputCardFrames;
    const size_t bufferBytes = FrameBufferBytes();
    const size_t cardFrameBytes = std::min(bufferBytes, frameBytes);
    const auto free = std::find_if(input_.begin(), input_.end(),
                                   [&](const InputSlot& s) { return !s.lent && s.capacity >= frameBytes; });
    if (free != input_.end()) free->lent = true;
    const RP188_STRUCT rp188 = InputRP188(card, n);
    const uint64_t hostTime = static_cast<uint64_t>(std::max<int64_t>(
        static_cast<int64_t>(AudioGetCurrentHostTime()) + hostTimeLead_, 0));
    lock.unlock();

    // The card's input writes the picture into its current input frame.
    {
        std::lock_guard cardGuard(cardLock_);
        CallCard([&] { return card_->SetInputFrame(kInputChannel, cardFrame); });
    }
    uint8_t* memory = simCard_->FrameMemory() + size_t{cardFrame} * bufferBytes;
    {
        std::lock_guard signal(signalLock_);
        signal_.Write(card, n, cardFrame, memory, cardFrameBytes);
    }
    bool read = false;
    if (free != input_.end()) {
        std::lock_guard cardGuard(cardLock_);
        read = CallCard([&] {
            return card_->DmaReadFrame(kEngine, cardFrame, HostWords(free->buffer.get()),
                                       static_cast<uint32_t>(cardFrameBytes));
        });
    }
    lock.lock();

    if (free == input_.end()) {
        CountBufferDrop(n);
        return;
    }
    if (unsaidBufferDrops_ > 0) SayBufferDrops(n);
    if (!read) {
        // The buffer holds no picture of this frame: it is dropped, not handed
        // on as one. A card that stopped answering says it with the frames
        // its silence dropped, once it answers.
        free->lent = false;
        ++drops_;
        if (cardSilent_) {
            ++silenceDrops_;
        } else {
            Log("capture DMA of card frame " + std::to_string(cardFrame) + " failed: captured frame " +
                std::to_string(n) + " dropped (" + std::to_string(drops_) + " dropped in all)");
        }
        return;
    }
    QYX::Mux::Brisa::FrameIn& frame = free->frame;
    frame.frameID720p = 0;
    QYX::Mux::Brisa::FrameInInfo& info = frame.GetFrameInfo();
    info.hostTime = hostTime;
    info.rp188 = rp188;
    info.frameNumber = n;
    info.frameAdvance = 1;
    Keep(captured_, CapturedFrame{period, n, cardFrame, info, audioSamples_[kMuxerInput], vertical, drops_});
    if (!Deliver(lock, kMuxerInput, kMuxerFrameCaptured, &frame)) free->lent = false;
}

void SimMuxer::CountBufferDrop(uint32_t frameNumber) {
    // The first drop is said at once, those that follow at most once a
    // second while the client keeps every buffer, and the rest when a frame
    // finds a buffer again.
    constexpr uint64_t kDropLineIntervalNs = 1'000'000'000;
    ++drops_;
    ++unsaidBufferDrops_;
    const uint64_t now = AudioGetCurrentHostTime();
    if (dropLineNs_ != 0 && now - dropLineNs_ < kDropLineIntervalNs) return;
    dropLineNs_ = now;
    SayBufferDrops(frameNumber + 1);
}

void SimMuxer::SayBufferDrops(uint32_t before) {
    Log(std::to_string(unsaidBufferDrops_) + " captured frame(s) dropped before frame " + std::to_string(before) +
        ": the client held every capture buffer (" + std::to_string(drops_) + " dropped in all)");
    unsaidBufferDrops_ = 0;
}

uint32_t SimMuxer::FreeOutputCardFrame() {
    // The lowest card frame that no frame on its way to the screen, or on it,
    // holds, and that the output register does not show: the card ping-pongs
    // between two frames while frames flow, and the frame left on air by a
    // flush stays untouched until another replaces it.
    uint32_t used = 1u << (outputRegister_ - kFirstOutputCardFrame);
    for (const OutputSlot& slot : output_) {
        const bool holding = slot.state == OutState::Writing || slot.state == OutState::Queued ||
                             slot.state == OutState::OnScreen;
        if (holding && slot.holdsCardFrame) used |= 1u << (slot.cardFrame - kFirstOutputCardFrame);
    }
    uint32_t frame = 0;
    while (used & 1u << frame) ++frame;
    return kFirstOutputCardFrame + frame;
}

// ---- Frames coming back ------------------------------------------------------

void SimMuxer::ReleaseFrame(Frame* frame) {
    std::unique_lock lock(lock_);
    const auto out = std::find_if(output_.begin(), output_.end(),
                                  [frame](const OutputSlot& s) { return static_cast<const Frame*>(&s.frame) == frame; });
    if (out != output_.end()) {
        OutputSlot& slot = *out;
        if (slot.state == OutState::Completing) {
            slot.state = OutState::Free;
            changed_.notify_all();
            return;
        }
        if (slot.state != OutState::Filling) {
            Violation("output frame " + std::to_string(out - output_.begin()) + " released but not lent");
            return;
        }
        const QYX::Brisa::DecompressRecord record = *slot.frame.GetRecordSlot();
        const bool picture = record.fbData != nullptr || record.srcData != nullptr;
        if (slot.frame.attachedRecord != 0) {
            if (!picture) Violation("output frame with a record but no picture data");
            if (anySequence_ && slot.frame.sequenceNumber <= lastSequence_)
                Violation("output sequence number " + std::to_string(slot.frame.sequenceNumber) + " after " +
                          std::to_string(lastSequence_));
            lastSequence_ = slot.frame.sequenceNumber;
            anySequence_ = true;
        }
        slot.repeat = std::max<uint32_t>(slot.frame.GetFrameInfo().repeatCount, 1);
        const uint32_t cardFrame = picture ? FreeOutputCardFrame() : 0;
        slot.state = OutState::Writing;
        slot.cardFrame = cardFrame;
        slot.holdsCardFrame = picture;
        // The client reuses its picture for the next frame: it goes to the card now.
        lock.unlock();
        std::string refusal;
        const bool written = picture && WritePicture(record, cardFrame, &refusal);
        lock.lock();
        // A refusal is said once, not at every frame of a movie that plays on.
        if (!refusal.empty() && refusal != lastRefusal_)
            Log("output frame " + std::to_string(slot.frame.sequenceNumber) + " not written: " + refusal);
        if (written || !refusal.empty()) lastRefusal_ = refusal;
        slot.picture = slot.holdsCardFrame = written;
        if (slot.state == OutState::Writing) {
            slot.state = OutState::Queued;
            showQueue_.push_back(&slot);
        }
        changed_.notify_all();
        return;
    }
    const auto in = std::find_if(input_.begin(), input_.end(),
                                 [frame](const InputSlot& s) { return static_cast<const Frame*>(&s.frame) == frame; });
    if (in == input_.end()) {
        Violation("a frame the Muxer never lent was released");
    } else if (!in->lent) {
        Violation("captured frame " + std::to_string(in - input_.begin()) + " released but not lent");
    } else {
        in->lent = false;
        changed_.notify_all();
    }
}

}  // namespace muxersim
