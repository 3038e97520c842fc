// The second-generation signal path: the SDI output standards found by
// walking the crosspoint back to a source, the up/down converter's
// conversion modes with the bitfiles they need, routing tables written to
// the card, the selects that need a bitfile check, and the Mira's ADC mode.
#include "classes/mavkcard.h"

#include "classes/mavkboardfeatures.h"
#include "classes/mavkutilities.h"

#include <iterator>

namespace {

using F = MAVKField;

// What a crosspoint source code carries, as the output-standard walk sees it.
enum class SourceKind : uint8_t {
    RunningFormat,  // the frame buffers: the format the card runs
    Input1,
    Input2,
    Converter,      // the up/down converter: its output standard
    Block,          // a block that passes on what its input carries
};

struct CrosspointSource {
    uint32_t code;
    SourceKind kind;
    MAVKField input;  // a block's input select
};

constexpr CrosspointSource kCrosspointSources[] = {
    {MAVK_XptBlack, SourceKind::RunningFormat, F::Count},
    {MAVK_XptFrameBuffer1YUV, SourceKind::RunningFormat, F::Count},
    {MAVK_XptFrameBuffer2YUV, SourceKind::RunningFormat, F::Count},
    {MAVK_XptFrameBuffer1RGB, SourceKind::RunningFormat, F::Count},
    {MAVK_XptFrameBuffer2RGB, SourceKind::RunningFormat, F::Count},
    {MAVK_XptSDIIn1, SourceKind::Input1, F::Count},
    {MAVK_XptDuallinkInRGB, SourceKind::Input1, F::Count},
    {MAVK_XptSDIIn2, SourceKind::Input2, F::Count},
    {MAVK_XptConversionModule, SourceKind::Converter, F::Count},
    {MAVK_XptCSC1VidYUV, SourceKind::Block, F::T2Xpt1ColorSpaceConverterInputSelect},
    {MAVK_XptCSC1KeyYUV, SourceKind::Block, F::T2Xpt1ColorSpaceConverterInputSelect},
    {MAVK_XptCSC1VidRGB, SourceKind::Block, F::T2Xpt1ColorSpaceConverterInputSelect},
    {MAVK_XptCompressionModule, SourceKind::Block, F::T2Xpt1CompressionModInputSelect},
    {MAVK_XptDuallinkOut, SourceKind::Block, F::T2Xpt2DuallinkOutInputSelect},
    {MAVK_XptCSC2VidYUV, SourceKind::Block, F::T2Xpt5CSC2VidInputSelect},
    {MAVK_XptCSC2KeyYUV, SourceKind::Block, F::T2Xpt5CSC2VidInputSelect},
    {MAVK_XptCSC2VidRGB, SourceKind::Block, F::T2Xpt5CSC2VidInputSelect},
    {MAVK_XptMixerVidYUV, SourceKind::Block, F::T2Xpt4MixerFGVidInputSelect},
    {MAVK_XptMixerKeyYUV, SourceKind::Block, F::T2Xpt4MixerFGVidInputSelect},
    {MAVK_XptLUT1RGB, SourceKind::Block, F::T2Xpt1LUTInputSelect},
    {MAVK_XptLUT2RGB, SourceKind::Block, F::T2Xpt5XptLUT2InputSelect},
};

const CrosspointSource* SourceOf(uint32_t code) {
    for (const CrosspointSource& s : kCrosspointSources) {
        if (s.code == code) return &s;
    }
    return nullptr;
}

// The output's own source and five blocks upstream; a longer chain is a loop.
constexpr int kMostCrosspointSteps = 6;

// What the converter is set to for each conversion mode, and the bitfile the
// mode needs on the two boards that switch bitfiles for it.
struct ConversionMode {
    MAVKStandard in;
    MAVKStandard out;
    uint32_t pulldown;
    MAVKBitfileType tarn2;  // none: the TARN2 cannot convert so
    MAVKBitfileType tarn3;
};

constexpr MAVKStandard k1080 = MAVK_STANDARD_1080;
constexpr MAVKStandard k720 = MAVK_STANDARD_720;
constexpr MAVKStandard k525 = MAVK_STANDARD_525;
constexpr MAVKStandard k625 = MAVK_STANDARD_625;

constexpr ConversionMode kDown1080To525 = {k1080, k525, 0, MAVK_BITFILE_TARN2_DOWNCONVERT,
                                           MAVK_BITFILE_TARN3_DOWNCONVERT};
constexpr ConversionMode k720To1080 = {k720, k1080, 0, MAVK_BITFILE_NONE,
                                       MAVK_BITFILE_TARN3_720_TO_1080};
constexpr ConversionMode kPlain1080To525 = {k1080, k525, 0, MAVK_BITFILE_NONE,
                                            MAVK_BITFILE_TARN3_DOWNCONVERT};
constexpr ConversionMode kPulldown1080To525 = {k1080, k525, 1, MAVK_BITFILE_NONE,
                                               MAVK_BITFILE_TARN3_DOWNCONVERT};
constexpr ConversionMode k1080To720 = {k1080, k720, 0, MAVK_BITFILE_NONE,
                                       MAVK_BITFILE_TARN3_1080_TO_720};

// Indexed by MAVKT2ConversionMode.
constexpr ConversionMode kConversionModes[] = {
    kDown1080To525,
    {k1080, k625, 0, MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN3_DOWNCONVERT},
    {k720, k525, 0, MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN3_DOWNCONVERT},
    {k720, k625, 0, MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN3_DOWNCONVERT},
    {k525, k1080, 0, MAVK_BITFILE_TARN2_UPCONVERT, MAVK_BITFILE_TARN3_UPCONVERT},
    {k525, k720, 0, MAVK_BITFILE_TARN2_UPCONVERT, MAVK_BITFILE_TARN3_UPCONVERT},
    {k625, k1080, 0, MAVK_BITFILE_TARN2_UPCONVERT, MAVK_BITFILE_TARN3_UPCONVERT},
    {k625, k720, 0, MAVK_BITFILE_TARN2_UPCONVERT, MAVK_BITFILE_TARN3_UPCONVERT},
    k720To1080,          // 8
    k720To1080,          // 9
    k720To1080,          // 10
    kPlain1080To525,     // 11
    kPulldown1080To525,  // 12
    kPlain1080To525,     // 13
    kPlain1080To525,     // 14
    kPulldown1080To525,  // 15
    kPlain1080To525,     // 16
    k1080To720,          // 17
    k1080To720,          // 18
    k1080To720,          // 19
    k1080To720,          // 20
    k720To1080,          // 21
};

// Only the first eight modes differ in their standards alone: reading back
// finds them, and every other mode reads as one of them or as unknown.
constexpr uint32_t kModesTellableApart = 8;

}  // namespace

bool CMAVKCard::SetVorn2VideoOutputStandard(MAVKChannel channel) {
    uint32_t code = 0;
    const MAVKField output =
        channel == MAVK_CHANNEL1 ? F::T2Xpt3SDIOut1InputSelect : F::T2Xpt3SDIOut2InputSelect;
    if (!ReadField(output, &code)) return false;

    MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
    for (int step = 0; step < kMostCrosspointSteps && standard == MAVK_STANDARD_UNKNOWN; ++step) {
        const CrosspointSource* source = SourceOf(code);
        if (source == nullptr) return false;
        switch (source->kind) {
            case SourceKind::RunningFormat: {
                MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
                GetVideoFormat(&format);
                standard = GetMAVKStandardFromVideoFormat(format);
                break;
            }
            case SourceKind::Input1:
            case SourceKind::Input2:
                standard = GetMAVKStandardFromVideoFormat(source->kind == SourceKind::Input1
                                                              ? GetInput1VideoFormat()
                                                              : GetInput2VideoFormat());
                if (standard == MAVK_STANDARD_UNKNOWN) return false;
                break;
            case SourceKind::Converter:
                if (!GetT2ConverterOutStandard(&standard) || standard > MAVK_STANDARD_2K) {
                    return false;
                }
                break;
            case SourceKind::Block:
                if (!ReadField(source->input, &code)) return false;
                break;
        }
    }
    if (standard == MAVK_STANDARD_UNKNOWN) return false;
    return channel == MAVK_CHANNEL1 ? SetT2SDI1OutStandard(standard)
                                    : SetT2SDI2OutStandard(standard);
}

bool CMAVKCard::SetT2ConversionMode(MAVKT2ConversionMode mode) {
    if (mode >= std::size(kConversionModes)) return false;
    const ConversionMode& m = kConversionModes[mode];
    SetT2ConverterInStandard(m.in);
    SetT2ConverterOutStandard(m.out);
    SetT2ConverterPulldown(m.pulldown);

    const MAVKBitfileType running = RunningBitfileType();
    const MAVKBoardID boardID = GetBoardID();
    MAVKBitfileType needed = MAVK_BITFILE_NONE;
    if (boardID == BOARD_ID_TARN2) {
        if (m.tarn2 == MAVK_BITFILE_NONE) return false;
        needed = m.tarn2;
    } else if (boardID == BOARD_ID_VORN2) {
        needed = m.tarn3;
    } else {
        return true;
    }
    if (needed != running) SwitchBitfile(boardID, needed);
    return true;
}

bool CMAVKCard::GetT2ConversionMode(MAVKT2ConversionMode* mode) {
    *mode = MAVK_T2_CONVERSION_UNKNOWN;
    MAVKStandard in = MAVK_STANDARD_UNKNOWN;
    MAVKStandard out = MAVK_STANDARD_UNKNOWN;
    if (!GetT2ConverterInStandard(&in) || !GetT2ConverterOutStandard(&out)) return false;
    if (in > MAVK_STANDARD_625) return false;
    for (uint32_t m = 0; m < kModesTellableApart; ++m) {
        if (kConversionModes[m].in == in && kConversionModes[m].out == out) {
            *mode = static_cast<MAVKT2ConversionMode>(m);
            break;
        }
    }
    return true;
}

bool CMAVKCard::OutputRoutingTable(const Vorn2RoutingTable* table) {
    if (table->entryCount > kVorn2RoutingTableCapacity) return false;
    for (uint32_t i = 0; i < table->entryCount; ++i) {
        const Vorn2RoutingEntry& e = table->entries[i];
        WriteRegister(e.registerNumber, e.value, e.mask, e.shift);
    }
    return true;
}

bool CMAVKCard::SetT2InputVideoSelect(MAVKT2InputVideoSelect select) {
    const bool written = WriteField(F::T2InputVideoSelect, select);
    CheckBitfile(MAVK_FORMAT_UNKNOWN);
    return written;
}

bool CMAVKCard::SetT2SecondaryVideoFormat(MAVKVideoFormat format) {
    const bool written = WriteField(F::T2SecondaryVideoFormat, format);
    CheckBitfile(MAVK_FORMAT_UNKNOWN);
    return written;
}

bool CMAVKCard::SetMiraVideoADCMode(MAVKMiraVideoADCMode mode) {
    if (!WriteField(F::MiraVideoADCMode, mode)) return false;
    if (!MAVKBoardCanDoProcAmp(GetBoardID())) return true;
    // The decoder drops its proc-amp values with a new mode; they go back
    // once it has run for a few frames.
    for (int frame = 0; frame < 4; ++frame) {
        if (!WaitForVerticalInterrupt()) return false;
    }
    return RestoreHardwareProcampRegisters();
}

bool CMAVKCard::IsSDVideoADCMode(MAVKMiraVideoADCMode mode) {
    return mode <= MAVK_MIRA_ADC_LAST_SD_MODE;
}

bool CMAVKCard::IsHDVideoADCMode(MAVKMiraVideoADCMode mode) {
    return mode > MAVK_MIRA_ADC_LAST_SD_MODE;
}
