// The decisions the control panel's tabs, block diagram and poll share:
// which formats go together, which signals lock, what the captions of the
// inputs, the reference, the genlock and the analog output say, whether the
// keyer can work, and where the 2K crop window may lie. Each is a function
// of the board's capability record, the polled snapshot and the few inputs
// it names; nothing here reaches the card.
#pragma once

#include <cstdint>
#include <string>

#include "TarnControlPanel/window/boardstate.h"
#include "TarnControlPanel/diagram/formatlabel.h"
#include "appkit/geometry.h"
#include "classes/mavkboardscan.h"

// ---- Formats -------------------------------------------------------------

// Whether a board can put out `secondary` beside `primary`.
bool testSecondaryFormat(uint32_t boardID, int32_t secondary, int32_t primary);
// Whether the board's converters turn `from` into `to`.
bool canConvertFormat(const OurBoardInfo& board, int32_t from, int32_t to);

// ---- Input and reference captions -----------------------------------------

// The class of a signal at an input: 0 at the primary format, 1 at the
// secondary format when an input converter can bring it to the primary, 2
// otherwise.
ConversionFormatType InputFormatType(const OurBoardInfo& board, const BoardState& state, int32_t format);
// Whether the card's one converter works on the selected input, not on the
// outputs: only while it captures from an input at the secondary format,
// which the converter brings to the primary on its way to the frame buffer
// (the driver runs the bitfile that converts that way round). The outputs
// at the secondary format then show that input as it came.
bool convertsSelectedInput(const OurBoardInfo& board, const BoardState& state);
// Input 0 or 1; 2 (dual link, carried on input 1) and any other index read input 1.
FormatCaption getInputVideoFormatString(const OurBoardInfo& board, const BoardState& state, int32_t index);
FormatCaption getGenlockFormatString(const OurBoardInfo& board, const BoardState& state);

// ---- Analog output ----------------------------------------------------------

FormatCaption getAnalogOutStatusString(const BoardState& state);

// ---- Genlock ----------------------------------------------------------------

// Whether a reference or input at `format` locks the card at its primary format.
bool isGenlockInputOK(bool haveBoard, int32_t primaryFormat, int32_t format);
// The genlock line for a reference source (0 reference, 1 and 2 the inputs,
// 3 free run): the source's name, dark blue when it locks, else dark red.
FormatCaption getGenlockStatusString(uint32_t boardID, bool haveBoard, const BoardState& state, int32_t source);

// ---- Downstream keyer -------------------------------------------------------

// What the keyer works from, gathered by its caller from the model and card.
struct DSKWarningInputs {
    int32_t keyerMode = 0;          // MAVKDSKMode, 0 without a board
    int32_t foregroundFormat = 2;   // MAVKFrameBufferFormat of the foreground
    int32_t backgroundFormat = 1;   // MAVKFrameBufferFormat of a frame-buffer background
    int32_t defaultOutputMode = 0;  // DefaultVideoOutMode, 0 without a board
};

enum DSKState : int {
    kDSKNotKeying = 0,
    kDSKWarning = 1,
    kDSKWorking = 2,
};

struct DSKWarning {
    std::string message;
    DSKState state = kDSKNotKeying;
};

// The first rule that stops the keyer, in order; the empty text and
// "working" when none does.
DSKWarning getDSKWarningMessage(const OurBoardInfo& board, const DSKWarningInputs& inputs,
                                const BoardState& state);

bool frameBufferFormatIsRGB(int32_t format);
bool frameBufferFormatHasAlpha(int32_t format);

// ---- 2K crop (pan mode) ---------------------------------------------------

// The 2K sf formats, the only ones pan mode can crop.
bool isValidPanModeFormat(int32_t format);
// Mode 2 cuts 2048 x 1080, mode 3 1920 x 1080; any other mode nothing.
appkit::Size panGeometrySize(int32_t panMode);
// A mode other than 0, 2 or 3 counts as off.
int32_t ValidPanMode(int32_t panMode);
// The offset kept inside the frame: 0 where the window is larger than the
// frame, and 0 for a coordinate that is not a number.
appkit::Point constrainPanModeOffset(appkit::Point offset, int32_t primaryFormat, int32_t panMode);
