// The proc-amp adjustments: the card's through the model's proc-amp object,
// stored as doubles under the keys of the slider's set.
#include "model/cardcall.h"
#include "model/cmodel.h"

namespace {

using S = ModelSetting;

// One control of one slider set. The HD hue has no card control.
struct ProcAmpAccess {
    // The preference key the value is stored under, read and written as a double.
    ModelSetting setting;
    // The card setter for this control. It is null for HD hue, so only the stored value changes.
    bool (CMAVKProcAmp::*set)(double);
    // The card getter. For HD saturation this is the Cb getter. When it is null, GetProcAmp
    // answers only the stored value.
    bool (CMAVKProcAmp::*get)(double*);
    // The card's range query, whose defaultValue serves as the fallback and the test for
    // isDefault.
    bool (CMAVKProcAmp::*range)(MAVKRange*);
};

// By control, then SD and HD.
constexpr ProcAmpAccess kProcAmp[4][2] = {
    {{S::ProcAmpSDBrightness, &CMAVKProcAmp::SetSDBrightnessAdjustment,
      &CMAVKProcAmp::GetSDBrightnessAdjustment, &CMAVKProcAmp::GetSDBrightnessAdjustmentRange},
     {S::ProcAmpHDBrightness, &CMAVKProcAmp::SetHDBrightnessAdjustment,
      &CMAVKProcAmp::GetHDBrightnessAdjustment, &CMAVKProcAmp::GetHDBrightnessAdjustmentRange}},
    {{S::ProcAmpSDContrast, &CMAVKProcAmp::SetSDContrastAdjustment,
      &CMAVKProcAmp::GetSDContrastAdjustment, &CMAVKProcAmp::GetSDContrastAdjustmentRange},
     {S::ProcAmpHDContrast, &CMAVKProcAmp::SetHDContrastAdjustment,
      &CMAVKProcAmp::GetHDContrastAdjustment, &CMAVKProcAmp::GetHDContrastAdjustmentRange}},
    {{S::ProcAmpSDSaturation, &CMAVKProcAmp::SetSDSaturationAdjustment,
      &CMAVKProcAmp::GetSDSaturationAdjustment, &CMAVKProcAmp::GetSDSaturationAdjustmentRange},
     {S::ProcAmpHDSaturation, &CMAVKProcAmp::SetHDSaturationAdjustment,
      &CMAVKProcAmp::GetHDSaturationAdjustmentCb, &CMAVKProcAmp::GetHDSaturationAdjustmentRangeCb}},
    {{S::ProcAmpSDHue, &CMAVKProcAmp::SetSDHueAdjustment, &CMAVKProcAmp::GetSDHueAdjustment,
      &CMAVKProcAmp::GetSDHueAdjustmentRange},
     {S::ProcAmpHDHue, nullptr, nullptr, nullptr}},
};

// Only these two sliders pass, so AccessOf's mapping of anything other than SD to the HD column is
// never reached with another value.
bool IsSlider(SLIDER_TYPE slider) { return slider == SLIDER_SD || slider == SLIDER_HD; }

const ProcAmpAccess& AccessOf(int control, SLIDER_TYPE slider) {
    // The row is chosen by the integer value of ProcAmpControl, so the table's rows must stay in
    // that enum's order: brightness, contrast, saturation, hue.
    return kProcAmp[control][slider == SLIDER_SD ? 0 : 1];
}

}  // namespace

// Both a proc-amp object and an open board are needed before any proc-amp card call is made.
bool CModel::ProcAmpOpen() const { return _procAmp != nullptr && _procAmp->BoardOpened(); }

void CModel::SetProcAmp(ProcAmpControl control, SLIDER_TYPE slider, double value) {
    if (!IsSlider(slider)) return;
    const ProcAmpAccess& a = AccessOf(static_cast<int>(control), slider);
    if (ProcAmpOpen() && a.set != nullptr) {
        CardCall([&] { return ((*_procAmp).*a.set)(value); });
    }
    // The value is stored even when the card is closed, the write fails or the control has no card
    // setter.
    StoreDouble(a.setting, value);
}

double CModel::GetProcAmp(ProcAmpControl control, SLIDER_TYPE slider, bool* isDefault, bool hardware) {
    if (!IsSlider(slider)) return 0.0;
    const ProcAmpAccess& a = AccessOf(static_cast<int>(control), slider);
    // HD hue has no card getter, so only its stored value is answered, and isDefault is not
    // touched.
    if (a.get == nullptr) return ReadStoredDouble(a.setting);

    MAVKRange range{};
    // Each call to readRange makes a new CardCall into the proc amp's range query, filling range.
    const auto readRange = [&] { return CardCall([&] { return ((*_procAmp).*a.range)(&range); }); };
    double value = 0.0;
    if (hardware && ProcAmpOpen() && CardCall([&] { return ((*_procAmp).*a.get)(&value); })) {
        // isDefault is true when the range cannot be read or the value equals the range's default.
        if (isDefault != nullptr) *isDefault = !readRange() || value == range.defaultValue;
        return value;
    }
    // On the stored path isDefault is not set. A missing stored value falls back to the card's
    // range default when the proc amp is open and the range reads; otherwise it falls back to the
    // row's default, such as 1.0 for contrast.
    const double fallback =
        ProcAmpOpen() && readRange() ? range.defaultValue : ModelSettingRow(a.setting).doubleDefault;
    return ReadStoredDouble(a.setting, fallback);
}

void CModel::SetProcAmpBrightness(SLIDER_TYPE slider, double value) {
    SetProcAmp(ProcAmpControl::Brightness, slider, value);
}
void CModel::SetProcAmpContrast(SLIDER_TYPE slider, double value) {
    SetProcAmp(ProcAmpControl::Contrast, slider, value);
}
void CModel::SetProcAmpSaturation(SLIDER_TYPE slider, double value) {
    SetProcAmp(ProcAmpControl::Saturation, slider, value);
}
void CModel::SetProcAmpHue(SLIDER_TYPE slider, double value) {
    SetProcAmp(ProcAmpControl::Hue, slider, value);
}

double CModel::GetProcAmpBrightness(SLIDER_TYPE slider, bool* isDefault, bool hardware) {
    return GetProcAmp(ProcAmpControl::Brightness, slider, isDefault, hardware);
}
double CModel::GetProcAmpContrast(SLIDER_TYPE slider, bool* isDefault, bool hardware) {
    return GetProcAmp(ProcAmpControl::Contrast, slider, isDefault, hardware);
}
double CModel::GetProcAmpSaturation(SLIDER_TYPE slider, bool* isDefault, bool hardware) {
    return GetProcAmp(ProcAmpControl::Saturation, slider, isDefault, hardware);
}
double CModel::GetProcAmpHue(SLIDER_TYPE slider, bool* isDefault, bool hardware) {
    return GetProcAmp(ProcAmpControl::Hue, slider, isDefault, hardware);
}

void CModel::SetProcAmpDefaults(SLIDER_TYPE slider, bool keepPreferences) {
    if (_procAmp == nullptr) return;
    // Any slider other than SD loads the HD defaults and is treated as HD from here on.
    if (slider == SLIDER_SD) {
        CardCall([&] { return _procAmp->SetupDefaultProcAmpSD(); });
    } else {
        CardCall([&] { return _procAmp->SetupDefaultProcAmpHD(); });
        slider = SLIDER_HD;
    }
    if (keepPreferences) return;
    // The card's defaults become the stored values.
    for (const ProcAmpControl control : {ProcAmpControl::Brightness, ProcAmpControl::Contrast,
                                         ProcAmpControl::Saturation, ProcAmpControl::Hue}) {
        // Reading with hardware true takes the card's freshly loaded defaults. SetProcAmp then
        // stores each one and also writes it back to the card.
        SetProcAmp(control, slider, GetProcAmp(control, slider, nullptr, true));
    }
}
