// The Muxer as the components see it. The Muxer component ('muxr'/'TarX'/
// 'ZebV') owns the card's frame transport; a component finds it by its
// description, opens it and calls the Muxer object its refcon holds. The
// Muxer delivers captured frames and asks for frames to play through a
// callback a client registers, on the Muxer's own thread; every frame it
// hands out comes back to it through ReleaseFrame.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/types.h"
#include "classes/mavktypes.h"
#include "classes/rp188.h"
#include "classes/rp188struct.h"
#include "componentsupport/runtime/decompressrecord.h"
#include "componentsupport/runtime/settings.h"
#include "quicktime/time/timebase.h"

namespace QYX::Mux::Brisa {

constexpr OSType kMuxerComponentType = 'muxr';
constexpr OSType kMuxerComponentSubType = 'TarX';
constexpr OSType kMuxerComponentManufacturer = 'ZebV';

// Directions of ApplySettings and AcquireChannel.
enum : int32_t { kMuxerOutput = 0, kMuxerInput = 1 };

// Callback messages; any other is ignored.
enum : uint32_t {
    kMuxerFrameNew = 2,       // a FrameOut wants filling
    kMuxerFrameComplete = 3,  // a FrameOut was shown
    kMuxerFrameCaptured = 4,  // a FrameIn was captured
};

// A client of the Muxer, as OpenClient hands it out; 0 is none.
using MuxerClient = intptr_t;

using FrameCallback = int32_t (*)(void* refcon, uint32_t message, void* frame);

// What the Muxer tells about a captured frame.
struct FrameInInfo {
    uint64_t hostTime = 0;  // nanoseconds of host time at which the frame is due
    RP188_STRUCT rp188{};
    uint32_t frameNumber = 0;   // the Muxer's running number
    uint32_t frameAdvance = 0;  // added to the digitizer's next frame number in pulldown capture
};

// A frame the Muxer hands out and takes back.
class Frame {
protected:
    Frame() = default;
    ~Frame() = default;
};

class FrameIn : public Frame {
public:
    FrameInInfo& GetFrameInfo() { return info_; }

    char* buffer = nullptr;     // the captured picture in the card's frame-buffer format
    uint32_t frameID720p = 0;   // written by the digitizer for 720p inputs

private:
    FrameInInfo info_;
};

// What the video output tells about an output frame.
struct FrameOutInfo {
    OSType pixelFormat = 0;    // the card's QuickTime pixel format
    uint32_t repeatCount = 0;  // output frames to fill with this one
};

class FrameOut : public Frame {
public:
    FrameOutInfo& GetFrameInfo() { return info_; }
    void SetFrameTime(const TimeRecord* time) { if (time) time_ = *time; }
    const TimeRecord& FrameTime() const { return time_; }
    // The slot holds exactly one record, copied in and out whole.
    QYX::Brisa::DecompressRecord* GetRecordSlot() { return &slot_; }

    uint32_t sequenceNumber = 0;
    uint32_t attachedRecord = 0;  // 0 none, 1 an immediate record, 2 a timed record
    uint32_t dvcproHDScaling = 0;
    uint32_t qrezScaling = 0;
    uint32_t aspectScaling = 0;
    uint32_t halfSizeScaling = 0;

private:
    FrameOutInfo info_;
    TimeRecord time_;
    QYX::Brisa::DecompressRecord slot_{};
};

// The Muxer object, operations in slot order.
class Muxer {
public:
    virtual ~Muxer() = default;

    // Logging for every component of the suite.
    virtual void LogLine(int level, int32_t category, int32_t flag, const char* text) = 0;
    virtual bool WillLog(int level, const char* name) = 0;

    virtual void GetSettings(QYX::Brisa::Settings& settings) = 0;
    virtual void ApplySettings(MuxerClient client, int32_t direction, QYX::Brisa::Settings& settings) = 0;

    virtual MuxerClient OpenClient() = 0;
    virtual void CloseClient(MuxerClient client) = 0;
    // 0: frames flow.
    virtual int32_t StartStreaming(MuxerClient client) = 0;
    virtual void StopStreaming(MuxerClient client) = 0;
    virtual bool IsHardwareUnavailable() = 0;
    virtual void SetTransferMode(MuxerClient client, int32_t mode) = 0;
    virtual bool AcquireChannel(MuxerClient client, int32_t direction) = 0;
    virtual void ReleaseChannel(MuxerClient client) = 0;
    virtual bool HasStreamError() = 0;
    virtual void FlushOutput(TimeRecord* time, int32_t flags) = 0;
    virtual void NotifyFramesQueued() = 0;
    // Once for every frame handed out.
    virtual void ReleaseFrame(Frame* frame) = 0;
    virtual void SetFrameCallback(MuxerClient client, FrameCallback callback, void* refcon) = 0;
    // No callback runs after it returns.
    virtual void ClearFrameCallback(MuxerClient client) = 0;
    // count 32-bit values, or none.
    virtual void SetSyncPattern(int32_t count, float* pattern) = 0;
    // The card's time in 1000 units a frame; the record, when given, gets it
    // with its scale and base. The counter wraps as an unsigned 32-bit value.
    virtual uint32_t GetTransportTime(TimeRecord* time, int32_t flag) = 0;
    virtual int64_t GetRateChangeBase() = 0;
    virtual void PrepareSession(int32_t prepare) = 0;
    virtual void AttachTimeBase(TimeBase timeBase) = 0;
    virtual void SetCaptureTimeScale(TimeScale scale) = 0;
    virtual bool IsFormatSupported(MAVKFrameRate rate, MAVKFrameGeometry geometry,
                                   MAVKFrameBufferFormat format, MAVKStandard standard, bool variCam) = 0;
    virtual bool SupportsDVCProHD() = 0;
    virtual bool SupportsQrez() = 0;
    virtual bool SupportsAspectScaling() = 0;
    virtual bool SupportsHardwareScaling() = 0;
    virtual bool SupportsRGB10() = 0;
    virtual bool IsFrameDelaySkipped() = 0;
    // In frames.
    virtual int32_t GetFrameDelay() = 0;
    virtual void SetInputOption(int32_t option, int32_t value) = 0;
    // The start frame count and timecode format of the output, and whether
    // the Muxer holds one of its own.
    virtual void GetOutputTimecodeStart(uint32_t* startFrame, TimecodeFormat* format, bool* flag) = 0;
    // 0 to 4.
    virtual int32_t GetBurnInMode() = 0;
    virtual void EnablePalDVFix(int32_t enable) = 0;
    virtual int32_t GetCadencePhase() = 0;
    virtual bool IsSingleFieldStillMode() = 0;
    virtual bool HasRP188() = 0;
    virtual int32_t GetPulldownMode() = 0;
    // The software codec's 10-bit RGB options, kept here for every instance.
    virtual int32_t GetRGBRange() = 0;
    virtual void SetRGBRange(int32_t range) = 0;
    virtual int32_t GetRGBByteOrder() = 0;
    virtual void SetRGBByteOrder(int32_t byteOrder) = 0;
    virtual void NotifyRateChange(Fixed oldRate, Fixed newRate, TimeRecord* preferredTime) = 0;
    // Downstream keyer; nonzero answers are errors.
    virtual int32_t SetKeyerMode(int first, int32_t second, int third) = 0;
    virtual int32_t GetKeyerMode(int* first, int32_t* second, int* third) = 0;
    virtual bool IsScheduledPlayback(int32_t unused) = 0;
    virtual bool IsFreeRunning(int32_t unused) = 0;
    virtual bool IsCodecSupported(OSType codecType, int32_t unused) = 0;
    virtual bool SupportsRGBOutput(int32_t unused) = 0;
    virtual bool SupportsYCbCrOutput(int32_t unused) = 0;
    virtual bool HasInputTimeCode(int32_t unused) = 0;
    virtual bool IsBurnInEnabled(int32_t unused) = 0;
    virtual bool UsesFrameCountTime(int32_t unused) = 0;

    // Set by the Muxer when capture must restart streaming even for
    // unchanged input settings; the digitizer reads it.
    std::atomic<bool> restartFlag{false};
};

}  // namespace QYX::Mux::Brisa
