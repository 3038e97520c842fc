// The calculator's choices: each pop-up's titles with the number each stands
// for, single-precision as the arithmetic takes them.
#pragma once

#include <cstdint>

struct TitledValue {
    const char* title;
    float value;
};

// A preset's code packs its rows: 1000000 + frame size x 10000 + frame rate
// x 100 + compression.
struct VideoPreset {
    const char* title;
    int32_t code;
};

inline constexpr VideoPreset kVideoPresets[] = {
    {"(Custom)", 1000000},          {"NTSC DV25", 1000504},        {"PAL  DV25", 1010404},
    {"NTSC DV50", 1000505},         {"PAL  DV50", 1010405},        {"NTSC 8-bit", 1000500},
    {"PAL 8-bit", 1010400},         {"720p  8-bit", 1020500},      {"DVCProHD 720p60", 1020906},
    {"HDV 720p", 1020507},          {"1080i  8-bit", 1030500},     {"1080i 10-bit", 1030501},
    {"DVCProHD 1080i50", 1030406},  {"DVCProHD 1080i60", 1030606}, {"HDV 1080i", 1030508},
    {"1080i 10-bit RGB", 1030503},  {"2K (1080)", 1040203},        {"2K (1556)", 1050203},
};

// Pixels per frame.
inline constexpr TitledValue kFrameSizes[] = {
    {"720x486 (NTSC)", 349920},  {"720x576 (PAL)", 414720},   {"1280x720 (HD)", 921600},
    {"1920x1080 (HD)", 2073600}, {"2048x1080 (2K)", 2211840}, {"2048x1556 (2K)", 3186688},
    {"4096x3072 (4K)", 12582912},
};

// Frames per second.
inline constexpr TitledValue kFrameRates[] = {
    {"14.98 fps", 14.985f}, {"15.00 fps", 15},   {"23.98 fps", 23.976f}, {"24 fps", 24},         {"25 fps", 25},
    {"29.97 fps", 29.97f},  {"30 fps", 30},      {"50 fps", 50},         {"59.94 fps", 59.94f}, {"60 fps", 60},
};

// Bytes per pixel; for the two HDV rows, bytes per second of the whole stream.
inline constexpr TitledValue kCompressions[] = {
    {"8-bit YUV", 2.0f}, {"10-bit YUV", 2.6666667f}, {"8-bit RGBA", 4.0f},
    {"10-bit RGB", 4.0f}, {"DV25", 0.34294f},        {"DV50", 0.68587f},
    {"DVCProHD", 0.26042f}, {"HDV 720p", 2375000},   {"HDV 1080i", 3125000},
};
inline constexpr int kFirstStreamRateCompression = 7;

// Samples per second, bytes per sample, channels.
inline constexpr TitledValue kSampleRates[] = {
    {"32.0 KHz", 32000}, {"44.1 KHz", 44100}, {"48.0 KHz", 48000}, {"88.2 KHz", 88200}, {"96.0 KHz", 96000},
};
inline constexpr TitledValue kAudioBits[] = {{" 8", 1}, {"16", 2}, {"20", 3}, {"24", 3}, {"32", 4}};
inline constexpr TitledValue kNumChannels[] = {{"0", 0}, {"2", 2}, {"4", 4}, {"6", 6}, {"8", 8}};

// Seconds.
inline constexpr TitledValue kDurations[] = {
    {"1 second", 1},        {"1 minute", 60},      {"15 minutes", 900}, {"30 minutes", 1800},     {"1 hour", 3600},
    {"1 day", 86400},       {"1 week", 604800},    {"1 month", 2592000}, {"1 year", 31536000},
};

// The units matrix's cell tags.
enum DisplayUnits : int { kUnitsBinaryBytes = 0, kUnitsDecimalBytes = 1, kUnitsBits = 2 };
