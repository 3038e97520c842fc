// The timecode of the frame last handed out, as the media framework reads it
// (definition and record) and as the card gave it (RP-188 words), and the
// waits on the Muxer's transport counter.
#include <unistd.h>

#include "Brisa/digitizer.h"
#include "base/clock.h"
#include "componentsupport/runtime/exceptions.h"

namespace QYX::VDO::Brisa {

namespace {

// The most TickCount units WaitForMuxerTime waits for the transport counter before it returns what
// it last read.
constexpr uint32_t kMuxerTimeWaitTicks = 60;

struct FramesPerSecond {
    Fixed rate;
    uint8_t frames;
};
// Timecode frames per second for the rates compared exactly; any other rate keeps the default of
// 30 set in ConvertRP188ToQuickTime (kRate50 counts 25, kRate23_976 counts 24).
constexpr FramesPerSecond kTimecodeFrames[] = {
    {kRate25, 25}, {kRate50, 25}, {kRate15, 15}, {kRate14_985, 15}, {kRate24, 24}, {kRate23_976, 24},
};

}  // namespace

void Digitizer::KeepTimecode(FrameIn* head, const TimeRecord& time, int32_t duration) {
    const RP188_STRUCT& words = head->GetFrameInfo().rp188;
    // Without bit 17 of DBB the frame is treated as carrying no timecode, and GetTimeCode and
    // GetRP188 throw kDigitizerNotImplemented until a later frame sets it.
    if (!(words.DBB & (1u << 17))) {
        timecodeValid_ = 0;
        return;
    }
    timecodeValid_ = 1;
    timecodeTime_ = time;
    // Zero when the muxer counts frames; otherwise the frame's start, e.g. value 3003 with
    // duration 1001 gives 2002.
    timecodeTime_.value = muxer_->UsesFrameCountTime(0) ? wide{} : wide::from(time.value.value() - duration);
    CRP188 tc(words, kTimecodeFormat30);
    // Must follow the assignment of timecodeTime_, whose scale becomes the definition's
    // fTimeScale.
    ConvertRP188ToQuickTime(tc, &timecodeDefinition_, &timecodeRecord_);
    // Kept in the order DBB, Low, High for GetRP188.
    rp188Words_[0] = words.DBB;
    rp188Words_[1] = words.Low;
    rp188Words_[2] = words.High;
}

OSErr Digitizer::ConvertRP188ToQuickTime(CRP188& tc, TimeCodeDef* definition, TimeCodeRecord* record) {
    const Fixed rate = frameRate_;
    // The 24-hour maximum is always set; drop-frame follows the card's flag.
    definition->flags = tc.HasDropFrameFlag() ? (tc24HourMax | tcDropFrame) : tc24HourMax;
    definition->fTimeScale = timecodeTime_.scale;
    // Rates from 23.976 to 24 take 125; every other rate takes the current input's frameDuration.
    definition->frameDuration = InFilmBand(rate) ? 125 : CurrentInput().frameDuration;
    definition->numFrames = 30;
    // A rate absent from the table, e.g. kRate29_97, keeps 30.
    for (const FramesPerSecond& entry : kTimecodeFrames)
        if (entry.rate == rate) definition->numFrames = entry.frames;
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    tc.GetRP188Hrs(hours);
    tc.GetRP188Mins(minutes);
    tc.GetRP188Secs(seconds);
    tc.GetRP188Frms(frames);
    record->hours = static_cast<uint8_t>(hours);
    record->minutes = static_cast<uint8_t>(minutes);
    record->seconds = static_cast<uint8_t>(seconds);
    record->frames = static_cast<uint8_t>(frames);
    return noErr;
}

void Digitizer::GetTimeCode(TimeRecord* atTime, TimeCodeDef* definition, TimeCodeRecord* record) {
    // With no muxer only the validity flag counts.
    if ((muxer_ && !muxer_->HasInputTimeCode(0)) || !timecodeValid_)
        throw QYX::LWE::OSStatus(kDigitizerNotImplemented);
    // Each null out-pointer is skipped.
    if (atTime) *atTime = timecodeTime_;
    if (definition) *definition = timecodeDefinition_;
    if (record) *record = timecodeRecord_;
}

void Digitizer::GetRP188(uint32_t* words, TimeRecord* time) {
    if (!timecodeValid_) throw QYX::LWE::OSStatus(kDigitizerNotImplemented);
    // Writes three words, so words must have room for three.
    if (words) std::copy(std::begin(rp188Words_), std::end(rp188Words_), words);
    if (time) *time = timecodeTime_;
}

int32_t Digitizer::Get720pFrameID(CRP188& tc) {
    RP188_STRUCT image{};
    tc.GetRP188Reg(image);
    // Bit 22 of DBB, as 0 or 1.
    return static_cast<int32_t>((image.DBB >> 22) & 1);
}

uint32_t Digitizer::WaitForMuxerTime(uint32_t n) {
    QYX::Mux::Brisa::Muxer& muxer = RequireMuxer();
    TimeRecord record;
    uint32_t counter = muxer.GetTransportTime(&record, 0);
    const uint32_t wanted = n % 1000;
    // The next counter value whose last three digits equal n % 1000, strictly above the current
    // one: counter 4321 with n 2500 gives 4500, with n 300 gives 5300, and with n 321 gives 5321.
    const uint32_t target = counter % 1000 < wanted ? counter - counter % 1000 + wanted
                                                    : counter - counter % 1000 + 1000 + wanted;
    const uint32_t deadline = TickCount() + kMuxerTimeWaitTicks;
    // Polls each millisecond; on timeout the counter returned may still be below the target.
    while (counter < target && TickCount() < deadline) {
        usleep(1000);
        counter = muxer.GetTransportTime(&record, 0);
    }
    return counter;
}

}  // namespace QYX::VDO::Brisa
