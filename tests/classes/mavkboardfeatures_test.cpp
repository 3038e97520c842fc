/*
 * Checks each board-feature query against an expected answer for every known board ID and for IDs
 * no board has. Queries that return one value per board are written as rows: a default answer plus
 * lists of boards that answer otherwise. One test walks every row against every ID. The rest check
 * board families, numeric video-format ranges, rate/geometry/standard combinations, proc-amp
 * adjustments per ADC mode, and keyer modes. Unknown IDs must get each row's default, and
 * elsewhere false or kNoBoardType.
 */
#include "classes/mavkboardfeatures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The 24 known IDs; the family test requires its lists to add up to exactly this many.
constexpr MAVKBoardID kAllBoards[] = {
    BOARD_ID_PAVON,      BOARD_ID_TARN_SD,  BOARD_ID_VORN_HD_JX,   BOARD_ID_TARNQ_JX,
    BOARD_ID_VORN_SD_JX, BOARD_ID_TARN_HD,  BOARD_ID_TARN_HD2,     BOARD_ID_VORN_SD22_JX,
    BOARD_ID_VORN_SD,    BOARD_ID_VORN_HD,  BOARD_ID_TARNQ,        BOARD_ID_VORN_HD22,
    BOARD_ID_VORN_SD22,  BOARD_ID_PAVON2,   BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX,
    BOARD_ID_TARN2,      BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2,    BOARD_ID_TARNMIRA,
    BOARD_ID_TARNNOX,    BOARD_ID_VORN2,    BOARD_ID_TARNX,        BOARD_ID_VORNX,
};

// IDs no board has: each must get the "every other ID" answer.
constexpr MAVKBoardID kStrangers[] = {BOARD_ID_NOT_FOUND, static_cast<MAVKBoardID>(0x20),
                                      static_cast<MAVKBoardID>(1),
                                      static_cast<MAVKBoardID>(0x10174701)};

// Known IDs come first, then the strangers, so each loop over it also checks the default answers.
std::vector<MAVKBoardID> EveryID() {
    std::vector<MAVKBoardID> ids(std::begin(kAllBoards), std::end(kAllBoards));
    ids.insert(ids.end(), std::begin(kStrangers), std::end(kStrangers));
    return ids;
}

// Formats v as 0x plus eight uppercase hex digits for failure messages; the ten characters and the
// terminator fit the 16-byte buffer.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Wraps a query taking a MAVKBoardID, whatever it returns, as a uint32_t function, so rows for
// different queries share one type. A bool answer becomes 0 or 1.
template <auto Query>
uint32_t Ask(MAVKBoardID id) {
    return static_cast<uint32_t>(Query(id));
}

// One query as published: its answer for every other ID, then the boards
// that answer something else.
struct QueryRow {
    const char* name;
    uint32_t (*ask)(MAVKBoardID);
    // The answer expected for every ID that no exception list names, strangers included.
    uint32_t otherwise;
    // Pairs of an answer and the boards that give it. The table test takes the last list naming an
    // ID, so a board in two lists would get the later value.
    std::vector<std::pair<uint32_t, std::vector<MAVKBoardID>>> exceptions;
};

// Board lists that several audio rows share.
const std::vector<MAVKBoardID> kSixChannelBoards = {
    BOARD_ID_TARN_SD, BOARD_ID_VORN_HD_JX,   BOARD_ID_TARNQ_JX, BOARD_ID_VORN_SD_JX,
    BOARD_ID_TARN_HD, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,  BOARD_ID_VORN_HD,
    BOARD_ID_TARNQ,   BOARD_ID_VORN_SD22,    BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2};
// No board sits in both the six-channel list and either eight-channel list, so the order of a
// row's lists cannot change an answer.
const std::vector<MAVKBoardID> kEightChannelBoards = {
    BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX};
// The Mira and Nox carry eight embedded channels but only two AES and analog ones.
const std::vector<MAVKBoardID> kEightEmbeddedChannelBoards = {
    BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2, BOARD_ID_TARNMIRA,
    BOARD_ID_TARNNOX,   BOARD_ID_VORN2,        BOARD_ID_TARNX};

// Each row reads as a default plus exceptions. MAVKBoardGetNumVideoInputs answers 1 unless the ID
// is VORNX (0) or one of nine boards (2), so a stranger such as 0x20 gets 1. A row with no
// exceptions, like MAVKBoardGetMaxTransferCount, gives one answer for every ID.
// MAVKBoardGetAudioFrameBuffer lists the same boards as MAVKBoardGetNumberFrameBuffers with each
// count less one, 8 to 7 up to 64 to 63. Its default 0xFFFFFFFF is the frame-buffer default 0 less
// one in 32 bits.
const std::vector<QueryRow> kQueries = {
    {"MAVKBoardIsDirectAddressable",
     Ask<MAVKBoardIsDirectAddressable>,
     0,
     {{1,
       {BOARD_ID_TARN_SD, BOARD_ID_TARN_HD, BOARD_ID_VORN_SD, BOARD_ID_VORN_HD, BOARD_ID_TARNQ,
        BOARD_ID_VORN_HD22, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2, BOARD_ID_TARN2, BOARD_ID_VORNLARK,
        BOARD_ID_VORNLARK2, BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX,
        BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDoPIO", Ask<MAVKBoardCanDoPIO>, 1, {{0, {BOARD_ID_TARN2, BOARD_ID_VORN2}}}},
    {"MAVKBoardCanDoQREZ",
     Ask<MAVKBoardCanDoQREZ>,
     0,
     {{1, {BOARD_ID_TARNQ_JX, BOARD_ID_TARNQ, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2}}}},
    {"MAVKBoardCanDoDVCProHD",
     Ask<MAVKBoardCanDoDVCProHD>,
     0,
     {{1,
       {BOARD_ID_TARNQ_JX, BOARD_ID_TARNQ, BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2,
        BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoHDV",
     Ask<MAVKBoardCanDoHDV>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoQuarterExpand",
     Ask<MAVKBoardCanDoQuarterExpand>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoVideoProcessing",
     Ask<MAVKBoardCanDoVideoProcessing>,
     1,
     {{0, {BOARD_ID_TARN2, BOARD_ID_TARNMIRA, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoDualLink",
     Ask<MAVKBoardCanDoDualLink>,
     0,
     {{1,
       {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX,
        BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDoColorCorrection",
     Ask<MAVKBoardCanDoColorCorrection>,
     0,
     {{1,
       {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2,
        BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDoProgrammableCSC",
     Ask<MAVKBoardCanDoProgrammableCSC>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDoRP188", Ask<MAVKBoardCanDoRP188>, 1, {{0, {BOARD_ID_TARNMIRA}}}},
    {"MAVKBoardCanDoRGBPlusAlphaOut",
     Ask<MAVKBoardCanDoRGBPlusAlphaOut>,
     0,
     {{1,
       {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_HD22, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2,
        BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumVideoInputs",
     Ask<MAVKBoardGetNumVideoInputs>,
     1,
     {{0, {BOARD_ID_VORNX}},
      {2,
       {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_HD22, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_VORN2,
        BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumVideoOutputs",
     Ask<MAVKBoardGetNumVideoOutputs>,
     1,
     {{2,
       {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_HD22, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_TARNMIRA,
        BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}}}},
    {"MAVKBoardGetNumAnlgVideoOutputs",
     Ask<MAVKBoardGetNumAnlgVideoOutputs>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumAnlgVideoInputs",
     Ask<MAVKBoardGetNumAnlgVideoInputs>,
     0,
     {{1, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumInputConverters",
     Ask<MAVKBoardGetNumInputConverters>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumOutputConverters",
     Ask<MAVKBoardGetNumOutputConverters>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumUpConverters",
     Ask<MAVKBoardGetNumUpConverters>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumDownConverters",
     Ask<MAVKBoardGetNumDownConverters>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumLUTs",
     Ask<MAVKBoardGetNumLUTs>,
     0,
     {{1,
       {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORNX}},
      {2, {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumFrameStores", Ask<MAVKBoardGetNumFrameStores>, 2, {{1, {BOARD_ID_TARN2}}}},
    {"MAVKBoardGetNumCSCs",
     Ask<MAVKBoardGetNumCSCs>,
     1,
     {{2, {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumFrameSyncs",
     Ask<MAVKBoardGetNumFrameSyncs>,
     0,
     {{2,
       {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2, BOARD_ID_VORN2,
        BOARD_ID_TARNX}}}},
    {"MAVKBoardGetDownConverterDelay",
     Ask<MAVKBoardGetDownConverterDelay>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoSDVideo",
     Ask<MAVKBoardCanDoSDVideo>,
     0,
     {{1,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
        BOARD_ID_VORN_SD22, BOARD_ID_TARN2, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2,
        BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoHDVideo",
     Ask<MAVKBoardCanDoHDVideo>,
     0,
     {{1,
       {BOARD_ID_PAVON, BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_VORNLARK,
        BOARD_ID_VORNLARK2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDo2KVideo",
     Ask<MAVKBoardCanDo2KVideo>,
     0,
     {{1, {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoAudio",
     Ask<MAVKBoardCanDoAudio>,
     1,
     {{0, {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2, BOARD_ID_PAVON2_JX}}}},
    {"MAVKBoardCanDoAnalogAudio",
     Ask<MAVKBoardCanDoAnalogAudio>,
     0,
     {{1, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoAudio96K",
     Ask<MAVKBoardCanDoAudio96K>,
     0,
     {{1, {BOARD_ID_VORN2, BOARD_ID_VORNX}}}},
    {"MAVKBoardCanDoAudio2Channels",
     Ask<MAVKBoardCanDoAudio2Channels>,
     0,
     {{1, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}}}},
    {"MAVKBoardCanDoAudio6Channels",
     Ask<MAVKBoardCanDoAudio6Channels>,
     1,
     {{0,
       {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD22, BOARD_ID_PAVON2, BOARD_ID_PAVON2_JX,
        BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoAudio8Channels",
     Ask<MAVKBoardCanDoAudio8Channels>,
     0,
     {{1,
       {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX, BOARD_ID_TARN2, BOARD_ID_TARNMIRA,
        BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardCanDoBreakoutBox",
     Ask<MAVKBoardCanDoBreakoutBox>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_VORN2}}}},
    {"MAVKBoardGetNumAnalogAudioInputChannels",
     Ask<MAVKBoardGetNumAnalogAudioInputChannels>,
     0,
     {{2, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}}}},
    {"MAVKBoardGetNumAESAudioInputChannels",
     Ask<MAVKBoardGetNumAESAudioInputChannels>,
     0,
     {{2, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}},
      {6, kSixChannelBoards},
      {8, kEightChannelBoards}}},
    {"MAVKBoardGetNumEmbeddedAudioInputChannels",
     Ask<MAVKBoardGetNumEmbeddedAudioInputChannels>,
     0,
     {{6, kSixChannelBoards}, {8, kEightEmbeddedChannelBoards}}},
    {"MAVKBoardGetNumAnalogAudioOutputChannels",
     Ask<MAVKBoardGetNumAnalogAudioOutputChannels>,
     0,
     {{2, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}},
      {6, kSixChannelBoards},
      {8, kEightChannelBoards}}},
    {"MAVKBoardGetNumAESAudioOutputChannels",
     Ask<MAVKBoardGetNumAESAudioOutputChannels>,
     0,
     {{2, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}},
      {6, kSixChannelBoards},
      {8, kEightChannelBoards}}},
    {"MAVKBoardGetNumEmbeddedAudioOutputChannels",
     Ask<MAVKBoardGetNumEmbeddedAudioOutputChannels>,
     0,
     {{6, kSixChannelBoards}, {8, kEightEmbeddedChannelBoards}}},
    {"MAVKBoardGetMaxAudioChannels",
     Ask<MAVKBoardGetMaxAudioChannels>,
     0,
     {{6,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_VORN_SD_JX,
        BOARD_ID_TARN_HD, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD, BOARD_ID_VORN_HD, BOARD_ID_TARNQ,
        BOARD_ID_VORN_SD22, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2, BOARD_ID_TARNMIRA,
        BOARD_ID_TARNNOX}},
      {8, kEightChannelBoards}}},
    {"MAVKBoardGetCh2Offset",
     Ask<MAVKBoardGetCh2Offset>,
     0,
     {{0x800000,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
        BOARD_ID_VORN_SD22, BOARD_ID_TARNMIRA}},
      {0x2000000,
       {BOARD_ID_PAVON, BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_VORNLARK,
        BOARD_ID_VORNLARK2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetFrameBufferSize",
     Ask<MAVKBoardGetFrameBufferSize>,
     0,
     {{0x200000,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
        BOARD_ID_VORN_SD22, BOARD_ID_TARNMIRA}},
      {0x800000,
       {BOARD_ID_PAVON, BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_TARN2, BOARD_ID_VORNLARK,
        BOARD_ID_VORNLARK2, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}}}},
    {"MAVKGetNumDMAEngines",
     Ask<MAVKGetNumDMAEngines>,
     3,
     {{0, {BOARD_ID_PAVON}}, {4, {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetNumberFrameBuffers",
     Ask<MAVKBoardGetNumberFrameBuffers>,
     0,
     {{8, {BOARD_ID_PAVON}},
      {16, {BOARD_ID_TARN2, BOARD_ID_TARNNOX}},
      {32,
       {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2,
        BOARD_ID_TARNMIRA, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}},
      {64,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
        BOARD_ID_VORN_SD22}}}},
    {"MAVKBoardGetAudioFrameBuffer",
     Ask<MAVKBoardGetAudioFrameBuffer>,
     0xFFFFFFFF,
     {{7, {BOARD_ID_PAVON}},
      {15, {BOARD_ID_TARN2, BOARD_ID_TARNNOX}},
      {31,
       {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2,
        BOARD_ID_TARNMIRA, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}},
      {63,
       {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
        BOARD_ID_VORN_SD22}}}},
    {"MAVKBoardGetNumberRegisters",
     Ask<MAVKBoardGetNumberRegisters>,
     0,
     {{63,
       {BOARD_ID_PAVON, BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX,
        BOARD_ID_VORN_SD, BOARD_ID_VORN_SD22}},
      {80,
       {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
        BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2}},
      {151,
       {BOARD_ID_TARN2, BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX,
        BOARD_ID_VORNX}}}},
    {"MAVKBoardHasColorSpaceConverterOnChannel2",
     Ask<MAVKBoardHasColorSpaceConverterOnChannel2>,
     0,
     {{1,
       {BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_HD22, BOARD_ID_VORN_SD22, BOARD_ID_VORN_HD22_JX,
        BOARD_ID_VORN2, BOARD_ID_TARNX}}}},
    {"MAVKBoardGetMaxTransferCount", Ask<MAVKBoardGetMaxTransferCount>, 0x1FFFFF, {}},
    {"MAVKBoardGetPingLED",
     Ask<MAVKBoardGetPingLED>,
     0x80000,
     {{0x10000, {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_VORN2}}}},
    {"MAVKBoardCanDoProcAmp",
     Ask<MAVKBoardCanDoProcAmp>,
     0,
     {{1, {BOARD_ID_TARNMIRA, BOARD_ID_TARNNOX}}}},
    {"MAVKBoardCanDoDSKOpacity", Ask<MAVKBoardCanDoDSKOpacity>, 0, {{1, {BOARD_ID_VORN2}}}},
    {"MAVKBoardNeedsRoutingSetup",
     Ask<MAVKBoardNeedsRoutingSetup>,
     0,
     {{1, {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_VORNX}}}},
};

// For each query and each of the 28 IDs, the expected answer starts at the row default and is
// replaced by any exception list naming the ID. A failure reports the query name and the ID in
// hex.
TEST(BoardFeatures, EveryQueryAnswersThePublishedTableForEveryID) {
    for (const auto& q : kQueries) {
        for (MAVKBoardID id : EveryID()) {
            uint32_t expected = q.otherwise;
            for (const auto& [value, boards] : q.exceptions)
                for (MAVKBoardID b : boards)
                    if (b == id) expected = value;
            EXPECT_EQ(q.ask(id), expected) << q.name << " of " << Hex(id);
        }
    }
}

TEST(BoardFeatures, EachBoardOpensUnderOneDriverFamily) {
    // The families hold 1, 5, 10 and 8 IDs, and every listed ID must report its family's type.
    const std::pair<MAVKBoardType, std::vector<MAVKBoardID>> families[] = {
        {BOARDTYPE_PAVON, {BOARD_ID_PAVON}},
        {BOARDTYPE_TSD,
         {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
          BOARD_ID_VORN_SD22}},
        {BOARDTYPE_THD,
         {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_TARN_HD2,
          BOARD_ID_VORN_HD, BOARD_ID_TARNQ, BOARD_ID_VORN_HD22, BOARD_ID_PAVON2,
          BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX}},
        {BOARDTYPE_ZEBTARN,
         {BOARD_ID_TARN2, BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2, BOARD_ID_TARNMIRA,
          BOARD_ID_TARNNOX, BOARD_ID_VORN2, BOARD_ID_TARNX, BOARD_ID_VORNX}},
    };
    size_t counted = 0;
    for (const auto& [type, boards] : families) {
        for (MAVKBoardID id : boards) EXPECT_EQ(MAVKBoardGetBoardType(id), type) << Hex(id);
        counted += boards.size();
    }
    // The lists hold 1 + 5 + 10 + 8 = 24 IDs, so a board added to kAllBoards but left out of every
    // family makes the count fall short.
    EXPECT_EQ(counted, std::size(kAllBoards));
    for (MAVKBoardID id : kStrangers) EXPECT_EQ(MAVKBoardGetBoardType(id), kNoBoardType) << Hex(id);
}

TEST(BoardFeatures, VideoFormatSetsArePlainNumericRanges) {
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    // Each set is a list of inclusive ranges of the raw MAVKVideoFormat value. A board takes the
    // ranges of the set naming it, and no board is named twice.
    const std::pair<Ranges, std::vector<MAVKBoardID>> sets[] = {
        {{{1, 16}, {18, 21}},
         {BOARD_ID_VORN_HD_JX, BOARD_ID_TARNQ_JX, BOARD_ID_TARN_HD, BOARD_ID_VORN_HD,
          BOARD_ID_TARNQ, BOARD_ID_PAVON2, BOARD_ID_PAVON2_JX}},
        {{{1, 21}}, {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22_JX}},
        {{{32, 35}},
         {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX, BOARD_ID_VORN_SD,
          BOARD_ID_VORN_SD22, BOARD_ID_TARNMIRA}},
        {{{1, 7}, {17, 17}, {32, 35}}, {BOARD_ID_TARN2}},
        {{{1, 17}, {21, 21}, {32, 35}}, {BOARD_ID_VORNLARK, BOARD_ID_VORNLARK2, BOARD_ID_TARNNOX}},
        {{{1, 67}}, {BOARD_ID_VORN2, BOARD_ID_TARNX}},
        {{{1, 16}, {18, 67}}, {BOARD_ID_VORNX}},
    };
    for (MAVKBoardID id : EveryID()) {
        Ranges accepted;  // PAVON, TARN_HD2 and strangers accept nothing
        for (const auto& [ranges, boards] : sets)
            for (MAVKBoardID b : boards)
                if (b == id) accepted = ranges;
        std::vector<uint32_t> probes;
        // Probes every value below 200, well past the highest accepted format 67, plus two at the
        // top of the 32-bit range. TARN2, which accepts 1-7, 17 and 32-35, must therefore refuse
        // 0, 8, 18 and 36.
        for (uint32_t v = 0; v < 200; ++v) probes.push_back(v);
        probes.insert(probes.end(), {0x80000000u, 0xFFFFFFFFu});
        for (uint32_t v : probes) {
            bool expected = false;
            // Bounds are inclusive, so {17, 17} admits format 17 alone.
            for (const auto& [first, last] : accepted) expected |= v >= first && v <= last;
            EXPECT_EQ(MAVKBoardCanDoVideoFormat(id, static_cast<MAVKVideoFormat>(v)), expected)
                << Hex(id) << " format " << v;
        }
    }
}

// Rate, geometry and standard are raw integers so a case can pass values past the named
// enumerators, such as 99.
struct FormatCase {
    MAVKBoardID board;
    uint32_t rate;
    uint32_t geometry;
    uint32_t standard;
    bool expected;
};

// Casts the raw fields to their enums and asks the board; the expected field is left to the
// caller.
bool CanDo(const FormatCase& c) {
    return MAVKBoardCanDoFormat(c.board, static_cast<MAVKFrameRate>(c.rate),
                                static_cast<MAVKFrameGeometry>(c.geometry),
                                static_cast<MAVKStandard>(c.standard));
}

TEST(BoardFeatures, SDBoardsTakeExactlyTheFourSDRasters) {
    for (MAVKBoardID id : {BOARD_ID_TARN_SD, BOARD_ID_VORN_SD_JX, BOARD_ID_VORN_SD22_JX,
                           BOARD_ID_VORN_SD, BOARD_ID_VORN_SD22, BOARD_ID_TARNMIRA}) {
        // There are 8 standards × 16 rates × 14 geometries = 1792 combinations per board, and
        // exactly four are accepted: standard 2 at rate 4 with geometry 2 or 6, and standard 3 at
        // rate 5 with geometry 3 or 7.
        for (uint32_t standard = 0; standard <= 7; ++standard)
            for (uint32_t rate = 0; rate <= 15; ++rate)
                for (uint32_t geometry = 0; geometry <= 13; ++geometry) {
                    const bool expected =
                        (standard == 2 && rate == 4 && (geometry == 2 || geometry == 6)) ||
                        (standard == 3 && rate == 5 && (geometry == 3 || geometry == 7));
                    // The brace list fills all five fields, but CanDo reads only the first four.
                    EXPECT_EQ(CanDo({id, rate, geometry, standard, expected}), expected)
                        << Hex(id) << " s" << standard << " r" << rate << " g" << geometry;
                }
    }
}

TEST(BoardFeatures, FormatRulesOfTheOtherBoards) {
    // On VORN_HD, standards 2 and 3 and geometries 2 and 7 are refused. Geometry 1 with standard 1
    // passes at rates 1 and 2 but fails at 3 and 7, though rate 7 passes with geometry 11 on
    // VORN_HD22. On TARN2, standard 99 passes as 3 does, and geometry 0 fails at rates 1, 2 and 8
    // but passes at 3.
    const FormatCase cases[] = {
        // HD rule: no SD standards or rasters; 720 only at 60 or 59.94.
        {BOARD_ID_VORN_HD, 4, 0, 0, true},
        {BOARD_ID_VORN_HD, 8, 0, 0, true},
        {BOARD_ID_VORN_HD, 4, 10, 4, true},
        {BOARD_ID_VORN_HD, 4, 2, 0, false},
        {BOARD_ID_VORN_HD, 5, 7, 0, false},
        {BOARD_ID_VORN_HD, 4, 0, 2, false},
        {BOARD_ID_VORN_HD, 5, 0, 3, false},
        {BOARD_ID_VORN_HD, 1, 1, 1, true},
        {BOARD_ID_VORN_HD, 2, 1, 1, true},
        {BOARD_ID_VORN_HD, 7, 1, 1, false},
        {BOARD_ID_PAVON2_JX, 3, 1, 1, false},
        {BOARD_ID_VORN_HD22, 7, 11, 5, true},
        // Multi-format rule: the standard is never looked at.
        {BOARD_ID_TARN2, 1, 0, 0, false},
        {BOARD_ID_TARN2, 2, 0, 4, false},
        {BOARD_ID_TARN2, 8, 0, 2, false},
        {BOARD_ID_TARN2, 3, 0, 3, true},
        {BOARD_ID_TARN2, 3, 0, 99, true},
        {BOARD_ID_VORNLARK, 1, 1, 1, true},
        {BOARD_ID_VORNLARK2, 99, 2, 0, true},
        {BOARD_ID_TARNNOX, 8, 3, 2, true},
        {BOARD_ID_TARNNOX, 8, 0, 1, false},
        // Always true and always false.
        {BOARD_ID_TARNX, 99, 99, 99, true},
        {BOARD_ID_VORN2, 0, 2, 0, true},
        {BOARD_ID_VORNX, 8, 0, 6, true},
        {BOARD_ID_PAVON, 4, 0, 0, false},
        {BOARD_ID_TARN_HD2, 4, 0, 0, false},
        {BOARD_ID_NOT_FOUND, 4, 2, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanDo(c), c.expected)
            << Hex(c.board) << " r" << c.rate << " g" << c.geometry << " s" << c.standard;
}

TEST(BoardFeatures, ProcAmpAdjustmentsByADCMode) {
    // Modes 0 to 16 except 14, plus two values at the top of the 32-bit range.
    const std::vector<uint32_t> modes = {0, 1,  2,  3,  4,  5,  6,  7,           8,
                                         9, 10, 11, 12, 13, 15, 16, 0x80000000u, 0xFFFFFFFFu};
    const std::vector<uint32_t> hueModes = {2, 3, 6, 7, 10, 11};
    for (MAVKBoardID id : EveryID()) {
        for (uint32_t m : modes) {
            const auto mode = static_cast<MAVKMiraVideoADCMode>(m);
            // Brightness, contrast and saturation share one answer. Mira allows them for modes up
            // to 11, Nox for every mode probed including 0xFFFFFFFF, and no other ID allows them
            // at all.
            bool level = false;
            if (id == BOARD_ID_TARNMIRA) level = m <= 11;
            if (id == BOARD_ID_TARNNOX) level = true;
            // Hue is narrower: Mira and Nox allow it only in modes 2, 3, 6, 7, 10 and 11, so mode
            // 12 gives Nox the level controls without hue.
            bool hue = false;
            if (id == BOARD_ID_TARNMIRA || id == BOARD_ID_TARNNOX)
                for (uint32_t h : hueModes) hue |= m == h;
            EXPECT_EQ(MAVKBoardCanDoBrightnessAdjustment(id, mode), level) << Hex(id) << " " << m;
            EXPECT_EQ(MAVKBoardCanDoContrastAdjustment(id, mode), level) << Hex(id) << " " << m;
            EXPECT_EQ(MAVKBoardCanDoSaturationAdjustment(id, mode), level) << Hex(id) << " " << m;
            EXPECT_EQ(MAVKBoardCanDoHueAdjustment(id, mode), hue) << Hex(id) << " " << m;
        }
    }
}

TEST(BoardFeatures, KeyerModesByBoard) {
    for (MAVKBoardID id : EveryID()) {
        for (uint32_t m : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
            // VORN2 accepts every mode probed and Nox accepts all but 3, 4 and 5, 0xFFFFFFFF
            // included. Every other ID accepts none.
            bool expected = id == BOARD_ID_VORN2;
            if (id == BOARD_ID_TARNNOX) expected = m != 3 && m != 4 && m != 5;
            EXPECT_EQ(MAVKBoardCanDoDSKMode(id, static_cast<MAVKDSKMode>(m)), expected)
                << Hex(id) << " mode " << m;
        }
    }
}

}  // namespace
