// The converter's settings, its colour matrix and transfer tables, and the
// size rules of its pairs.
#include "formatconverter/formatconverter.h"

#include <algorithm>
#include <initializer_list>

#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

// One pixel type's defaults: its gamma as 16.16 and the code values of its black and white.
struct FormatDefaults {
    uint32_t type;
    Fixed gamma;
    int black;
    int white;
};

// SetDefaultsForFormat searches this front to back, so a type listed twice would take its first
// entry. The 10-bit video types keep black at 64 and white at 940, while kR10gPixelFormat runs the
// full 0 to 1023.
constexpr FormatDefaults kFormatDefaults[] = {
    {k2vuyPixelFormat, kGamma22, 16, 235},  {k2VuyCodecType, kGamma22, 16, 235},
    {kQrezPixelFormat, kGamma22, 16, 235},  {kV210PixelFormat, kGamma22, 64, 940},
    {kR10kPixelFormat, kGamma22, 64, 940},  {kR10gPixelFormat, kGamma22, 0, 1023},
    {k64ARGBPixelFormat, kGamma22, 0, 65535},
};
// Every other type: 32-bit ARGB, 'RGBA', 'RawA', 'r408', 'r4fl' and the rest.
constexpr FormatDefaults kOtherFormatDefaults = {0, kGamma18, 0, 255};

// The film-stream log curve's gain and offset.
constexpr double kFilmStreamGain = 16.0;
constexpr double kFilmStreamOffset = -35.0;

// A linear scan of the short list; an empty list gives false.
bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool Is422(uint32_t type) { return IsOneOf(type, {k2vuyPixelFormat, k2VuyCodecType}); }
bool Is8BitRGB(uint32_t type) { return IsOneOf(type, {k32ARGBPixelFormat, kRawPixelFormat, k32RGBAPixelFormat}); }

// True only for an exact doubling on both axes: 360 by 240 into 720 by 480 is twice, but 360 by
// 240 into 720 by 481 is not.
bool IsTwice(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    return dstWidth == 2 * srcWidth && dstHeight == 2 * srcHeight;
}

}  // namespace

// Takes the type's table entry or, when none matches, kOtherFormatDefaults, so an unknown type
// gets kGamma18 with black 0 and white 255. Always returns 0.
int32_t CFormatConverter::SetDefaultsForFormat(uint32_t type, Fixed* gamma, int* black, int* white) {
    const auto it = std::find_if(std::begin(kFormatDefaults), std::end(kFormatDefaults),
                                 [&](const FormatDefaults& d) { return d.type == type; });
    const FormatDefaults& defaults = it == std::end(kFormatDefaults) ? kOtherFormatDefaults : *it;
    if (gamma) *gamma = defaults.gamma;
    if (black) *black = defaults.black;
    if (white) *white = defaults.white;
    return 0;
}

// Only records the settings; the matrix and transfer table follow the new type at the next
// LoadTables.
int32_t CFormatConverter::SetSourceType(uint32_t type) {
    if (type != srcType_) {
        SetDefaultsForFormat(type, &srcGamma_, &srcBlack_, &srcWhite_);
        srcType_ = type;
    }
    return 0;
}

// The destination type also picks the format RenderTestPattern draws in and, together with the
// source, which kind of gamma table LoadGammaLUT builds.
int32_t CFormatConverter::SetDestinationType(uint32_t type) {
    if (type != dstType_) {
        SetDefaultsForFormat(type, &dstGamma_, &dstBlack_, &dstWhite_);
        dstType_ = type;
    }
    return 0;
}

int32_t CFormatConverter::SetSourceGamma(Fixed gamma) {
    srcGamma_ = gamma;
    return 0;
}

int32_t CFormatConverter::SetSourceBlackLevel(int level) {
    srcBlack_ = level;
    return 0;
}

int32_t CFormatConverter::SetSourceWhiteLevel(int level) {
    srcWhite_ = level;
    return 0;
}

int32_t CFormatConverter::SetRGB10Endian(int order) {
    rgb10Endian_ = order;
    return 0;
}

int32_t CFormatConverter::SetDestinationGamma(Fixed gamma) {
    dstGamma_ = gamma;
    return 0;
}

int32_t CFormatConverter::SetDestinationBlackLevel(int level) {
    dstBlack_ = level;
    return 0;
}

int32_t CFormatConverter::SetDestinationWhiteLevel(int level) {
    dstWhite_ = level;
    return 0;
}

int32_t CFormatConverter::SetScalarComponent(ComponentInstance scaler, uint32_t pixelType) {
    scaler_ = scaler;
    scalerPixelType_ = pixelType;
    return 0;
}

int32_t CFormatConverter::SetInterlaced(bool interlaced) {
    interlaced_ = interlaced;
    return 0;
}

int32_t CFormatConverter::SetChromaFilter(bool filter) {
    chromaFilter_ = filter;
    return 0;
}

// LoadMatrix reads it at the next LoadTables, and RenderTestPattern uses it at once.
int32_t CFormatConverter::SetMatrixType(int matrixType) {
    matrixType_ = matrixType;
    return 0;
}

// Takes effect at the next LoadTables; choosing kCustomLUT here keeps whatever table_ already
// holds.
int32_t CFormatConverter::SetLUTType(LUTType type) {
    lutType_ = type;
    return 0;
}

int32_t CFormatConverter::SetCustomLUT(const LookUpTable* table) {
    if (!table) return 0;
    table_ = *table;
    // Marking the held table as custom makes a later gamma, Cineon or film-stream load rebuild
    // rather than trust its cache.
    lutType_ = kCustomLUT;
    tableHeld_ = kCustomLUT;
    return 0;
}

// The matrix is rebuilt on every call, while the table may be kept. kLinearLUT and any value
// without a case, kNoLUT included, build the linear table. Returns the loader's result.
int32_t CFormatConverter::LoadTables() {
    LoadMatrix();
    switch (lutType_) {
        case kGammaLUT:
            return LoadGammaLUT();
        case kCineonToLinear8LUT:
            return LoadCineonToLinear8LUT();
        case kFilmStreamToLinear8LUT:
            return LoadFilmStreamToLinear8LUT();
        case kCustomLUT:
            return 0;  // the caller's table stays
        default:
            return LoadLinearLUT();
    }
}

int32_t CFormatConverter::LoadMatrix() {
    // Only the exact Rec. 709 code picks the 709 matrices. An RGB source takes an encode matrix,
    // and any other source a decode matrix.
    const bool rec709 = matrixType_ == kNclcMatrixRec709;
    if (TypeIsRGB(srcType_)) {
        rec709 ? MakeRec709EncodeColorMatrix(matrix_) : MakeRec601EncodeColorMatrix(matrix_);
    } else {
        rec709 ? MakeRec709DecodeColorMatrix(matrix_) : MakeRec601DecodeColorMatrix(matrix_);
    }
    return 0;
}

// Rebuilt on every call, as it has no parameters to compare against.
int32_t CFormatConverter::LoadLinearLUT() {
    MakeLinearLUT(table_);
    tableHeld_ = kLinearLUT;
    return 0;
}

int32_t CFormatConverter::LoadGammaLUT() {
    // A zero gamma stands for 1.8 on either side. With source kGamma22 and destination
    // kGammaSameAsSource, d also becomes kGamma22.
    const Fixed s = srcGamma_ == 0 ? kGamma18 : srcGamma_;
    const Fixed d = dstGamma_ == 0 ? kGamma18 : dstGamma_ == kGammaSameAsSource ? s : dstGamma_;
    // The 8-bit table serves an 8-bit RGB source, or a 4:2:2 source going into 8-bit RGB; every
    // other pair takes the other kind.
    const bool eightBit = Is8BitRGB(srcType_) || (Is422(srcType_) && Is8BitRGB(dstType_));
    // Skips the rebuild only when a gamma table is held and was built from the same two gammas and
    // the same bit depth.
    if (tableHeld_ == kGammaLUT && s == builtSrcGamma_ && d == builtDstGamma_ && eightBit == builtEightBit_) return 0;
    MakeGammaLUT(table_, s, d, eightBit);
    builtSrcGamma_ = s;
    builtDstGamma_ = d;
    builtEightBit_ = eightBit;
    tableHeld_ = kGammaLUT;
    return 0;
}

int32_t CFormatConverter::LoadCineonToLinear8LUT() {
    // This table has no parameters, so holding this kind of table is enough to skip the build.
    if (tableHeld_ == kCineonToLinear8LUT) return 0;
    MakeCineonToLinear8LUT(table_);
    tableHeld_ = kCineonToLinear8LUT;
    return 0;
}

int32_t CFormatConverter::LoadFilmStreamToLinear8LUT() {
    if (tableHeld_ == kFilmStreamToLinear8LUT) return 0;
    // The gain and offset are constants, so the kind check above is a full cache test.
    MakeFilmStreamToLinear8LUT(table_, kFilmStreamGain, kFilmStreamOffset);
    tableHeld_ = kFilmStreamToLinear8LUT;
    return 0;
}

bool CFormatConverter::FormatConverterCanScale(int srcWidth, int srcHeight, int dstWidth, int dstHeight) const {
    const bool twice = IsTwice(srcWidth, srcHeight, dstWidth, dstHeight);
    // Between the two 4:2:2 types, any size change works when a scaler for the source type is set;
    // without one, only an exact doubling works.
    if (Is422(srcType_) && Is422(dstType_)) return (scaler_ && scalerPixelType_ == srcType_) || twice;
    // kQrezPixelFormat scales into 4:2:2 whatever the sizes.
    if (srcType_ == kQrezPixelFormat) return Is422(dstType_);
    // kV210PixelFormat scales only by an exact doubling, and only into itself or into 4:2:2.
    if (srcType_ == kV210PixelFormat) return (dstType_ == kV210PixelFormat || Is422(dstType_)) && twice;
    // The 10-bit RGB types scale into 32-bit ARGB or raw at any size; every other pair cannot
    // scale.
    if (IsOneOf(srcType_, {kR10kPixelFormat, kR10gPixelFormat})) {
        return IsOneOf(dstType_, {k32ARGBPixelFormat, kRawPixelFormat});
    }
    return false;
}

bool CFormatConverter::TypeIsRGB(uint32_t type) const {
    // LoadMatrix takes a decode matrix for any source not in this list.
    return IsOneOf(type, {k32ARGBPixelFormat, kRawPixelFormat, k64ARGBPixelFormat, kR10kPixelFormat, kR10gPixelFormat});
}

int32_t CFormatConverter::RenderTestPattern(TestPatternType pattern, unsigned char* buffer, int32_t width,
                                            int32_t height, int32_t rowBytes) {
    // Draws in the destination type with the current matrix type; the result is DrawTestPattern's,
    // which is 0 even when nothing is drawn.
    return DrawTestPattern(pattern, dstType_, buffer, width, height, rowBytes, matrixType_);
}
