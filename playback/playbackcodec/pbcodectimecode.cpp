// The start timecode: given as a timecode definition and record, kept as a
// frame count that refers to time 0 of the stream.
#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

struct RateFormat {
    uint8_t framesPerSecond;
    TimecodeFormat format;
    TimecodeFormat dropFormat;
};

constexpr RateFormat kRateFormats[] = {
    {24, kTimecodeFormat24, kTimecodeFormat24},
    {25, kTimecodeFormat25, kTimecodeFormat25},
    {30, kTimecodeFormat30, kTimecodeFormat2997Drop},
    {50, kTimecodeFormat50, kTimecodeFormat50},
    {60, kTimecodeFormat60, kTimecodeFormat60},
};

constexpr int32_t kDefaultDuration = 100;

}  // namespace

void SetTimeCodeFormatAndOffset(CodecGlobals* glob, const TimeCodeDef* definition, const TimeCodeRecord* record) {
    const RateFormat* found = nullptr;
    for (const RateFormat& row : kRateFormats) {
        if (row.framesPerSecond == definition->numFrames) found = &row;
    }
    if (!found) return;
    const TimecodeFormat format = (definition->flags & tcDropFrame) ? found->dropFormat : found->format;
    const CRP188 start(record->frames, record->seconds, record->minutes, record->hours, format);
    uint32_t count = 0;
    if (!start.GetFrameCount(count)) return;
    glob->timecodeSet = 1;
    glob->timecodeFormat = format;
    glob->timecodeStart = count;
}

void SetTimeCodeFrameTime(CodecGlobals* glob, const ICMFrameTimeRecord* frameTime) {
    if (frameTime) {
        const int64_t duration = frameTime->duration ? frameTime->duration : kDefaultDuration;
        const int64_t frames = frameTime->value.value() / duration;
        CRP188 start(glob->timecodeStart, glob->timecodeFormat);
        // Times before 0 or beyond a day move the start within the day.
        const int64_t perDay = start.MaxFramesPerDay();
        const int64_t back = perDay ? (frames % perDay + perDay) % perDay : 0;
        glob->timecodeStart = start.SubtractFrames(static_cast<uint32_t>(back));
    }
    glob->timecodeAnchored = 1;
    glob->timecodeSet = 0;
}

}  // namespace pbcodec
