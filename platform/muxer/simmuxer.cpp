/*
 * Implements the simulated Muxer's set-up, client and channel bookkeeping, settings, inspection
 * and capability answers. Open gets two handles on board 0 and the simulated card behind them. The
 * constructor reads the card's set-up and starts the Muxer thread, plus a ticker in free mode.
 * Nearly every method takes lock_ and either records what it was told or answers from answers_,
 * returning copies so callers never hold references into guarded state. Calls that change what the
 * Muxer thread acts on (streaming, transfer mode, callbacks, prompt requests) wake it through
 * changed_. Card writes and RequestCompletion run with lock_ released, since both can wait on the
 * card or on the Muxer thread.
 */
#include "muxer/simmuxer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/fourcc.h"
#include "cardsim/simbus.h"
#include "cardsim/simcard.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"

namespace muxersim {

using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

namespace {

// Returned by StartStreaming when the client id is not known.
constexpr int32_t kParamErr = -50;

// The Muxer's play trouble as its running totals say it, by PlayTrouble.
constexpr fnd::TroubleTally::Describe kPlayTroubles[] = {
    [](uint64_t times, uint64_t verticals) {
        // Index 0 is kHeld and index 1 is kLate, so this order must follow the PlayTrouble enum.
        return "held the frame on air " + std::to_string(times) + " more time(s), for " + std::to_string(verticals) +
               " vertical(s) in all: no new frame was ready";
    },
    [](uint64_t times, uint64_t verticals) {
        return "late " + std::to_string(times) + " more time(s), for " + std::to_string(verticals) +
               " vertical(s) in all, each a captured frame dropped or an output frame repeated";
    },
};

// appliedTo_, channelOwner_ and audioSamples_ are indexed by direction and have two entries, so
// every caller checks the direction with this before indexing.
bool IsDirection(int32_t direction) { return direction == kMuxerOutput || direction == kMuxerInput; }

}  // namespace

// Input buffers are released with std::free, so they must come from an allocation that free
// accepts.
void SimMuxer::AlignedFree::operator()(char* p) const { std::free(p); }

// Returns null when either handle fails to open the board, when no simulated card matches the
// opened board's type at index 0, or when opening throws a long.
std::unique_ptr<SimMuxer> SimMuxer::Open(const SimMuxerOptions& options) {
    // Any board type, as the real Muxer takes whatever card is installed.
    constexpr uint16_t kAnyBoardType = 0xF;
    try {
        auto card = std::make_unique<CMAVKCard>(0, false, kAnyBoardType);
        // A second handle on the same board serves only the thread's vertical waits, so other card
        // calls can go through card_ while a wait blocks.
        auto verticals = std::make_unique<CMAVKCard>(0, false, kAnyBoardType);
        if (!card->BoardOpened() || !verticals->BoardOpened()) return nullptr;
        cardsim::SimCard* simCard = cardsim::SimBus::Instance().Find(card->GetBoardType(), 0);
        if (simCard == nullptr) return nullptr;
        return std::unique_ptr<SimMuxer>(new SimMuxer(std::move(card), std::move(verticals), simCard, options));
    } catch (long) {
        // A long thrown while a card handle is made counts as no card.
        return nullptr;
    }
}

// playTrouble_ reports through Log, which appends to lines_ without locking. The tally may
// therefore only be told of trouble while lock_ is held.
SimMuxer::SimMuxer(std::unique_ptr<CMAVKCard> card, std::unique_ptr<CMAVKCard> verticals, cardsim::SimCard* simCard,
                   const SimMuxerOptions& options)
    : options_(options),
      card_(std::move(card)),
      verticals_(std::move(verticals)),
      simCard_(simCard),
      boardID_(card_->GetBoardID()),
      playTrouble_(kPlayTroubles, "since the line before, while frames streamed: ", [this](const std::string& line) { Log(line); }) {
    InitAnswersFromBoard();
    // Taken now, so that only state-file moves after opening count as new ones for the Muxer
    // thread.
    stateMoves_ = simCard_->StateFileMoves();
    const QYX::Brisa::Settings settings = ReadCard();
    {
        std::lock_guard guard(lock_);
        // UpdateRate expects lock_ held, even though no other thread runs yet.
        UpdateRate(settings);
    }
    // The threads start last, after every field they read has been set.
    thread_ = std::thread(&SimMuxer::Run, this);
    // Stepped mode has no ticker: its periods run only when Step or MissVerticals asks.
    if (options_.mode == SimMuxerMode::Free) ticker_ = std::thread(&SimMuxer::Tick, this);
}

// Stop ends both threads before any member is destroyed, so no callback runs into a dead object.
SimMuxer::~SimMuxer() { Stop(); }

// Capability answers are derived from the board's row. 10-bit RGB comes from dual link, aspect
// scaling from HDV, and input time code needs RP-188 on a board with at least one video input. A
// test can override any of them with ChangeAnswers.
void SimMuxer::InitAnswersFromBoard() {
    MuxerAnswers& a = answers_;
    a.supportsQrez = MAVKBoardCanDoQREZ(boardID_);
    a.supportsDVCProHD = MAVKBoardCanDoDVCProHD(boardID_);
    a.supportsAspectScaling = MAVKBoardCanDoHDV(boardID_);
    a.supportsHardwareScaling = MAVKBoardCanDoQuarterExpand(boardID_);
    a.supportsRGB10 = MAVKBoardCanDoDualLink(boardID_);
    a.hasRP188 = MAVKBoardCanDoRP188(boardID_);
    a.inputTimeCode = a.hasRP188 && MAVKBoardGetNumVideoInputs(boardID_) > 0;
    a.rgbOutput = MAVKBoardGetNumCSCs(boardID_) > 0;
    a.ycbcrOutput = true;
}

// ---- Inspection ----------------------------------------------------------

std::vector<std::string> SimMuxer::Violations() const {
    std::lock_guard guard(lock_);
    return violations_;
}

std::vector<std::string> SimMuxer::TakeViolations() {
    std::lock_guard guard(lock_);
    // The vector is left empty, so a later Violations lists only what happened since.
    return std::exchange(violations_, {});
}

MuxerAnswers SimMuxer::Answers() const {
    std::lock_guard guard(lock_);
    return answers_;
}

// change runs under lock_, which is not recursive. It must not call any SimMuxer method that takes
// lock_, or it deadlocks.
void SimMuxer::ChangeAnswers(const std::function<void(MuxerAnswers&)>& change) {
    std::lock_guard guard(lock_);
    change(answers_);
}

void SimMuxer::ChangeSignal(const std::function<void(InputSignal&)>& change) {
    // The signal has its own lock because it is drawn into card memory outside lock_.
    std::lock_guard guard(signalLock_);
    change(signal_);
}

void SimMuxer::SetInputTimecode(const InputTimecode& timecode) {
    std::lock_guard guard(lock_);
    inputTimecode_ = timecode;
}

void SimMuxer::SetHostTimeLead(int64_t nanoseconds) {
    std::lock_guard guard(lock_);
    hostTimeLead_ = nanoseconds;
}

void SimMuxer::SetSubFrame(uint32_t units) {
    std::lock_guard guard(lock_);
    // Example: 1500 is held as 999.
    subFrame_ = std::min<uint32_t>(units, 999);
}

uint64_t SimMuxer::Periods() const {
    std::lock_guard guard(lock_);
    return periods_;
}

std::vector<ShownFrame> SimMuxer::ShownFrames() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::vector<CapturedFrame> SimMuxer::CapturedFrames() const {
    std::lock_guard guard(lock_);
    return captured_;
}

uint32_t SimMuxer::DroppedCaptures() const {
    std::lock_guard guard(lock_);
    return drops_;
}

uint32_t SimMuxer::RepeatedOutputs() const {
    std::lock_guard guard(lock_);
    return repeats_;
}

size_t SimMuxer::QueuedOutputs() const {
    std::lock_guard guard(lock_);
    return showQueue_.size();
}

uint64_t SimMuxer::LateVerticals() const {
    std::lock_guard guard(lock_);
    return lateVerticals_;
}

std::vector<AppliedSettings> SimMuxer::Applied() const {
    std::lock_guard guard(lock_);
    return applied_;
}

MuxerNotes SimMuxer::Notes() const {
    std::lock_guard guard(lock_);
    return notes_;
}

std::vector<LoggedLine> SimMuxer::LoggedLines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

uint64_t SimMuxer::AudioSamples(int32_t direction) const {
    std::lock_guard guard(lock_);
    // A direction other than the two known ones answers 0.
    return IsDirection(direction) ? audioSamples_[direction] : 0;
}

// lock_ must be held. Lines logged here carry level, category and flag 0.
void SimMuxer::Log(const std::string& text) {
    const std::string line = "SimMuxer: " + text;
    Keep(lines_, LoggedLine{0, 0, 0, line});
    if (options_.logToFoundation) fnd::log(line);
}

void SimMuxer::Violation(const std::string& text) { violations_.push_back(text); }

// The pointer points into clients_, which OpenClient and CloseClient grow and shrink. Use it only
// under the same hold of lock_.
SimMuxer::Client* SimMuxer::FindClient(MuxerClient id) {
    const auto found = std::find_if(clients_.begin(), clients_.end(), [id](const Client& c) { return c.id == id; });
    return found == clients_.end() ? nullptr : &*found;
}

SimMuxer::Client* SimMuxer::ChannelOwner(int32_t direction) {
    // Owner 0 means none; client ids start at 1, so 0 is never a real client.
    return channelOwner_[direction] == 0 ? nullptr : FindClient(channelOwner_[direction]);
}

// ---- Logging ---------------------------------------------------------------

void SimMuxer::LogLine(int level, int32_t category, int32_t flag, const char* text) {
    // A null text is kept as an empty line.
    const std::string line = text ? text : "";
    {
        std::lock_guard guard(lock_);
        Keep(lines_, LoggedLine{level, category, flag, line});
    }
    // The foundation log is written after lock_ is released.
    if (options_.logToFoundation) fnd::log(line);
}

bool SimMuxer::WillLog(int level, const char*) {
    std::lock_guard guard(lock_);
    // The name is ignored. Example: with logThreshold 2, levels up to 2 are logged and level 3 is
    // not.
    return answers_.willLog && level <= answers_.logThreshold;
}

// ---- Settings --------------------------------------------------------------

void SimMuxer::GetSettings(QYX::Brisa::Settings& settings) { settings = ReadCard(); }

// The client argument is ignored and an unknown direction does nothing. The applied fields are
// merged into the held settings and written to the card. The card is then read back, so rate and
// frame size follow what the card took. Applying input settings leaves the held output fields as
// they were, and the other way round.
void SimMuxer::ApplySettings(MuxerClient, int32_t direction, QYX::Brisa::Settings& s) {
    if (!IsDirection(direction)) return;
    QYX::Brisa::Settings merged;
    {
        std::lock_guard guard(lock_);
        Keep(applied_, AppliedSettings{direction, s});
        appliedTo_[direction] = true;
        // The shared video fields, and the direction's own format and audio.
        QYX::Brisa::Settings& held = answers_.settings;
        held.frameRate = s.frameRate;
        held.frameGeometry = s.frameGeometry;
        held.standard = s.standard;
        held.videoFormat = s.videoFormat;
        held.variCam = s.variCam;
        held.logRGB = s.logRGB;
        if (direction == kMuxerInput) {
            held.videoInFormat = s.videoInFormat;
            held.audioInSource = s.audioInSource;
            held.audioInWordSize = s.audioInWordSize;
            held.audioInSampleRate = s.audioInSampleRate;
            held.audioInMute = s.audioInMute;
        } else {
            held.videoOutFormat = s.videoOutFormat;
            held.audioOutSource = s.audioOutSource;
            held.audioOutWordSize = s.audioOutWordSize;
            held.audioOutSampleRate = s.audioOutSampleRate;
            held.audioOutMute = s.audioOutMute;
        }
        // Copied under the lock so the card can be written without it.
        merged = held;
    }
    // Card calls can wait up to kCardPatience for a card another program holds, so lock_ is not
    // held here.
    WriteCard(direction, merged);
    if (direction == kMuxerInput) restartFlag = false;
    // Read outside lock_ for the same reason; between here and the lock below, other calls may
    // have run.
    const QYX::Brisa::Settings card = ReadCard();
    std::lock_guard guard(lock_);
    UpdateRate(card);
    // Capture frames are made for a client that owns the input: a program
    // that only plays would otherwise hold (and, at every change of mode,
    // make anew) several whole frames it never fills.
    if (ChannelOwner(kMuxerInput) != nullptr &&
        std::none_of(input_.begin(), input_.end(), [](const InputSlot& s) { return s.lent; }))
        ResizeInputPool(FrameBytes(card, true));
}

// ---- Clients and channels --------------------------------------------------

SimMuxer::MuxerClient SimMuxer::OpenClient() {
    std::lock_guard guard(lock_);
    // 0 is the refusal, since real ids start at 1. Ids rise by one per client and are never
    // reused.
    if (answers_.refuseClients) return 0;
    clients_.push_back(Client{++lastClient_});
    return lastClient_;
}

// Frees the channels the client owned before dropping it. It does not wait for a callback the
// client is running.
void SimMuxer::CloseClient(MuxerClient id) {
    std::lock_guard guard(lock_);
    for (MuxerClient& owner : channelOwner_) {
        if (owner == id) owner = 0;
    }
    std::erase_if(clients_, [id](const Client& c) { return c.id == id; });
}

int32_t SimMuxer::StartStreaming(MuxerClient id) {
    std::lock_guard guard(lock_);
    Client* client = FindClient(id);
    // The test-set startStreamingResult is returned as it is, without starting the stream.
    if (client == nullptr) return kParamErr;
    if (answers_.startStreamingResult != 0) return answers_.startStreamingResult;
    // A card that does not answer now starts the stream when it answers
    // again; HasStreamError tells the client meanwhile.
    if (cardStopped_) {
        client->awaitsCard = true;
        return 0;
    }
    client->streaming = true;
    // A new run of output frames numbers them afresh.
    if (channelOwner_[kMuxerOutput] == id) anySequence_ = false;
    // Wakes the Muxer thread, which waits on changed_.
    changed_.notify_all();
    return 0;
}

void SimMuxer::StopStreaming(MuxerClient id) {
    bool output;
    {
        std::lock_guard guard(lock_);
        Client* client = FindClient(id);
        if (client == nullptr) return;
        // All three flags are cleared, so a stopped client does not start again when a silent card
        // answers.
        client->streaming = client->awaitsCard = client->stoppedBySilence = false;
        output = channelOwner_[kMuxerOutput] == id;
        // The last stream's end ends a run of trouble (the output's, at its completion).
        if (std::none_of(clients_.begin(), clients_.end(), [](const Client& c) { return c.streaming; }))
            playTrouble_.End();
    }
    // Called after lock_ is released: RequestCompletion waits for the Muxer thread, which needs
    // lock_ to deliver message 3.
    if (output) RequestCompletion();
}

bool SimMuxer::IsHardwareUnavailable() {
    std::lock_guard guard(lock_);
    return answers_.hardwareUnavailable;
}

void SimMuxer::SetTransferMode(MuxerClient id, int32_t mode) {
    std::lock_guard guard(lock_);
    // An unknown client's mode is ignored, yet the thread is still woken.
    if (Client* client = FindClient(id)) client->transferMode = mode;
    changed_.notify_all();
}

bool SimMuxer::AcquireChannel(MuxerClient id, int32_t direction) {
    std::lock_guard guard(lock_);
    if (answers_.refuseChannels || !IsDirection(direction) || FindClient(id) == nullptr) return false;
    MuxerClient& owner = channelOwner_[direction];
    // Acquiring a channel the client already owns succeeds again; a channel another client owns is
    // refused.
    if (owner != 0 && owner != id) return false;
    owner = id;
    return true;
}

void SimMuxer::ReleaseChannel(MuxerClient id) {
    std::lock_guard guard(lock_);
    // Releases both directions the client owns; the client itself stays open.
    for (MuxerClient& owner : channelOwner_) {
        if (owner == id) owner = 0;
    }
}

bool SimMuxer::HasStreamError() {
    std::lock_guard guard(lock_);
    // True when a test sets streamError or when the streams stopped for a silent card.
    return answers_.streamError || streamsStopped_;
}

void SimMuxer::FlushOutput(TimeRecord*, int32_t) {
    {
        // A prompt request still pending was for frames the client now
        // takes back, and it hands none over while it flushes: served, it
        // would put a frame without a picture on the card, and the client's
        // next frame would go on air a vertical late.
        std::lock_guard guard(lock_);
        promptPending_ = false;
    }
    // Outside lock_, since completion waits for the Muxer thread.
    RequestCompletion();
}

void SimMuxer::NotifyFramesQueued() {
    std::lock_guard guard(lock_);
    const Client* client = ChannelOwner(kMuxerOutput);
    // Only transfer mode 0 is served at once; in other modes queued frames wait for the next
    // period.
    if (client != nullptr && client->transferMode == 0) {
        promptPending_ = true;
        changed_.notify_all();
    }
}

void SimMuxer::SetFrameCallback(MuxerClient id, QYX::Mux::Brisa::FrameCallback callback, void* refcon) {
    std::lock_guard guard(lock_);
    if (Client* client = FindClient(id)) {
        client->callback = callback;
        client->refcon = refcon;
    }
    changed_.notify_all();
}

// unique_lock is needed because the wait below releases and retakes lock_.
void SimMuxer::ClearFrameCallback(MuxerClient id) {
    std::unique_lock lock(lock_);
    Client* client = FindClient(id);
    if (client == nullptr) return;
    client->callback = nullptr;
    client->refcon = nullptr;
    // From inside its own callback the Muxer thread must not wait for itself;
    // every other caller waits for the callback that runs now.
    if (OnMuxerThread()) return;
    changed_.wait(lock, [&] {
        // The client is looked up again on each wake, because clients_ may have changed while the
        // lock was released.
        const Client* c = FindClient(id);
        return c == nullptr || c->running == 0;
    });
}

// ---- What the components tell the Muxer ----------------------------------

void SimMuxer::SetSyncPattern(int32_t count, float* pattern) {
    std::lock_guard guard(lock_);
    std::vector<float> values;
    // A null pattern or a count of 0 or less is kept as an empty list, so the call is still
    // recorded.
    if (pattern != nullptr && count > 0) values.assign(pattern, pattern + count);
    notes_.syncPatterns.push_back(std::move(values));
}

uint32_t SimMuxer::GetTransportTime(TimeRecord* time, int32_t flag) {
    std::lock_guard guard(lock_);
    notes_.transportTimeFlags.insert(flag);
    // TransportCounter expects lock_ held. The time record is filled only when one is given.
    const uint32_t counter = TransportCounter();
    if (time != nullptr) {
        time->value = wide::from(counter);
        time->scale = transportScale_;
        time->base = timeBase_;
    }
    return counter;
}

int64_t SimMuxer::GetRateChangeBase() {
    std::lock_guard guard(lock_);
    return answers_.rateChangeBase;
}

void SimMuxer::PrepareSession(int32_t prepare) {
    std::lock_guard guard(lock_);
    notes_.prepareSessions.push_back(prepare);
}

void SimMuxer::AttachTimeBase(TimeBase timeBase) {
    std::lock_guard guard(lock_);
    timeBase_ = timeBase;
}

void SimMuxer::SetCaptureTimeScale(TimeScale scale) {
    std::lock_guard guard(lock_);
    notes_.captureTimeScales.push_back(scale);
}

void SimMuxer::SetInputOption(int32_t option, int32_t value) {
    std::lock_guard guard(lock_);
    notes_.inputOptions.emplace_back(option, value);
}

void SimMuxer::EnablePalDVFix(int32_t enable) {
    std::lock_guard guard(lock_);
    notes_.palDVFixes.push_back(enable);
}

void SimMuxer::NotifyRateChange(Fixed oldRate, Fixed newRate, TimeRecord* preferredTime) {
    std::lock_guard guard(lock_);
    // preferredValue is 0 when no preferred time is given.
    notes_.rateChanges.push_back(
        {oldRate, newRate, preferredTime != nullptr, preferredTime ? preferredTime->value.value() : 0});
}

int32_t SimMuxer::SetKeyerMode(int first, int32_t second, int third) {
    std::lock_guard guard(lock_);
    // The call is recorded and its values are kept for GetKeyerMode. The test-set keyerResult is
    // returned either way.
    notes_.keyerCalls.push_back({first, second, third});
    answers_.keyerFirst = first;
    answers_.keyerSecond = second;
    answers_.keyerThird = third;
    return answers_.keyerResult;
}

int32_t SimMuxer::GetKeyerMode(int* first, int32_t* second, int* third) {
    std::lock_guard guard(lock_);
    // Null out-pointers are skipped.
    if (first) *first = answers_.keyerFirst;
    if (second) *second = answers_.keyerSecond;
    if (third) *third = answers_.keyerThird;
    return answers_.keyerResult;
}

// ---- Answers ----------------------------------------------------------------

bool SimMuxer::IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry, MAVKFrameBufferFormat format,
                                 MAVKStandard standard, bool variCam) {
    // Every condition must hold: the test switch formatSupported, the buffer format, VariCam, the
    // raster and the board's format row. Example: 1080-line VariCam fails, as does 2048x1080 on a
    // board without 2K video.
    std::lock_guard guard(lock_);
    const MuxerAnswers& a = answers_;
    bool bufferFormat;
    switch (format) {
    case MAVK_FBF_10BIT_YCBCR:
    case MAVK_FBF_8BIT_YCBCR:
    case MAVK_FBF_ARGB:
    case MAVK_FBF_RGBA:
        bufferFormat = true;
        break;
    case MAVK_FBF_10BIT_DPX:
        bufferFormat = a.supportsRGB10;
        break;
    case MAVK_FBF_8BIT_DVCPRO:
        bufferFormat = a.supportsDVCProHD;
        break;
    case MAVK_FBF_8BIT_QREZ:
        bufferFormat = a.supportsQrez;
        break;
    case MAVK_FBF_8BIT_HDV:
        bufferFormat = a.supportsAspectScaling;
        break;
    default:
        // A buffer format not listed here is never supported.
        bufferFormat = false;
        break;
    }
    // VariCam travels as 720p at the card's 60 or 59.94.
    const bool variCamOK = !variCam || (standard == MAVK_STANDARD_720 &&
                                        (rate == MAVK_FRAMERATE_6000 || rate == MAVK_FRAMERATE_5994));
    // 2K rasters need the 16 MB frames only a 2K board has.
    const bool twoK =
        geometry == MAVK_FG_2048x1080 || geometry == MAVK_FG_2048x1556 || geometry == MAVK_FG_2048x1556_VANC;
    const bool rasterOK = !twoK || MAVKBoardCanDo2KVideo(boardID_);
    return a.formatSupported && bufferFormat && variCamOK && rasterOK &&
           MAVKBoardCanDoFormat(boardID_, rate, geometry, standard);
}

template <typename T>
T SimMuxer::Answer(T MuxerAnswers::*answer) const {
    std::lock_guard guard(lock_);
    return answers_.*answer;
}

bool SimMuxer::SupportsDVCProHD() { return Answer(&MuxerAnswers::supportsDVCProHD); }
bool SimMuxer::SupportsQrez() { return Answer(&MuxerAnswers::supportsQrez); }
bool SimMuxer::SupportsAspectScaling() { return Answer(&MuxerAnswers::supportsAspectScaling); }
bool SimMuxer::SupportsHardwareScaling() { return Answer(&MuxerAnswers::supportsHardwareScaling); }
bool SimMuxer::SupportsRGB10() { return Answer(&MuxerAnswers::supportsRGB10); }
bool SimMuxer::IsFrameDelaySkipped() { return Answer(&MuxerAnswers::frameDelaySkipped); }
int32_t SimMuxer::GetFrameDelay() { return Answer(&MuxerAnswers::frameDelay); }
int32_t SimMuxer::GetBurnInMode() { return Answer(&MuxerAnswers::burnInMode); }
int32_t SimMuxer::GetCadencePhase() { return Answer(&MuxerAnswers::cadencePhase); }
bool SimMuxer::IsSingleFieldStillMode() { return Answer(&MuxerAnswers::singleFieldStillMode); }
bool SimMuxer::HasRP188() { return Answer(&MuxerAnswers::hasRP188); }
int32_t SimMuxer::GetPulldownMode() { return Answer(&MuxerAnswers::pulldownMode); }
int32_t SimMuxer::GetRGBRange() { return Answer(&MuxerAnswers::rgbRange); }
int32_t SimMuxer::GetRGBByteOrder() { return Answer(&MuxerAnswers::rgbByteOrder); }
// The int32_t arguments of these answers are ignored.
bool SimMuxer::IsScheduledPlayback(int32_t) { return Answer(&MuxerAnswers::scheduledPlayback); }
bool SimMuxer::IsFreeRunning(int32_t) { return Answer(&MuxerAnswers::freeRunning); }
bool SimMuxer::SupportsRGBOutput(int32_t) { return Answer(&MuxerAnswers::rgbOutput); }
bool SimMuxer::SupportsYCbCrOutput(int32_t) { return Answer(&MuxerAnswers::ycbcrOutput); }
bool SimMuxer::HasInputTimeCode(int32_t) { return Answer(&MuxerAnswers::inputTimeCode); }
bool SimMuxer::IsBurnInEnabled(int32_t) { return Answer(&MuxerAnswers::burnInEnabled); }
bool SimMuxer::UsesFrameCountTime(int32_t) { return Answer(&MuxerAnswers::usesFrameCountTime); }

void SimMuxer::SetRGBRange(int32_t range) {
    std::lock_guard guard(lock_);
    answers_.rgbRange = range;
}

void SimMuxer::SetRGBByteOrder(int32_t byteOrder) {
    std::lock_guard guard(lock_);
    answers_.rgbByteOrder = byteOrder;
}

void SimMuxer::GetOutputTimecodeStart(uint32_t* startFrame, TimecodeFormat* format, bool* flag) {
    std::lock_guard guard(lock_);
    // Null out-pointers are skipped.
    if (startFrame) *startFrame = answers_.outputTimecodeStart;
    if (format) *format = answers_.outputTimecodeFormat;
    if (flag) *flag = answers_.outputTimecodeSet;
}

bool SimMuxer::IsCodecSupported(OSType codecType, int32_t) {
    std::lock_guard guard(lock_);
    // Both must hold. Example: with codecSupported true but no codecs in acceptedCodecs, every
    // codec is refused.
    return answers_.codecSupported && answers_.acceptedCodecs.count(codecType) != 0;
}

}  // namespace muxersim
