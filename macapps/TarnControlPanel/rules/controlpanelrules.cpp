/*
 * Decides, from a board's capability record and a polled BoardState, which formats may pair as
 * primary and secondary, which signals lock the card, what the input, reference, genlock and
 * analog-output captions say and how they are classed, whether the downstream keyer can work, and
 * how far a pan-mode crop may move. Small constant tables in the anonymous namespace hold the
 * pairings and lock sets, and each is searched linearly. The caption functions build on
 * InputFormatType, which goes through canConvertFormat and then testSecondaryFormat. No function
 * keeps state between calls, so callers may use them in any order.
 */
#include "TarnControlPanel/rules/controlpanelrules.h"

#include <algorithm>
#include <initializer_list>

#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "classes/mavkfieldtypes.h"
#include "classes/mavktypes.h"
#include "model/modeltypes.h"

namespace {

// Linear search of a braced list; an empty set never matches, so a row with {} allows nothing.
template <typename T>
bool OneOf(T value, std::initializer_list<T> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Secondary formats a primary format allows besides itself; the second set
// only on the TARN 3, whose converters do HD to HD.
struct SecondaryRow {
    int32_t primary;
    std::initializer_list<int32_t> allowed;
    // Consulted only when the board ID equals BOARD_ID_VORN2; on every other board only `allowed`
    // counts.
    std::initializer_list<int32_t> allowedOnVorn2;
};

// Keyed by distinct primaries, so at most one row answers. For example, primary 4 with secondary 2
// fails `allowed` {32} and passes only through {2} on that board.
const SecondaryRow kSecondaryRows[] = {
    {32, {4, 2}, {}}, {33, {17, 1}, {}}, {4, {32}, {2}}, {2, {32}, {4}}, {17, {33}, {1}},
    {1, {33}, {17}},  {5, {}, {3}},      {3, {}, {5}},   {6, {32}, {}},
};

// The reference or input formats that lock each primary format.
struct GenlockRow {
    std::initializer_list<int32_t> primaries;
    std::initializer_list<int32_t> locks;
};

// The first row whose primaries contain the card's primary decides. For example, primary 10 shares
// the {1, 10} row and locks to 1, 10 or 33. Dual-link primaries 18 to 20 never reach this table.
const GenlockRow kGenlockRows[] = {
    {{17}, {17, 33, 1, 10}},        {{33}, {33, 1, 10}}, {{4}, {4, 32, 2, 8}},
    {{32}, {32, 2, 8}},             {{5}, {5, 3, 9}},    {{1, 10}, {1, 10, 33}},
    {{2, 8}, {2, 8, 32}},           {{3, 9}, {3, 9}},    {{6, 11, 13, 15, 66}, {6, 11, 13}},
    {{7, 12, 14, 16, 67}, {7, 12, 14}},
};

// These boards label either input "Video In" in the genlock caption, where the others say "SDI In
// 1" or "SDI In 2".
bool IsVideoInOnly(uint32_t boardID) { return boardID == BOARD_ID_TARNMIRA || boardID == BOARD_ID_TARNNOX; }

// What the keyer's rules look at.
struct DSKContext {
    // References to the caller's objects, valid only while getDSKWarningMessage runs.
    const OurBoardInfo& board;
    const DSKWarningInputs& inputs;
    const BoardState& state;
};

// Only keyer modes 2 and 4 take their background from a video input; other modes never flag it
// here.
bool BackgroundInputBad(const DSKContext& c) {
    const int32_t k = c.inputs.keyerMode;
    if (k != 2 && k != 4) return false;
    // Reads the second input's format when input 2 is selected, and the first for any other
    // select.
    const int32_t g = c.state.inputFormat[c.state.inputSelect == MAVK_INPUT_SELECT_INPUT2 ? 1 : 0];
    return InputFormatType(c.board, c.state, g) == kFormatTypeMismatch;
}

struct DSKRule {
    // A plain function pointer, so the captureless lambdas below convert to it and the table can
    // be constexpr.
    bool (*applies)(const DSKContext&);
    const char* message;
    DSKState state;
};

// Order is priority: getDSKWarningMessage returns the first rule that applies. A dual-link primary
// therefore warns even in capture mode.
constexpr DSKRule kDSKRules[] = {
    {[](const DSKContext& c) { return isFormatDualLink372(c.state.primaryFormat); },
     "Keyer does not support this dual-link format", kDSKWarning},
    {[](const DSKContext& c) { return c.state.boardMode == 1; }, "Board is in capture mode", kDSKNotKeying},
    {[](const DSKContext& c) { return c.inputs.defaultOutputMode == 0 && c.state.qtApp == 0; },
     "Board is in Macintosh Desktop mode", kDSKWarning},
    {[](const DSKContext& c) { return !frameBufferFormatHasAlpha(c.inputs.foregroundFormat); },
     "Foreground video does not have alpha channel", kDSKWarning},
    {BackgroundInputBad, "Background video input is bad", kDSKWarning},
    {[](const DSKContext& c) {
         // Mode 5 keys over the frame buffer, whose format the caller supplies as the background,
         // so both layers being RGB triggers this rule.
         return c.inputs.keyerMode == 5 && frameBufferFormatIsRGB(c.inputs.foregroundFormat) &&
                frameBufferFormatIsRGB(c.inputs.backgroundFormat);
     },
     "Background frame buffer format is RGB", kDSKWarning},
    {[](const DSKContext& c) {
         // On this board, any primary outside 32 to 35 (525 and 625 among them) triggers the
         // warning.
         return c.board.boardID == BOARD_ID_TARNNOX && !(c.state.primaryFormat >= 32 && c.state.primaryFormat <= 35);
     },
     "Foreground video is HD", kDSKWarning},
};

}  // namespace

bool testSecondaryFormat(uint32_t boardID, int32_t secondary, int32_t primary) {
    // A format always pairs with itself, even one missing from the table.
    if (secondary == primary) return true;
    for (const SecondaryRow& row : kSecondaryRows) {
        if (row.primary != primary) continue;
        // Returns from the first matching row; a primary with no row falls out of the loop as
        // false.
        return OneOf(secondary, row.allowed) || (boardID == BOARD_ID_VORN2 && OneOf(secondary, row.allowedOnVorn2));
    }
    return false;
}

bool canConvertFormat(const OurBoardInfo& board, int32_t from, int32_t to) {
    // `to` is tested as a secondary of primary `from`.
    if (!testSecondaryFormat(board.boardID, to, from)) return false;
    const int fromWidth = widthOfFormat(from);
    const int toWidth = widthOfFormat(to);
    // Equal widths need no scaler. Unknown formats have width 0, so two unknown formats pass here.
    if (fromWidth == toWidth) return true;
    // For example, 32 to 4 goes from width 720 to 1280, so it needs at least one up-converter; 4
    // to 32 needs a down-converter.
    return fromWidth < toWidth ? board.upConverterCount > 0 : board.downConverterCount > 0;
}

ConversionFormatType InputFormatType(const OurBoardInfo& board, const BoardState& state, int32_t format) {
    if (format == state.primaryFormat) return kFormatTypePrimary;
    // Conversion is asked from the input's format to the primary. A secondary of 0 never counts,
    // nor does a board without input converters.
    if (format == state.secondaryFormat && canConvertFormat(board, format, state.primaryFormat) &&
        board.inputConverterCount > 0 && state.secondaryFormat != 0) {
        return kFormatTypeSecondary;
    }
    return kFormatTypeMismatch;
}

bool convertsSelectedInput(const OurBoardInfo& board, const BoardState& state) {
    // Bounds inputSelect before it indexes inputFormat; only capture mode converts an input.
    if (state.boardMode != MAVK_MODE_CAPTURE || state.inputSelect < 0 ||
        state.inputSelect >= int32_t(MAVK_INPUT_SELECT_DUAL_LINK))
        return false;
    const int32_t format = state.inputFormat[state.inputSelect];
    return InputFormatType(board, state, format) == kFormatTypeSecondary;
}

FormatCaption getInputVideoFormatString(const OurBoardInfo& board, const BoardState& state, int32_t index) {
    // Only index 1 reads the second entry; every other index reads the first.
    const int32_t format = state.inputFormat[index == 1 ? 1 : 0];
    return {VideoFormatName(format), InputFormatType(board, state, format)};
}

FormatCaption getGenlockFormatString(const OurBoardInfo& board, const BoardState& state) {
    const int32_t format = state.referenceFormat;
    ConversionFormatType type = kFormatTypeMismatch;
    if (format == state.primaryFormat) {
        type = kFormatTypePrimary;
    } else if (format == state.secondaryFormat && board.inputConverterCount > 0 && format != 0) {
        type = kFormatTypeSecondary;
    }
    return {VideoFormatName(format), type};
}

FormatCaption getAnalogOutStatusString(const BoardState& state) {
    // A nonzero select on the analog output (index 2) makes it show the secondary format.
    const bool secondary = state.outputFormatSelect[2] != 0;
    const int32_t format = secondary ? state.secondaryFormat : state.primaryFormat;
    const ConversionFormatType type = secondary ? kFormatTypeSecondary : kFormatTypePrimary;
    switch (state.analogOutType) {
        // Composite names its standard only for 32 and 33; every other format gets the generic
        // title.
        case 0: return {format == 32 ? "NTSC Composite" : format == 33 ? "PAL Composite" : "Composite", type};
        case 1: return {"Comp SMPTE/EBU", type};
        case 2: return {"Comp Betacam", type};
        case 3: return {"Comp RGB", type};
        case 4: return {"Comp RGB-HV", type};
        default: return {"", type};
    }
}

bool isGenlockInputOK(bool haveBoard, int32_t primaryFormat, int32_t format) {
    if (!haveBoard) return false;
    // A dual-link primary locks only to its partner. For example, 18 locks to 1 and not to 18
    // itself.
    if (isFormatDualLink372(primaryFormat)) return format == getPairedFormatDualLink372(primaryFormat);
    for (const GenlockRow& row : kGenlockRows) {
        // The first row containing the primary decides; no row means no lock.
        if (OneOf(primaryFormat, row.primaries)) return OneOf(format, row.locks);
    }
    return false;
}

FormatCaption getGenlockStatusString(uint32_t boardID, bool haveBoard, const BoardState& state, int32_t source) {
    std::string text;
    int32_t format = 0;
    switch (source) {
        // Each comma expression sets both the label and the format it is judged by.
        case 0: text = "Ref In", format = state.referenceFormat; break;
        case 1: text = IsVideoInOnly(boardID) ? "Video In" : "SDI In 1", format = state.inputFormat[0]; break;
        case 2: text = IsVideoInOnly(boardID) ? "Video In" : "SDI In 2", format = state.inputFormat[1]; break;
        // Free run judges the primary against its own row, so it shows as locking only where that
        // row lists the primary among its locks.
        case 3: text = "Freerun", format = state.primaryFormat; break;
        default: break;
    }
    // An unknown source keeps empty text and format 0, which no lock set or dual-link partner
    // contains, so it is classed as a mismatch.
    const bool locks = isGenlockInputOK(haveBoard, state.primaryFormat, format);
    return {text, locks ? kFormatTypePrimary : kFormatTypeMismatch};
}

DSKWarning getDSKWarningMessage(const OurBoardInfo& board, const DSKWarningInputs& inputs,
                                const BoardState& state) {
    // Without video processing, or with the keyer off, the result is the default: empty text and
    // kDSKNotKeying.
    if (!board.hasVideoProcessing || inputs.keyerMode == 0) return {};
    const DSKContext context{board, inputs, state};
    // When no rule applies, the loop ends and the keyer counts as working.
    for (const DSKRule& rule : kDSKRules) {
        if (rule.applies(context)) return {rule.message, rule.state};
    }
    return {"", kDSKWorking};
}

bool frameBufferFormatIsRGB(int32_t format) {
    return format == MAVK_FBF_ARGB || format == MAVK_FBF_RGBA || format == MAVK_FBF_ABGR;
}

// Alpha is assumed for exactly the three formats frameBufferFormatIsRGB accepts.
bool frameBufferFormatHasAlpha(int32_t format) { return frameBufferFormatIsRGB(format); }

bool isValidPanModeFormat(int32_t format) { return OneOf(format, {15, 16, 66, 67}); }

appkit::Size panGeometrySize(int32_t panMode) {
    if (panMode == MAVK_PANMODE_2048x1080) return {2048, 1080};
    if (panMode == MAVK_PANMODE_1920x1080) return {1920, 1080};
    return {0, 0};
}

int32_t ValidPanMode(int32_t panMode) {
    const bool cuts = panMode == MAVK_PANMODE_2048x1080 || panMode == MAVK_PANMODE_1920x1080;
    return cuts ? panMode : int32_t(MAVK_PANMODE_OFF);
}

appkit::Point constrainPanModeOffset(appkit::Point offset, int32_t primaryFormat, int32_t panMode) {
    const appkit::Size frame = geometrySize(primaryFormat);
    const appkit::Size window = panGeometrySize(panMode);
    // "> 0" also turns NaN into 0.
    const auto clamp = [](float value, float room) { return std::min(value > 0 ? value : 0.0f, std::max(room, 0.0f)); };
    return {clamp(offset.x, frame.width - window.width), clamp(offset.y, frame.height - window.height)};
}
