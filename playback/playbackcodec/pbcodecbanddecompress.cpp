// The playback codec's side of the frame road: each band-decompress request
// becomes a decompress record handed to the video output, and the video
// output's completion of it draws the echo port and completes the request.
#include <algorithm>
#include <cstring>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/media/processorsupport.h"
#include "formatconverter/formatconverter.h"
#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

using QYX::Brisa::DecompressRecord;

// The rate is a Fixed value; requests asking for more than this in either direction are refused
// with codecCantWhenErr before anything is queued.
constexpr Fixed kFastestRate = 0x20000;  // 2.0: the card cannot show frames faster
constexpr Fixed kGamma18 = 0x0001CCCC;
constexpr Fixed kGamma22 = 0x00023333;
// Reported through the completion for a frame the video output skipped, and returned by
// DoEchoPortOutput when it has nothing to draw.
constexpr OSErr kSkippedFrame = -1;

// The bytes a native picture needs within its sample: its rows at its row
// bytes (half of them for a 'Qrez' frame), and the last row's pixels whole
// when a description states rows shorter than their pixels.
uint64_t PictureBytes(const DecompressRecord& r) {
    // Checking rows for 0 first keeps rows - 1 from wrapping. For example, 2 rows at 100 row bytes
    // with a packed line of 120 bytes need max(200, 100 + 120) = 220 bytes.
    const uint64_t rows = r.srcFormat == kQrezPixelFormat ? r.srcHeight / 2 : r.srcHeight;
    if (rows == 0) return 0;
    const uint64_t line = GetPackedLineBytes(r.srcFormat, r.srcWidth);
    return std::max(rows * r.srcRowBytes, (rows - 1) * r.srcRowBytes + line);
}

// The request's time when it has none of QuickTime's: its sync time, else
// the time base's current time, else nothing.
void FrameTimeFromTimeBase(CodecGlobals* glob, const CodecDecompressParams* params, bool synchronous,
                           ICMFrameTimeRecord* time) {
    *time = {};
    // Asynchronous requests zero-extend the start time, so a start time of -1 becomes 4294967295,
    // whereas a synchronous one stays -1.
    if (const ICMFrameTimeInfo* sync = params->syncFrameTime) {
        // The start time fills the low word; a synchronous request's
        // negative one carries its sign into the high word.
        const int64_t value = synchronous ? static_cast<int64_t>(sync->startTime)
                                          : static_cast<int64_t>(static_cast<uint32_t>(sync->startTime));
        time->value = wide::from(value);
        time->scale = sync->scale;
        time->duration = sync->duration;
        time->base = glob->timeBase;
        // Without a time base the rate stays 0, even though scale and duration come from the sync
        // time.
        time->rate = glob->timeBase ? GetTimeBaseEffectiveRate(glob->timeBase) : 0;
    } else if (glob->timeBase) {
        TimeRecord now;
        GetTimeBaseTime(glob->timeBase, 0, &now);
        time->value = now.value;
        time->scale = now.scale;
        time->base = now.base;
        time->rate = GetTimeBaseEffectiveRate(glob->timeBase);
        // The time base supplies no duration, so a fixed 1000 in its own scale is used.
        time->duration = 1000;
    }
}

// Reports the request's result through the completion record it arrived with; CallQTCompletion
// does nothing when that record has no procedure.
void Complete(CodecGlobals* glob, const CodecDecompressParams* params, OSErr error) {
    CallQTCompletion(glob, params->sequence, const_cast<ICMCompletionProcRecord*>(&params->completionProcRecord),
                     error, false);
}

// Completes a request the codec answers itself, and gives back the
// conversion buffer the frame took.
void CompleteOwnFrame(CodecGlobals* glob, const CodecDecompressParams* params, const DecompressRecord& record,
                      OSErr error) {
    // The completion runs before the buffer is released, so ReleaseForeignFrameBuffer is the last
    // step for a frame that never reaches the video output.
    Complete(glob, params, error);
    if (record.usesForeignBuffer) ReleaseForeignFrameBuffer(glob, record.srcData);
}

}  // namespace

QYX::VO::Brisa::VideoOutput* GetVideOutPtr(CodecGlobals* glob) {
    // Re-read from the component's refcon on every call, so glob->videoOut is null whenever no
    // video output component is attached, and it stays current if the component changes.
    glob->videoOut = glob->videoOutComponent ? reinterpret_cast<QYX::VO::Brisa::VideoOutput*>(
                                                   GetComponentRefcon(glob->videoOutComponent))
                                             : nullptr;
    return glob->videoOut;
}

// When no video output is attached the info is zeroed, so its port is null and IsDestEchoPort
// answers false.
void GetEchoInfo(CodecGlobals* glob, QYX::VO::Brisa::EchoPortInfo* info) {
    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    *info = videoOut ? *videoOut->GetEchoInfo() : QYX::VO::Brisa::EchoPortInfo{};
}

bool IsDestEchoPort(CodecGlobals* glob, const CodecDecompressParams* params) {
    QYX::VO::Brisa::EchoPortInfo info;
    GetEchoInfo(glob, &info);
    // A null echo port never matches, even when the request's ports are null as well.
    return info.port && (info.port == params->port || info.port == params->finalDestinationPort);
}

bool IsDestVideoOutOnly(const CodecDecompressParams* params) {
    // True when the destination pixel map is in the video output's own mode type rather than a
    // format the codec could draw into.
    return params->dstPixMap.pixelFormat == QYX::VO::Brisa::kModePixelType;
}

bool ScheduledFrameIsTooLate(CodecGlobals* glob, CodecDecompressParams* params) {
    const ICMFrameTimeRecord* frame = params->frameTime;
    if (!frame || !frame->base) return false;
    int64_t t = frame->value.value();
    const Fixed rate = frame->rate;
    TimeRecord nowRecord;
    // Now is read in the frame's own scale, so t and now can be compared directly.
    GetTimeBaseTime(frame->base, frame->scale, &nowRecord);
    int64_t now = nowRecord.value.value();
    TimeBaseStatus status = 0;
    TimeRecord change;
    GetTimeBaseRateChangeStatus(frame->base, 0, nullptr, &status, nullptr, nullptr, &change);
    // A clock that stands, with no start pending, brings no frame nearer: a
    // frame handed over before play starts (a preroll's) is late only when
    // the time already stands past it, whatever lead a running clock needs.
    if (GetTimeBaseEffectiveRate(frame->base) == 0 && status == 0) return (rate > 0 && t < now) || (rate < 0 && t > now);

    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    QYX::Mux::Brisa::Muxer* muxer = videoOut ? videoOut->Muxer() : nullptr;
    // The lead and any pending rate change apply only while the muxer is not free-running;
    // otherwise t is compared with now as it is. For example, with duration 100 the lead is 130,
    // so a forward frame at t = 1000 counts as late once now reaches 870.
    if (muxer && !muxer->IsFreeRunning(0)) {
        ConvertTimeScale(&change, frame->scale);
        const int64_t changeDuration = change.value.value();
        const int64_t lead = static_cast<int64_t>(frame->duration) * 1300 / 1000;
        if (rate >= 0) {
            if (status & kTimeBaseRateChangePendingForward) now += changeDuration;
            t -= lead;
        } else {
            if (status & kTimeBaseRateChangePendingReverse) now -= changeDuration;
            t += lead;
        }
    }
    // A frame with rate 0 on a running clock is never late.
    return (rate > 0 && t <= now) || (rate < 0 && t > now);
}

void CallQTCompletion(CodecGlobals* glob, ImageSequence sequence, ICMCompletionProcRecord* completion, OSErr error,
                      bool unlockBits) {
    if (!completion || !completion->completionProc) return;
    // Source and destination are always reported together; codecCantQueueErr additionally marks
    // the frame not displayable, and paramErr marks it dropped.
    int16_t flags = codecCompletionSource | codecCompletionDest;
    if (error == codecCantQueueErr) flags |= codecCompletionNotDisplayable;
    if (error == paramErr) flags |= codecCompletionDropped;
    if (unlockBits) flags |= codecCompletionUnlockBits;
    ICMDecompressComplete(sequence, error, flags, completion);
    // A flush or a synchronous frame set the count to 0 while frames were
    // still out: their completions must not take it below 0.
    QYX::PTA::SynchronizableLock lock(glob->pendingLock);
    if (glob->pendingCompletions > 0) --glob->pendingCompletions;
}

// The echo lock guards the one format converter shared by every frame: each frame sets its source
// and destination types and gammas, then LoadTables, then the endianness before converting, so two
// frames must not interleave these steps.
int32_t DoEchoPortOutput(CodecGlobals* glob, DecompressRecord* record) {
    if (!record->srcData || !record->echoBase) return kSkippedFrame;
    std::lock_guard guard(glob->echoLock);
    CFormatConverter& converter = glob->formatConverter;
    converter.SetSourceType(record->srcFormat);
    converter.SetSourceGamma(record->srcGamma);
    converter.SetMatrixType(record->srcMatrix);
    converter.SetDestinationType(record->echoFormat);
    converter.SetDestinationGamma(record->echoGamma);
    // The scaler component is attached only when the source is '2vuy'.
    if (record->srcFormat == '2vuy') converter.SetScalarComponent(glob->scaler, '2vuy');
    converter.LoadTables();
    converter.SetRGB10Endian(static_cast<int>(record->dpxByteOrder));
    converter.CConvertFrame(record->srcData, record->srcWidth, record->srcHeight, record->srcRowBytes,
                            record->echoBase, record->echoWidth, record->echoHeight, record->echoRowBytes);
    return noErr;
}

// Runs when the video output finishes a record, possibly on the Muxer's thread; an error, then a
// skip, takes precedence over drawing the echo.
void FrameCompleteCallback(DecompressRecord* record) {
    if (!record) return;
    auto* glob = static_cast<CodecGlobals*>(record->codecRefCon);
    if (record->error) {
        CallQTCompletion(glob, record->sequence, &record->qtCompletion, record->error, false);
    } else if (record->skipped) {
        CallQTCompletion(glob, record->sequence, &record->qtCompletion, kSkippedFrame, false);
    } else {
        bool unlock = false;
        if (record->echoBase) {
            // Bits are locked only for an on-screen echo with a sequence, and the completion is
            // told to unlock them exactly when they were locked here.
            if (record->sequence && record->echoOnScreen) {
                ICMSequenceLockBits(record->sequence, &record->dstPixMap, 0);
                unlock = true;
            }
            DoEchoPortOutput(glob, record);
        }
        if (record->sequence && record->qtCompletion.completionProc)
            CallQTCompletion(glob, record->sequence, &record->qtCompletion, noErr, unlock);
    }
    if (record->usesForeignBuffer) ReleaseForeignFrameBuffer(glob, record->srcData);
    // The last touch of the storage: a closing instance may free it now.
    --glob->handedOver;
}

// Turns one ICM request into a DecompressRecord: it classifies the request as synchronous, timed
// or untimed, rejects bad rates, late frames and short samples, fills the record, and hands it to
// the video output or completes it here.
ComponentResult myCodecBandDecompress(CodecGlobals* glob, CodecDecompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription) return paramErr;
    const bool echo = IsDestEchoPort(glob, params);
    const bool videoOutOnly = IsDestVideoOutOnly(params);

    const ICMFrameTimeRecord* frameTime = params->frameTime;
    // Once a progress procedure is present, the frame time is ignored, so the request is handled
    // as untimed or synchronous.
    if (const ICMProgressUPP progress = params->progressProcRecord.progressProc) {
        InvokeICMProgressUPP(0, 0, params->progressProcRecord.progressRefCon, progress);
        frameTime = nullptr;
    }
    const bool hasCompletion = params->completionProcRecord.completionProc != nullptr;
    // Asynchronous means timed or carrying a completion; untimed means asynchronous with no frame
    // time.
    const bool async = frameTime || hasCompletion;
    const bool untimed = async && !frameTime;

    int32_t before = 0;
    // before is the count of completions still out when this one arrived; without a completion it
    // stays 0.
    if (hasCompletion) {
        QYX::PTA::SynchronizableLock lock(glob->pendingLock);
        before = glob->pendingCompletions++;
    }

    DecompressRecord record{};
    if (frameTime) {
        record.frameTime = *frameTime;
        if (frameTime->rate > kFastestRate || frameTime->rate < -kFastestRate) {
            Complete(glob, params, codecCantWhenErr);
            return codecCantWhenErr;
        }
        // Lateness is judged only when no earlier completions are still out, so frames queued
        // behind others are not dropped; a late frame completes with noErr.
        if (before == 0 && ScheduledFrameIsTooLate(glob, params)) {
            Complete(glob, params, noErr);
            return noErr;
        }
        if (!glob->started) {
            const int64_t value = frameTime->value.value();
            // For example, the first forward frame at value 600 with duration 20 sets
            // firstFrameTime to 580; a reverse one sets it to 620.
            glob->firstFrameTime = frameTime->rate < 0 ? value + frameTime->duration : value - frameTime->duration;
            glob->started = 1;
        }
        record.swapFields = frameTime->rate < 0;
    } else {
        // Untimed and synchronous requests reset the start, so the next timed frame sets
        // firstFrameTime again.
        FrameTimeFromTimeBase(glob, params, !async, &record.frameTime);
        glob->firstFrameTime = 0;
        glob->started = 0;
        if (!async) {
            QYX::PTA::SynchronizableLock lock(glob->pendingLock);
            // A synchronous request leaves no completions out, so the count restarts at 0, which
            // CallQTCompletion keeps from going negative.
            glob->pendingCompletions = 0;
        }
    }
    if (async && !glob->sizeOverride && params->data && params->bufferSize > 0)
        TouchFrame(params->data, static_cast<uint32_t>(params->bufferSize));

    const int64_t value = record.frameTime.value.value();
    const Fixed rate = record.frameTime.rate;
    // For example, value 600 and duration 20 give an end time of 620 when playing forward and 580
    // in reverse.
    record.endTime = rate >= 0 ? value + record.frameTime.duration : value - record.frameTime.duration;
    record.firstFrameTime = glob->firstFrameTime;
    if (glob->timecodeSet) SetTimeCodeFrameTime(glob, &record.frameTime);

    const ImageDescriptionHandle description = params->imageDescription;
    record.qtCompletion = params->completionProcRecord;
    record.srcData = params->data;
    record.completionCallback = FrameCompleteCallback;
    record.codecRefCon = glob;
    record.srcDataSize = params->bufferSize > 0 ? static_cast<uint32_t>(params->bufferSize)
                                                : static_cast<uint32_t>(std::max((*description)->dataSize, 0));
    if (glob->sizeOverride) {
        record.srcRowBytes = static_cast<uint32_t>(std::max(glob->overrideRowBytes, 0));
        record.srcWidth = static_cast<uint32_t>(std::max<int16_t>(glob->overrideWidth, 0));
        record.srcHeight = static_cast<uint32_t>(std::max<int16_t>(glob->overrideHeight, 0));
    } else {
        record.srcRowBytes = static_cast<uint32_t>(std::max(GetRowBytesForImageDescriptionHandle(description), 0));
        record.srcWidth = static_cast<uint32_t>(std::max<int16_t>((*description)->width, 0));
        record.srcHeight = static_cast<uint32_t>(std::max<int16_t>((*description)->height, 0));
    }
    const OSType cType = (*description)->cType;
    // A 'raw ' description is treated as pixel format 32.
    record.srcFormat = cType == 'raw ' ? 32 : cType;
    GetImageInfo(description, &record.srcGamma, &record.srcMatrix);

    PixMap& dst = params->dstPixMap;
    record.echoRowBytes = static_cast<uint32_t>(QTGetPixMapPtrRowBytes(&dst));
    if (echo && dst.baseAddr) {
        const int64_t top = params->dstRect.top - dst.bounds.top;
        const int64_t left = params->dstRect.left - dst.bounds.left;
        // For example, a destination rectangle 10 rows and 20 pixels in from the bounds, with 2880
        // row bytes and 32-bit pixels, starts 10 × 2880 + 20 × 4 = 28880 bytes past baseAddr.
        record.echoBase = dst.baseAddr + top * record.echoRowBytes + left * dst.pixelSize / 8;
    }
    record.echoWidth = static_cast<uint32_t>(std::max(params->dstRect.right - params->dstRect.left, 0));
    record.echoHeight = static_cast<uint32_t>(std::max(params->dstRect.bottom - params->dstRect.top, 0));
    record.echoFormat = dst.pixelFormat;
    record.dstPixMap = dst;
    const bool rgbEcho = record.echoFormat == 'raw ' || record.echoFormat == 32;
    // A requested gamma wins; otherwise RGB echoes get kGamma18 and every other echo format gets
    // kGamma22.
    record.echoGamma = glob->requestedGamma ? glob->requestedGamma : rgbEcho ? kGamma18 : kGamma22;

    record.fbGamma = kGamma22;
    // 2 marks reverse play and 1 forward, including rate 0.
    record.direction = rate < 0 ? 2 : 1;
    record.async = async;
    record.untimed = untimed;
    record.echo = echo;
    record.echoOnScreen = echo && params->port == params->finalDestinationPort && !IsPortOffscreen(params->port);
    record.videoOutOnly = videoOutOnly;
    record.repeatCount = 1;

    // For 'mjpa' of at most 525 lines, field data of 2 and 1 flips swapFields, which may cancel
    // the flip already set for reverse play.
    if (cType == 'mjpa' && (*description)->height <= 525) {
        uint8_t fields = 0;
        uint8_t detail = 0;
        GetFieldExtData(description, &fields, &detail);
        if (fields == 2 && detail == 1) record.swapFields = !record.swapFields;
    }
    GetDpxEExtData(description, &record.dpxByteOrder);
    record.sequence = params->sequence;
    record.echoSequence = 0;
    // Only the low byte of timecodeAnchored is kept.
    record.timecodeValid = static_cast<uint8_t>(glob->timecodeAnchored & 0xFF);
    record.timecodeFormat = static_cast<uint32_t>(glob->timecodeFormat);
    record.timecodeStart = glob->timecodeStart;
    for (uint8_t& byte : record.captionBytes) byte = 0x80;

    int32_t r = noErr;
    if (SourceNeedsForeignConversion(glob->subtype) && CanDoForeignConversion(glob, glob->subtype)) {
        r = ConvertForeignSource(glob, params, &record);
        if (r == kDecodedNotShown) {
            CompleteOwnFrame(glob, params, record, noErr);
            return noErr;
        }
        if (r != noErr) {
            // Nothing goes to the video output: the request completes here,
            // with its buffer given back.
            if (r == memFullErr && async) r = codecCantQueueErr;
            CompleteOwnFrame(glob, params, record, static_cast<OSErr>(r));
            return r;
        }
    } else if (record.srcDataSize > 0 && record.srcDataSize < PictureBytes(record)) {
        // A sample shorter than its picture (a damaged movie) is never read.
        Complete(glob, params, codecErr);
        return codecErr;
    }

    // With neither an echo port nor the video output's mode as destination there is nothing to
    // show, so the request succeeds at once.
    if (!videoOutOnly && !echo) {
        CompleteOwnFrame(glob, params, record, noErr);
        return noErr;
    }
    QYX::VO::Brisa::VideoOutput* videoOut = GetVideOutPtr(glob);
    if (!videoOut) {
        // The request completes with noCodecErr, but the call itself still answers noErr.
        CompleteOwnFrame(glob, params, record, noCodecErr);
        return noErr;
    }
    // Counted before the hand-over: the Muxer's thread may complete the
    // frame before BandDecompress returns.
    ++glob->handedOver;
    r = videoOut->BandDecompress(&record);
    // A frame the video output cannot queue it has completed already.
    if (r != noErr && r != codecCantQueueErr) {
        --glob->handedOver;
        CompleteOwnFrame(glob, params, record, static_cast<OSErr>(r));
    }
    return r;
}

}  // namespace pbcodec
