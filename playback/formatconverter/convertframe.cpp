// CConvertFrame: the frame sizes settled first (black bars, line skipping,
// cropping), then the operation of the (source, destination) pair from one
// table.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <memory>

#include "componentsupport/media/framemove.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

// Pixel types the pair table treats alike.
enum class Family { kARGB, kRawAlpha, k422, kV210, kQrez, kR408, kR4fl, kB64A, kRGB10 };

struct FamilyMember {
    uint32_t type;
    Family family;
};

// Each pixel type maps to one family. ARGB and raw, the two '2vuy' codes, and the two 10-bit RGB
// types share theirs. A type not listed has no family and so no pair.
constexpr FamilyMember kFamilies[] = {
    {k32ARGBPixelFormat, Family::kARGB},
    {kRawPixelFormat, Family::kARGB},
    {kRawAlphaPixelFormat, Family::kRawAlpha},
    {k2vuyPixelFormat, Family::k422},
    {k2VuyCodecType, Family::k422},
    {kV210PixelFormat, Family::kV210},
    {kQrezPixelFormat, Family::kQrez},
    {k4444YpCbCrA8RPixelFormat, Family::kR408},
    {k4444YpCbCrA32RPixelFormat, Family::kR4fl},
    {k64ARGBPixelFormat, Family::kB64A},
    {kR10kPixelFormat, Family::kRGB10},
    {kR10gPixelFormat, Family::kRGB10},
};

// Answers a pointer into the static table, or null, after a linear scan of its twelve entries.
const Family* FamilyOf(uint32_t type) {
    for (const FamilyMember& m : kFamilies) {
        if (m.type == type) return &m.family;
    }
    return nullptr;
}

// One conversion as the pair's operation sees it: both frames with their
// own sizes, and the converter's settings.
struct Pair {
    // The source frame, with its width, height and row bytes as int for the translators.
    char* src;
    int sw, sh, srb;
    char* dst;
    int dw, dh, drb;
    uint32_t srcType;
    // References into the converter, so a Pair must not outlive the CFormatConverter that built
    // it.
    const ColorMatrix& M;
    const LookUpTable& L;
    const LookUpTable* rgb10Table;  // none with the linear LUT type
    // Levels used by the RGB10 and 'b64a' conversions.
    int srcBlack, srcWhite, dstBlack, dstWhite;
    // Byte order of RGB10 data, taken from the converter's rgb10Endian_.
    int order;
    // Filter, vector-unit and interlace settings, narrowed to bytes for the translators.
    unsigned char chroma, vector, interlaced;
    // The scaler used by StretchBlit and by the ARGB converter.
    ComponentInstance scaler;

    // The common size: the smaller width and height of the two frames.
    int cw() const { return std::min(sw, dw); }
    // Translators given cw and ch touch only the area both frames have; 720 × 486 into 720 × 480,
    // for example, converts 720 × 480.
    int ch() const { return std::min(sh, dh); }
    bool SameSize() const { return sw == dw && sh == dh; }
    // Exactly double in both dimensions, as in 360 × 243 to 720 × 486.
    bool DestinationTwice() const { return dw == 2 * sw && dh == 2 * sh; }
};

// Given to the doubling scalers and the same-size '2vuy' copy in place of the converter's own
// vector setting.
constexpr unsigned char kVectorOn = 1, kVectorOff = 0;

// The middle '2vuy' frame of a two-stage conversion, freed however the
// conversion ends.
struct PtrDisposer {
    void operator()(char* p) const { DisposePtr(p); }
};

// Runs `first` into a middle frame of the source's nominal size ('2vuy',
// row bytes 2 × width, or 'b64a', 8 × width), then `second` from it when
// `first` answered 0.
template <typename First, typename Second>
int32_t ThroughTemporaryFrame(const Pair& p, size_t bytesPerPixel, First first, Second second) {
    // Sized from the source's width and height, which is at least the cw × ch area the stages
    // write. Worked: 'b64a' for 1920 × 1080 has 8 × 1920 = 15360 row bytes, 16588800 bytes in all.
    const size_t rowBytes = bytesPerPixel * static_cast<size_t>(p.sw);
    const size_t bytes = rowBytes * static_cast<size_t>(p.sh);
    // NewPtr takes a Size and the stages take int row bytes, so larger frames are refused before
    // any allocation.
    if (bytes > static_cast<size_t>(INT32_MAX)) return memFullErr;
    const std::unique_ptr<char, PtrDisposer> frame(NewPtr(static_cast<Size>(bytes)));
    if (!frame) return memFullErr;
    const int32_t err = first(frame.get(), static_cast<int>(rowBytes));
    // An error from the first stage skips the second; the unique_ptr frees the middle frame either
    // way.
    if (err != 0) return err;
    return second(frame.get(), static_cast<int>(rowBytes));
}

// A picture set into a taller frame between black rows: 720 × 480 in
// 720 × 486 from row 4, and one field of it, 720 × 240 in 720 × 243 from
// row 2.
struct Letterbox {
    uint32_t width;
    uint32_t pictureHeight;
    uint32_t frameHeight;
    uint32_t top;
};

constexpr Letterbox kLetterboxes[] = {{720, 480, 486, 4}, {720, 240, 243, 2}};

// Blackens the rows above and below the picture and answers where its
// first row goes. A 'Qrez' frame counts its stored rows, half the raster's.
char* BlackenAroundPicture(const Letterbox& box, uint32_t type, char* dst, uint32_t dstRowBytes) {
    // Worked for the full-frame box: 486 rows, black rows 0 to 3 and 484 to 485, picture from row
    // 4. For 'Qrez' every count halves: 243 stored rows, top 2, picture end at 242, and one black
    // row below.
    const uint32_t rowsPerStoredRow = type == kQrezPixelFormat ? 2 : 1;
    const uint32_t rows = box.frameHeight / rowsPerStoredRow;
    const uint32_t top = box.top / rowsPerStoredRow;
    const uint32_t end = top + box.pictureHeight / rowsPerStoredRow;
    // The top band covers rows 0 to top - 1, and the bottom band covers rows end to rows - 1.
    makeBlackFrame(type, dst, box.width, dstRowBytes, top, 0);
    makeBlackFrame(type, dst + static_cast<size_t>(end) * dstRowBytes, box.width, dstRowBytes, rows - end, 0);
    return dst + static_cast<size_t>(top) * dstRowBytes;
}

// '2vuy' to '2vuy': the first rule that applies.
int32_t Copy422(const Pair& p) {
    // Frames of the same size get a plain copy with the vector unit off.
    if (p.SameSize()) return Translate2vuyTo2vuy(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, kVectorOff);
    if (p.scaler) {
        // A quarter-size picture stretched into a letterbox's picture rows.
        for (const Letterbox& box : kLetterboxes) {
            // Matches 360 or 320 × 240 into 720 × 486, or 360 or 320 × 120 into 720 × 243. The
            // stretch then fills only the picture rows, 720 × 480 or 720 × 240.
            if (static_cast<uint32_t>(p.dw) == box.width && static_cast<uint32_t>(p.dh) == box.frameHeight &&
                (p.sw == 360 || p.sw == 320) && static_cast<uint32_t>(p.sh) == box.pictureHeight / 2) {
                char* picture = BlackenAroundPicture(box, k2vuyPixelFormat, p.dst, p.drb);
                return StretchBlit(p.scaler, picture, k2vuyPixelFormat, box.pictureHeight, box.width, p.drb, p.src,
                                   k2vuyPixelFormat, p.sh, p.sw, p.srb);
            }
        }
    }
    // The source taken as a half-size picture and enlarged.
    if (p.DestinationTwice()) return QuickTranslateQrezTo2vuy(p.src, p.dst, p.dw, p.dh, p.srb, p.drb, p.chroma, p.vector);
    // Any other size pair is stretched over the whole destination, for example 1920 × 1080 into
    // 720 × 486.
    return StretchBlit(p.scaler, p.dst, k2vuyPixelFormat, p.dh, p.dw, p.drb, p.src, k2vuyPixelFormat, p.sh, p.sw,
                       p.srb);
}

int32_t ARGBToARGB(const Pair& p) {
    // Gets both sizes and the scaler, so it can scale rather than crop.
    return ConvertARGBToARGB(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, p.scaler);
}
int32_t ARGBTo422(const Pair& p) {
    return TranslateARGBTo2vuy(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t ARGBTov210(const Pair& p) {
    return TranslateARGBTov210(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t ARGBToQrez(const Pair& p) {
    return ThroughTemporaryFrame(
        p, 2,
        [&](char* mid, int midRowBytes) {
            // The first stage writes cw × ch '2vuy' into the middle frame at its own row bytes,
            // and the second reads that same area back.
            return TranslateARGBTo2vuy(p.src, mid, p.cw(), p.ch(), p.srb, midRowBytes, p.M, p.L, p.chroma, p.vector);
        },
        [&](char* mid, int midRowBytes) {
            return Translate2vuyToQrez(mid, p.dst, p.cw(), p.ch(), midRowBytes, p.drb, p.interlaced, p.vector);
        });
}
int32_t ARGBToRGB10(const Pair& p) {
    // Given the source's full size and no scaler.
    return TranslateARGBToRGB10(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.srcBlack, p.srcWhite, p.dstBlack,
                                p.dstWhite, p.vector, p.order);
}
int32_t RawAlphaToARGB(const Pair& p) { return TranslateAlphaToRGB(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.vector); }
int32_t RawAlphaTo422(const Pair& p) { return TranslateAlphaTo2vuy(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.vector); }
int32_t RawAlphaTov210(const Pair& p) {
    return TranslateAlphaTov210(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.vector);
}
int32_t TwoVuyToARGB(const Pair& p) {
    return Translate2vuyToARGB(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t TwoVuyToRGB10(const Pair& p) {
    return Translate2vuyToRGB10(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.dstBlack, p.dstWhite,
                                p.chroma, p.vector, p.order);
}
int32_t TwoVuyTov210(const Pair& p) { return Translate2vuyTov210(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.vector); }
int32_t TwoVuyToQrez(const Pair& p) {
    return Translate2vuyToQrez(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.interlaced, p.vector);
}
int32_t TwoVuyToR408(const Pair& p) {
    return Translate2vuyToR408(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.chroma, p.vector);
}
int32_t TwoVuyToR4fl(const Pair& p) {
    return Translate2vuyToR4fl(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.chroma, p.vector);
}
int32_t TwoVuyToB64A(const Pair& p) {
    return Translate2vuyToB64A(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t V210ToARGB(const Pair& p) {
    return Translatev210ToARGB(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t V210To422(const Pair& p) {
    // A destination twice the source's size is scaled up with the vector unit on; any other is
    // converted at the source's size.
    if (p.DestinationTwice()) return Scalev210To2vuy(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, kVectorOn);
    return Translatev210To2vuy(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.vector);
}
int32_t V210Tov210(const Pair& p) {
    if (p.DestinationTwice()) return Scalev210(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, kVectorOn);
    // MoveFrame gets both sizes and the 'v210' type.
    return MoveFrame(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, kV210PixelFormat);
}
int32_t V210ToB64A(const Pair& p) {
    return Translatev210ToB64A(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
// Through 16-bit RGB, so that no sample loses its two low bits on the way.
int32_t V210ToRGB10(const Pair& p) {
    // The full 16-bit range of 'b64a', which the second stage takes as its source levels.
    constexpr int kB64ABlack = 0, kB64AWhite = 65535;
    return ThroughTemporaryFrame(
        p, 8,
        [&](char* mid, int midRowBytes) {
            return Translatev210ToB64A(p.src, mid, p.cw(), p.ch(), p.srb, midRowBytes, p.M, p.L, p.chroma, p.vector);
        },
        [&](char* mid, int midRowBytes) {
            return TranslateB64AToRGB10(mid, p.dst, p.cw(), p.ch(), midRowBytes, p.drb, kB64ABlack, kB64AWhite,
                                        p.dstBlack, p.dstWhite, p.vector, p.order);
        });
}
int32_t R408To422(const Pair& p) {
    return TranslateR408To2vuy(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.chroma, p.vector);
}
int32_t R408ToQrez(const Pair& p) {
    return ThroughTemporaryFrame(
        p, 2,
        [&](char* mid, int midRowBytes) {
            return TranslateR408To2vuy(p.src, mid, p.cw(), p.ch(), p.srb, midRowBytes, p.chroma, p.vector);
        },
        [&](char* mid, int midRowBytes) {
            return Translate2vuyToQrez(mid, p.dst, p.cw(), p.ch(), midRowBytes, p.drb, p.interlaced, p.vector);
        });
}
int32_t R4flTo422(const Pair& p) {
    return TranslateR4flTo2vuy(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.chroma, p.vector);
}
int32_t R4flToRGB10(const Pair& p) {
    return TranslateR4flToRGB10(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.dstBlack, p.dstWhite,
                                p.vector, p.order);
}
int32_t B64AToARGB(const Pair& p) {
    return TranslateB64AToARGB(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.srcBlack, p.srcWhite, p.dstBlack,
                               p.dstWhite, p.vector);
}
int32_t B64ATo422(const Pair& p) {
    return TranslateB64ATo2vuy(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t B64ATov210(const Pair& p) {
    return TranslateB64ATov210(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.chroma, p.vector);
}
int32_t B64AToRGB10(const Pair& p) {
    return TranslateB64AToRGB10(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.srcBlack, p.srcWhite, p.dstBlack,
                                p.dstWhite, p.vector, p.order);
}
// The same nominal size is interpolated; half of it in both dimensions is
// the stored half-size picture, copied as it is. Other sizes are refused
// with nothing written.
int32_t QrezTo422(const Pair& p) {
    // Worked: 720 × 486 to 720 × 486 is interpolated. 720 × 486 to 360 × 243 copies 360 × 243
    // '2vuy' pixels, stepping through the source at its own row bytes.
    if (p.SameSize()) return TranslateQrezTo2vuy(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.interlaced, p.vector);
    if (p.sw == 2 * p.dw && p.sh == 2 * p.dh) {
        return MoveFrame(p.src, p.dw, p.dh, p.srb, p.dst, p.dw, p.dh, p.drb, k2vuyPixelFormat);
    }
    return kConvertSizeErr;
}
// Whole half-size lines: the nominal width, half the height.
int32_t QrezToQrez(const Pair& p) {
    // Worked: a 720 × 486 frame moves 243 stored rows.
    return MoveFrame(p.src, p.sw, p.sh / 2, p.srb, p.dst, p.dw, p.dh / 2, p.drb, kQrezPixelFormat);
}
int32_t QrezToR408(const Pair& p) {
    return ThroughTemporaryFrame(
        p, 2,
        [&](char* mid, int midRowBytes) {
            return TranslateQrezTo2vuy(p.src, mid, p.sw, p.sh, p.srb, midRowBytes, p.interlaced, p.vector);
        },
        [&](char* mid, int midRowBytes) {
            return Translate2vuyToR408(mid, p.dst, p.cw(), p.ch(), midRowBytes, p.drb, p.chroma, p.vector);
        });
}
int32_t RGB10ToRGB10(const Pair& p) {
    // MoveFrame is given the source's type, also when the destination is the other RGB10 type.
    return MoveFrame(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, p.srcType);
}
// Scales by itself.
int32_t RGB10ToARGB(const Pair& p) {
    // The linear LUT type leaves rgb10Table null here.
    return ConvertRGB10ToARGB(p.src, p.sw, p.sh, p.srb, p.dst, p.dw, p.dh, p.drb, p.rgb10Table, p.srcBlack,
                              p.srcWhite, p.dstBlack, p.dstWhite, p.order, p.vector);
}
int32_t RGB10To422(const Pair& p) {
    return TranslateRGB10To2vuy(p.src, p.dst, p.cw(), p.ch(), p.srb, p.drb, p.M, p.L, p.srcBlack, p.srcWhite,
                                p.chroma, p.vector, p.order);
}
int32_t RGB10ToB64A(const Pair& p) {
    return TranslateRGB10ToB64A(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.srcBlack, p.srcWhite, p.dstBlack,
                                p.dstWhite, p.vector, p.order);
}
int32_t RGB10ToR4fl(const Pair& p) {
    return TranslateRGB10ToR4fl(p.src, p.dst, p.sw, p.sh, p.srb, p.drb, p.M, p.L, p.srcBlack, p.srcWhite, p.vector,
                                p.order);
}

struct PairRow {
    Family source;
    Family destination;
    int32_t (*convert)(const Pair&);
};

// Each (source, destination) family pair appears once, and a pair not listed is answered with
// kFormatConverterNoPairErr.
constexpr PairRow kPairs[] = {
    {Family::kARGB, Family::kARGB, ARGBToARGB},
    {Family::kARGB, Family::k422, ARGBTo422},
    {Family::kARGB, Family::kV210, ARGBTov210},
    {Family::kARGB, Family::kQrez, ARGBToQrez},
    {Family::kARGB, Family::kRGB10, ARGBToRGB10},
    {Family::kRawAlpha, Family::kARGB, RawAlphaToARGB},
    {Family::kRawAlpha, Family::k422, RawAlphaTo422},
    {Family::kRawAlpha, Family::kV210, RawAlphaTov210},
    {Family::k422, Family::k422, Copy422},
    {Family::k422, Family::kARGB, TwoVuyToARGB},
    {Family::k422, Family::kRGB10, TwoVuyToRGB10},
    {Family::k422, Family::kV210, TwoVuyTov210},
    {Family::k422, Family::kQrez, TwoVuyToQrez},
    {Family::k422, Family::kR408, TwoVuyToR408},
    {Family::k422, Family::kR4fl, TwoVuyToR4fl},
    {Family::k422, Family::kB64A, TwoVuyToB64A},
    {Family::kV210, Family::kARGB, V210ToARGB},
    {Family::kV210, Family::k422, V210To422},
    {Family::kV210, Family::kV210, V210Tov210},
    {Family::kV210, Family::kB64A, V210ToB64A},
    {Family::kV210, Family::kRGB10, V210ToRGB10},
    {Family::kR408, Family::k422, R408To422},
    {Family::kR408, Family::kQrez, R408ToQrez},
    {Family::kR4fl, Family::k422, R4flTo422},
    {Family::kR4fl, Family::kRGB10, R4flToRGB10},
    {Family::kB64A, Family::kARGB, B64AToARGB},
    {Family::kB64A, Family::k422, B64ATo422},
    {Family::kB64A, Family::kV210, B64ATov210},
    {Family::kB64A, Family::kRGB10, B64AToRGB10},
    {Family::kQrez, Family::k422, QrezTo422},
    {Family::kQrez, Family::kQrez, QrezToQrez},
    {Family::kQrez, Family::kR408, QrezToR408},
    {Family::kRGB10, Family::kRGB10, RGB10ToRGB10},
    {Family::kRGB10, Family::kARGB, RGB10ToARGB},
    {Family::kRGB10, Family::k422, RGB10To422},
    {Family::kRGB10, Family::kB64A, RGB10ToB64A},
    {Family::kRGB10, Family::kR4fl, RGB10ToR4fl},
};

const PairRow* FindPair(uint32_t srcType, uint32_t dstType) {
    const Family* source = FamilyOf(srcType);
    const Family* destination = FamilyOf(dstType);
    if (!source || !destination) return nullptr;
    // Both types must belong to a family before the table is searched.
    const auto row = std::find_if(std::begin(kPairs), std::end(kPairs), [&](const PairRow& r) {
        return r.source == *source && r.destination == *destination;
    });
    return row == std::end(kPairs) ? nullptr : row;
}

const Letterbox* LetterboxFor(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
    for (const Letterbox& box : kLetterboxes) {
        // Only these exact sizes match: the same width on both sides, the picture height in and
        // the frame height out.
        if (srcWidth == box.width && dstWidth == box.width && srcHeight == box.pictureHeight &&
            dstHeight == box.frameHeight) {
            return &box;
        }
    }
    return nullptr;
}

// Every n-th source line when the source is n times as tall.
bool SkipsLines(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
    // Worked: 720 × 972 into 720 × 486 reads every second line, while 720 × 500 into 720 × 486
    // leaves a remainder and does not qualify. A zero destination height is ruled out before the
    // modulo.
    return srcWidth == dstWidth && srcHeight > dstHeight && dstHeight != 0 && srcHeight % dstHeight == 0;
}

}  // namespace

// Answers only whether a table row exists, not whether given sizes will convert.
bool FormatConverterHasPair(uint32_t srcType, uint32_t dstType) { return FindPair(srcType, dstType) != nullptr; }

// True when CConvertFrame would convert the whole source rather than crop it to the common size.
bool CFormatConverter::KeepsWholePicture(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth,
                                         uint32_t dstHeight) const {
    if (LetterboxFor(srcWidth, srcHeight, dstWidth, dstHeight)) return true;
    if (SkipsLines(srcWidth, srcHeight, dstWidth, dstHeight)) return true;
    return (srcWidth == dstWidth && srcHeight == dstHeight) ||
           FormatConverterCanScale(static_cast<int>(srcWidth), static_cast<int>(srcHeight),
                                   static_cast<int>(dstWidth), static_cast<int>(dstHeight));
}

int32_t CFormatConverter::CConvertFrame(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes,
                                        char* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes) {
    // Empty frames (an empty echo rectangle, a zero-height band) and sizes
    // the translators' int cannot hold go no further.
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight) || srcRowBytes > INT32_MAX ||
        dstRowBytes > INT32_MAX) {
        return kConvertSizeErr;
    }

    // Afterwards dst points at row 4 (or 2) and both heights are equal, so neither line skipping
    // nor cropping applies.
    if (const Letterbox* box = LetterboxFor(srcWidth, srcHeight, dstWidth, dstHeight)) {
        dst = BlackenAroundPicture(*box, dstType_, dst, dstRowBytes);
        dstHeight = srcHeight;
    }

    if (SkipsLines(srcWidth, srcHeight, dstWidth, dstHeight)) {
        // Worked: 720 × 972 at 1440 row bytes into 486 rows becomes 2880 row bytes and 486 rows,
        // so the translator steps over every other line.
        const uint64_t skippingRowBytes = uint64_t{srcRowBytes} * (srcHeight / dstHeight);
        if (skippingRowBytes > INT32_MAX) return kConvertSizeErr;
        srcRowBytes = static_cast<uint32_t>(skippingRowBytes);
        srcHeight = dstHeight;
    }

    if ((srcWidth != dstWidth || srcHeight != dstHeight) &&
        !FormatConverterCanScale(static_cast<int>(srcWidth), static_cast<int>(srcHeight), static_cast<int>(dstWidth),
                                 static_cast<int>(dstHeight))) {
        // Both frames shrink to the common size. The top-left of each is converted, and the rest
        // of either frame is left as it is. Worked: 1920 × 1080 into 720 × 486 converts 720 × 486.
        srcWidth = dstWidth = std::min(srcWidth, dstWidth);
        srcHeight = dstHeight = std::min(srcHeight, dstHeight);
    }
    return ConvertPair(src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight, dstRowBytes);
}

int32_t CFormatConverter::ConvertPair(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes,
                                      char* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes) const {
    // An unknown source type gets its own error, distinct from a known type that has no pair.
    if (!FamilyOf(srcType_)) return kFormatConverterUnknownSourceErr;
    const PairRow* row = FindPair(srcType_, dstType_);
    if (!row) return kFormatConverterNoPairErr;
    // Built once per call; its matrix and table references point into this converter.
    const Pair pair{src,
                    static_cast<int>(srcWidth),
                    static_cast<int>(srcHeight),
                    static_cast<int>(srcRowBytes),
                    dst,
                    static_cast<int>(dstWidth),
                    static_cast<int>(dstHeight),
                    static_cast<int>(dstRowBytes),
                    srcType_,
                    matrix_,
                    table_,
                    lutType_ == kLinearLUT ? nullptr : &table_,
                    srcBlack_,
                    srcWhite_,
                    dstBlack_,
                    dstWhite_,
                    rgb10Endian_,
                    static_cast<unsigned char>(chromaFilter_),
                    static_cast<unsigned char>(useVectorUnit_),
                    static_cast<unsigned char>(interlaced_),
                    scaler_};
    return row->convert(pair);
}
