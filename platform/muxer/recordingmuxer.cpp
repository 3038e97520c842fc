/*
 * Implements the test Muxer: every operation except LogLine first appends a MuxerCall to the call
 * list, then reads or writes one field of the public answers record, so a test both scripts the
 * answers and checks the calls afterwards. The Arg overloads reduce arguments to numbers, texts or
 * a given/null flag. Frame delivery adds the frame to the out set before it runs the stored
 * callback, and ReleaseFrame takes it out again, counting releases of frames that were not in the
 * set. The call list, the logged lines and the frame set are read and changed under recordLock_,
 * while the callback is guarded by callbackLock_ and stays held through each run.
 */
#include "muxer/recordingmuxer.h"

#include <type_traits>
#include <utility>

#include "base/fourcc.h"

namespace muxersim {

using QYX::Mux::Brisa::Frame;
using QYX::Mux::Brisa::FrameIn;
using QYX::Mux::Brisa::FrameOut;

namespace {

// Pointers and callbacks are recorded only as given or null, so recorded calls compare equal
// across runs whatever addresses they carried.
MuxerArgument Arg(const void* p) { return p ? MuxerPointer::kGiven : MuxerPointer::kNull; }
MuxerArgument Arg(QYX::Mux::Brisa::FrameCallback callback) {
    return callback ? MuxerPointer::kGiven : MuxerPointer::kNull;
}
MuxerArgument Arg(const std::string& text) { return text; }

// Any number or enum is widened to int64_t, so an int32_t 5 and a bool true are recorded as 5 and
// 1; pointers and strings are not arithmetic, so they take the overloads above.
template <typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
MuxerArgument Arg(T value) { return static_cast<int64_t>(value); }

// Renders one argument for Text: numbers in decimal, texts unchanged, pointers as "ptr" or "null";
// the last std::get meets only MuxerPointer, the one alternative left.
std::string ArgumentText(const MuxerArgument& argument) {
    if (const auto* number = std::get_if<int64_t>(&argument)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&argument)) return *text;
    return std::get<MuxerPointer>(argument) == MuxerPointer::kGiven ? "ptr" : "null";
}

}  // namespace

// For client 3 and direction 1 with no other arguments this gives "AcquireChannel(3, 1)"; the
// separator is empty before the first part, so no leading comma appears, and a call with nothing
// to list reads "Name()".
std::string MuxerCall::Text() const {
    std::string text = name + "(";
    const char* separator = "";
    const auto add = [&](const std::string& part) {
        text += separator;
        text += part;
        separator = ", ";
    };
    if (client) add(std::to_string(*client));
    if (direction) add(std::to_string(*direction));
    for (const MuxerArgument& argument : arguments) add(ArgumentText(argument));
    return text + ")";
}

void PrintTo(const MuxerCall& call, std::ostream* out) { *out << call.Text(); }

// All recording passes through here under recordLock_, so calls arriving from several threads keep
// a single order.
void RecordingMuxer::Record(MuxerCall call) {
    std::lock_guard guard(recordLock_);
    calls_.push_back(std::move(call));
}

// Shortcut for calls that have no client or direction: each argument goes through its matching Arg
// overload, in the order given.
template <typename... Args>
void RecordingMuxer::Record(const char* name, Args... args) {
    Record(MuxerCall{.name = name, .arguments = {Arg(args)...}});
}

// Records first and then takes the lock for the read; Record has already released recordLock_,
// which must happen because std::mutex cannot be locked twice by one thread.
template <typename T, typename... Args>
T RecordingMuxer::Answer(T MuxerAnswers::*answer, const char* name, Args... args) {
    Record(name, args...);
    std::lock_guard guard(recordLock_);
    return answers.*answer;
}

// Records the value given, then stores it so that the matching getter returns it, e.g.
// SetRGBRange(2) followed by GetRGBRange() gives 2.
template <typename T, typename... Args>
void RecordingMuxer::Store(T MuxerAnswers::*answer, T value, const char* name, Args... args) {
    Record(name, args...);
    std::lock_guard guard(recordLock_);
    answers.*answer = value;
}

// Returns a copy, so a test can inspect it while other threads keep recording.
std::vector<MuxerCall> RecordingMuxer::Calls() const {
    std::lock_guard guard(recordLock_);
    return calls_;
}

// Matches the name exactly and keeps call order, e.g. CallsOf("ReleaseFrame").
std::vector<MuxerCall> RecordingMuxer::CallsOf(const std::string& name) const {
    std::lock_guard guard(recordLock_);
    std::vector<MuxerCall> found;
    for (const MuxerCall& call : calls_) {
        if (call.name == name) found.push_back(call);
    }
    return found;
}

// Only the calls are cleared; the logged lines, the answers, the frame set and the bad-release
// count stay.
void RecordingMuxer::ClearCalls() {
    std::lock_guard guard(recordLock_);
    calls_.clear();
}

std::vector<LoggedLine> RecordingMuxer::LoggedLines() const {
    std::lock_guard guard(recordLock_);
    return lines_;
}

// callbackLock_ is held for the whole run so that ClearFrameCallback waits for it to finish. The
// frame is counted as out before the callback runs, because the callback may release it at once,
// and a release before the insert would count as bad. With no callback set it returns false before
// anything is inserted.
bool RecordingMuxer::Deliver(uint32_t message, Frame* frame, void* delivered) {
    std::lock_guard running(callbackLock_);
    if (!callback_) return false;
    {
        std::lock_guard guard(recordLock_);
        framesOut_.insert(frame);
    }
    callback_(callbackRefcon_, message, delivered);
    return true;
}

// The same frame is passed twice: as Frame* for the out set, which is also what ReleaseFrame
// receives, and as its own type for the callback.
bool RecordingMuxer::DeliverCapturedFrame(FrameIn* frame) {
    return Deliver(QYX::Mux::Brisa::kMuxerFrameCaptured, frame, frame);
}

bool RecordingMuxer::RequestOutputFrame(FrameOut* frame) {
    return Deliver(QYX::Mux::Brisa::kMuxerFrameNew, frame, frame);
}

bool RecordingMuxer::ReportFrameShown(FrameOut* frame) {
    return Deliver(QYX::Mux::Brisa::kMuxerFrameComplete, frame, frame);
}

size_t RecordingMuxer::FramesOut() const {
    std::lock_guard guard(recordLock_);
    return framesOut_.size();
}

int RecordingMuxer::BadReleases() const {
    std::lock_guard guard(recordLock_);
    return badReleases_;
}

bool RecordingMuxer::HasFrameCallback() const {
    std::lock_guard guard(callbackLock_);
    return callback_ != nullptr;
}

// A null text is stored as an empty string; logging is not recorded as a call and does not appear
// in Calls().
void RecordingMuxer::LogLine(int level, int32_t category, int32_t flag, const char* text) {
    std::lock_guard guard(recordLock_);
    lines_.push_back({level, category, flag, text ? text : ""});
}

// The name is recorded as text, with a null name recorded as empty; the answer is the same
// whatever the level or name.
bool RecordingMuxer::WillLog(int level, const char* name) {
    return Answer(&MuxerAnswers::willLog, "WillLog", level, std::string(name ? name : ""));
}

void RecordingMuxer::GetSettings(QYX::Brisa::Settings& settings) {
    Record("GetSettings");
    std::lock_guard guard(recordLock_);
    settings = answers.settings;
}

// Replaces the whole stored settings whatever the client or direction, so a later GetSettings
// returns them.
void RecordingMuxer::ApplySettings(MuxerClient client, int32_t direction, QYX::Brisa::Settings& settings) {
    Record({.name = "ApplySettings", .client = client, .direction = direction});
    std::lock_guard guard(recordLock_);
    answers.settings = settings;
}

// Client numbers start at 1 and count up for the life of the Muxer, and closing a client does not
// free its number; when refuseClients is set, 0 is returned and the counter stays where it was.
RecordingMuxer::MuxerClient RecordingMuxer::OpenClient() {
    Record("OpenClient");
    std::lock_guard guard(recordLock_);
    return answers.refuseClients ? 0 : ++lastClient_;
}

void RecordingMuxer::CloseClient(MuxerClient client) { Record({.name = "CloseClient", .client = client}); }

int32_t RecordingMuxer::StartStreaming(MuxerClient client) {
    Record({.name = "StartStreaming", .client = client});
    std::lock_guard guard(recordLock_);
    return answers.startStreamingResult;
}

void RecordingMuxer::StopStreaming(MuxerClient client) { Record({.name = "StopStreaming", .client = client}); }

bool RecordingMuxer::IsHardwareUnavailable() {
    return Answer(&MuxerAnswers::hardwareUnavailable, "IsHardwareUnavailable");
}

void RecordingMuxer::SetTransferMode(MuxerClient client, int32_t mode) {
    Record({.name = "SetTransferMode", .client = client, .arguments = {Arg(mode)}});
}

// True unless refuseChannels is set; the client and direction are only recorded.
bool RecordingMuxer::AcquireChannel(MuxerClient client, int32_t direction) {
    Record({.name = "AcquireChannel", .client = client, .direction = direction});
    return !answers.refuseChannels;
}

void RecordingMuxer::ReleaseChannel(MuxerClient client) { Record({.name = "ReleaseChannel", .client = client}); }

bool RecordingMuxer::HasStreamError() { return Answer(&MuxerAnswers::streamError, "HasStreamError"); }

// A missing time is recorded as null in its place, so the flags stay the second argument.
void RecordingMuxer::FlushOutput(TimeRecord* time, int32_t flags) {
    // The time's value when one is given.
    const MuxerArgument when = time ? Arg(time->value.value()) : MuxerPointer::kNull;
    Record({.name = "FlushOutput", .arguments = {when, Arg(flags)}});
}

void RecordingMuxer::NotifyFramesQueued() { Record("NotifyFramesQueued"); }

// A frame not in the set, because it was released twice or never delivered, adds one bad release;
// the call is recorded either way.
void RecordingMuxer::ReleaseFrame(Frame* frame) {
    Record("ReleaseFrame", frame);
    std::lock_guard guard(recordLock_);
    if (framesOut_.erase(frame) == 0) ++badReleases_;
}

// A later call replaces both the callback and the refcon; taking callbackLock_ makes this wait
// while a callback on another thread is running.
void RecordingMuxer::SetFrameCallback(MuxerClient client, QYX::Mux::Brisa::FrameCallback callback, void* refcon) {
    Record({.name = "SetFrameCallback", .client = client, .arguments = {Arg(callback), Arg(refcon)}});
    std::lock_guard guard(callbackLock_);
    callback_ = callback;
    callbackRefcon_ = refcon;
}

// Waits for a callback running on another thread; a callback on this same thread may clear itself,
// because the lock is recursive.
void RecordingMuxer::ClearFrameCallback(MuxerClient client) {
    Record({.name = "ClearFrameCallback", .client = client});
    std::lock_guard guard(callbackLock_);
    callback_ = nullptr;
    callbackRefcon_ = nullptr;
}

void RecordingMuxer::SetSyncPattern(int32_t count, float* pattern) { Record("SetSyncPattern", count, pattern); }

// Fills the time with the scripted transport time and scale and no time base, e.g. 3000 at scale
// 29970 is three frames at 29.97; the same value is also returned.
uint32_t RecordingMuxer::GetTransportTime(TimeRecord* time, int32_t flag) {
    Record("GetTransportTime", time, flag);
    if (time) {
        time->value = wide::from(answers.transportTime);
        time->scale = answers.transportScale;
        time->base = nullptr;
    }
    return answers.transportTime;
}

int64_t RecordingMuxer::GetRateChangeBase() { return Answer(&MuxerAnswers::rateChangeBase, "GetRateChangeBase"); }

void RecordingMuxer::PrepareSession(int32_t prepare) { Record("PrepareSession", prepare); }

void RecordingMuxer::AttachTimeBase(TimeBase timeBase) { Record("AttachTimeBase", timeBase); }

void RecordingMuxer::SetCaptureTimeScale(TimeScale scale) { Record("SetCaptureTimeScale", scale); }

// A single answer covers every rate, geometry, format, standard and VariCam flag; the five are
// recorded as numbers.
bool RecordingMuxer::IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry, MAVKFrameBufferFormat format,
                                       MAVKStandard standard, bool variCam) {
    return Answer(&MuxerAnswers::formatSupported, "IsFormatSupported", rate, geometry, format, standard, variCam);
}

bool RecordingMuxer::SupportsDVCProHD() { return Answer(&MuxerAnswers::supportsDVCProHD, "SupportsDVCProHD"); }

bool RecordingMuxer::SupportsQrez() { return Answer(&MuxerAnswers::supportsQrez, "SupportsQrez"); }

bool RecordingMuxer::SupportsAspectScaling() {
    return Answer(&MuxerAnswers::supportsAspectScaling, "SupportsAspectScaling");
}

bool RecordingMuxer::SupportsHardwareScaling() {
    return Answer(&MuxerAnswers::supportsHardwareScaling, "SupportsHardwareScaling");
}

bool RecordingMuxer::SupportsRGB10() { return Answer(&MuxerAnswers::supportsRGB10, "SupportsRGB10"); }

bool RecordingMuxer::IsFrameDelaySkipped() { return Answer(&MuxerAnswers::frameDelaySkipped, "IsFrameDelaySkipped"); }

int32_t RecordingMuxer::GetFrameDelay() { return Answer(&MuxerAnswers::frameDelay, "GetFrameDelay"); }

void RecordingMuxer::SetInputOption(int32_t option, int32_t value) { Record("SetInputOption", option, value); }

// Each out-pointer is filled only when it is given.
void RecordingMuxer::GetOutputTimecodeStart(uint32_t* startFrame, TimecodeFormat* format, bool* flag) {
    Record("GetOutputTimecodeStart", startFrame, format, flag);
    if (startFrame) *startFrame = answers.outputTimecodeStart;
    if (format) *format = answers.outputTimecodeFormat;
    if (flag) *flag = answers.outputTimecodeSet;
}

int32_t RecordingMuxer::GetBurnInMode() { return Answer(&MuxerAnswers::burnInMode, "GetBurnInMode"); }

void RecordingMuxer::EnablePalDVFix(int32_t enable) { Record("EnablePalDVFix", enable); }

int32_t RecordingMuxer::GetCadencePhase() { return Answer(&MuxerAnswers::cadencePhase, "GetCadencePhase"); }

bool RecordingMuxer::IsSingleFieldStillMode() {
    return Answer(&MuxerAnswers::singleFieldStillMode, "IsSingleFieldStillMode");
}

bool RecordingMuxer::HasRP188() { return Answer(&MuxerAnswers::hasRP188, "HasRP188"); }

int32_t RecordingMuxer::GetPulldownMode() { return Answer(&MuxerAnswers::pulldownMode, "GetPulldownMode"); }

int32_t RecordingMuxer::GetRGBRange() { return Answer(&MuxerAnswers::rgbRange, "GetRGBRange"); }

void RecordingMuxer::SetRGBRange(int32_t range) { Store(&MuxerAnswers::rgbRange, range, "SetRGBRange", range); }

int32_t RecordingMuxer::GetRGBByteOrder() { return Answer(&MuxerAnswers::rgbByteOrder, "GetRGBByteOrder"); }

void RecordingMuxer::SetRGBByteOrder(int32_t byteOrder) {
    Store(&MuxerAnswers::rgbByteOrder, byteOrder, "SetRGBByteOrder", byteOrder);
}

void RecordingMuxer::NotifyRateChange(Fixed oldRate, Fixed newRate, TimeRecord* preferredTime) {
    Record("NotifyRateChange", oldRate, newRate, preferredTime);
}

// Stores the three values so that GetKeyerMode returns them, and returns keyerResult whatever
// values were set.
int32_t RecordingMuxer::SetKeyerMode(int first, int32_t second, int third) {
    Record("SetKeyerMode", first, second, third);
    std::lock_guard guard(recordLock_);
    answers.keyerFirst = first;
    answers.keyerSecond = second;
    answers.keyerThird = third;
    return answers.keyerResult;
}

// Null out-pointers are skipped, and the scripted result is returned either way.
int32_t RecordingMuxer::GetKeyerMode(int* first, int32_t* second, int* third) {
    Record("GetKeyerMode", first, second, third);
    std::lock_guard guard(recordLock_);
    if (first) *first = answers.keyerFirst;
    if (second) *second = answers.keyerSecond;
    if (third) *third = answers.keyerThird;
    return answers.keyerResult;
}

// The unused argument is still recorded, so an expected call must list it.
bool RecordingMuxer::IsScheduledPlayback(int32_t unused) {
    return Answer(&MuxerAnswers::scheduledPlayback, "IsScheduledPlayback", unused);
}

bool RecordingMuxer::IsFreeRunning(int32_t unused) {
    return Answer(&MuxerAnswers::freeRunning, "IsFreeRunning", unused);
}

// The codec is recorded as its four-character text; every codec type gets the same answer.
bool RecordingMuxer::IsCodecSupported(OSType codecType, int32_t unused) {
    return Answer(&MuxerAnswers::codecSupported, "IsCodecSupported", FourCCText(codecType), unused);
}

bool RecordingMuxer::SupportsRGBOutput(int32_t unused) {
    return Answer(&MuxerAnswers::rgbOutput, "SupportsRGBOutput", unused);
}

bool RecordingMuxer::SupportsYCbCrOutput(int32_t unused) {
    return Answer(&MuxerAnswers::ycbcrOutput, "SupportsYCbCrOutput", unused);
}

bool RecordingMuxer::HasInputTimeCode(int32_t unused) {
    return Answer(&MuxerAnswers::inputTimeCode, "HasInputTimeCode", unused);
}

bool RecordingMuxer::IsBurnInEnabled(int32_t unused) {
    return Answer(&MuxerAnswers::burnInEnabled, "IsBurnInEnabled", unused);
}

bool RecordingMuxer::UsesFrameCountTime(int32_t unused) {
    return Answer(&MuxerAnswers::usesFrameCountTime, "UsesFrameCountTime", unused);
}

}  // namespace muxersim
