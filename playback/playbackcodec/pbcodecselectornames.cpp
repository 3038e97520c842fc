// QuickTime's names of the selectors, for reading a log of the calls the
// codec gets.
#include <cstdio>

#include "pbcodecroutines.h"

namespace pbcodec {

namespace {

// A table row pairing a QuickTime component selector with the name of its constant; negative
// selectors are the Component Manager's own calls, and zero and up are the image codec's.
struct SelectorName {
    int16_t selector;
    const char* name;
};

// GetCodecSelectorString searches this table linearly, so row order carries no meaning, and if a
// selector appeared twice the first row would win. Values absent here, such as 0x2A, 0x34, 0x35
// and 0x20A to 0x20E, fall through to the unknown text.
constexpr SelectorName kSelectorNames[] = {
    {-1, "kComponentOpenSelect"},
    {-2, "kComponentCloseSelect"},
    {-3, "kComponentCanDoSelect"},
    {-4, "kComponentVersionSelect"},
    {-5, "kComponentRegisterSelect"},
    {-6, "kComponentTargetSelect"},
    {-7, "kComponentUnregisterSelect"},
    {-8, "kComponentGetMPWorkFunctionSelect"},
    {-9, "kComponentExecuteWiredActionSelect"},
    {-10, "kComponentGetPublicResourceSelect"},
    {-11, "kQTGetComponentPropertyInfoSelect"},
    {-12, "kQTGetComponentPropertySelect"},
    {-13, "kQTSetComponentPropertySelect"},
    {-14, "kQTAddComponentPropertyListenerSelect"},
    {-15, "kQTRemoveComponentPropertyListenerSelect"},
    {0x00, "kImageCodecGetCodecInfoSelect"},
    {0x01, "kImageCodecGetCompressionTimeSelect"},
    {0x02, "kImageCodecGetMaxCompressionSizeSelect"},
    {0x03, "kImageCodecPreCompressSelect"},
    {0x04, "kImageCodecBandCompressSelect"},
    {0x05, "kImageCodecPreDecompressSelect"},
    {0x06, "kImageCodecBandDecompressSelect"},
    {0x07, "kImageCodecBusySelect"},
    {0x08, "kImageCodecGetCompressedImageSizeSelect"},
    {0x09, "kImageCodecGetSimilaritySelect"},
    {0x0A, "kImageCodecTrimImageSelect"},
    {0x0B, "kImageCodecRequestSettingsSelect"},
    {0x0C, "kImageCodecGetSettingsSelect"},
    {0x0D, "kImageCodecSetSettingsSelect"},
    {0x0E, "kImageCodecFlushSelect"},
    {0x0F, "kImageCodecSetTimeCodeSelect"},
    {0x10, "kImageCodecIsImageDescriptionEquivalentSelect"},
    {0x11, "kImageCodecNewMemorySelect"},
    {0x12, "kImageCodecDisposeMemorySelect"},
    {0x13, "kImageCodecHitTestDataSelect"},
    {0x14, "kImageCodecNewImageBufferMemorySelect"},
    {0x15, "kImageCodecExtractAndCombineFieldsSelect"},
    {0x16, "kImageCodecGetMaxCompressionSizeWithSourceSelect"},
    {0x17, "kImageCodecSetTimeBaseSelect"},
    {0x18, "kImageCodecSourceChangedSelect"},
    {0x19, "kImageCodecFlushFrameSelect"},
    {0x1A, "kImageCodecGetSettingsAsTextSelect"},
    {0x1B, "kImageCodecGetParameterListHandleSelect"},
    {0x1C, "kImageCodecGetParameterListSelect"},
    {0x1D, "kImageCodecCreateStandardParameterDialogSelect"},
    {0x1E, "kImageCodecIsStandardParameterDialogEventSelect"},
    {0x1F, "kImageCodecDismissStandardParameterDialogSelect"},
    {0x20, "kImageCodecStandardParameterDialogDoActionSelect"},
    {0x21, "kImageCodecNewImageGWorldSelect"},
    {0x22, "kImageCodecDisposeImageGWorldSelect"},
    {0x23, "kImageCodecHitTestDataWithFlagsSelect"},
    {0x24, "kImageCodecValidateParametersSelect"},
    {0x25, "kImageCodecGetBaseMPWorkFunctionSelect"},
    {0x26, "kImageCodecLockBitsSelect"},
    {0x27, "kImageCodecUnlockBitsSelect"},
    {0x28, "kImageCodecRequestGammaLevelSelect"},
    {0x29, "kImageCodecGetSourceDataGammaLevelSelect"},
    {0x2B, "kImageCodecGetDecompressLatencySelect"},
    {0x2C, "kImageCodecMergeFloatingImageOntoWindowSelect"},
    {0x2D, "kImageCodecRemoveFloatingImageSelect"},
    {0x2E, "kImageCodecGetDITLForSizeSelect"},
    {0x2F, "kImageCodecDITLInstallSelect"},
    {0x30, "kImageCodecDITLEventSelect"},
    {0x31, "kImageCodecDITLItemSelect"},
    {0x32, "kImageCodecDITLRemoveSelect"},
    {0x33, "kImageCodecDITLValidateInputSelect"},
    {0x36, "kImageCodecGetPreferredChunkSizeAndAlignmentSelect"},
    {0x37, "kImageCodecPrepareToCompressFramesSelect"},
    {0x38, "kImageCodecEncodeFrameSelect"},
    {0x39, "kImageCodecCompleteFrameSelect"},
    {0x3A, "kImageCodecBeginPassSelect"},
    {0x3B, "kImageCodecEndPassSelect"},
    {0x3C, "kImageCodecProcessBetweenPassesSelect"},
    {0x200, "kImageCodecPreflightSelect"},
    {0x201, "kImageCodecInitializeSelect"},
    {0x202, "kImageCodecBeginBandSelect"},
    {0x203, "kImageCodecDrawBandSelect"},
    {0x204, "kImageCodecEndBandSelect"},
    {0x205, "kImageCodecQueueStartingSelect"},
    {0x206, "kImageCodecQueueStoppingSelect"},
    {0x207, "kImageCodecDroppingFrameSelect"},
    {0x208, "kImageCodecScheduleFrameSelect"},
    {0x209, "kImageCodecCancelTriggerSelect"},
    {0x20F, "kImageCodecDecodeBandSelect"},
    {0x210, "kImageCodecEffectSetupSelect"},
    {0x211, "kImageCodecEffectBeginSelect"},
    {0x212, "kImageCodecEffectRenderFrameSelect"},
    {0x213, "kImageCodecEffectConvertEffectSourceToFormatSelect"},
    {0x214, "kImageCodecEffectCancelSelect"},
    {0x215, "kImageCodecEffectGetSpeedSelect"},
};

}  // namespace

// Answers the constant's name for a known selector and a marked hex form otherwise. The name is
// copied into the returned string, so the caller keeps nothing that points into the table.
std::string GetCodecSelectorString(int16_t selector) {
    // A known selector returns at its first match without formatting anything.
    for (const SelectorName& row : kSelectorNames) {
        if (row.selector == selector) return row.name;
    }
    // 16 bytes hold the longest result: the fixed text around the number is 10 characters, the
    // mask keeps the number to 3 hex digits, and the terminator makes 14 in all.
    char text[16];
    std::snprintf(text, sizeof text, "??? 0x%03x ???", static_cast<unsigned>(static_cast<uint16_t>(selector)) & 0xFFFu);
    return text;
}

}  // namespace pbcodec
