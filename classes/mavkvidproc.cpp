/*
 * Drives the card's video processor through its control registers. The crosspoint, channel mode,
 * output mode and split mode setters go through ModifyRegister, which reads the register, clears
 * the field's mask, ORs in the new bits and writes the word back, so other fields sharing the
 * register survive. Getters read through ReadOrZero and shift their field out. The split and slit
 * setters first read the split control register to learn the current mode, then size the wipe from
 * the active raster with SpanOf and write slope and position in one word that keeps the mode bits.
 * SetupDefaultVidProc and DisableVidProc chain the setters into two fixed configurations.
 */
#include "classes/mavkvidproc.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// Register 10: four crosspoints of four bits.
constexpr uint32_t kForegroundVideoShift = 0;
constexpr uint32_t kBackgroundVideoShift = 4;
constexpr uint32_t kForegroundKeyShift = 8;
constexpr uint32_t kBackgroundKeyShift = 12;
constexpr uint32_t kCrosspointMask = 0xF;

// Register 9.
constexpr uint32_t kCh1ProcessingMask = 0x3F;
constexpr uint32_t kCh1ModeShift = 2;
constexpr uint32_t kCh1ModeMask = 0x3;
constexpr uint32_t kCh2OutputShift = 8;
constexpr uint32_t kCh2OutputMask = 0x3;

// The processing code written for each MAVKCh1VidProcMode, and the mode each
// read-back code (bits 2-3) stands for.
constexpr uint32_t kCh1ProcessingCodes[] = {5, 9, 1};
// Indexed by bits 2-3 of register 9. Code 5 (0101) reads back as 1, which is mix; 9 (1001) reads
// as 2, which is split; 1 (0001) reads as 0, which is MODE2. A 3 there matches no code and reads
// as unknown.
constexpr MAVKCh1VidProcMode kCh1ModeOfCode[] = {MAVK_CH1VIDPROC_MODE2, MAVK_CH1VIDPROC_MIX,
                                                 MAVK_CH1VIDPROC_SPLIT, MAVK_CH1VIDPROC_UNKNOWN};

// Register 12: mode in bits 30-31, slope in 16-29, position in 2-15.
constexpr uint32_t kSplitModeShift = 30;
constexpr uint32_t kSplitModeBits = 0xC0000000;
constexpr uint32_t kSlopeShift = 16;
constexpr uint32_t kPositionShift = 2;
constexpr uint32_t kFieldMask14 = 0x3FFF;
// A hard edge uses this slope unchanged; softer edges divide it by the edge width, so an edge of
// 359 positions gives 8191 / 359 = 22.
constexpr uint32_t kHardEdgeSlope = 8191;

// Register 13: Cb, luma above black and Cr, ten bits each.
constexpr uint32_t kMask10 = 0x3FF;

// Rounds a 16.16 product half away from zero; bias is 32768 for the
// position and 32769 for the slit width.
int64_t RoundFixed(int64_t product, int64_t bias) {
    // With bias 32768, 1440 × 0x8000 = 47185920 gives (47185920 + 32768) >> 16 = 720, and -98304
    // (-1.5) gives -((32768 + 98304) >> 16) = -2. The negative branch shifts a positive value and
    // negates it, since shifting a negative sum would round toward minus infinity.
    return product + (bias - 32768) >= 0 ? (product + bias) >> 16 : -((65536 - bias - product) >> 16);
}

// modeBits must already sit in bits 30-31; both parameter setters pass them masked from their own
// register read.
uint32_t SplitWord(uint32_t modeBits, uint32_t slope, uint32_t position) {
    // The fields are masked so that no slope or position, however far out,
    // reaches the mode bits or its neighbour.
    return modeBits | (slope & kFieldMask14) << kSlopeShift | (position & kFieldMask14) << kPositionShift;
}

}  // namespace

// The span of a wipe in position units and the fixed offset the card adds.
struct CMAVKVidProc::WipeSpan {
    uint32_t span;
    uint32_t offset;
};

namespace {

// A measured width or height equal to size selects span and offset: an active width of 1920 along
// the line gives span 1920 and offset 8, and a height of 576 down the frame gives 289 and 8.
struct RasterSpan {
    int32_t size;
    uint32_t span;
    uint32_t offset;
};

// Along the line by the active width, down the frame by the active height.
constexpr RasterSpan kAlongLine[] = {{720, 1440, 8}, {1280, 1280, 8}, {1920, 1920, 8}};
constexpr RasterSpan kDownFrame[] = {{486, 244, 8}, {576, 289, 8}, {720, 721, 7}, {1080, 1081, 7}};

}  // namespace

CMAVKVidProc::CMAVKVidProc(uint16_t boardNumber, bool displayErrors, uint16_t boardType)
    : CMAVKTestPattern(boardNumber, displayErrors, boardType, false) {}

CMAVKVidProc::~CMAVKVidProc() = default;

// Read-modify-write of one register through member-function pointers, so each register's own
// accessors are used. Nothing is written when the board is closed or the read fails, and the
// result is the write's.
bool CMAVKVidProc::ModifyRegister(bool (CMAVKCard::*read)(uint32_t*),
                                  bool (CMAVKCard::*write)(uint32_t), uint32_t clearMask,
                                  uint32_t setBits) {
    uint32_t value = 0;
    // Without a read there is nothing sound to write back.
    if (!_boardOpened || !(this->*read)(&value)) return false;
    return (this->*write)((value & ~clearMask) | setBits);
}

// Answers 0 for a closed board and for a failed read alike, so a read-back 0 cannot be told from a
// failure.
uint32_t CMAVKVidProc::ReadOrZero(bool (CMAVKCard::*read)(uint32_t*)) {
    uint32_t value = 0;
    if (!_boardOpened || !(this->*read)(&value)) return 0;
    return value;
}

// The four bits at shift are cleared and the value, masked to four bits, is put in their place;
// the other three crosspoints in register 10 are written back as read.
bool CMAVKVidProc::SetCrosspoint(uint32_t shift, MAVKCrosspoint crosspoint) {
    return ModifyRegister(&CMAVKCard::ReadVideoProcessingControlCrosspoint,
                          &CMAVKCard::WriteVideoProcessingControlCrosspoint, kCrosspointMask << shift,
                          (crosspoint & kCrosspointMask) << shift);
}

MAVKCrosspoint CMAVKVidProc::GetCrosspoint(uint32_t shift) {
    const uint32_t value = ReadOrZero(&CMAVKCard::ReadVideoProcessingControlCrosspoint);
    return static_cast<MAVKCrosspoint>((value >> shift) & kCrosspointMask);
}

bool CMAVKVidProc::SetForegroundVideoCrosspoint(MAVKCrosspoint c) { return SetCrosspoint(kForegroundVideoShift, c); }
bool CMAVKVidProc::SetBackgroundVideoCrosspoint(MAVKCrosspoint c) { return SetCrosspoint(kBackgroundVideoShift, c); }
bool CMAVKVidProc::SetForegroundKeyCrosspoint(MAVKCrosspoint c) { return SetCrosspoint(kForegroundKeyShift, c); }
bool CMAVKVidProc::SetBackgroundKeyCrosspoint(MAVKCrosspoint c) { return SetCrosspoint(kBackgroundKeyShift, c); }
MAVKCrosspoint CMAVKVidProc::GetForegroundVideoCrosspoint() { return GetCrosspoint(kForegroundVideoShift); }
MAVKCrosspoint CMAVKVidProc::GetBackgroundVideoCrosspoint() { return GetCrosspoint(kBackgroundVideoShift); }
MAVKCrosspoint CMAVKVidProc::GetForegroundKeyCrosspoint() { return GetCrosspoint(kForegroundKeyShift); }
MAVKCrosspoint CMAVKVidProc::GetBackgroundKeyCrosspoint() { return GetCrosspoint(kBackgroundKeyShift); }

bool CMAVKVidProc::SetCh1VidProcMode(MAVKCh1VidProcMode mode) {
    // Modes 0-2 index kCh1ProcessingCodes; any other value writes code 0, clearing all six
    // processing bits.
    const uint32_t code = mode < std::size(kCh1ProcessingCodes) ? kCh1ProcessingCodes[mode] : 0;
    return ModifyRegister(&CMAVKCard::ReadVideoProcessingControl, &CMAVKCard::WriteVideoProcessingControl,
                          kCh1ProcessingMask, code);
}

MAVKCh1VidProcMode CMAVKVidProc::GetCh1VidProcMode() {
    uint32_t value = 0;
    // A closed board or a failed read answers the unknown mode rather than 0, since 0 is mix.
    if (!_boardOpened || !ReadVideoProcessingControl(&value)) return MAVK_CH1VIDPROC_UNKNOWN;
    return kCh1ModeOfCode[(value >> kCh1ModeShift) & kCh1ModeMask];
}

bool CMAVKVidProc::SetCh2OutputMode(MAVKCh2OutputMode mode) {
    // Only modes 1 and 2 are shifted into bits 8-9; mode 0 and any other value clear the field.
    const uint32_t bits = (mode == MAVK_CH2OUTPUT_MODE1 || mode == MAVK_CH2OUTPUT_MODE2) ? mode << kCh2OutputShift : 0;
    return ModifyRegister(&CMAVKCard::ReadVideoProcessingControl, &CMAVKCard::WriteVideoProcessingControl,
                          kCh2OutputMask << kCh2OutputShift, bits);
}

MAVKCh2OutputMode CMAVKVidProc::GetCh2OutputMode() {
    const uint32_t value = ReadOrZero(&CMAVKCard::ReadVideoProcessingControl);
    return static_cast<MAVKCh2OutputMode>((value >> kCh2OutputShift) & kCh2OutputMask);
}

bool CMAVKVidProc::SetSplitMode(MAVKSplitMode mode) {
    // The mode is masked to two bits, so values above 3 wrap; slope and position in bits 0-29 are
    // kept.
    return ModifyRegister(&CMAVKCard::ReadSplitControl, &CMAVKCard::WriteSplitControl, kSplitModeBits,
                          (mode & 0x3u) << kSplitModeShift);
}

MAVKSplitMode CMAVKVidProc::GetSplitMode() {
    // Shifting by 30 leaves only the two mode bits, so no mask is needed; a failed read answers
    // MAVK_SPLIT_ALONG_LINE (0).
    return static_cast<MAVKSplitMode>(ReadOrZero(&CMAVKCard::ReadSplitControl) >> kSplitModeShift);
}

CMAVKVidProc::WipeSpan CMAVKVidProc::SpanOf(MAVKSplitMode mode) {
    SIZE size{0, 0};
    // The call's result is not checked. If size stays 0 by 0, no table row matches.
    GetActiveFramebufferSize(&size);
    // Along-line modes measure the active width against kAlongLine; down-frame modes measure the
    // height against kDownFrame.
    const bool alongLine = mode == MAVK_SPLIT_ALONG_LINE || mode == MAVK_SLIT_ALONG_LINE;
    const int32_t measured = alongLine ? size.width : size.height;
    for (const RasterSpan& r : alongLine ? std::span<const RasterSpan>(kAlongLine) : std::span<const RasterSpan>(kDownFrame))
        if (r.size == measured) return {r.span, r.offset};
    // A raster in neither table gives span and offset 0, so the wipe position is written as 0.
    return {0, 0};
}

bool CMAVKVidProc::SetSplitParameters(int32_t position, int32_t softness) {
    uint32_t control = 0;
    if (!_boardOpened || !ReadSplitControl(&control)) return false;
    const auto mode = static_cast<MAVKSplitMode>(control >> kSplitModeShift);
    if (mode != MAVK_SPLIT_ALONG_LINE && mode != MAVK_SPLIT_DOWN_FRAME) return false;
    const WipeSpan s = SpanOf(mode);

    // The card's arithmetic is unsigned 32-bit throughout.
    const uint32_t pos = (s.span * static_cast<uint32_t>(position) + 32768) >> 16;
    uint32_t edge = 1;
    if (softness != 0) {
        // The edge is limited by the distance to the nearer end and by a quarter of the span: at
        // 720 of 1440, h = min(720, 360) = 360.
        uint32_t h = pos <= s.span / 2 ? pos : s.span - pos;
        h = std::min(h, s.span / 4);
        if (h != 0) {
            // Softness is a 16.16 fraction of h - 1, so 0x10000 with h = 360 gives edge 359. An
            // edge that rounds to 0 becomes 1, which keeps the slope division below defined.
            edge = (((h - 1) * static_cast<uint32_t>(softness) + 32769) >> 16) & 0xFFFF;
            if (edge == 0) edge = 1;
        }
    }
    // The position is moved back by half the edge and the card's offset is added. In the example
    // above the slope is 8191 / 359 = 22 and the position 720 - 179 + 8 = 549; with softness 0
    // they are 8191 and 728.
    return WriteSplitControl(SplitWord(control & kSplitModeBits, kHardEdgeSlope / edge, pos - edge / 2 + s.offset));
}

bool CMAVKVidProc::SetSlitParameters(int32_t start, int32_t width) {
    uint32_t control = 0;
    if (!_boardOpened || !ReadSplitControl(&control)) return false;
    const auto mode = static_cast<MAVKSplitMode>(control >> kSplitModeShift);
    if (mode != MAVK_SLIT_ALONG_LINE && mode != MAVK_SLIT_DOWN_FRAME) return false;
    const WipeSpan s = SpanOf(mode);

    // A width rounding to 0 becomes 1 so the slope division is defined.
    const int64_t pos = RoundFixed(int64_t{s.span} * start, 32768);
    int64_t w = RoundFixed((int64_t{s.span} - 1) * width, 32769);
    if (w == 0) w = 1;
    // Width 0 keeps the hard-edge slope. Width 0x8000 on a 1440 span gives w = (1439 × 32768 +
    // 32769) >> 16 = 720 and slope 8191 / 720 = 11.
    const uint32_t slope = width == 0 ? kHardEdgeSlope : kHardEdgeSlope / static_cast<uint32_t>(w);
    // Unlike the split, the position is not moved back by half the edge; only the card's offset is
    // added.
    return WriteSplitControl(SplitWord(control & kSplitModeBits, slope, static_cast<uint32_t>(pos + s.offset)));
}

bool CMAVKVidProc::SetMixCoefficient(int32_t coefficient) {
    // The signed coefficient is written as its 32-bit pattern with no read first; a closed board
    // answers false without writing.
    return _boardOpened && WriteMixerCoefficient(static_cast<uint32_t>(coefficient));
}

int32_t CMAVKVidProc::GetMixCoefficient() {
    return static_cast<int32_t>(ReadOrZero(&CMAVKCard::ReadMixerCoefficient));
}

bool CMAVKVidProc::SetMatteColor(YCbCr10BitPixel color) {
    // The register holds luma above black.
    const uint32_t luma = color.y > 63 ? color.y - 64u : 0u;
    // Cb in bits 0-9, luma in 10-19 and Cr in 20-29; bits 30-31 stay 0.
    const uint32_t word = (color.cb & kMask10) | (luma & kMask10) << 10 | (color.cr & kMask10) << 20;
    return _boardOpened && WriteFlatMatteValue(word);
}

bool CMAVKVidProc::SetupDefaultVidProc() {
    // Half of the 16.16 span, which places the split in the middle of the raster.
    constexpr int32_t kCentre = 0x8000;
    SetForegroundVideoCrosspoint(MAVK_CROSSPOINT_CHANNEL1);
    SetForegroundKeyCrosspoint(MAVK_CROSSPOINT_CHANNEL1);
    SetBackgroundVideoCrosspoint(MAVK_CROSSPOINT_INPUT1);
    SetBackgroundKeyCrosspoint(MAVK_CROSSPOINT_INPUT1);
    SetCh1VidProcMode(MAVK_CH1VIDPROC_SPLIT);
    // Writes only when register 12 already holds a split mode; with a slit mode it answers false
    // and writes nothing. Like the other calls here, its result is not returned, only the mix
    // coefficient write's.
    SetSplitParameters(kCentre, 0);
    return SetMixCoefficient(0x10000);
}

bool CMAVKVidProc::DisableVidProc() {
    SetForegroundVideoCrosspoint(MAVK_CROSSPOINT_CHANNEL1);
    SetForegroundKeyCrosspoint(MAVK_CROSSPOINT_CHANNEL1);
    SetBackgroundVideoCrosspoint(MAVK_CROSSPOINT_CHANNEL2);
    SetBackgroundKeyCrosspoint(MAVK_CROSSPOINT_CHANNEL2);
    SetCh1VidProcMode(MAVK_CH1VIDPROC_MIX);
    // No split parameters are set here, and only the last write's result is returned.
    return SetMixCoefficient(0x10000);
}
