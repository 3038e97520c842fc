// The timecode media handler: a timecode media's samples are 32-bit
// big-endian frame counters, each holding from its sample's start; the
// frame number at a media time is that counter plus the whole frames since
// the start, counted by the definition in the sample's description.
//
// Frame numbers become records by the definition: drop frame (tcDropFrame)
// leaves out two frame numbers at the start of each minute but every tenth
// (four at 60 frames), tc24HourMax wraps at 24 hours, tcNegTimesOK lets a
// negative number read as a negative time (tctNegFlag in the minutes). Text
// is two digits a field, ':' between them, ';' before the frames for drop
// frame, after one blank, or a minus sign for a negative time.
#pragma once

#include <cstdint>

#include "quicktime/model/movies.h"
#include "quicktime/time/timecode.h"

ComponentResult TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, int32_t* frameNum, TimeCodeDef* tcDef,
                                    TimeCodeRecord* tcData);
// paramErr when the number cannot be shown under the definition (a negative
// one without tcNegTimesOK or tc24HourMax, more than 255 hours).
ComponentResult TCFrameNumberToTimeCode(MediaHandler mh, int32_t frameNumber, const TimeCodeDef* tcDef,
                                        TimeCodeRecord* tcRec);
ComponentResult TCTimeCodeToString(MediaHandler mh, const TimeCodeDef* tcDef, const TimeCodeRecord* tcRec,
                                   Str255 tcStr);
// The media's flags (tcdfShowTimeCode), kept in its descriptions.
ComponentResult TCSetTimeCodeFlags(MediaHandler mh, int32_t flags, int32_t flagsMask);
ComponentResult TCGetTimeCodeFlags(MediaHandler mh, int32_t* flags);
