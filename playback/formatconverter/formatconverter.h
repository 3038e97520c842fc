// CFormatConverter converts one frame from a source pixel format into a
// destination pixel format. It keeps the conversion's settings, builds the
// colour matrix and the transfer table the pixel translators use, settles
// any difference in frame size (black bars, line skipping, a scaler or
// cropping) and then hands the frame to the translator or frame converter
// of the (source, destination) pair. It also draws test patterns in its
// destination type.
//
// The video output, the playback codec and the software codec each own one
// and use it from one thread at a time. Calling order per frame or band:
// the types, gammas, matrix type and scaler (and whatever else the owner
// sets), LoadTables, then CConvertFrame.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "formatconverter/testpatterns.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/pixelformat.h"

// 32-bit ARGB whose alpha channel is taken as a key picture.
constexpr OSType kRawAlphaPixelFormat = 'RawA';

// Which transfer table LoadTables builds; kNoLUT is the table held before
// any was built.
enum LUTType : int32_t {
    kNoLUT = -1,
    kLinearLUT = 0,
    kGammaLUT = 1,
    kCineonToLinear8LUT = 2,
    kFilmStreamToLinear8LUT = 3,
    kCustomLUT = 4,
};

// CConvertFrame's own answers; the rest are those of the translator,
// converter or scaler that did the work, and -903 (kConvertSizeErr) for
// sizes it cannot convert.
constexpr int32_t kFormatConverterUnknownSourceErr = -901;
constexpr int32_t kFormatConverterNoPairErr = -902;

// 16.16 gammas.
constexpr Fixed kGamma18 = 0x0001CCCC;
constexpr Fixed kGamma22 = kGammaCCIR601Fixed;
// A destination gamma that stands for the source gamma.
constexpr Fixed kGammaSameAsSource = -1;

// Whether CConvertFrame has an operation for the pair of types.
bool FormatConverterHasPair(uint32_t srcType, uint32_t dstType);

class CFormatConverter {
public:
    CFormatConverter() = default;
    virtual ~CFormatConverter() = default;

    // The gamma, black and white of a pixel type; each written where its
    // pointer is not null.
    virtual int32_t SetDefaultsForFormat(uint32_t type, Fixed* gamma, int* black, int* white);

    // A new type takes that type's defaults first; setting the current type
    // again keeps the gamma and levels set since.
    virtual int32_t SetSourceType(uint32_t type);
    virtual uint32_t GetSourceType() const { return srcType_; }
    virtual int32_t SetSourceGamma(Fixed gamma);
    virtual Fixed GetSourceGamma() const { return srcGamma_; }
    virtual int32_t SetSourceBlackLevel(int level);
    virtual int GetSourceBlackLevel() const { return srcBlack_; }
    virtual int32_t SetSourceWhiteLevel(int level);
    virtual int GetSourceWhiteLevel() const { return srcWhite_; }
    // 1: 10-bit RGB words as stored; 0: byte-swapped words.
    virtual int32_t SetRGB10Endian(int order);
    virtual int GetRGB10Endian() const { return rgb10Endian_; }
    virtual int32_t SetDestinationType(uint32_t type);
    virtual uint32_t GetDestinationType() const { return dstType_; }
    // When a gamma table is built, 0 stands for 1.8 and kGammaSameAsSource
    // for the source gamma.
    virtual int32_t SetDestinationGamma(Fixed gamma);
    virtual Fixed GetDestinationGamma() const { return dstGamma_; }
    virtual int32_t SetDestinationBlackLevel(int level);
    virtual int GetDestinationBlackLevel() const { return dstBlack_; }
    virtual int32_t SetDestinationWhiteLevel(int level);
    virtual int GetDestinationWhiteLevel() const { return dstWhite_; }
    // The host's 4:2:2 decompressor used as a scaler, and the pixel type it
    // handles. The converter never opens or closes it.
    virtual int32_t SetScalarComponent(ComponentInstance scaler, uint32_t pixelType);
    // Handed to the half-size translators, which then filter each field apart.
    virtual int32_t SetInterlaced(bool interlaced);
    virtual bool GetInterlaced() const { return interlaced_; }
    virtual int32_t SetChromaFilter(bool filter);
    virtual bool GetChromaFilter() const { return chromaFilter_; }
    // The picture's 'nclc' matrix code: 1 takes the Rec. 709 matrices,
    // anything else the Rec. 601 ones.
    virtual int32_t SetMatrixType(int matrixType);
    virtual int GetMatrixType() const { return matrixType_; }
    virtual int32_t SetLUTType(LUTType type);
    virtual LUTType GetLUTType() const { return lutType_; }
    // Copies a table of the caller's and makes it the one used; null changes
    // nothing.
    virtual int32_t SetCustomLUT(const LookUpTable* table);

    // The colour matrix, then the transfer table of the LUT type.
    virtual int32_t LoadTables();

    // Converts one frame: 0, the working translator's result, or -901
    // (source type unknown), -902 (no such pair), -903 (sizes it cannot
    // convert), -108 (no memory for a two-stage conversion's middle frame).
    virtual int32_t CConvertFrame(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                                  uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes);
    // Whether the current pair can change the frame size.
    virtual bool FormatConverterCanScale(int srcWidth, int srcHeight, int dstWidth, int dstHeight) const;
    // Whether CConvertFrame keeps the whole picture for these sizes (the
    // same size, a letterbox, line skipping or a scale) rather than
    // cropping both to the smaller.
    bool KeepsWholePicture(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) const;
    // 32, 'raw ', 'b64a', 'R10k' and 'R10g'.
    virtual bool TypeIsRGB(uint32_t type) const;
    // Draws a pattern in the destination type with the matrix type's colours.
    virtual int32_t RenderTestPattern(TestPatternType pattern, unsigned char* buffer, int32_t width, int32_t height,
                                      int32_t rowBytes);

    virtual int32_t LoadLinearLUT();
    virtual int32_t LoadGammaLUT();
    virtual int32_t LoadCineonToLinear8LUT();
    virtual int32_t LoadFilmStreamToLinear8LUT();
    virtual int32_t LoadMatrix();

    // What the transfer table holds now, for the owners' checks and tests.
    LUTType GetTableHeld() const { return tableHeld_; }
    const LookUpTable& GetTransferTable() const { return table_; }
    const ColorMatrix& GetColorMatrix() const { return matrix_; }

private:
    // The pair's operation, once the sizes are settled.
    int32_t ConvertPair(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                        uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes) const;

    LUTType lutType_ = kLinearLUT;
    LookUpTable table_{};
    int matrixType_ = kNclcMatrixDefault;
    ColorMatrix matrix_{};
    uint32_t srcType_ = 0;
    Fixed srcGamma_ = fixed1;
    int srcBlack_ = 0;
    int srcWhite_ = 0;
    int rgb10Endian_ = 1;
    uint32_t dstType_ = 0;
    Fixed dstGamma_ = fixed1;
    int dstBlack_ = 0;
    int dstWhite_ = 0;
    Fixed builtSrcGamma_ = 0;
    Fixed builtDstGamma_ = 0;
    // Whether the gamma table held is the 8-bit one: a new pair of types
    // may want the other kind at the same gammas.
    bool builtEightBit_ = false;
    LUTType tableHeld_ = kNoLUT;
    bool interlaced_ = true;
    bool useVectorUnit_ = true;
    bool chromaFilter_ = true;
    ComponentInstance scaler_ = nullptr;
    uint32_t scalerPixelType_ = 0;
};
