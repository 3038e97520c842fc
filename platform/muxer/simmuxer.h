// The simulated Muxer: the frame transport of the simulated card. It opens
// board 0 of the simulated bus as the real Muxer opens the driver, and moves
// every frame through the card: captured pictures come out of the card's
// input frame memory by DMA, played pictures go into its output frame memory
// by DMA, applied settings land in its registers.
//
// Channels: the input direction uses channel 1 (the channel with the
// quarter-size scaler, which 'Qrez' capture needs) and card frames 8 and 9 in
// turn; the output direction uses channel 2 and the lowest of card frames 0
// to 6 that no frame on its way to the screen or on it holds and that the
// output register does not show, so a picture never lands in the frame on
// air (not even after a flush) and the card ping-pongs between two while
// frames flow. A picture the video output left for the card's scaler
// (DVCPRO HD, HDV, 'Qrez' or half size) fills the card frame scaled, as the
// card shows it (cardscaler.h); one of another size than its scaling names
// is refused and said once in the log.
//
// One thread of its own runs every callback. Each period it waits for the
// card's output vertical (at once in the card's instant time) and then, in
// order: message 3 for every output frame whose display (its repeat count in
// periods, plus the latency) has ended; message 2 when the frame on screen has
// had its repeat count; message 4 with the period's captured picture. Stepped
// mode runs periods only when a test asks (Step); free mode follows the
// card's verticals. Prompt requests (NotifyFramesQueued in transfer mode 0,
// FlushOutput, StopStreaming) are served at once in both; a flush drops a
// frame request not yet served, which was for the frames it takes back.
//
// Every vertical is a period, whether or not the thread was in time for it.
// A vertical that passed while the thread was still busy (free mode, counted
// from the card's vertical interrupt count, or MissVerticals in stepped mode)
// is a late period: its captured frame is dropped and the frame on screen is
// shown once more, each counted with the other drops and repeats and logged,
// so that transport time, frame numbers and audio stay with the card. In free
// mode the thread asks for real-time scheduling and goes on at normal
// priority when the system refuses it. A jump of the card's count larger
// than the time since the last vertical explains (its state rewritten) is a
// reset, logged once, not a run of late periods. A card whose count cannot
// be read has stopped answering (another program keeps its lock, say): the
// streams stop, one line says why, and the vertical thread asks the card for
// its count a few times a second, touching it no more than that. HasStreamError
// answers true from when they have stopped: the period under way has ended,
// the frame it captured has reached its client (or was dropped, its picture
// not read) and the output's frames have come back, so a client that takes
// the error for the end of its frames is right. Once the card answers again,
// the streams that had stopped, or were started meanwhile, flow again and
// HasStreamError answers false; the card counted its verticals all along, so
// its next count tells how many passed unanswered: each is a captured frame
// dropped while capturing (the frame numbers skip it), and one line says so
// with the answer.
//
// Capability answers come from the board's row of the capability table:
// IsFormatSupported from MAVKBoardCanDoFormat, with DVCPRO frame buffers
// needing MAVKBoardCanDoDVCProHD, 'Qrez' MAVKBoardCanDoQREZ, HDV
// MAVKBoardCanDoHDV, 10-bit RGB SupportsRGB10, 2K rasters MAVKBoardCanDo2KVideo
// (the card's 16 MB frames) and VariCam a 720p raster at 60 or 59.94;
// SupportsQrez, SupportsDVCProHD and HasRP188 from their rows,
// SupportsAspectScaling from MAVKBoardCanDoHDV, SupportsHardwareScaling from
// MAVKBoardCanDoQuarterExpand, SupportsRGB10 from MAVKBoardCanDoDualLink
// (10-bit RGB leaves the card as 4:4:4 over dual link), SupportsRGBOutput from
// the board having a colour-space converter, HasInputTimeCode from RP-188 on
// a board with an input. Each answer can be changed by a test (ChangeAnswers).
//
// Strictness: every frame lent (messages 2, 3 and 4) must come back through
// exactly one ReleaseFrame; what breaks the contract is collected in
// Violations() for the test to assert empty.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classes/mavkcard.h"
#include "foundation/troubletally.h"
#include "componentsupport/runtime/muxerinterface.h"
#include "iokit/driverpatience.h"
#include "muxer/cardscaler.h"
#include "muxer/inputsignal.h"
#include "muxer/muxeranswers.h"

namespace cardsim {
class SimCard;
}

namespace muxersim {

enum class SimMuxerMode { Stepped, Free };

struct SimMuxerOptions {
    SimMuxerMode mode = SimMuxerMode::Stepped;
    // Periods between the end of a frame's display and its message 3; 0
    // counts as 1, since message 3 comes at the start of a period.
    uint32_t latency = 1;
    // Programs also write logged lines to the foundation log.
    bool logToFoundation = false;
};

// One output frame as it went on screen.
struct ShownFrame {
    uint64_t period;          // the period at whose end it went on screen
    uint32_t cardFrame;       // the output frame register while it is shown
    bool picture;             // false: nothing written, the card frame before stays
    uint32_t sequenceNumber;
    uint32_t attachedRecord;
    QYX::Brisa::DecompressRecord record;  // the slot, copied whole
    RP188_STRUCT rp188;
    OSType pixelFormat;
    uint32_t repeatCount;
    std::array<uint32_t, 4> scaling;  // DVCPRO HD, 'Qrez', aspect, half size
    TimeRecord frameTime;
    uint64_t audioSamples;    // output samples played before this period
};

// One captured frame as it was lent.
struct CapturedFrame {
    uint64_t period;
    uint32_t frameNumber;
    uint32_t cardFrame;
    QYX::Mux::Brisa::FrameInInfo info;
    uint64_t audioSamples;    // input samples captured before this period
    // The card's output vertical count the period ran at (free mode; 0 when
    // stepped), and the captured frames dropped before this one: frame
    // numbers follow the card's count, and the drops between two frames are
    // the gap in their numbers.
    uint32_t cardVertical;
    uint32_t droppedBefore;
};

struct AppliedSettings {
    int32_t direction;
    QYX::Brisa::Settings settings;
};

// What the Muxer was told besides frames, for assertions.
struct MuxerNotes {
    std::vector<std::vector<float>> syncPatterns;
    std::vector<TimeScale> captureTimeScales;
    std::vector<std::pair<int32_t, int32_t>> inputOptions;
    std::vector<std::array<int32_t, 3>> keyerCalls;  // SetKeyerMode's arguments
    struct RateChange {
        Fixed oldRate;
        Fixed newRate;
        bool preferredTime;
        int64_t preferredValue;
    };
    std::vector<RateChange> rateChanges;
    std::vector<int32_t> prepareSessions;
    std::vector<int32_t> palDVFixes;
    std::set<int32_t> transportTimeFlags;  // the flag values GetTransportTime was given
};

class SimMuxer : public QYX::Mux::Brisa::Muxer {
public:
    using MuxerClient = QYX::Mux::Brisa::MuxerClient;

    static constexpr size_t kOutputFrames = 6;
    static constexpr size_t kInputFrames = 8;
    static constexpr uint32_t kFirstOutputCardFrame = 0;
    static constexpr uint32_t kOutputCardFrames = kOutputFrames + 1;
    static constexpr uint32_t kFirstInputCardFrame = 8;
    static constexpr uint32_t kInputCardFrames = 2;
    static constexpr MAVKChannel kOutputChannel = MAVK_CHANNEL2;
    static constexpr MAVKChannel kInputChannel = MAVK_CHANNEL1;

    // Opens board 0 and starts the thread; null when there is no card.
    static std::unique_ptr<SimMuxer> Open(const SimMuxerOptions& options = {});
    ~SimMuxer() override;
    SimMuxer(const SimMuxer&) = delete;
    SimMuxer& operator=(const SimMuxer&) = delete;

    // ---- Driving and inspecting, for tests and programs ----------------
    // Runs n periods on the Muxer thread and returns when they are done.
    // Stepped mode only; not from the Muxer thread.
    void Step(uint32_t n = 1);
    // n verticals pass while the Muxer thread is busy, as under load in free
    // mode: they run as late periods. Stepped mode only; not from the Muxer thread.
    void MissVerticals(uint32_t n);
    // Stops the thread; no callback runs after it returns.
    void Stop();
    // Frames still lent become violations; answers whether none were found.
    bool CheckBalanced();
    std::vector<std::string> Violations() const;
    // The violations so far, which are then forgotten (for tests that cause them).
    std::vector<std::string> TakeViolations();

    MuxerAnswers Answers() const;
    void ChangeAnswers(const std::function<void(MuxerAnswers&)>& change);
    // The input signal, changed on the Muxer's lock between periods.
    void ChangeSignal(const std::function<void(InputSignal&)>& change);
    // The captured frames' RP-188: a start frame count, and for VariCam the
    // rate and the frame-active flags.
    struct InputTimecode {
        uint32_t startFrame = 0;
        bool variCam = false;
        MAVKFrameRate variCamRate = MAVK_FRAMERATE_2400;
        bool frameActive0 = true;
        bool frameActive1 = true;
    };
    void SetInputTimecode(const InputTimecode& timecode);
    // Nanoseconds added to a captured frame's host time stamp.
    void SetHostTimeLead(int64_t nanoseconds);
    // The part of a frame in the transport time (0 to 999), stepped mode.
    void SetSubFrame(uint32_t units);

    uint64_t Periods() const;
    // The logs keep their latest kLogLimit entries, so a program that runs
    // for hours does not grow.
    static constexpr size_t kLogLimit = 4096;
    std::vector<ShownFrame> ShownFrames() const;
    std::vector<CapturedFrame> CapturedFrames() const;
    // Captured frames lost: no free buffer, a late vertical, a picture the
    // card did not give (its DMA failed), or the verticals of a card that did
    // not answer. The client learns each from the gap it leaves in the frame
    // numbers (they count every vertical); each is logged, with this count
    // as the "dropped in all" of the line.
    uint32_t DroppedCaptures() const;
    // Periods in which the picture on air was shown past its repeat count
    // while frames streamed: the next frame was not ready, came back without
    // a picture while timed frames played, or the vertical was late. Each
    // hold is logged when a new picture ends it.
    uint32_t RepeatedOutputs() const;
    // Output frames written to the card and waiting for a vertical to show them.
    size_t QueuedOutputs() const;
    uint64_t LateVerticals() const;
    std::vector<AppliedSettings> Applied() const;
    MuxerNotes Notes() const;
    std::vector<LoggedLine> LoggedLines() const;
    uint64_t AudioSamples(int32_t direction) const;
    cardsim::SimCard& Card() const { return *simCard_; }

    // ---- The Muxer ------------------------------------------------------
    void LogLine(int level, int32_t category, int32_t flag, const char* text) override;
    bool WillLog(int level, const char* name) override;
    void GetSettings(QYX::Brisa::Settings& settings) override;
    void ApplySettings(MuxerClient client, int32_t direction, QYX::Brisa::Settings& settings) override;
    MuxerClient OpenClient() override;
    void CloseClient(MuxerClient client) override;
    int32_t StartStreaming(MuxerClient client) override;
    void StopStreaming(MuxerClient client) override;
    bool IsHardwareUnavailable() override;
    void SetTransferMode(MuxerClient client, int32_t mode) override;
    bool AcquireChannel(MuxerClient client, int32_t direction) override;
    void ReleaseChannel(MuxerClient client) override;
    bool HasStreamError() override;
    void FlushOutput(TimeRecord* time, int32_t flags) override;
    void NotifyFramesQueued() override;
    void ReleaseFrame(QYX::Mux::Brisa::Frame* frame) override;
    void SetFrameCallback(MuxerClient client, QYX::Mux::Brisa::FrameCallback callback, void* refcon) override;
    void ClearFrameCallback(MuxerClient client) override;
    void SetSyncPattern(int32_t count, float* pattern) override;
    uint32_t GetTransportTime(TimeRecord* time, int32_t flag) override;
    int64_t GetRateChangeBase() override;
    void PrepareSession(int32_t prepare) override;
    void AttachTimeBase(TimeBase timeBase) override;
    void SetCaptureTimeScale(TimeScale scale) override;
    bool IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry, MAVKFrameBufferFormat format,
                           MAVKStandard standard, bool variCam) override;
    bool SupportsDVCProHD() override;
    bool SupportsQrez() override;
    bool SupportsAspectScaling() override;
    bool SupportsHardwareScaling() override;
    bool SupportsRGB10() override;
    bool IsFrameDelaySkipped() override;
    int32_t GetFrameDelay() override;
    void SetInputOption(int32_t option, int32_t value) override;
    void GetOutputTimecodeStart(uint32_t* startFrame, TimecodeFormat* format, bool* flag) override;
    int32_t GetBurnInMode() override;
    void EnablePalDVFix(int32_t enable) override;
    int32_t GetCadencePhase() override;
    bool IsSingleFieldStillMode() override;
    bool HasRP188() override;
    int32_t GetPulldownMode() override;
    int32_t GetRGBRange() override;
    void SetRGBRange(int32_t range) override;
    int32_t GetRGBByteOrder() override;
    void SetRGBByteOrder(int32_t byteOrder) override;
    void NotifyRateChange(Fixed oldRate, Fixed newRate, TimeRecord* preferredTime) override;
    int32_t SetKeyerMode(int first, int32_t second, int third) override;
    int32_t GetKeyerMode(int* first, int32_t* second, int* third) override;
    bool IsScheduledPlayback(int32_t unused) override;
    bool IsFreeRunning(int32_t unused) override;
    bool IsCodecSupported(OSType codecType, int32_t unused) override;
    bool SupportsRGBOutput(int32_t unused) override;
    bool SupportsYCbCrOutput(int32_t unused) override;
    bool HasInputTimeCode(int32_t unused) override;
    bool IsBurnInEnabled(int32_t unused) override;
    bool UsesFrameCountTime(int32_t unused) override;

private:
    struct Client {
        MuxerClient id;
        QYX::Mux::Brisa::FrameCallback callback = nullptr;
        void* refcon = nullptr;
        int32_t transferMode = 0;
        bool streaming = false;
        bool awaitsCard = false;  // streams once the card answers again
        bool stoppedBySilence = false;  // streamed when the card stopped answering
        bool cleared = false;   // ClearFrameCallback has returned
        int running = 0;        // callbacks running now
    };
    // Where an output frame is on its road.
    enum class OutState { Free, Filling, Writing, Queued, OnScreen, Shown, Completing };
    struct OutputSlot {
        QYX::Mux::Brisa::FrameOut frame;
        OutState state = OutState::Free;
        uint32_t cardFrame = 0;
        bool holdsCardFrame = false;  // a picture is written, or being written, into cardFrame
        bool picture = false;
        uint32_t repeat = 1;
        uint32_t shownPeriods = 0;
        uint64_t completeAt = 0;
    };
    struct AlignedFree {
        void operator()(char* p) const;
    };
    struct InputSlot {
        QYX::Mux::Brisa::FrameIn frame;
        std::unique_ptr<char, AlignedFree> buffer;
        size_t capacity = 0;
        bool lent = false;
    };

    SimMuxer(std::unique_ptr<CMAVKCard> card, std::unique_ptr<CMAVKCard> verticals, cardsim::SimCard* simCard,
             const SimMuxerOptions& options);
    void InitAnswersFromBoard();

    // The card's set-up over the held answers. It is read through the
    // device library only when a register it comes from has changed since
    // the last read, as a Muxer told of the card's changes would, and not at
    // all while the card does not answer (cardLock_ taken).
    QYX::Brisa::Settings ReadCard();
    // The words of the registers the set-up is read from, as the card holds
    // them now; none when the card's state cannot be read.
    using SetUpWords = std::array<uint32_t, 7>;
    std::optional<SetUpWords> ReadSetUpWords() const;
    // The card's frame-buffer size; 0 when its state cannot be read.
    size_t FrameBufferBytes() const;
    void WriteCard(int32_t direction, const QYX::Brisa::Settings& settings);
    // A card moved to a new state file (the old one set aside, the card made
    // afresh) gets the settings the clients applied again: the movie's mode,
    // not the fresh card's. Muxer thread, lock_ not held.
    void ApplyAgainOnNewCard();
    // Bytes of a direction's frame, 0 for a format the settings record does
    // not know (whose sizes it would report as a caller's error).
    static size_t FrameBytes(const QYX::Brisa::Settings& settings, bool input);
    // Appends to a log, dropping its older half when it is full.
    template <typename T>
    static void Keep(std::vector<T>& log, T entry) {
        if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + kLogLimit / 2);
        log.push_back(std::move(entry));
    }
    void UpdateRate(const QYX::Brisa::Settings& card);  // lock_ held
    void Log(const std::string& text);        // lock_ held
    void Violation(const std::string& text);  // lock_ held
    template <typename T>
    T Answer(T MuxerAnswers::*answer) const;
    Client* FindClient(MuxerClient id);        // lock_ held
    Client* ChannelOwner(int32_t direction);   // lock_ held

    // The thread (simmuxertransport.cpp).
    void Run();
    void Tick();
    // How long a card call of the Muxer's threads waits for a card another
    // program holds: far past the brief holds of a program playing or
    // capturing, and short enough that the streams of a card held from one
    // moment have stopped within 2 s of it, a vertical's wait and the stop's
    // own work included. A call that found the card silent makes the
    // thread's later calls give up at once, until it asks again.
    static constexpr std::chrono::milliseconds kCardPatience{1500};
    // The verticals between two of the card's counts taken elapsedNs apart;
    // a jump more than that time explains is a reset, logged, and counts one.
    uint32_t VerticalsPassed(uint32_t lastCount, uint32_t count, uint64_t elapsedNs);  // lock_ held
    // The card no longer answers: the streams stop, the output's frames come
    // back, and then HasStreamError answers true (lock_ held on entry and on
    // return, let go meanwhile).
    void StopForSilentCard(std::unique_lock<std::mutex>& lock);
    // Asks the card until it answers, each time with the thread's patience
    // anew, then starts the streams that wait for it; false when the Muxer
    // stops first (lock_ held as above).
    bool AwaitAnswer(std::unique_lock<std::mutex>& lock, iokit::DriverPatience& patience);
    // Whether a frame can be lent for message 2 now: to a prompt request
    // (transfer mode 0 only) or in a period.
    bool CanLend(bool prompt);  // lock_ held
    // Step and MissVerticals: n more periods of the kind `due` counts, run
    // on the Muxer thread; returns when they are done.
    void RunSteppedVerticals(const char* caller, uint32_t n, uint64_t SimMuxer::*due);
    // vertical: the card's count the period's vertical came at.
    void RunPeriod(std::unique_lock<std::mutex>& lock, uint32_t vertical);
    // Periods whose verticals passed unrun, while the thread was busy (late)
    // or the card did not answer (silent): counted, not run. A silence's are
    // said in one line, with the card's answer.
    enum class Missed { Late, Silent };
    void RunMissedPeriods(std::unique_lock<std::mutex>& lock, uint64_t n, Missed why);
    // Real-time scheduling for the calling thread where the system allows it;
    // a refusal other than for want of the right (the usual case) is logged.
    void AskRealTime(const char* thread);
    // Message 3 for every output frame the Muxer holds, on the Muxer thread
    // (at once when called on it); returns when they have been delivered.
    void RequestCompletion();
    bool LendOutput(std::unique_lock<std::mutex>& lock);
    void CaptureInput(std::unique_lock<std::mutex>& lock, const QYX::Brisa::Settings& card, uint64_t period,
                      uint32_t vertical);
    RP188_STRUCT InputRP188(const QYX::Brisa::Settings& card, uint32_t n) const;  // lock_ held
    void AdvanceDisplay(uint64_t period);
    // A vertical that held the picture on air while a new one was due.
    void CountHold(uint64_t period);
    // A new picture went on air: the hold before it, a picture that came
    // late, is said. (A hold that play's end ends is how play ends: unsaid.)
    void EndHold();
    void CompleteOutput(std::unique_lock<std::mutex>& lock, bool everything);
    // Runs the callback of the direction's channel owner with the lock
    // released; false when there is none to run.
    bool Deliver(std::unique_lock<std::mutex>& lock, int32_t direction, uint32_t message, void* frame);
    // DMA of a frame's picture into the card frame, through the card's
    // scaler where the frame asks for it or its format is the frame's other
    // one; false when nothing was written, with the reason where the card
    // refused the picture.
    bool WritePicture(const QYX::Brisa::DecompressRecord& record, uint32_t cardFrame, std::string* refusal);
    uint32_t FreeOutputCardFrame();      // lock_ held
    // A captured frame lost for want of a free buffer: counted, and said in
    // the log at a bounded rate with the count (lock_ held).
    void CountBufferDrop(uint32_t frameNumber);
    // Says the drops not yet said, lost before the frame numbered `before`.
    void SayBufferDrops(uint32_t before);
    void ResizeInputPool(size_t bytes);  // lock_ held, nothing lent
    uint32_t TransportCounter() const;    // lock_ held
    // A card call of the frame road, made only while the card answers; a
    // failure that the card's silence explains makes it known (cardSilent_).
    template <typename Call>
    bool CallCard(Call call) {
        if (cardSilent_) return false;
        if (call()) return true;
        NoteFailedCall();
        return false;
    }
    void NoteFailedCall();
    bool OnMuxerThread() const { return std::this_thread::get_id() == threadID_; }

    const SimMuxerOptions options_;
    std::unique_ptr<CMAVKCard> card_;       // every call but the vertical wait, under cardLock_
    std::unique_ptr<CMAVKCard> verticals_;  // the thread's waits for the vertical
    cardsim::SimCard* simCard_;             // the card's own side: its input
    MAVKBoardID boardID_;
    std::mutex cardLock_;
    // The card's set-up as last read whole, and the register words it was
    // read from (cardLock_).
    struct CardSetUp {
        SetUpWords words;
        QYX::Brisa::Settings read;
    };
    std::optional<CardSetUp> cardSetUp_;
    // One picture at a time goes through the scaler, outside the Muxer's lock.
    std::mutex scalerLock_;
    CardScaler scaler_;
    // The signal is drawn into card memory outside the Muxer's lock.
    std::mutex signalLock_;
    InputSignal signal_;

    // Everything below is guarded by lock_, which no callback runs under.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    MuxerAnswers answers_;
    std::vector<Client> clients_;
    std::array<bool, 2> appliedTo_{};  // by direction: a client applied settings
    uint32_t stateMoves_ = 0;  // the card's state-file moves met (Muxer thread)
    MuxerClient lastClient_ = 0;
    std::array<MuxerClient, 2> channelOwner_{};  // by direction
    TimeBase timeBase_ = nullptr;

    std::array<OutputSlot, kOutputFrames> output_;
    std::deque<OutputSlot*> showQueue_;
    OutputSlot* onScreen_ = nullptr;
    uint32_t outputRegister_ = kFirstOutputCardFrame;
    uint32_t lastSequence_ = 0;
    bool anySequence_ = false;
    std::string lastRefusal_;  // the reason last logged for a picture refused, until one is written
    // What of the card's set-up was last read as values no format has, as
    // the log said it; empty while all are known.
    std::string unknownSetUp_;

    std::array<InputSlot, kInputFrames> input_;
    size_t wantedInputBytes_ = 0;
    uint32_t captureNumber_ = 0;
    uint32_t drops_ = 0;
    uint32_t unsaidBufferDrops_ = 0;  // lost for want of a buffer, not yet in the log
    uint64_t dropLineNs_ = 0;         // when the last line about them began
    uint32_t repeats_ = 0;
    // The frame on air had its count and no other followed it (lock_).
    bool holding_ = false;
    // Timed frames play: from one going on air to a flush, a stop or a frame
    // to show at once. Until then every vertical is due a new picture.
    bool playingTimed_ = false;
    // The verticals the picture on air has been held for in a row, and the
    // first of them, said in the log when a new picture ends the hold.
    uint64_t heldSince_ = 0;
    uint32_t heldFor_ = 0;
    // Holds and late verticals while frames stream: the first of a run said
    // as it comes, the rest counted and said when the run ends (a flush, a
    // stop, the card's silence) or a minute after the last line.
    enum PlayTrouble : size_t { kHeld, kLate };
    fnd::TroubleTally playTrouble_;
    uint64_t lateVerticals_ = 0;
    InputTimecode inputTimecode_;
    int64_t hostTimeLead_ = 0;

    uint64_t periods_ = 0;
    uint64_t periodsDue_ = 0;
    uint64_t lateDue_ = 0;  // late periods to account for before the next period
    // The verticals of a silence: those whose periods had not run when the
    // card stopped answering, and, once it answers, all the card counted
    // meanwhile, to account for (with the answer's line) before the next period.
    uint64_t silenceVerticals_ = 0;
    std::optional<uint64_t> silentDue_;
    uint32_t silenceDrops_ = 0;  // captures the silence cut short, said with its verticals
    uint32_t cardVertical_ = 0;  // the card's vertical count at the newest vertical (free mode)
    uint32_t subFrame_ = 0;
    uint64_t lastVerticalNs_ = 0;
    uint64_t periodNs_ = 0;
    TimeScale transportScale_ = 29970;
    bool rateUnknown_ = false;
    std::array<uint64_t, 2> audioSamples_{};
    bool promptPending_ = false;
    std::deque<bool*> completions_;  // the requesters' done flags
    bool stopping_ = false;
    bool cardStopped_ = false;  // the card stopped answering: streams wait for it
    // A call of either thread found the card not answering (its lock kept
    // by another program past the wait): the card calls of the frame road
    // are skipped until the vertical thread finds it answering, each of
    // them would wait as long again in vain. Not under lock_.
    mutable std::atomic<bool> cardSilent_ = false;
    // ...and its streams have stopped, what HasStreamError tells: the period
    // under way when it stopped has ended and the output's frames are back.
    bool streamsStopped_ = false;
    std::thread thread_;
    std::thread ticker_;
    std::atomic<std::thread::id> threadID_;

    std::vector<ShownFrame> shown_;
    std::vector<CapturedFrame> captured_;
    std::vector<AppliedSettings> applied_;
    MuxerNotes notes_;
    std::vector<LoggedLine> lines_;
    std::vector<std::string> violations_;
};

}  // namespace muxersim
