/*
 * Frame converters that share one shape: each rejects sizes that ConvertibleSizes refuses, then
 * copies, pads or translates. A 720 × 480 source into a 720 × 486 destination is padded: rows 0 …
 * 3 and 484 … 485 are made black, and the frame goes into rows 4 … 483. The matrix converters come
 * from one macro, while the 10-bit RGB converters go through RGB10Convert with full-range levels.
 * Both kinds build a Rec. 601 matrix and a power table on every call, then run a translator. Only
 * 2vuy to 2vuy adds scaling choices beyond the pad.
 */
#include "componentsupport/translators/frameconverters.h"

#include "classes/mavklut.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/media/framemove.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "base/byteorder.h"

#include <bit>
#include "quicktime/toolbox/pixelformat.h"

#include <algorithm>

namespace {

// The pad leaves 486 − 480 − 4 = 2 black rows below the frame.
constexpr uint32_t kPadWidth = 720, kPadSourceHeight = 480, kPadHeight = 486;
constexpr uint32_t kPadTopRows = 4;

bool SameSize(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) { return sw == dw && sh == dh; }

// Only this exact pair of sizes counts as a pad; both widths must be 720.
bool IsPad(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
    return sw == kPadWidth && dw == kPadWidth && sh == kPadSourceHeight && dh == kPadHeight;
}

// The pad: black rows above and below, `copy` into the rows between it
// (given the destination's row 4).
template <typename Copy>
int32_t Pad(uint32_t format, char* dst, uint32_t dstRowBytes, Copy copy) {
    // The bands are blackened before the copy runs, and the pad answers whatever the copy answers.
    for (uint32_t row = 0; row < kPadHeight; ++row) {
        if (row < kPadTopRows || row >= kPadTopRows + kPadSourceHeight) {
            makeBlackLine(format, dst + static_cast<size_t>(row) * dstRowBytes, kPadWidth, 0);
        }
    }
    // The copy sees the destination from row 4 with the same stride, so its 480 rows end just
    // above the bottom band.
    return copy(dst + static_cast<size_t>(kPadTopRows) * dstRowBytes);
}

// Converters that copy the frame as `format`: same size, pad, and the
// overlapping area for other sizes.
int32_t MoveConvert(uint32_t format, char* src, uint32_t sw, uint32_t sh, uint32_t srb, char* dst, uint32_t dw,
                    uint32_t dh, uint32_t drb) {
    if (!ConvertibleSizes(sw, sh, dw, dh)) return kConvertSizeErr;
    if (IsPad(sw, sh, dw, dh)) {
        // Inside the pad the move gets the source height as the destination height, so it fills
        // only the 480 rows between the bands.
        return Pad(format, dst, drb, [&](char* at) { return MoveFrame(src, sw, sh, srb, at, dw, sh, drb, format); });
    }
    return MoveFrame(src, sw, sh, srb, dst, dw, dh, drb, format);
}

constexpr int32_t kGamma22 = 0x00023333, kGamma18 = 0x0001CCCC;

// A translator through a colour matrix and table.
using MatrixTranslate = int (*)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&,
                                unsigned char, unsigned char);

enum class Direction { kDecode, kEncode };
enum class TableBits { k8, k10 };

// One converter through a matrix: decoding from Y'CbCr takes the 2.2 to
// 1.8 table, encoding the 1.8 to 2.2 one. A zero pad format refuses the
// pad; `alwaysZero` answers 0 whatever the translator says.
struct MatrixConverter {
    // Always called with chroma filter and vector permission both 1.
    MatrixTranslate translate;
    Direction direction;
    TableBits bits;
    // The format makeBlackLine blackens the pad's bands in.
    uint32_t padFormat;
    bool alwaysZero;
};

// Only same size or, with a nonzero pad format, the pad pass; anything else is a size error before
// the matrix or table is built.
int32_t MatrixConvert(const MatrixConverter& c, char* src, uint32_t sw, uint32_t sh, uint32_t srb, char* dst,
                      uint32_t dw, uint32_t dh, uint32_t drb) {
    if (!ConvertibleSizes(sw, sh, dw, dh)) return kConvertSizeErr;
    const bool pad = c.padFormat != 0 && IsPad(sw, sh, dw, dh);
    if (!SameSize(sw, sh, dw, dh) && !pad) return kConvertSizeErr;
    ColorMatrix matrix;
    const bool decode = c.direction == Direction::kDecode;
    decode ? MakeRec601DecodeColorMatrix(matrix) : MakeRec601EncodeColorMatrix(matrix);
    // The two gammas swap places with the direction, so one table builder serves both.
    const int32_t gammaA = decode ? kGamma22 : kGamma18, gammaB = decode ? kGamma18 : kGamma22;
    LookUpTable table;
    // The table width must match what the translator reads; the converter list below fixes it for
    // each.
    c.bits == TableBits::k8 ? MakePowerLUT8_255(table, gammaA, gammaB) : MakePowerLUT10_1023(table, gammaA, gammaB);
    // The translator always gets the source's width and height, so inside the pad it writes
    // exactly the 480 rows from row 4.
    auto run = [&](char* to) -> int32_t {
        const int err = c.translate(src, to, static_cast<int>(sw), static_cast<int>(sh), static_cast<int>(srb),
                                    static_cast<int>(drb), matrix, table, 1, 1);
        return c.alwaysZero ? 0 : err;
    };
    return pad ? Pad(c.padFormat, dst, drb, run) : run(dst);
}

// The 10-bit RGB converters: full-range levels, the 10-bit power table in
// the matrix's direction, same size or the pad.
constexpr int kRGB10Black = 0, kRGB10White = 1023;

// Unlike MatrixConvert, the pad is never refused and the table is always the 10-bit one. translate
// receives only the destination start, the matrix and the table; its lambda captures everything
// else.
template <typename Translate>
int32_t RGB10Convert(Direction direction, uint32_t padFormat, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                     char* dst, uint32_t drb, Translate translate) {
    if (!ConvertibleSizes(sw, sh, dw, dh)) return kConvertSizeErr;
    const bool pad = IsPad(sw, sh, dw, dh);
    if (!SameSize(sw, sh, dw, dh) && !pad) return kConvertSizeErr;
    ColorMatrix matrix;
    const bool decode = direction == Direction::kDecode;
    decode ? MakeRec601DecodeColorMatrix(matrix) : MakeRec601EncodeColorMatrix(matrix);
    LookUpTable table;
    MakePowerLUT10_1023(table, decode ? kGamma22 : kGamma18, decode ? kGamma18 : kGamma22);
    auto run = [&](char* to) -> int32_t { return translate(to, matrix, table); };
    return pad ? Pad(padFormat, dst, drb, run) : run(dst);
}

}  // namespace

// 'r4fl' black as the 10-bit RGB translators write it: A 1.0, Y' 64/1023,
// Cb and Cr 512/1023, big-endian floats.
void MakeR4flBlackLine(char* line, uint32_t width) {
    const float pixel[4] = {1.0f, 64.0f / 1023.0f, 512.0f / 1023.0f, 512.0f / 1023.0f};
    auto* out = reinterpret_cast<uint8_t*>(line);
    for (uint32_t x = 0; x < width; ++x) {
        // 16 bytes a pixel: four floats, each stored big-endian by its bit pattern.
        for (int i = 0; i < 4; ++i) store_be32(out + 16 * static_cast<size_t>(x) + 4 * i, std::bit_cast<uint32_t>(pixel[i]));
    }
}

// Each converter keeps its settings in a function-local constexpr, so only the matrix and table
// are built per call; the ComponentInstance argument is unused.
#define TARN_MATRIX_CONVERTER(name, translate, direction, bits, padFormat, alwaysZero)                            \
    int32_t name(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,                \
                 uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {                 \
        static constexpr MatrixConverter kConverter{translate, Direction::direction, TableBits::bits, padFormat,  \
                                                    alwaysZero};                                                  \
        return MatrixConvert(kConverter, src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight,         \
                             dstRowBytes);                                                                        \
    }

// Converters listed with pad format 0 answer a pad-sized request with a size error. The two
// encoders from 'b64a' answer 0 whatever their translators return.
TARN_MATRIX_CONVERTER(Convert2vuyToARGB, Translate2vuyToARGB, kDecode, k8, kRawPixelFormat, false)
TARN_MATRIX_CONVERTER(Convert2vuyToB64A, Translate2vuyToB64A, kDecode, k10, 0, false)
TARN_MATRIX_CONVERTER(Convertv210ToARGB, Translatev210ToARGB, kDecode, k10, kRawPixelFormat, false)
TARN_MATRIX_CONVERTER(Convertv210ToB64A, Translatev210ToB64A, kDecode, k10, 0, false)
TARN_MATRIX_CONVERTER(ConvertARGBTo2vuy, TranslateARGBTo2vuy, kEncode, k8, k2vuyPixelFormat, false)
TARN_MATRIX_CONVERTER(ConvertARGBTov210, TranslateARGBTov210, kEncode, k8, kV210PixelFormat, false)
TARN_MATRIX_CONVERTER(ConvertB64ATo2vuy, TranslateB64ATo2vuy, kEncode, k10, 0, true)
TARN_MATRIX_CONVERTER(ConvertB64ATov210, TranslateB64ATov210, kEncode, k10, 0, true)

int32_t ConvertARGBToARGB(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {
    // A plain move in raw format, bands of a pad included.
    return MoveConvert(kRawPixelFormat, src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight,
                       dstRowBytes);
}

int32_t ConvertRGB10ToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                            uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {
    return MoveConvert(kR10kPixelFormat, src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight,
                       dstRowBytes);
}

int32_t Convertv210Tov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight)) return kConvertSizeErr;
    // Same size and the pad go to the move; unlike MoveConvert, other sizes get no overlap copy
    // here.
    if (SameSize(srcWidth, srcHeight, dstWidth, dstHeight) || IsPad(srcWidth, srcHeight, dstWidth, dstHeight)) {
        return MoveConvert(kV210PixelFormat, src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight,
                           dstRowBytes);
    }
    // Exactly double in both directions, e.g. 960 × 540 into 1920 × 1080; every other size is a
    // size error.
    if (dstWidth == 2 * srcWidth && dstHeight == 2 * srcHeight) {
        return Scalev210(src, static_cast<int>(srcWidth), static_cast<int>(srcHeight), static_cast<int>(srcRowBytes),
                         dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight), static_cast<int>(dstRowBytes), 1);
    }
    return kConvertSizeErr;
}

int32_t Convertv210To2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {
    // Same size only: this converter has no pad.
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight) ||
        !SameSize(srcWidth, srcHeight, dstWidth, dstHeight)) {
        return kConvertSizeErr;
    }
    return Translatev210To2vuy(src, dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                               static_cast<int>(srcRowBytes), static_cast<int>(dstRowBytes), 0);
}

int32_t Convert2vuyTov210(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight) ||
        !SameSize(srcWidth, srcHeight, dstWidth, dstHeight)) {
        return kConvertSizeErr;
    }
    return Translate2vuyTov210(src, dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                               static_cast<int>(srcRowBytes), static_cast<int>(dstRowBytes), 1);
}

int32_t Convert2vuyTo2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance scaler) {
    if (!ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight)) return kConvertSizeErr;
    const int srb = static_cast<int>(srcRowBytes), drb = static_cast<int>(dstRowBytes);
    // Copies width × height pixels from the source's start; every plain-copy case below goes
    // through it.
    auto copy = [&](char* to, uint32_t width, uint32_t height) {
        return Translate2vuyTo2vuy(src, to, static_cast<int>(width), static_cast<int>(height), srb, drb, 1);
    };
    if (SameSize(srcWidth, srcHeight, dstWidth, dstHeight)) return copy(dst, dstWidth, dstHeight);
    if (IsPad(srcWidth, srcHeight, dstWidth, dstHeight)) {
        return Pad(k2vuyPixelFormat, dst, dstRowBytes, [&](char* at) { return copy(at, kPadWidth, kPadSourceHeight); });
    }
    auto scaled = [&](char* to, uint32_t width, uint32_t height) {
        // StretchBlit takes height before width, and its result is narrowed to 16 bits before
        // widening to the converter's 32-bit result.
        return static_cast<int16_t>(StretchBlit(scaler, to, k2vuyPixelFormat, height, width, dstRowBytes, src,
                                                k2vuyPixelFormat, srcHeight, srcWidth, srcRowBytes));
    };
    // Needs a scaler: a 360 or 320 × 240 source is stretched to 720 × 480 inside the pad.
    if (scaler && dstWidth == kPadWidth && dstHeight == kPadHeight && (srcWidth == 360 || srcWidth == 320) &&
        srcHeight == 240) {
        return Pad(k2vuyPixelFormat, dst, dstRowBytes,
                   [&](char* at) -> int32_t { return scaled(at, kPadWidth, kPadSourceHeight); });
    }
    if (srcWidth == 1440 && srcHeight == 1080 && dstWidth == 1920 && dstHeight == 1080) {
        // Stretching would change the picture's shape: the rest of each row is black.
        const int32_t err = copy(dst, srcWidth, srcHeight);
        for (uint32_t row = 0; row < dstHeight; ++row) {
            make2vuyBlackLine(dst + static_cast<size_t>(row) * dstRowBytes + 2 * srcWidth, dstWidth - srcWidth);
        }
        return err;
    }
    if (dstWidth == 2 * srcWidth && dstHeight == 2 * srcHeight) {
        // Given the destination's size, twice the source's in each direction.
        return QuickTranslateQrezTo2vuy(src, dst, static_cast<int>(dstWidth), static_cast<int>(dstHeight), srb, drb, 0,
                                        1);
    }
    // The height is not compared, so 1920 × 1080 into 960 × 540, or into 960 × 1080, lands here.
    if (srcWidth != dstWidth && srcWidth % dstWidth == 0) {
        return QuickScale2vuy(src, srcWidth, srcHeight, srcRowBytes, dst, dstWidth, dstHeight, dstRowBytes, 1);
    }
    if (scaler) return scaled(dst, dstWidth, dstHeight);
    // With no scaler and no case above, only the overlapping top-left area is copied and the rest
    // of the destination keeps its old contents.
    return copy(dst, std::min(srcWidth, dstWidth), std::min(srcHeight, dstHeight));
}

int32_t Convert2vuyToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance,
                           int byteOrder) {
    // The pad's bands are blackened in the 10-bit RGB format, the destination's.
    return RGB10Convert(Direction::kDecode, kR10kPixelFormat, srcWidth, srcHeight, dstWidth, dstHeight, dst,
                        dstRowBytes, [&](char* to, const ColorMatrix& m, const LookUpTable& t) {
                            return Translate2vuyToRGB10(src, to, static_cast<int>(srcWidth),
                                                        static_cast<int>(srcHeight), static_cast<int>(srcRowBytes),
                                                        static_cast<int>(dstRowBytes), m, t, kRGB10Black,
                                                        kRGB10White, 1, 1, byteOrder);
                        });
}

int32_t ConvertR4flToRGB10(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance,
                           int byteOrder) {
    return RGB10Convert(Direction::kDecode, kR10kPixelFormat, srcWidth, srcHeight, dstWidth, dstHeight, dst,
                        dstRowBytes, [&](char* to, const ColorMatrix& m, const LookUpTable& t) {
                            return TranslateR4flToRGB10(src, to, static_cast<int>(srcWidth),
                                                        static_cast<int>(srcHeight), static_cast<int>(srcRowBytes),
                                                        static_cast<int>(dstRowBytes), m, t, kRGB10Black,
                                                        kRGB10White, 0, byteOrder);
                        });
}

int32_t ConvertRGB10To2vuy(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance,
                           int byteOrder) {
    // Encoding: the bands take '2vuy' black, since the destination is '2vuy'.
    return RGB10Convert(Direction::kEncode, k2vuyPixelFormat, srcWidth, srcHeight, dstWidth, dstHeight, dst,
                        dstRowBytes, [&](char* to, const ColorMatrix& m, const LookUpTable& t) {
                            return TranslateRGB10To2vuy(src, to, static_cast<int>(srcWidth),
                                                        static_cast<int>(srcHeight), static_cast<int>(srcRowBytes),
                                                        static_cast<int>(dstRowBytes), m, t, kRGB10Black,
                                                        kRGB10White, 1, 1, byteOrder);
                        });
}

int32_t ConvertRGB10ToR4fl(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                           uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, ComponentInstance,
                           int byteOrder) {
    // The size check is repeated here because these bands are written before RGB10Convert runs its
    // own checks.
    if (ConvertibleSizes(srcWidth, srcHeight, dstWidth, dstHeight) && IsPad(srcWidth, srcHeight, dstWidth, dstHeight)) {
        // makeBlackLine has no 'r4fl' black: the bands get this converter's own.
        for (uint32_t row = 0; row < kPadHeight; ++row) {
            if (row < kPadTopRows || row >= kPadTopRows + kPadSourceHeight) {
                MakeR4flBlackLine(dst + static_cast<size_t>(row) * dstRowBytes, kPadWidth);
            }
        }
    }
    return RGB10Convert(Direction::kEncode, k4444YpCbCrA32RPixelFormat, srcWidth, srcHeight, dstWidth, dstHeight, dst,
                        dstRowBytes, [&](char* to, const ColorMatrix& m, const LookUpTable& t) {
                            return TranslateRGB10ToR4fl(src, to, static_cast<int>(srcWidth),
                                                        static_cast<int>(srcHeight), static_cast<int>(srcRowBytes),
                                                        static_cast<int>(dstRowBytes), m, t, kRGB10Black,
                                                        kRGB10White, 0, byteOrder);
                        });
}
