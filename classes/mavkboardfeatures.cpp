/*
 * Answers, for a board ID, which video, audio and control features the board has, from one
 * constant table of per-board records. Each public query passes its ID to Features, which searches
 * kBoards and falls back to kOtherBoard, whose member defaults are also the answer for every field
 * a record leaves unset. Simple abilities and counts are read straight from one field. Format, ADC
 * adjustment, hue and keyer questions go through a span of format ranges or a small rule enum
 * stored in the record, so a board gets a behavior by picking a rule value. The tables are
 * constexpr and never written, so no query depends on an earlier call.
 */
#include "classes/mavkboardfeatures.h"

#include <algorithm>
#include <span>

namespace {

// An inclusive run of video format values. The runs are plain numeric
// ranges, so a wide run also accepts values that name no format.
struct FormatRange {
    // Lower bound, compared with >= against the format's numeric value, so the enum is converted
    // to an unsigned number before the test.
    uint32_t first;
    // Upper bound, inclusive: a run such as {17, 17} accepts exactly one value.
    uint32_t last;
};

// Each table is a set of runs that one or more board records point at through videoFormats, and a
// value passes if any run holds it. kHDFormats leaves out 17, while kHD22Formats covers 1 to 21 in
// one run and so accepts 17 as well.
constexpr FormatRange kHDFormats[] = {{1, 16}, {18, 21}};
constexpr FormatRange kHD22Formats[] = {{1, 21}};
constexpr FormatRange kSDFormats[] = {{32, 35}};
// A scattered set: with these runs 5 passes, 8 fails, 17 passes, 20 fails and 33 passes.
constexpr FormatRange kTarn2Formats[] = {{1, 7}, {17, 17}, {32, 35}};
constexpr FormatRange kLarkFormats[] = {{1, 17}, {21, 21}, {32, 35}};
// kEveryFormat and kVornXFormats differ only at value 17, which VORN2 and TARNX accept and VORNX
// rejects.
constexpr FormatRange kEveryFormat[] = {{1, 67}};
constexpr FormatRange kVornXFormats[] = {{1, 16}, {18, 67}};

// How a board judges a rate, raster and standard (MAVKBoardCanDoFormat).
enum class FormatRule { None, SD, HD, MultiFormat, Any };
// Which Mira ADC modes allow brightness, contrast and saturation.
enum class AdcRule { None, SDModesOnly, AllModes };
// Which keyer modes a board can run.
enum class DSKRule { None, NoGraphicModes, AllModes };

// One board's abilities. The member defaults are the answers for every board
// ID without a record of its own; each record names only what differs.
struct BoardFeatures {
    // Lookup key that Features matches against. kOtherBoard keeps BOARD_ID_NOT_FOUND, which no
    // record in kBoards uses, so asking for that ID also lands on the defaults.
    MAVKBoardID id = BOARD_ID_NOT_FOUND;
    // Sub-types pair VORN_SD22 with TSD and VORN_HD22 with THD; Lark gets HD timing by ID, not
    // type; TARN2 is opened as type 8: first-generation SD/HD boards use TSD/THD, the rest type 8.
    MAVKBoardType boardType = kNoBoardType;
    bool isDirectAddressable = false;
    // Some defaults are true or nonzero (PIO, video processing, RP188, audio, six-channel audio,
    // one input and output, two frame stores, one CSC, three DMA engines), so an unlisted ID
    // reports these abilities as present; a record must set them false or zero to deny them.
    bool canDoPIO = true;
    bool canDoQREZ = false;
    bool canDoDVCProHD = false;
    bool canDoHDV = false;
    bool canDoQuarterExpand = false;
    bool canDoVideoProcessing = true;
    bool canDoDualLink = false;
    bool canDoColorCorrection = false;
    bool canDoProgrammableCSC = false;
    bool canDoRP188 = true;
    bool canDoRGBPlusAlphaOut = false;
    // VORNX is the only record that sets this to 0.
    uint32_t numVideoInputs = 1;
    uint32_t numVideoOutputs = 1;
    uint32_t numAnlgVideoOutputs = 0;
    uint32_t numAnlgVideoInputs = 0;
    uint32_t numInputConverters = 0;
    uint32_t numOutputConverters = 0;
    uint32_t numUpConverters = 0;
    uint32_t numDownConverters = 0;
    uint32_t numLUTs = 0;
    // TARN2 is the only record that changes this, to 1; every other ID, listed or not, answers 2.
    uint32_t numFrameStores = 2;
    uint32_t numCSCs = 1;
    uint32_t numFrameSyncs = 0;
    uint32_t downConverterDelay = 0;
    bool canDoSDVideo = false;
    bool canDoHDVideo = false;
    bool canDo2KVideo = false;
    bool canDoAudio = true;
    bool canDoAnalogAudio = false;
    bool canDoAudio96K = false;
    bool canDoAudio2Channels = false;
    // The records that clear canDoAudio also clear this flag, because it defaults to true; VORN2
    // and TARNX clear it while keeping audio on.
    bool canDoAudio6Channels = true;
    bool canDoAudio8Channels = false;
    bool canDoBreakoutBox = false;
    uint32_t numAnalogAudioInputChannels = 0;
    uint32_t numAESAudioInputChannels = 0;
    uint32_t numEmbeddedAudioInputChannels = 0;
    uint32_t numAnalogAudioOutputChannels = 0;
    uint32_t numAESAudioOutputChannels = 0;
    uint32_t numEmbeddedAudioOutputChannels = 0;
    uint32_t maxAudioChannels = 0;
    uint32_t ch2Offset = 0;
    // Left at 0 for an unlisted ID; listed boards use 0x200000 on SD-only records and 0x800000 on
    // the others.
    uint32_t frameBufferSize = 0;
    // PAVON sets 0 and TARN2, VORN2 and TARNX set 4; the rest keep 3.
    uint32_t numDMAEngines = 3;
    // Read by MAVKBoardGetAudioFrameBuffer, which subtracts one, so the 0 default matters there.
    uint32_t numberFrameBuffers = 0;
    uint32_t numberRegisters = 0;
    bool hasColorSpaceConverterOnChannel2 = false;
    // TARN2, TARNNOX and VORN2 set 0x10000; every other ID answers this default.
    uint32_t pingLED = 0x80000;
    bool canDoProcAmp = false;
    bool canDoDSKOpacity = false;
    bool needsRoutingSetup = false;
    // Views one of the static range tables, so it never dangles. Empty by default, which makes
    // MAVKBoardCanDoVideoFormat reject every value for PAVON, TARN_HD2 and unlisted IDs.
    std::span<const FormatRange> videoFormats{};
    // Selects the branch MAVKBoardCanDoFormat takes; None makes that function answer false.
    FormatRule formatRule = FormatRule::None;
    // Shared by the brightness, contrast and saturation queries through CanAdjustWithMode;
    // TARNMIRA uses SDModesOnly and TARNNOX AllModes.
    AdcRule adcRule = AdcRule::None;
    // Gates MAVKBoardCanDoHueAdjustment independently of adcRule; only TARNMIRA and TARNNOX set
    // it.
    bool hueOnListedModes = false;
    // TARNNOX uses NoGraphicModes and VORN2 AllModes; every other board refuses all keyer modes.
    DSKRule dskRule = DSKRule::None;
};

// The record returned for any ID not in kBoards; all its fields hold the member defaults.
constexpr BoardFeatures kOtherBoard{};

// Each board ID appears once, so the search order does not change any answer. Designated
// initializers must name members in declaration order, so a new field placed in BoardFeatures must
// also be named in that order in every record that sets it.
constexpr BoardFeatures kBoards[] = {
    {.id = BOARD_ID_PAVON, .boardType = BOARDTYPE_PAVON, .canDoHDVideo = true,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numDMAEngines = 0,
     .numberFrameBuffers = 8, .numberRegisters = 63},
    {.id = BOARD_ID_TARN_SD, .boardType = BOARDTYPE_TSD, .isDirectAddressable = true,
     .canDoSDVideo = true, .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x800000,
     .frameBufferSize = 0x200000, .numberFrameBuffers = 64, .numberRegisters = 63,
     .videoFormats = kSDFormats, .formatRule = FormatRule::SD},
    {.id = BOARD_ID_VORN_HD_JX, .boardType = BOARDTYPE_THD, .canDoColorCorrection = true,
     .numLUTs = 1, .canDoHDVideo = true, .numAESAudioInputChannels = 6,
     .numEmbeddedAudioInputChannels = 6, .numAnalogAudioOutputChannels = 6,
     .numAESAudioOutputChannels = 6, .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numberFrameBuffers = 32,
     .numberRegisters = 80, .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_TARNQ_JX, .boardType = BOARDTYPE_THD, .canDoQREZ = true, .canDoDVCProHD = true,
     .canDoColorCorrection = true, .numLUTs = 1, .canDoHDVideo = true,
     .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_VORN_SD_JX, .boardType = BOARDTYPE_TSD, .canDoSDVideo = true,
     .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x800000,
     .frameBufferSize = 0x200000, .numberFrameBuffers = 64, .numberRegisters = 63,
     .videoFormats = kSDFormats, .formatRule = FormatRule::SD},
    {.id = BOARD_ID_TARN_HD, .boardType = BOARDTYPE_THD, .isDirectAddressable = true,
     .canDoColorCorrection = true, .numLUTs = 1, .canDoHDVideo = true,
     .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_TARN_HD2, .boardType = BOARDTYPE_THD, .canDoColorCorrection = true,
     .numLUTs = 1, .canDoHDVideo = true, .ch2Offset = 0x2000000, .frameBufferSize = 0x800000,
     .numberFrameBuffers = 32, .numberRegisters = 80},
    {.id = BOARD_ID_VORN_SD22_JX, .boardType = BOARDTYPE_TSD, .canDoRGBPlusAlphaOut = true,
     .numVideoInputs = 2, .numVideoOutputs = 2, .canDoSDVideo = true, .canDoAudio = false,
     .canDoAudio6Channels = false, .numAESAudioInputChannels = 6,
     .numEmbeddedAudioInputChannels = 6, .numAnalogAudioOutputChannels = 6,
     .numAESAudioOutputChannels = 6, .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6,
     .ch2Offset = 0x800000, .frameBufferSize = 0x200000, .numberFrameBuffers = 64,
     .numberRegisters = 63, .hasColorSpaceConverterOnChannel2 = true, .videoFormats = kSDFormats,
     .formatRule = FormatRule::SD},
    {.id = BOARD_ID_VORN_SD, .boardType = BOARDTYPE_TSD, .isDirectAddressable = true,
     .canDoSDVideo = true, .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x800000,
     .frameBufferSize = 0x200000, .numberFrameBuffers = 64, .numberRegisters = 63,
     .videoFormats = kSDFormats, .formatRule = FormatRule::SD},
    {.id = BOARD_ID_VORN_HD, .boardType = BOARDTYPE_THD, .isDirectAddressable = true,
     .canDoColorCorrection = true, .numLUTs = 1, .canDoHDVideo = true,
     .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_TARNQ, .boardType = BOARDTYPE_THD, .isDirectAddressable = true,
     .canDoQREZ = true, .canDoDVCProHD = true, .canDoColorCorrection = true, .numLUTs = 1,
     .canDoHDVideo = true, .numAESAudioInputChannels = 6, .numEmbeddedAudioInputChannels = 6,
     .numAnalogAudioOutputChannels = 6, .numAESAudioOutputChannels = 6,
     .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_VORN_HD22, .boardType = BOARDTYPE_THD, .isDirectAddressable = true,
     .canDoDualLink = true, .canDoColorCorrection = true, .canDoRGBPlusAlphaOut = true,
     .numVideoInputs = 2, .numVideoOutputs = 2, .numLUTs = 2, .numCSCs = 2, .numFrameSyncs = 2,
     .canDoHDVideo = true, .canDo2KVideo = true, .canDoAudio8Channels = true,
     .numAESAudioInputChannels = 8, .numEmbeddedAudioInputChannels = 8,
     .numAnalogAudioOutputChannels = 8, .numAESAudioOutputChannels = 8,
     .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 8, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .hasColorSpaceConverterOnChannel2 = true, .videoFormats = kHD22Formats,
     .formatRule = FormatRule::HD},
    {.id = BOARD_ID_VORN_SD22, .boardType = BOARDTYPE_TSD, .isDirectAddressable = true,
     .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2, .numVideoOutputs = 2, .canDoSDVideo = true,
     .canDoAudio = false, .canDoAudio6Channels = false, .numAESAudioInputChannels = 6,
     .numEmbeddedAudioInputChannels = 6, .numAnalogAudioOutputChannels = 6,
     .numAESAudioOutputChannels = 6, .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6,
     .ch2Offset = 0x800000, .frameBufferSize = 0x200000, .numberFrameBuffers = 64,
     .numberRegisters = 63, .hasColorSpaceConverterOnChannel2 = true, .videoFormats = kSDFormats,
     .formatRule = FormatRule::SD},
    {.id = BOARD_ID_PAVON2, .boardType = BOARDTYPE_THD, .isDirectAddressable = true,
     .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2, .numVideoOutputs = 2, .canDoHDVideo = true,
     .canDoAudio = false, .canDoAudio6Channels = false, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numberFrameBuffers = 32, .numberRegisters = 80,
     .videoFormats = kHDFormats, .formatRule = FormatRule::HD},
    {.id = BOARD_ID_VORN_HD22_JX, .boardType = BOARDTYPE_THD, .canDoDualLink = true,
     .canDoColorCorrection = true, .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2,
     .numVideoOutputs = 2, .numLUTs = 2, .numCSCs = 2, .numFrameSyncs = 2, .canDoHDVideo = true,
     .canDo2KVideo = true, .canDoAudio8Channels = true, .numAESAudioInputChannels = 8,
     .numEmbeddedAudioInputChannels = 8, .numAnalogAudioOutputChannels = 8,
     .numAESAudioOutputChannels = 8, .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 8,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numberFrameBuffers = 32,
     .numberRegisters = 80, .hasColorSpaceConverterOnChannel2 = true, .videoFormats = kHD22Formats,
     .formatRule = FormatRule::HD},
    {.id = BOARD_ID_PAVON2_JX, .boardType = BOARDTYPE_THD, .canDoRGBPlusAlphaOut = true,
     .numVideoInputs = 2, .numVideoOutputs = 2, .canDoHDVideo = true, .canDoAudio = false,
     .canDoAudio6Channels = false, .ch2Offset = 0x2000000, .frameBufferSize = 0x800000,
     .numberFrameBuffers = 32, .numberRegisters = 80, .videoFormats = kHDFormats,
     .formatRule = FormatRule::HD},
    {.id = BOARD_ID_TARN2, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoPIO = false, .canDoDVCProHD = true, .canDoHDV = true, .canDoQuarterExpand = true,
     .canDoVideoProcessing = false, .canDoDualLink = true, .canDoColorCorrection = true,
     .canDoProgrammableCSC = true, .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2,
     .numVideoOutputs = 2, .numAnlgVideoOutputs = 1, .numInputConverters = 1,
     .numOutputConverters = 1, .numUpConverters = 1, .numDownConverters = 1, .numLUTs = 1,
     .numFrameStores = 1, .numFrameSyncs = 2, .downConverterDelay = 1, .canDoSDVideo = true,
     .canDoHDVideo = true, .canDoAudio8Channels = true, .canDoBreakoutBox = true,
     .numAESAudioInputChannels = 8, .numEmbeddedAudioInputChannels = 8,
     .numAnalogAudioOutputChannels = 8, .numAESAudioOutputChannels = 8,
     .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 8, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numDMAEngines = 4, .numberFrameBuffers = 16,
     .numberRegisters = 151, .pingLED = 0x10000, .needsRoutingSetup = true,
     .videoFormats = kTarn2Formats, .formatRule = FormatRule::MultiFormat},
    {.id = BOARD_ID_VORNLARK, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoQREZ = true, .canDoSDVideo = true, .canDoHDVideo = true, .numAESAudioInputChannels = 6,
     .numEmbeddedAudioInputChannels = 6, .numAnalogAudioOutputChannels = 6,
     .numAESAudioOutputChannels = 6, .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numberFrameBuffers = 32,
     .numberRegisters = 80, .videoFormats = kLarkFormats, .formatRule = FormatRule::MultiFormat},
    {.id = BOARD_ID_VORNLARK2, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoQREZ = true, .canDoSDVideo = true, .canDoHDVideo = true, .numAESAudioInputChannels = 6,
     .numEmbeddedAudioInputChannels = 6, .numAnalogAudioOutputChannels = 6,
     .numAESAudioOutputChannels = 6, .numEmbeddedAudioOutputChannels = 6, .maxAudioChannels = 6,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numberFrameBuffers = 32,
     .numberRegisters = 80, .videoFormats = kLarkFormats, .formatRule = FormatRule::MultiFormat},
    {.id = BOARD_ID_TARNMIRA, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoVideoProcessing = false, .canDoRP188 = false, .numVideoOutputs = 2,
     .numAnlgVideoOutputs = 1, .numAnlgVideoInputs = 1, .canDoSDVideo = true,
     .canDoAnalogAudio = true, .canDoAudio2Channels = true, .canDoAudio8Channels = true,
     .canDoBreakoutBox = true, .numAnalogAudioInputChannels = 2, .numAESAudioInputChannels = 2,
     .numEmbeddedAudioInputChannels = 8, .numAnalogAudioOutputChannels = 2,
     .numAESAudioOutputChannels = 2, .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 6,
     .ch2Offset = 0x800000, .frameBufferSize = 0x200000, .numberFrameBuffers = 32,
     .numberRegisters = 151, .canDoProcAmp = true, .videoFormats = kSDFormats,
     .formatRule = FormatRule::SD, .adcRule = AdcRule::SDModesOnly, .hueOnListedModes = true},
    {.id = BOARD_ID_TARNNOX, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoDVCProHD = true, .canDoHDV = true, .canDoQuarterExpand = true,
     .canDoColorCorrection = true, .canDoRGBPlusAlphaOut = true, .numVideoOutputs = 2,
     .numAnlgVideoOutputs = 1, .numAnlgVideoInputs = 1, .numInputConverters = 1,
     .numOutputConverters = 1, .numDownConverters = 1, .numLUTs = 1, .downConverterDelay = 1,
     .canDoSDVideo = true, .canDoHDVideo = true, .canDoAnalogAudio = true,
     .canDoAudio2Channels = true, .canDoAudio8Channels = true, .canDoBreakoutBox = true,
     .numAnalogAudioInputChannels = 2, .numAESAudioInputChannels = 2,
     .numEmbeddedAudioInputChannels = 8, .numAnalogAudioOutputChannels = 2,
     .numAESAudioOutputChannels = 2, .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 6,
     .ch2Offset = 0x2000000, .frameBufferSize = 0x800000, .numberFrameBuffers = 16,
     .numberRegisters = 151, .pingLED = 0x10000, .canDoProcAmp = true,
     .videoFormats = kLarkFormats, .formatRule = FormatRule::MultiFormat,
     .adcRule = AdcRule::AllModes, .hueOnListedModes = true, .dskRule = DSKRule::NoGraphicModes},
    {.id = BOARD_ID_VORN2, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoPIO = false, .canDoDVCProHD = true, .canDoHDV = true, .canDoQuarterExpand = true,
     .canDoDualLink = true, .canDoColorCorrection = true, .canDoProgrammableCSC = true,
     .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2, .numVideoOutputs = 2,
     .numAnlgVideoOutputs = 1, .numInputConverters = 1, .numOutputConverters = 1,
     .numUpConverters = 1, .numDownConverters = 1, .numLUTs = 2, .numCSCs = 2, .numFrameSyncs = 2,
     .downConverterDelay = 1, .canDoSDVideo = true, .canDoHDVideo = true, .canDo2KVideo = true,
     .canDoAudio96K = true, .canDoAudio6Channels = false, .canDoAudio8Channels = true,
     .canDoBreakoutBox = true, .numAESAudioInputChannels = 8, .numEmbeddedAudioInputChannels = 8,
     .numAnalogAudioOutputChannels = 8, .numAESAudioOutputChannels = 8,
     .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 8, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numDMAEngines = 4, .numberFrameBuffers = 32,
     .numberRegisters = 151, .hasColorSpaceConverterOnChannel2 = true, .pingLED = 0x10000,
     .canDoDSKOpacity = true, .needsRoutingSetup = true, .videoFormats = kEveryFormat,
     .formatRule = FormatRule::Any, .dskRule = DSKRule::AllModes},
    {.id = BOARD_ID_TARNX, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoDVCProHD = true, .canDoHDV = true, .canDoQuarterExpand = true,
     .canDoVideoProcessing = false, .canDoDualLink = true, .canDoColorCorrection = true,
     .canDoProgrammableCSC = true, .canDoRGBPlusAlphaOut = true, .numVideoInputs = 2,
     .numVideoOutputs = 2, .numAnlgVideoOutputs = 1, .numAnlgVideoInputs = 1,
     .numInputConverters = 1, .numOutputConverters = 1, .numUpConverters = 1,
     .numDownConverters = 1, .numLUTs = 2, .numCSCs = 2, .numFrameSyncs = 2,
     .downConverterDelay = 1, .canDoSDVideo = true, .canDoHDVideo = true, .canDo2KVideo = true,
     .canDoAnalogAudio = true, .canDoAudio6Channels = false, .canDoAudio8Channels = true,
     .numAESAudioInputChannels = 8, .numEmbeddedAudioInputChannels = 8,
     .numAnalogAudioOutputChannels = 8, .numAESAudioOutputChannels = 8,
     .numEmbeddedAudioOutputChannels = 8, .maxAudioChannels = 8, .ch2Offset = 0x2000000,
     .frameBufferSize = 0x800000, .numDMAEngines = 4, .numberFrameBuffers = 32,
     .numberRegisters = 151, .hasColorSpaceConverterOnChannel2 = true,
     .videoFormats = kEveryFormat, .formatRule = FormatRule::Any},
    {.id = BOARD_ID_VORNX, .boardType = BOARDTYPE_ZEBTARN, .isDirectAddressable = true,
     .canDoDualLink = true, .canDoColorCorrection = true, .canDoProgrammableCSC = true,
     .numVideoInputs = 0, .numVideoOutputs = 2, .numLUTs = 1, .canDoHDVideo = true,
     .canDoAudio96K = true, .frameBufferSize = 0x800000, .numberFrameBuffers = 32,
     .numberRegisters = 151, .needsRoutingSetup = true, .videoFormats = kVornXFormats,
     .formatRule = FormatRule::Any},
};

// Linear search over kBoards; the first record whose id matches wins. The returned reference is to
// constexpr static storage, so callers may hold it indefinitely.
const BoardFeatures& Features(MAVKBoardID boardID) {
    const auto* found = std::find_if(std::begin(kBoards), std::end(kBoards),
                                     [boardID](const BoardFeatures& b) { return b.id == boardID; });
    // An unmatched ID yields kOtherBoard instead of a null result, so no query needs its own
    // not-found check.
    return found == std::end(kBoards) ? kOtherBoard : *found;
}

}  // namespace

// Unlisted IDs answer kNoBoardType. TARN2 and the later multi-format boards answer
// BOARDTYPE_ZEBTARN, and PAVON alone answers BOARDTYPE_PAVON.
MAVKBoardType MAVKBoardGetBoardType(MAVKBoardID boardID) { return Features(boardID).boardType; }

// This query and the ones below it each return one field of the matched record unchanged, so an
// unlisted ID gets the member default.
bool MAVKBoardIsDirectAddressable(MAVKBoardID boardID) { return Features(boardID).isDirectAddressable; }
bool MAVKBoardCanDoPIO(MAVKBoardID boardID) { return Features(boardID).canDoPIO; }
bool MAVKBoardCanDoQREZ(MAVKBoardID boardID) { return Features(boardID).canDoQREZ; }
bool MAVKBoardCanDoDVCProHD(MAVKBoardID boardID) { return Features(boardID).canDoDVCProHD; }
bool MAVKBoardCanDoHDV(MAVKBoardID boardID) { return Features(boardID).canDoHDV; }
bool MAVKBoardCanDoQuarterExpand(MAVKBoardID boardID) { return Features(boardID).canDoQuarterExpand; }
bool MAVKBoardCanDoVideoProcessing(MAVKBoardID boardID) { return Features(boardID).canDoVideoProcessing; }
bool MAVKBoardCanDoDualLink(MAVKBoardID boardID) { return Features(boardID).canDoDualLink; }
bool MAVKBoardCanDoColorCorrection(MAVKBoardID boardID) { return Features(boardID).canDoColorCorrection; }
bool MAVKBoardCanDoProgrammableCSC(MAVKBoardID boardID) { return Features(boardID).canDoProgrammableCSC; }
bool MAVKBoardCanDoRP188(MAVKBoardID boardID) { return Features(boardID).canDoRP188; }
bool MAVKBoardCanDoRGBPlusAlphaOut(MAVKBoardID boardID) { return Features(boardID).canDoRGBPlusAlphaOut; }
uint32_t MAVKBoardGetNumVideoInputs(MAVKBoardID boardID) { return Features(boardID).numVideoInputs; }
uint32_t MAVKBoardGetNumVideoOutputs(MAVKBoardID boardID) { return Features(boardID).numVideoOutputs; }
uint32_t MAVKBoardGetNumAnlgVideoOutputs(MAVKBoardID boardID) { return Features(boardID).numAnlgVideoOutputs; }
uint32_t MAVKBoardGetNumAnlgVideoInputs(MAVKBoardID boardID) { return Features(boardID).numAnlgVideoInputs; }
uint32_t MAVKBoardGetNumInputConverters(MAVKBoardID boardID) { return Features(boardID).numInputConverters; }
uint32_t MAVKBoardGetNumOutputConverters(MAVKBoardID boardID) { return Features(boardID).numOutputConverters; }
uint32_t MAVKBoardGetNumUpConverters(MAVKBoardID boardID) { return Features(boardID).numUpConverters; }
uint32_t MAVKBoardGetNumDownConverters(MAVKBoardID boardID) { return Features(boardID).numDownConverters; }
uint32_t MAVKBoardGetNumLUTs(MAVKBoardID boardID) { return Features(boardID).numLUTs; }
uint32_t MAVKBoardGetNumFrameStores(MAVKBoardID boardID) { return Features(boardID).numFrameStores; }
uint32_t MAVKBoardGetNumCSCs(MAVKBoardID boardID) { return Features(boardID).numCSCs; }
uint32_t MAVKBoardGetNumFrameSyncs(MAVKBoardID boardID) { return Features(boardID).numFrameSyncs; }
uint32_t MAVKBoardGetDownConverterDelay(MAVKBoardID boardID) { return Features(boardID).downConverterDelay; }
bool MAVKBoardCanDoSDVideo(MAVKBoardID boardID) { return Features(boardID).canDoSDVideo; }
bool MAVKBoardCanDoHDVideo(MAVKBoardID boardID) { return Features(boardID).canDoHDVideo; }
bool MAVKBoardCanDo2KVideo(MAVKBoardID boardID) { return Features(boardID).canDo2KVideo; }
bool MAVKBoardCanDoAudio(MAVKBoardID boardID) { return Features(boardID).canDoAudio; }
bool MAVKBoardCanDoAnalogAudio(MAVKBoardID boardID) { return Features(boardID).canDoAnalogAudio; }
bool MAVKBoardCanDoAudio96K(MAVKBoardID boardID) { return Features(boardID).canDoAudio96K; }
bool MAVKBoardCanDoAudio2Channels(MAVKBoardID boardID) { return Features(boardID).canDoAudio2Channels; }
bool MAVKBoardCanDoAudio6Channels(MAVKBoardID boardID) { return Features(boardID).canDoAudio6Channels; }
bool MAVKBoardCanDoAudio8Channels(MAVKBoardID boardID) { return Features(boardID).canDoAudio8Channels; }
bool MAVKBoardCanDoBreakoutBox(MAVKBoardID boardID) { return Features(boardID).canDoBreakoutBox; }
uint32_t MAVKBoardGetNumAnalogAudioInputChannels(MAVKBoardID boardID) { return Features(boardID).numAnalogAudioInputChannels; }
uint32_t MAVKBoardGetNumAESAudioInputChannels(MAVKBoardID boardID) { return Features(boardID).numAESAudioInputChannels; }
uint32_t MAVKBoardGetNumEmbeddedAudioInputChannels(MAVKBoardID boardID) { return Features(boardID).numEmbeddedAudioInputChannels; }
uint32_t MAVKBoardGetNumAnalogAudioOutputChannels(MAVKBoardID boardID) { return Features(boardID).numAnalogAudioOutputChannels; }
uint32_t MAVKBoardGetNumAESAudioOutputChannels(MAVKBoardID boardID) { return Features(boardID).numAESAudioOutputChannels; }
uint32_t MAVKBoardGetNumEmbeddedAudioOutputChannels(MAVKBoardID boardID) { return Features(boardID).numEmbeddedAudioOutputChannels; }
uint32_t MAVKBoardGetMaxAudioChannels(MAVKBoardID boardID) { return Features(boardID).maxAudioChannels; }
uint32_t MAVKBoardGetCh2Offset(MAVKBoardID boardID) { return Features(boardID).ch2Offset; }
uint32_t MAVKBoardGetFrameBufferSize(MAVKBoardID boardID) { return Features(boardID).frameBufferSize; }
// Returns PAVON's explicit 0 as well, so a caller cannot tell an unset default from a record that
// sets 3.
uint32_t MAVKGetNumDMAEngines(MAVKBoardID boardID) { return Features(boardID).numDMAEngines; }
uint32_t MAVKBoardGetNumberFrameBuffers(MAVKBoardID boardID) { return Features(boardID).numberFrameBuffers; }
uint32_t MAVKBoardGetNumberRegisters(MAVKBoardID boardID) { return Features(boardID).numberRegisters; }
bool MAVKBoardHasColorSpaceConverterOnChannel2(MAVKBoardID boardID) { return Features(boardID).hasColorSpaceConverterOnChannel2; }
uint32_t MAVKBoardGetPingLED(MAVKBoardID boardID) { return Features(boardID).pingLED; }
bool MAVKBoardCanDoProcAmp(MAVKBoardID boardID) { return Features(boardID).canDoProcAmp; }
bool MAVKBoardCanDoDSKOpacity(MAVKBoardID boardID) { return Features(boardID).canDoDSKOpacity; }
bool MAVKBoardNeedsRoutingSetup(MAVKBoardID boardID) { return Features(boardID).needsRoutingSetup; }

// Derived from the buffer count: VORN_HD with 32 buffers answers 31 and TARN2 with 16 answers 15.
// PAVON answers 7 from its 8 buffers, and an unlisted ID falls into the wrap-around case because
// kOtherBoard keeps the count at 0.
uint32_t MAVKBoardGetAudioFrameBuffer(MAVKBoardID boardID) {
    // Unsigned on purpose: a board without frame buffers answers 0xFFFFFFFF.
    return MAVKBoardGetNumberFrameBuffers(boardID) - 1u;
}

// The ID parameter is unnamed and unused: every board, listed or not, gets the same limit.
uint32_t MAVKBoardGetMaxTransferCount(MAVKBoardID) { return 0x1FFFFF; }

// Tests the raw format value against the board's ranges, not the rate, raster and standard that
// MAVKBoardCanDoFormat judges, so the two functions can disagree for one format.
bool MAVKBoardCanDoVideoFormat(MAVKBoardID boardID, MAVKVideoFormat format) {
    const auto& ranges = Features(boardID).videoFormats;
    // any_of over an empty span is false, so a board without ranges rejects every format; with
    // kLarkFormats, 21 passes and 19 fails.
    return std::any_of(ranges.begin(), ranges.end(), [format](const FormatRange& r) {
        return format >= r.first && format <= r.last;
    });
}

// Decides by the record's formatRule, not by its videoFormats ranges.
bool MAVKBoardCanDoFormat(MAVKBoardID boardID, MAVKFrameRate rate, MAVKFrameGeometry geometry,
                          MAVKStandard standard) {
    // Every enumerator has a case, so a new FormatRule value must get its own case or it falls to
    // the false at the end.
    switch (Features(boardID).formatRule) {
    case FormatRule::SD:
        // Only two exact combinations pass: 525 at 2997 with a 720x486 or 720x508 raster, or 625
        // at 2500 with a 720x576 or 720x598 raster. For example, 525 at 2500 with 720x486 fails.
        return (standard == MAVK_STANDARD_525 && rate == MAVK_FRAMERATE_2997 &&
                (geometry == MAVK_FG_720x486 || geometry == MAVK_FG_720x508)) ||
               (standard == MAVK_STANDARD_625 && rate == MAVK_FRAMERATE_2500 &&
                (geometry == MAVK_FG_720x576 || geometry == MAVK_FG_720x598));
    case FormatRule::HD:
        // An HD board refuses the SD standards outright, whatever the raster or rate.
        if (standard == MAVK_STANDARD_525 || standard == MAVK_STANDARD_625) return false;
        // The SD rasters are refused separately, so an HD standard paired with an SD raster also
        // fails.
        if (geometry == MAVK_FG_720x486 || geometry == MAVK_FG_720x576 ||
            geometry == MAVK_FG_720x508 || geometry == MAVK_FG_720x598)
            return false;
        // Any standard other than MAVK_STANDARD_720 passes at any rate, while 720 passes only at
        // 6000 or 5994: 720 at 5000 fails.
        return standard != MAVK_STANDARD_720 || rate == MAVK_FRAMERATE_6000 ||
               rate == MAVK_FRAMERATE_5994;
    // 1920x1080 at 6000, 5994 or 5000 fails; 1920x1080 at 2997 passes, and every other raster
    // passes at any rate, even with an SD standard.
    case FormatRule::MultiFormat:
        // The standard is not looked at: the raster and rate say enough.
        return geometry != MAVK_FG_1920x1080 ||
               (rate != MAVK_FRAMERATE_6000 && rate != MAVK_FRAMERATE_5994 &&
                rate != MAVK_FRAMERATE_5000);
    // VORN2, TARNX and VORNX accept every combination, including ones their videoFormats ranges
    // reject.
    case FormatRule::Any:
        return true;
    // PAVON, TARN_HD2 and unlisted IDs leave the rule at None and so break out to the false below.
    case FormatRule::None:
        break;
    }
    // Also reached by any value outside the enumerators, which keeps the answer false for it.
    return false;
}

namespace {

// One test shared by three public queries, so a board allows brightness, contrast and saturation
// together for a mode or none of them.
bool CanAdjustWithMode(MAVKBoardID boardID, MAVKMiraVideoADCMode mode) {
    switch (Features(boardID).adcRule) {
    case AdcRule::SDModesOnly:
        // Compares the mode's numeric value, so every mode numbered at or below
        // MAVK_MIRA_ADC_LAST_SD_MODE passes and every higher one fails.
        return static_cast<uint32_t>(mode) <= MAVK_MIRA_ADC_LAST_SD_MODE;
    case AdcRule::AllModes:
        return true;
    // Every board except TARNMIRA and TARNNOX has this rule and answers false for any mode.
    case AdcRule::None:
        break;
    }
    return false;
}

}  // namespace

// Same answer as the contrast and saturation queries for the same board and mode.
bool MAVKBoardCanDoBrightnessAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode) {
    return CanAdjustWithMode(boardID, mode);
}

bool MAVKBoardCanDoContrastAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode) {
    return CanAdjustWithMode(boardID, mode);
}

bool MAVKBoardCanDoSaturationAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode) {
    return CanAdjustWithMode(boardID, mode);
}

// Does not consult adcRule, so for TARNMIRA a listed mode above MAVK_MIRA_ADC_LAST_SD_MODE would
// allow hue while brightness is refused.
bool MAVKBoardCanDoHueAdjustment(MAVKBoardID boardID, MAVKMiraVideoADCMode mode) {
    if (!Features(boardID).hueOnListedModes) return false;
    // The mode must be one of the six numeric values listed below; any other value fails even on a
    // board with the flag set.
    switch (static_cast<uint32_t>(mode)) {
    case 2: case 3: case 6: case 7: case 10: case 11:
        return true;
    default:
        return false;
    }
}

// Keyed on dskRule only; canDoDSKOpacity is a separate field and plays no part here.
bool MAVKBoardCanDoDSKMode(MAVKBoardID boardID, MAVKDSKMode mode) {
    switch (Features(boardID).dskRule) {
    // TARNNOX: every mode passes except the three graphic ones named below.
    case DSKRule::NoGraphicModes:
        // Modes 3 to 5 take the foreground from channel 2.
        return mode != MAVK_DSK_MODE_GRAPHIC_OVER_MATTE &&
               mode != MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN && mode != MAVK_DSK_MODE_GRAPHIC_OVER_FB;
    // VORN2 accepts any mode value.
    case DSKRule::AllModes:
        return true;
    // Boards with no keyer rule fall through and refuse every mode.
    case DSKRule::None:
        break;
    }
    return false;
}
