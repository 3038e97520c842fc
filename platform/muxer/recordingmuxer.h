// A Muxer for tests: it answers every operation from a record of answers the
// test sets, writes down every call it receives, keeps the lines logged to
// it, and runs the registered frame callback when the test delivers a frame,
// on the calling thread as the Muxer's own thread would. It counts the frames
// it hands out and takes back, so a test sees a frame kept or given back twice.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "componentsupport/runtime/muxerinterface.h"
#include "muxer/muxeranswers.h"

namespace muxersim {

// A pointer argument is recorded as given or not; what it points at is the
// caller's.
enum class MuxerPointer { kNull, kGiven };
// One argument as the Muxer received it: a number, a text (a four-character
// code, a log's name) or a pointer.
using MuxerArgument = std::variant<int64_t, std::string, MuxerPointer>;
using MuxerArguments = std::vector<MuxerArgument>;

// One call the recording Muxer received. The client and the direction are
// set for the calls that name them; the other arguments follow in order.
struct MuxerCall {
    std::string name;
    std::optional<QYX::Mux::Brisa::MuxerClient> client = std::nullopt;
    std::optional<int32_t> direction = std::nullopt;
    MuxerArguments arguments = {};

    // "Name(client, direction, arg, ...)"; pointers read "ptr" or "null".
    std::string Text() const;
    bool operator==(const MuxerCall&) const = default;
};

// Test frameworks print a call as its text.
void PrintTo(const MuxerCall& call, std::ostream* out);

class RecordingMuxer : public QYX::Mux::Brisa::Muxer {
public:
    using MuxerClient = QYX::Mux::Brisa::MuxerClient;

    RecordingMuxer() = default;
    RecordingMuxer(const RecordingMuxer&) = delete;
    RecordingMuxer& operator=(const RecordingMuxer&) = delete;

    // The answers; set them before other threads call the Muxer.
    MuxerAnswers answers;

    // Every call so far, in order.
    std::vector<MuxerCall> Calls() const;
    // The calls of one operation, in order.
    std::vector<MuxerCall> CallsOf(const std::string& name) const;
    void ClearCalls();
    std::vector<LoggedLine> LoggedLines() const;

    // Runs the callback with a captured frame (message 4), a frame to fill
    // (2) or a frame shown (3). The frame counts as handed out until it is
    // released; false, and nothing handed out, when no callback is set.
    bool DeliverCapturedFrame(QYX::Mux::Brisa::FrameIn* frame);
    bool RequestOutputFrame(QYX::Mux::Brisa::FrameOut* frame);
    bool ReportFrameShown(QYX::Mux::Brisa::FrameOut* frame);
    // Frames handed out and not yet released, and releases of frames that
    // were not out (twice, or never handed out).
    size_t FramesOut() const;
    int BadReleases() const;
    bool HasFrameCallback() const;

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
    void Record(MuxerCall call);
    template <typename... Args>
    void Record(const char* name, Args... args);
    // Record the call, then read or change one answer.
    template <typename T, typename... Args>
    T Answer(T MuxerAnswers::*answer, const char* name, Args... args);
    template <typename T, typename... Args>
    void Store(T MuxerAnswers::*answer, T value, const char* name, Args... args);
    // The callback gets the frame as its own type, which components cast back to.
    bool Deliver(uint32_t message, QYX::Mux::Brisa::Frame* frame, void* delivered);

    mutable std::mutex recordLock_;
    std::vector<MuxerCall> calls_;
    std::vector<LoggedLine> lines_;
    MuxerClient lastClient_ = 0;
    std::set<QYX::Mux::Brisa::Frame*> framesOut_;
    int badReleases_ = 0;

    // Held while a callback runs, so that clearing it waits for the run to
    // end; recursive, since a callback may itself call the Muxer.
    mutable std::recursive_mutex callbackLock_;
    QYX::Mux::Brisa::FrameCallback callback_ = nullptr;
    void* callbackRefcon_ = nullptr;
};

}  // namespace muxersim
