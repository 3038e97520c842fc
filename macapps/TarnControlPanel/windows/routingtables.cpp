/*
 * Turns crosspoint module numbers into names, and into the module each one's input select points
 * at, by a linear lookup in one fixed table. Each row gives the module's name and, for a module
 * with a selectable input, which of the five registers and which byte of it holds the select;
 * RoutingModuleSource extracts that byte from the register values the caller passes in.
 */
#include "TarnControlPanel/windows/routingtables.h"

#include "classes/mavktypes.h"
#include "foundation/log.h"

namespace {

// Marks a row with no input select, and is also what RoutingModuleSource returns for such a module
// or one not in the table.
constexpr int kNoInput = -1;

struct RoutingModule {
    int32_t module;
    const char* name;
    int reg;    // register 136 + reg holds the input select; kNoInput: none
    int shift;  // of its byte
};

// A source's YUV and RGB rows share their name and select byte. Example: Mixer Key Bgd reads bits
// 24 to 31 of register 136 + 3 = 139.
constexpr RoutingModule kModules[] = {
    {MAVK_XptBlack, "Black", kNoInput, 0},
    {MAVK_XptSDIIn1, "SDI In 1", kNoInput, 0},
    {MAVK_XptSDIIn2, "SDI In 2", kNoInput, 0},
    {MAVK_XptLUT1YUV, "LUT 1", 0, 0},
    {MAVK_XptLUT1RGB, "LUT 1", 0, 0},
    {MAVK_XptCSC1VidYUV, "CSC 1", 0, 8},
    {MAVK_XptCSC1VidRGB, "CSC 1", 0, 8},
    {MAVK_XptConversionModule, "Up/Down Cvt 1", 0, 16},
    {MAVK_XptCompressionModule, "Compress Cvt", 0, 24},
    {MAVK_XptFrameBuffer1YUV, "Frame Buf 1", kNoInput, 0},
    {MAVK_XptFrameBuffer1RGB, "Frame Buf 1", kNoInput, 0},
    {MAVK_XptFrameSync1YUV, "Frame Sync 1", 1, 8},
    {MAVK_XptFrameSync1RGB, "Frame Sync 1", 1, 8},
    {MAVK_XptFrameSync2YUV, "Frame Sync 2", 1, 16},
    {MAVK_XptFrameSync2RGB, "Frame Sync 2", 1, 16},
    {MAVK_XptDuallinkOut, "DualLink Out", 1, 24},
    {MAVK_XptDuallinkOutRGB, "DualLink Out", kNoInput, 0},
    {MAVK_XptAlphaOut, "Alpha Out", kNoInput, 0},
    {MAVK_XptCSC1KeyYUV, "CSC 1 Key", 0, 8},
    {MAVK_XptFrameBuffer2YUV, "Frame Buf 2", kNoInput, 0},
    {MAVK_XptFrameBuffer2RGB, "Frame Buf 2", kNoInput, 0},
    {MAVK_XptCSC2VidYUV, "CSC 2", 4, 16},
    {MAVK_XptCSC2VidRGB, "CSC 2", 4, 16},
    {MAVK_XptCSC2KeyYUV, "CSC 2 Key", 4, 24},
    {MAVK_XptMixerVidYUV, "Mixer Vid", 3, 0},
    {MAVK_XptMixerKeyYUV, "Mixer Key", 3, 8},
    {MAVK_XptDuallinkInRGB, "DualLink In", kNoInput, 0},
    {MAVK_XptLUT2RGB, "LUT 2", 4, 8},
    {192, "Analog Out", 2, 0},
    {193, "SDI Out 1", 2, 8},
    {194, "SDI Out 2", 2, 16},
    {195, "Frame Buf In 1", 1, 0},
    {196, "Frame Buf In 2", 4, 0},
    {197, "Mixer Vid Bgd", 3, 16},
    {198, "Mixer Key Bgd", 3, 24},
};

const RoutingModule* Find(int32_t module) {
    for (const RoutingModule& row : kModules) {
        if (row.module == module) return &row;
    }
    return nullptr;
}

}  // namespace

std::string RoutingModuleName(int32_t module) {
    if (const RoutingModule* row = Find(module)) return row->name;
    return fnd::format("??? Unknown output %02x", unsigned(module));
}

int32_t RoutingModuleSource(int32_t module, const CrosspointRegisters& registers) {
    const RoutingModule* row = Find(module);
    if (!row || row->reg == kNoInput) return kNoInput;
    // Example: module 193 uses register index 2, shift 8; with 0x00C30A05 there, (0x00C30A05 >> 8)
    // & 0xFF gives the byte 0x0A before the dual-link remapping below.
    const int32_t source = int32_t((registers[size_t(row->reg)] >> row->shift) & 0xFF);
    // The dual-link output's select reads as its YUV number; it is the RGB side.
    return source == MAVK_XptDuallinkOut ? int32_t(MAVK_XptDuallinkOutRGB) : source;
}
