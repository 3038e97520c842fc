// Preparing an output frame: the source converted into the card's format
// when the card cannot take it as it is, stills shown as one field, captions,
// burn-in, 3:2 pulldown, the RP-188 words, and the frame filled.
#include <algorithm>
#include <cstring>

#include "classes/mavkutilities.h"
#include "componentsupport/media/framemove.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"
#include "videoout/picturefit.h"
#include "videoout/videooutput.h"

namespace QYX::VO::Brisa {

namespace {

using QYX::Brisa::DecompressRecord;

// The burn-in's frame-buffer code of a card format; 16 cannot be burnt.
MAVKFrameBufferFormat BurnInFormat(OSType format) {
    switch (format) {
    case 'v210':
        return static_cast<MAVKFrameBufferFormat>(0);
    case '2vuy':
    case '2Vuy':
        return static_cast<MAVKFrameBufferFormat>(1);
    case 32:
    case 'raw ':
        return static_cast<MAVKFrameBufferFormat>(6);
    case 'R10k':
    case 'R10g':
        return static_cast<MAVKFrameBufferFormat>(7);
    default:
        return static_cast<MAVKFrameBufferFormat>(16);
    }
}
constexpr MAVKFrameBufferFormat kNoBurnIn = static_cast<MAVKFrameBufferFormat>(16);

// Bytes from the left edge to pixel 40, where a 640-wide picture sits in a
// 720-wide frame.
uint32_t WindowOffset(OSType format) {
    switch (format) {
    case '2vuy':
    case '2Vuy':
        return 40 * 2;
    case 'b64a':
        return 40 * 8;
    case 'v210':
        return (40 + 3) / 6 * 16;
    default:
        return 40 * 4;
    }
}

// What a card-ready picture holds. The card shows a picture in a frame of
// the same kind, the 8- and 10-bit 4:2:2 formats going into each other on
// the way; a picture of another kind is converted here.
enum class CardKind { kYCbCr, kARGB, kRGB10 };

struct CardReadyFormat {
    OSType format;
    CardKind kind;
};

constexpr CardReadyFormat kCardReadyFormats[] = {
    {32, CardKind::kARGB},       {'raw ', CardKind::kARGB},   {'2vuy', CardKind::kYCbCr},
    {'2Vuy', CardKind::kYCbCr},  {'v210', CardKind::kYCbCr},  {'Qrez', CardKind::kYCbCr},
    {'R10k', CardKind::kRGB10},  {'R10g', CardKind::kRGB10},
};

const CardReadyFormat* FindCardReady(OSType format) {
    for (const CardReadyFormat& f : kCardReadyFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

// Whether the picture is of the card frame's size. A 'Qrez' picture is
// named by the size it stands for, twice the size it holds both ways, and a
// 'Qrez' frame by the size it holds.
bool FillsTheFrame(const DecompressRecord* r) {
    const uint32_t held = r->srcFormat == kQrezPixelFormat && r->fbFormat == kQrezPixelFormat ? 2 : 1;
    return r->srcWidth == r->fbWidth * held && r->srcHeight == r->fbHeight * held;
}

// Blackens the card frame around the picture's area and answers where
// the area's first row begins. Bars are drawn, not the whole frame, so a
// letterboxed picture costs no more than one that fills the frame.
char* BlackenAroundPicture(const PictureArea& area, char* card, const DecompressRecord* r, int black) {
    const uint32_t rb = r->fbRowBytes, level = static_cast<uint32_t>(std::max(black, 0));
    const uint32_t bottom = area.top + area.height, right = area.left + area.width;
    makeBlackFrame(r->fbFormat, card, r->fbWidth, rb, area.top, level);
    makeBlackFrame(r->fbFormat, card + size_t{bottom} * rb, r->fbWidth, rb, r->fbHeight - bottom, level);
    char* const first = card + size_t{area.top} * rb;
    const uint32_t rightBytes = GetPackedLineBytes(r->fbFormat, right);
    makeBlackFrame(r->fbFormat, first, area.left, rb, area.height, level);
    makeBlackFrame(r->fbFormat, first + rightBytes, r->fbWidth - right, rb, area.height, level);
    return first + GetPackedLineBytes(r->fbFormat, area.left);
}

// The frame number a time value stands for: one less in reverse play, the
// value itself without a duration, never below 0.
uint32_t BurnInFrameNumber(const DecompressRecord* r) {
    const int64_t value = r->frameTime.value.value();
    int64_t n = value;
    if (r->frameTime.duration != 0) {
        n = value / r->frameTime.duration;
        if (r->frameTime.rate < 0) --n;
    }
    return static_cast<uint32_t>(n < 0 ? 0 : n);
}

}  // namespace

char* VideoOutput::GetFrameBuffer(char** buffer, uint32_t* size, uint32_t needed) {
    if (!buffer || !size) return nullptr;
    if (*buffer && *size < needed) {
        DisposePtr(*buffer);
        *buffer = nullptr;
        *size = 0;
    }
    if (!*buffer) {
        *buffer = NewPtr(static_cast<Size>(needed));
        if (*buffer) *size = needed;
    }
    return *buffer;
}

bool VideoOutput::VideoOutNeedsPreprocessing(const DecompressRecord* r) {
    if (!IsTimed(r)) return true;
    if (r->srcFormat == 'Qrez' && !muxer->SupportsQrez()) return true;
    const CardReadyFormat* source = FindCardReady(r->srcFormat);
    const CardReadyFormat* frame = FindCardReady(r->fbFormat);
    if (!source || !frame || source->kind != frame->kind) return true;
    if (r->srcWidth == 720 && r->srcHeight == 576 && r->fbWidth == 720 && r->fbHeight == 576 && modeIsDV)
        return true;
    if (r->swapFields) return true;
    if (reinterpret_cast<uintptr_t>(r->srcData) % 8 != 0) return true;
    if (!FillsTheFrame(r) && (!r->halfSizeScaling || !muxer->SupportsHardwareScaling())) return true;
    if (muxer->IsBurnInEnabled(0) && r->burnInMode != 0) return true;
    // Pulldown mixes fields into the converted picture, never into the
    // codec's own buffer.
    return r->pulldownPhase != 0;
}

void VideoOutput::CopyDrpToFrame(DecompressRecord* record, QYX::Mux::Brisa::FrameOut* frame) {
    TimeRecord time;
    time.value = record->frameTime.value;
    time.scale = record->frameTime.scale;
    time.base = record->frameTime.base;
    frame->SetFrameTime(&time);
    frame->sequenceNumber = outputSequence++;

    std::lock_guard work(workBufferLock_);
    record->fbData = nullptr;
    if (VideoOutNeedsPreprocessing(record)) {
        if (GetFrameBuffer(&convertBuffer, &convertBufferSize, record->fbSize)) {
            ShowUnconverted(record, ConvertIntoCard(record));
            record->fbData = convertBuffer;
            record->halfSizeScaling = 0;
        }
        if (record->hasCaptions && record->fbWidth == 720 && record->fbHeight == 486) AddClosedCaptioning(record);
    }
    if (muxer->IsBurnInEnabled(0) && record->burnInMode != 0) AddTimeCodeBurn(record);
    if (record->pulldownPhase != 0) Do3_2Pulldown(record);

    frame->GetFrameInfo().pixelFormat = record->fbFormat;
    frame->attachedRecord = IsTimed(record) ? 2 : 1;
    frame->GetFrameInfo().repeatCount = record->repeatCount;
    frame->dvcproHDScaling = record->dvcproHDScaling;
    frame->qrezScaling = record->qrezScaling;
    frame->aspectScaling = record->aspectScaling;
    frame->halfSizeScaling = record->halfSizeScaling;
    *frame->GetRecordSlot() = *record;
}

int32_t VideoOutput::ConvertIntoCard(DecompressRecord* r) {
    char* const card = convertBuffer;
    const uint32_t cw = r->fbWidth, ch = r->fbHeight, crb = r->fbRowBytes;
    const uint32_t sw = r->srcWidth, sh = r->srcHeight, srb = r->srcRowBytes;

    formatConverter.SetScalarComponent(scaler.get(), r->srcFormat);
    formatConverter.SetSourceType(r->srcFormat);
    formatConverter.SetSourceGamma(r->srcGamma);
    formatConverter.SetMatrixType(r->srcMatrix);
    formatConverter.SetDestinationType(r->fbFormat);
    formatConverter.SetDestinationGamma(r->fbGamma);
    formatConverter.LoadTables();

    // A still on an interlaced output shows one source field in both card
    // fields: every conversion then reads every second source row twice.
    const bool oneField = !r->async && muxer->IsSingleFieldStillMode() && settings.IsInterlace();
    uint32_t s = settings.DominantField() == 0 ? 1 : 0;
    if (r->swapFields) s ^= 1;
    const uint32_t t = s == 1 ? sh % 2 : 0;
    const uint32_t u = ch % 2;

    // Converts from source row srcRow on into dst (a card row start); rows
    // are the whole-frame counts, and the one-field counts per call.
    struct Rows {
        uint32_t src, dst;                        // whole frame
        uint32_t fieldSrc, fieldDst1, fieldDst2;  // one field, per call
    };
    int32_t result = noErr;
    auto convert = [&](uint32_t srcRow, uint32_t width, char* dst, uint32_t dstWidth, Rows rows) {
        const auto picture = [&](char* src, uint32_t srcRows, uint32_t srcRowBytes, char* to, uint32_t toRows,
                                 uint32_t toRowBytes) {
            const int32_t err = ConvertPicture(r, src, width, srcRows, srcRowBytes, to, dstWidth, toRows, toRowBytes);
            if (result == noErr) result = err;
        };
        if (!oneField) {
            picture(r->srcData + srcRow * srb, rows.src, srb, dst, rows.dst, crb);
            return;
        }
        char* src = r->srcData + (srcRow + s) * srb;
        picture(src, rows.fieldSrc, srb * 2, dst, rows.fieldDst1, crb * 2);
        picture(src, rows.fieldSrc, srb * 2, dst + crb, rows.fieldDst2, crb * 2);
    };

    if (sw == 640 && sh == 480 && cw == 720 && ch == 486) {
        makeBlackFrame(r->fbFormat, card, 720, crb, 486, 0);
        const uint32_t top = r->swapFields ? 3 : 4;
        char* window = card + top * crb + WindowOffset(r->fbFormat);
        convert(0, 640, window, 640, {480, 480, 480 / 2 - t, 480 / 2 - t, 480 / 2 - u});
    } else if (sw == 720 && sh == 576 && cw == 720 && ch == 576 && modeIsDV) {
        // DV frames sit lower in the raster than the card shows them.
        const uint32_t shift = hostSignature == 'KeyG' ? 2 : 1;
        const uint32_t rows = 576 - shift;
        convert(shift, sw, card, cw, {rows, rows, rows / 2, rows / 2, rows / 2});
        makeBlackFrame(r->fbFormat, card + rows * crb, cw, crb, shift, 0);
    } else if (r->swapFields && sh > 0 && ch > 0) {
        convert(1, sw, card, cw, {sh - 1, ch - 1, (sh - 1) / 2, (ch - 1) / 2, (ch - 1) / 2});
        makeBlackFrame(r->fbFormat, card + (ch - 1) * crb, cw, crb, 1, 0);
    } else if (const PictureArea area = FitPicture(sw, sh, cw, ch, r->fbFormat); area == PictureArea{0, 0, cw, ch}) {
        convert(0, sw, card, cw, {sh, ch, sh / 2 - t, ch / 2, ch / 2 - u});
    } else {
        char* picture = BlackenAroundPicture(area, card, r, formatConverter.GetDestinationBlackLevel());
        convert(0, sw, picture, area.width, {sh, area.height, sh / 2 - t, area.height / 2, area.height / 2});
    }
    return result;
}

void VideoOutput::SetRP188TimeCode(DecompressRecord* record, uint32_t frameNumber, bool timed, bool last) {
    uint32_t start = 0;
    TimecodeFormat format = kTimecodeFormat2997Drop;
    bool flag = false;
    muxer->GetOutputTimecodeStart(&start, &format, &flag);
    if (flag && record->timecodeValid) {
        start = record->timecodeStart;
        format = static_cast<TimecodeFormat>(record->timecodeFormat);
    } else {
        record->timecodeStart = start;
        record->timecodeFormat = static_cast<uint32_t>(format);
        if (!flag) record->timecodeValid = 1;
    }

    // 720p carries one timecode over two frames, told apart by the field ID.
    const int32_t video = settings.videoFormat;
    const bool twoFrame = (video == 17 && format == kTimecodeFormat25) ||
                          ((video == 4 || video == 5) &&
                           (format == kTimecodeFormat30 || format == kTimecodeFormat2997Drop));
    uint32_t fieldBit = 0;
    if (twoFrame) {
        fieldBit = frameNumber % 2;
        frameNumber /= 2;
    }
    CRP188 timecode(start + frameNumber, format);
    if (twoFrame) {
        timecode.SetVaricamRate(GetFrameRateFromScale(record->frameTime.scale, record->frameTime.duration,
                                                      static_cast<MAVKFrameRate>(settings.frameRate)));
        timecode.SetFieldID(fieldBit);
        bool firstActive = true;
        bool lastActive = true;
        if (fieldBit == 0 && timed) {
            varicamFirstActive = record->firstCopy;
            varicamLastActive = last;
        }
        // The second frame of a pair, and every timed first frame, carry the
        // flags of the last timed first frame.
        if (fieldBit == 1 || timed) {
            firstActive = varicamFirstActive != 0;
            lastActive = varicamLastActive != 0;
        }
        timecode.SetVaricamFrameActive(firstActive, 0);
        timecode.SetVaricamFrameActive(lastActive, 1);
    }
    timecode.GetRP188Reg(record->rp188);
}

int32_t VideoOutput::Do3_2Pulldown(DecompressRecord* r) {
    // Only the converted picture is mixed: the codec's buffer stays as given.
    if (!r->fbData) return noErr;
    if (!GetFrameBuffer(&pulldownBufferA, &pulldownBufferASize, r->fbSize) ||
        !GetFrameBuffer(&pulldownBufferB, &pulldownBufferBSize, r->fbSize))
        return memFullErr;
    const int32_t mode = muxer->GetPulldownMode();
    if (mode == 2) return noErr;

    char* const p = r->fbData;
    const uint32_t w = r->fbWidth, h = r->fbHeight, rb = r->fbRowBytes;
    const OSType format = r->fbFormat;
    const bool bottomField = h <= 499;
    auto frame = [&](char* from, char* to) { MoveFrame(from, w, h, rb, to, w, h, rb, format); };
    auto field = [&](char* from, char* to) { MoveField(from, w, h, rb, to, w, h, rb, bottomField); };
    switch (r->pulldownPhase) {
    case 2:
        frame(p, pulldownBufferA);
        break;
    case 3:
        frame(p, pulldownBufferB);
        field(pulldownBufferA, p);
        break;
    case 4:
        frame(p, pulldownBufferA);
        if (mode == 1) {
            frame(pulldownBufferB, p);
        } else {
            field(pulldownBufferB, p);
        }
        break;
    case 5:
        frame(pulldownBufferA, p);
        break;
    default:
        break;
    }
    return noErr;
}

void VideoOutput::AddClosedCaptioning(DecompressRecord* r) {
    // Captions go into the converted picture only, never the codec's buffer.
    if (!r->fbData || r->fbHeight != 486 || r->fbFormat != '2vuy' || !captioner) return;
    const auto length = static_cast<size_t>(captioner->EncodeLineLength());
    for (int line = 1; line <= 2; ++line) {
        const unsigned char* encoded = captioner->EncodeLine(static_cast<char>(r->captionBytes[(line - 1) * 2]),
                                                             static_cast<char>(r->captionBytes[(line - 1) * 2 + 1]));
        std::memcpy(r->fbData + line * r->fbRowBytes, encoded, std::min<size_t>(length, r->fbRowBytes));
    }
}

void VideoOutput::AddTimeCodeBurn(DecompressRecord* r) {
    if (!r->fbData) return;
    const auto format = static_cast<TimecodeFormat>(r->timecodeFormat);
    TimecodeBurnMode kind = kTimecodeBurnPlaceholder;
    int32_t value = kBurnFrameCount;
    switch (r->burnInMode) {
    case 1:
    case 2:
        if (r->timecodeValid && r->frameTime.scale != 0) {
            burnInTimecode.SetRP188(r->rp188, format);
            kind = r->burnInMode == 1 ? kTimecodeBurnTimecode : kTimecodeBurnUserBits;
        }
        break;
    case 3:
        burnInTimecode.SetRP188(BurnInFrameNumber(r), format);
        kind = kTimecodeBurnCounter;
        break;
    case 4: {
        int64_t shown = r->frameTime.value.value();
        if (r->frameTime.rate < 0) shown -= r->frameTime.duration;
        const auto low = static_cast<uint32_t>(shown);
        burnInTimecode.SetRP188(low, format);
        kind = kTimecodeBurnCounter;
        value = static_cast<int32_t>(low);
        break;
    }
    default:
        return;
    }
    const MAVKFrameBufferFormat code = BurnInFormat(r->fbFormat);
    if (code == kNoBurnIn) return;
    const SIZE size{static_cast<int32_t>(r->fbWidth), static_cast<int32_t>(r->fbHeight)};
    if (!burnInTimecode.InitBurnIn(code, size)) return;
    burnInTimecode.BurnTC(r->fbData, static_cast<int32_t>(r->fbRowBytes), kind, value);
}

}  // namespace QYX::VO::Brisa
