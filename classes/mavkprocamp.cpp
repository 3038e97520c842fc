/*
 * Drives each processing-amplifier control through a table indexed by Control. Each entry gives
 * where the control exists, its user-interface and register ranges, and the card methods that
 * write and read its register. The public per-control methods only pick a Control and forward to
 * the private helpers. HasControl gates every helper on the board ID read from the card.
 * SetAdjustment converts through CalculateRegisterValue and writes, while GetAdjustment reads,
 * takes the word as signed and converts back through CalculateUIValue. The SetupDefault methods
 * write each default, then the chroma offsets and the controls-initialised flag.
 */
#include "classes/mavkprocamp.h"

#include <cmath>
#include <limits>

namespace {

// One control: where it exists, its two ranges and its driver-held register.
struct ProcAmpControl {
    // Only BOARD_ID_TARNNOX has every control; BOARD_ID_TARNMIRA has the entries marked true here,
    // the four SD ones. Any other board has none.
    bool onMira;  // every control exists on Nox; the SD ones on Mira too
    // Minimum, maximum and default, in the units callers pass to the setters and get back from the
    // getters.
    MAVKRange ui;
    MAVKRegisterRange reg;
    // Called on the object with ->*, so SetAdjustment and GetAdjustment need no switch over the
    // controls.
    bool (CMAVKCard::*write)(uint32_t);
    bool (CMAVKCard::*read)(uint32_t*);
};

// In the order of CMAVKProcAmp::Control. HD brightness tops out at 1022, and
// the HD Cb default differs from contrast's and Cr's.
constexpr ProcAmpControl kControls[] = {
    {true, {-100.0, 100.0, 0.0}, {-128, 127, 0}, &CMAVKCard::WriteSDBrightnessAdjustment,
     &CMAVKCard::ReadSDBrightnessAdjustment},
    {true, {0.0, 1.99, 1.0}, {0, 255, 128}, &CMAVKCard::WriteSDContrastAdjustment,
     &CMAVKCard::ReadSDContrastAdjustment},
    {true, {0.0, 1.99, 1.0}, {0, 255, 128}, &CMAVKCard::WriteSDSaturationAdjustment,
     &CMAVKCard::ReadSDSaturationAdjustment},
    {true, {-90.0, 90.0, 0.0}, {-128, 127, 0}, &CMAVKCard::WriteSDHueAdjustment,
     &CMAVKCard::ReadSDHueAdjustment},
    {false, {-6.8, 107.0, 0.0}, {0, 1022, 61}, &CMAVKCard::WriteHDBrightnessAdjustment,
     &CMAVKCard::ReadHDBrightnessAdjustment},
    {false, {0.0, 4.092, 1.0}, {0, 1023, 250}, &CMAVKCard::WriteHDContrastAdjustment,
     &CMAVKCard::ReadHDContrastAdjustment},
    {false, {0.0, 3.99, 1.0}, {0, 1023, 256}, &CMAVKCard::WriteHDSaturationAdjustmentCb,
     &CMAVKCard::ReadHDSaturationAdjustmentCb},
    {false, {0.0, 4.092, 1.0}, {0, 1023, 250}, &CMAVKCard::WriteHDSaturationAdjustmentCr,
     &CMAVKCard::ReadHDSaturationAdjustmentCr},
};

// Written to both SD chroma offset registers whenever the SD saturation default is set up.
constexpr uint32_t kSDChromaOffset = 128;
// Written to the HD Cb offset after the Cb saturation default, and to the HD Cr offset after the
// Cr one.
constexpr uint32_t kHDChromaOffset = 512;

}  // namespace

// All state lives in the base class; this class only adds the table-driven conversions.
CMAVKProcAmp::CMAVKProcAmp(uint16_t boardNumber, bool displayErrors, uint16_t boardType)
    : CMAVKStatus(boardNumber, displayErrors, boardType) {}

CMAVKProcAmp::~CMAVKProcAmp() = default;

// The board ID is read on every call. A board that is not open answers BOARD_ID_NOT_FOUND and so
// has no control. The control must be a valid enum value, since it indexes kControls unchecked.
bool CMAVKProcAmp::HasControl(Control control) {
    const MAVKBoardID board = GetBoardID();
    return board == BOARD_ID_TARNNOX || (kControls[control].onMira && board == BOARD_ID_TARNMIRA);
}

// Zeroes all fields of a control the board lacks, so a caller never sees stale range data
// alongside a false answer.
bool CMAVKProcAmp::GetRange(Control control, MAVKRange* range) {
    const bool has = HasControl(control);
    *range = has ? kControls[control].ui : MAVKRange{0.0, 0.0, 0.0};
    return has;
}

// Follows the same rule as GetRange: the table's register range when the board has the control,
// all zeros otherwise.
bool CMAVKProcAmp::GetRegisterRange(Control control, MAVKRegisterRange* range) {
    const bool has = HasControl(control);
    *range = has ? kControls[control].reg : MAVKRegisterRange{0, 0, 0};
    return has;
}

// Maps linearly and truncates toward zero. For SD brightness (-100..100 onto -128..127), 50 gives
// 150/200*255-128 = 63.25, stored as 63. -50 gives 63.75-128 = -64.25, stored as -64.
bool CMAVKProcAmp::CalculateRegisterValue(double uiValue, MAVKRange& range,
                                          MAVKRegisterRange& registerRange, int& registerValue) {
    if (std::isnan(uiValue) || uiValue < range.minimum || uiValue > range.maximum) return false;
    // An empty user-interface range would divide by zero, so it falls back to the register default
    // instead. The exact default shortcut avoids rounding: HD brightness's 0 would compute to
    // 61.07, and the shortcut gives 61 directly.
    if (range.maximum == range.minimum || uiValue == range.defaultValue) {
        registerValue = registerRange.defaultValue;
        return true;
    }
    const double mapped = (uiValue - range.minimum) / (range.maximum - range.minimum) *
                              (double(registerRange.maximum) - registerRange.minimum) +
                          registerRange.minimum;
    // Only a caller's own ranges can put the result outside an int.
    if (!(mapped > std::numeric_limits<int>::min() - 1.0 &&
          mapped < std::numeric_limits<int>::max() + 1.0)) {
        // The test is written as a negated in-range check, so a NaN result, as from infinite
        // caller ranges, is refused too. registerValue stays untouched.
        return false;
    }
    registerValue = static_cast<int>(mapped);
    return true;
}

// Maps the register value back linearly. For SD hue (-128..127 onto -90..90), -128 gives -90, 127
// gives 90 and 64 gives 192/255*180-90, about 45.5. The register default returns the
// user-interface default with no arithmetic.
bool CMAVKProcAmp::CalculateUIValue(double* uiValue, MAVKRange& range,
                                    MAVKRegisterRange& registerRange, int registerValue) {
    double value = range.defaultValue;
    if (registerValue != registerRange.defaultValue) {
        // A non-default value in an empty register range cannot be mapped without dividing by
        // zero, so it answers false and leaves *uiValue unset.
        if (registerRange.minimum == registerRange.maximum) return false;
        value = (double(registerValue) - registerRange.minimum) /
                    (double(registerRange.maximum) - registerRange.minimum) *
                    (range.maximum - range.minimum) +
                range.minimum;
    }
    *uiValue = value;
    // A register value beyond the register range maps outside the user-interface range. The value
    // is still stored, and the answer is false.
    return value >= range.minimum && value <= range.maximum;
}

// Both range lookups pass the same HasControl test, so the second never fails alone; the board ID
// is just read twice.
bool CMAVKProcAmp::SetAdjustment(Control control, double value) {
    MAVKRange range;
    MAVKRegisterRange registerRange;
    if (!GetRange(control, &range) || !GetRegisterRange(control, &registerRange)) return false;
    int registerValue = 0;
    if (!CalculateRegisterValue(value, range, registerRange, registerValue)) return false;
    const auto write = kControls[control].write;
    // A negative register value travels as its two's-complement word: -64 goes as 0xFFFFFFC0. The
    // answer is the card write's own result.
    return (this->*write)(static_cast<uint32_t>(registerValue));
}

// False when the board lacks the control or the register read fails. In either case *value is not
// written.
bool CMAVKProcAmp::GetAdjustment(Control control, double* value) {
    MAVKRange range;
    MAVKRegisterRange registerRange;
    if (!GetRange(control, &range) || !GetRegisterRange(control, &registerRange)) return false;
    uint32_t word = 0;
    const auto read = kControls[control].read;
    if (!(this->*read)(&word)) return false;
    // Signed controls hold two's-complement words: 0xFFFFFF80 is -128.
    return CalculateUIValue(value, range, registerRange, static_cast<int32_t>(word));
}

// Range getters differ only in the Control they name; the board check is left to GetRange.
bool CMAVKProcAmp::GetSDBrightnessAdjustmentRange(MAVKRange* r) { return GetRange(kSDBrightness, r); }
bool CMAVKProcAmp::GetSDContrastAdjustmentRange(MAVKRange* r) { return GetRange(kSDContrast, r); }
bool CMAVKProcAmp::GetSDSaturationAdjustmentRange(MAVKRange* r) { return GetRange(kSDSaturation, r); }
bool CMAVKProcAmp::GetSDHueAdjustmentRange(MAVKRange* r) { return GetRange(kSDHue, r); }
bool CMAVKProcAmp::GetHDBrightnessAdjustmentRange(MAVKRange* r) { return GetRange(kHDBrightness, r); }
bool CMAVKProcAmp::GetHDContrastAdjustmentRange(MAVKRange* r) { return GetRange(kHDContrast, r); }
bool CMAVKProcAmp::GetHDSaturationAdjustmentRangeCb(MAVKRange* r) {
    return GetRange(kHDSaturationCb, r);
}
bool CMAVKProcAmp::GetHDSaturationAdjustmentRangeCr(MAVKRange* r) {
    return GetRange(kHDSaturationCr, r);
}

// Register-range getters answer zeros and false on boards without the control, the same as the
// user-interface ones.
bool CMAVKProcAmp::GetSDBrightnessAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kSDBrightness, r);
}
bool CMAVKProcAmp::GetSDContrastAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kSDContrast, r);
}
bool CMAVKProcAmp::GetSDSaturationAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kSDSaturation, r);
}
bool CMAVKProcAmp::GetSDHueAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kSDHue, r);
}
bool CMAVKProcAmp::GetHDBrightnessAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kHDBrightness, r);
}
bool CMAVKProcAmp::GetHDContrastAdjustmentRegisterRange(MAVKRegisterRange* r) {
    return GetRegisterRange(kHDContrast, r);
}
bool CMAVKProcAmp::GetHDSaturationAdjustmentRegisterRangeCb(MAVKRegisterRange* r) {
    return GetRegisterRange(kHDSaturationCb, r);
}
bool CMAVKProcAmp::GetHDSaturationAdjustmentRegisterRangeCr(MAVKRegisterRange* r) {
    return GetRegisterRange(kHDSaturationCr, r);
}

// Each setter answers false when the board lacks the control or the value falls outside its range,
// and then writes nothing.
bool CMAVKProcAmp::SetSDBrightnessAdjustment(double v) { return SetAdjustment(kSDBrightness, v); }
bool CMAVKProcAmp::SetSDContrastAdjustment(double v) { return SetAdjustment(kSDContrast, v); }
bool CMAVKProcAmp::SetSDSaturationAdjustment(double v) { return SetAdjustment(kSDSaturation, v); }
bool CMAVKProcAmp::SetSDHueAdjustment(double v) { return SetAdjustment(kSDHue, v); }
bool CMAVKProcAmp::SetHDBrightnessAdjustment(double v) { return SetAdjustment(kHDBrightness, v); }
bool CMAVKProcAmp::SetHDContrastAdjustment(double v) { return SetAdjustment(kHDContrast, v); }
bool CMAVKProcAmp::SetHDSaturationAdjustmentCb(double v) {
    return SetAdjustment(kHDSaturationCb, v);
}
bool CMAVKProcAmp::SetHDSaturationAdjustmentCr(double v) {
    return SetAdjustment(kHDSaturationCr, v);
}
// A false answer may still have changed a register: when Cb took the value and Cr refused it, Cb
// keeps the new value.
bool CMAVKProcAmp::SetHDSaturationAdjustment(double v) {
    return SetHDSaturationAdjustmentCb(v) && SetHDSaturationAdjustmentCr(v);
}

// Each getter answers false when the board lacks the control, the read fails, or the converted
// value lies outside the range. In the last case *value still holds the converted number.
bool CMAVKProcAmp::GetSDBrightnessAdjustment(double* v) { return GetAdjustment(kSDBrightness, v); }
bool CMAVKProcAmp::GetSDContrastAdjustment(double* v) { return GetAdjustment(kSDContrast, v); }
bool CMAVKProcAmp::GetSDSaturationAdjustment(double* v) { return GetAdjustment(kSDSaturation, v); }
bool CMAVKProcAmp::GetSDHueAdjustment(double* v) { return GetAdjustment(kSDHue, v); }
bool CMAVKProcAmp::GetHDBrightnessAdjustment(double* v) { return GetAdjustment(kHDBrightness, v); }
bool CMAVKProcAmp::GetHDContrastAdjustment(double* v) { return GetAdjustment(kHDContrast, v); }
bool CMAVKProcAmp::GetHDSaturationAdjustmentCb(double* v) {
    return GetAdjustment(kHDSaturationCb, v);
}
bool CMAVKProcAmp::GetHDSaturationAdjustmentCr(double* v) {
    return GetAdjustment(kHDSaturationCr, v);
}

// True means the board has the control, not that the write succeeded, since SetAdjustment's result
// is dropped. The default always maps exactly to the register default.
bool CMAVKProcAmp::SetupDefault(Control control) {
    MAVKRange range;
    if (!GetRange(control, &range)) return false;
    SetAdjustment(control, range.defaultValue);
    return true;
}

// The two chroma offsets depend on saturation being present, which on Nox and Mira goes with every
// SD control. Their write results are ignored, and only the flag write decides the answer.
bool CMAVKProcAmp::SetupDefaultProcAmpSD() {
    SetupDefault(kSDBrightness);
    SetupDefault(kSDContrast);
    if (SetupDefault(kSDSaturation)) {
        WriteSDCbOffsetAdjustment(kSDChromaOffset);
        WriteSDCrOffsetAdjustment(kSDChromaOffset);
    }
    SetupDefault(kSDHue);
    // Without a connection the flag cannot be written; the card accessors
    // would throw, and this class answers false instead.
    return BoardOpened() && WriteSDProcAmpControlsInitialized(1);
}

// Each HD offset is tied to its own saturation control. On Mira no HD control exists, so nothing
// is written but the flag, and only while the board is open.
bool CMAVKProcAmp::SetupDefaultProcAmpHD() {
    SetupDefault(kHDBrightness);
    SetupDefault(kHDContrast);
    if (SetupDefault(kHDSaturationCb)) WriteHDCbOffsetAdjustment(kHDChromaOffset);
    if (SetupDefault(kHDSaturationCr)) WriteHDCrOffsetAdjustment(kHDChromaOffset);
    return BoardOpened() && WriteHDProcAmpControlsInitialized(1);
}

// The SD result is discarded, so a failed SD flag write does not show in the answer.
bool CMAVKProcAmp::SetupDefaultProcAmp() {
    SetupDefaultProcAmpSD();
    return SetupDefaultProcAmpHD();
}

// False when the board is not open, the read fails, or the flag reads zero.
bool CMAVKProcAmp::ProcAmpSDControlsInitialized() {
    uint32_t flag = 0;
    return BoardOpened() && ReadSDProcAmpControlsInitialized(&flag) && flag != 0;
}

bool CMAVKProcAmp::ProcAmpHDControlsInitialized() {
    uint32_t flag = 0;
    return BoardOpened() && ReadHDProcAmpControlsInitialized(&flag) && flag != 0;
}

// The HD flag is not read at all when the SD check already answered false.
bool CMAVKProcAmp::ProcAmpAllControlsInitialized() {
    return ProcAmpSDControlsInitialized() && ProcAmpHDControlsInitialized();
}
