// Typed extensions of image descriptions: the records the components and the
// movie player tag frames with, the helpers that add, remove and read them,
// and the defaults a reader stores when a tag is missing. Extensions are
// stored big-endian; each record has one routine that swaps it between the
// stored order and the host's (a no-op on a big-endian host). Readers swap
// what they read; writers swap before adding.
#pragma once

#include <cstdint>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/pixelformat.h"

#pragma pack(push, 2)

// 'colr' of kind 'nclc'.
struct NCLCColorInfoImageDescriptionExtension {
    OSType colorParamType;  // 'nclc'
    uint16_t primaries;
    uint16_t transferFunction;
    uint16_t matrix;
};

// 'fiel'
struct FieldInfoImageDescriptionExtension {
    uint8_t fieldCount;     // 1 progressive, 2 interlaced
    uint8_t fieldOrderings; // 0 none, 9 first line in the earlier field, 14 in the later
};

// 'pasp'
struct PixelAspectRatioImageDescriptionExtension {
    int32_t hSpacing;
    int32_t vSpacing;
};

// 'clap'
struct CleanApertureImageDescriptionExtension {
    int32_t cleanApertureWidthN;
    int32_t cleanApertureWidthD;
    int32_t cleanApertureHeightN;
    int32_t cleanApertureHeightD;
    int32_t horizOffN;
    int32_t horizOffD;
    int32_t vertOffN;
    int32_t vertOffD;
};

// 'gama'
struct GammaImageDescriptionExtension {
    Fixed gamma;
};

// 'Rnge': nonzero limited range (64 to 940) of 10-bit RGB, 0 full range.
struct RangeImageDescriptionExtension {
    uint32_t range;
};

// 'DpxE': 1 big-endian 10-bit RGB words, 0 little-endian.
struct DPXEndianImageDescriptionExtension {
    uint32_t wordOrder;
};

#pragma pack(pop)

static_assert(sizeof(NCLCColorInfoImageDescriptionExtension) == 10, "stored size");
static_assert(sizeof(FieldInfoImageDescriptionExtension) == 2, "stored size");
static_assert(sizeof(PixelAspectRatioImageDescriptionExtension) == 8, "stored size");
static_assert(sizeof(CleanApertureImageDescriptionExtension) == 32, "stored size");
static_assert(sizeof(GammaImageDescriptionExtension) == 4, "stored size");
static_assert(sizeof(RangeImageDescriptionExtension) == 4, "stored size");
static_assert(sizeof(DPXEndianImageDescriptionExtension) == 4, "stored size");

constexpr OSType kColorInfoImageDescriptionExtension = 'colr';
constexpr OSType kNCLCColorParamType = 'nclc';
constexpr OSType kFieldInfoImageDescriptionExtension = 'fiel';
constexpr OSType kPixelAspectRatioImageDescriptionExtension = 'pasp';
constexpr OSType kCleanApertureImageDescriptionExtension = 'clap';
constexpr OSType kGammaImageDescriptionExtension = 'gama';
constexpr OSType kRangeImageDescriptionExtension = 'Rnge';
constexpr OSType kDPXEndianImageDescriptionExtension = 'DpxE';
constexpr OSType kRowBytesImageDescriptionExtension = 'rowb';

// 16.16 gammas: 2.2 by default, and the value that marks the Rec. 709
// transfer curve.
constexpr Fixed kDefaultGamma = kGammaCCIR601Fixed;
constexpr Fixed kRec709TransferGamma = kGammaRec709Fixed;

// 'nclc' matrix index that stands when a description has none.
constexpr uint16_t kDefaultNclcMatrix = 6;

// The helpers' results for an extension that is missing, or already there.
constexpr OSErr kExtensionMissingErr = -1;
constexpr OSErr kExtensionExistsErr = -1;

// The description's header when the handle holds one; null otherwise.
const ImageDescription* ImageDescriptionHeader(ImageDescriptionHandle description);

// Adds one extension of `size` bytes unless one of that type exists (-1).
OSErr AddImageDescExtension(ImageDescriptionHandle description, uint32_t type, uint32_t size, const void* data);

// index > 0: the extension at that position (from 1), the first when index
// exceeds the count; index < 0: the last; index 0: every one of the type.
OSErr RemoveImageDescExtension(ImageDescriptionHandle description, uint32_t type, int index);

// A new handle (the caller disposes of it) with a copy of the last extension
// of the type; -1 and a null handle when there is none.
OSErr GetImageDescriptionExtensionData(ImageDescriptionHandle description, uint32_t type, Handle* data);

// The gamma (from 'colr'/'nclc' or 'gama', else 2.2) and the 'nclc' matrix
// index (else 6). The result is that of the last extension read; paramErr
// for a missing output.
OSErr GetImageInfo(ImageDescriptionHandle description, Fixed* gamma, uint16_t* matrix);

// The readers below store their value, or its default, wherever the output
// is not null, and answer the result of reading the extension.

// 'fiel', else from the height: 701 to 799 lines progressive, otherwise two
// fields, the first line in the earlier field from 530 lines up.
OSErr GetFieldExtData(ImageDescriptionHandle description, uint8_t* fieldCount, uint8_t* fieldDetail);
// 'Rnge', else 1 for 'R10k' and 0 for anything else.
OSErr GetRangeExtData(ImageDescriptionHandle description, uint32_t* range);
// 'DpxE', else 1.
OSErr GetDpxEExtData(ImageDescriptionHandle description, uint32_t* wordOrder);

void EndianSwapNCLC(NCLCColorInfoImageDescriptionExtension* record);
void EndianSwapFIEL(FieldInfoImageDescriptionExtension* record);
void EndianSwapPASP(PixelAspectRatioImageDescriptionExtension* record);
void EndianSwapCLAP(CleanApertureImageDescriptionExtension* record);
void EndianSwapGAMA(GammaImageDescriptionExtension* record);
void EndianSwapRNGE(RangeImageDescriptionExtension* record);
void EndianSwapDpxE(DPXEndianImageDescriptionExtension* record);

// Display names of the 'nclc' indices.
const char* GetNclcMatrixString(int index);
const char* GetNclcPrimariesString(int index);
const char* GetNclcTransferFunctionString(int index);
