// The processing amplifier of the boards that have one: SD brightness,
// contrast, saturation and hue, HD brightness, contrast and Cb and Cr
// saturation. Callers work in user-interface units; each control maps them
// linearly onto its board's register units and back. The values live in
// driver-held registers, which the driver applies and restores.
#pragma once

#include <cstdint>

#include "classes/mavkstatus.h"

// User-interface range of one control.
struct MAVKRange {
    double minimum;
    double maximum;
    double defaultValue;
};

// Register range of one control.
struct MAVKRegisterRange {
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
};

class CMAVKProcAmp : public CMAVKStatus {
public:
    CMAVKProcAmp(uint16_t boardNumber, bool displayErrors, uint16_t boardType);
    ~CMAVKProcAmp() override;

    // True when the open board has the control; otherwise every field is 0.
    bool GetSDBrightnessAdjustmentRange(MAVKRange* range);
    bool GetSDContrastAdjustmentRange(MAVKRange* range);
    bool GetSDSaturationAdjustmentRange(MAVKRange* range);
    bool GetSDHueAdjustmentRange(MAVKRange* range);
    bool GetHDBrightnessAdjustmentRange(MAVKRange* range);
    bool GetHDContrastAdjustmentRange(MAVKRange* range);
    bool GetHDSaturationAdjustmentRangeCb(MAVKRange* range);
    bool GetHDSaturationAdjustmentRangeCr(MAVKRange* range);
    bool GetSDBrightnessAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetSDContrastAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetSDSaturationAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetSDHueAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetHDBrightnessAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetHDContrastAdjustmentRegisterRange(MAVKRegisterRange* range);
    bool GetHDSaturationAdjustmentRegisterRangeCb(MAVKRegisterRange* range);
    bool GetHDSaturationAdjustmentRegisterRangeCr(MAVKRegisterRange* range);

    // A value outside the user-interface range is refused, not clamped.
    bool SetSDBrightnessAdjustment(double value);
    bool SetSDContrastAdjustment(double value);
    bool SetSDSaturationAdjustment(double value);
    bool SetSDHueAdjustment(double value);
    bool SetHDBrightnessAdjustment(double value);
    bool SetHDContrastAdjustment(double value);
    bool SetHDSaturationAdjustmentCb(double value);
    bool SetHDSaturationAdjustmentCr(double value);
    // Cb, then Cr only when Cb took the value.
    bool SetHDSaturationAdjustment(double value);

    bool GetSDBrightnessAdjustment(double* value);
    bool GetSDContrastAdjustment(double* value);
    bool GetSDSaturationAdjustment(double* value);
    bool GetSDHueAdjustment(double* value);
    bool GetHDBrightnessAdjustment(double* value);
    bool GetHDContrastAdjustment(double* value);
    bool GetHDSaturationAdjustmentCb(double* value);
    bool GetHDSaturationAdjustmentCr(double* value);

    // The user-interface default maps to the register default exactly; NaN
    // and values outside the range are refused with registerValue untouched.
    bool CalculateRegisterValue(double uiValue, MAVKRange& range, MAVKRegisterRange& registerRange,
                                int& registerValue);
    // Stores the value in every case but an empty register range; true when
    // it lies within the user-interface range.
    bool CalculateUIValue(double* uiValue, MAVKRange& range, MAVKRegisterRange& registerRange,
                          int registerValue);

    // Each control the board has is set to its default; the controls-
    // initialised flag is written in any case. SetupDefaultProcAmp answers
    // the HD result.
    bool SetupDefaultProcAmpSD();
    bool SetupDefaultProcAmpHD();
    bool SetupDefaultProcAmp();

    bool ProcAmpSDControlsInitialized();
    bool ProcAmpHDControlsInitialized();
    bool ProcAmpAllControlsInitialized();

private:
    enum Control { kSDBrightness, kSDContrast, kSDSaturation, kSDHue, kHDBrightness, kHDContrast,
                   kHDSaturationCb, kHDSaturationCr };
    bool HasControl(Control control);
    bool GetRange(Control control, MAVKRange* range);
    bool GetRegisterRange(Control control, MAVKRegisterRange* range);
    bool SetAdjustment(Control control, double value);
    bool GetAdjustment(Control control, double* value);
    bool SetupDefault(Control control);
};
