// The Proc Amp tab: brightness, contrast, saturation and hue of the analog
// input, one set of values for SD signals and one for HD, in the ranges the
// card's proc amp gives; whether all are at unity shows on the diagram's
// analog input.
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

// Compared with BoardState.inputSelect; when it matches, the analog signal's format is read from
// inputFormat[1].
constexpr int32_t kAnalogInputSelect = 1;

// One slider of the tab: its outlets, its enable flag, its ranges, how the
// model reads it and how its text reads.
struct ProcAmpSlider {
    // Pointers to members let one loop over kSliders set up, read and enable all four sliders.
    appkit::Slider* MyController::*slider;
    appkit::TextField* MyController::*text;
    bool MyController::*enable;
    bool (CMAVKProcAmp::*sdRange)(MAVKRange*);
    bool (CMAVKProcAmp::*hdRange)(MAVKRange*);  // null: no HD control
    double (CModel::*get)(SLIDER_TYPE, bool*, bool);
    // Checked on every update, against the board ID and the current ADC mode.
    bool (*boardCanDo)(MAVKBoardID, MAVKMiraVideoADCMode);
    // A printf-style format for the value shown in the slider's text field.
    const char* format;
};

// The hue row has no HD range, so setupSliders leaves hue disabled on HD. Saturation's HD range is
// the Cb one.
constexpr ProcAmpSlider kSliders[] = {
    {&MyController::m_ProcAmpBrightnessSlider, &MyController::m_ProcAmpBrightnessText,
     &MyController::m_ProcAmpBrightnessSliderEnable, &CMAVKProcAmp::GetSDBrightnessAdjustmentRange,
     &CMAVKProcAmp::GetHDBrightnessAdjustmentRange, &CModel::GetProcAmpBrightness,
     MAVKBoardCanDoBrightnessAdjustment, "%3.1f"},
    {&MyController::m_ProcAmpContrastSlider, &MyController::m_ProcAmpContrastText,
     &MyController::m_ProcAmpContrastSliderEnable, &CMAVKProcAmp::GetSDContrastAdjustmentRange,
     &CMAVKProcAmp::GetHDContrastAdjustmentRange, &CModel::GetProcAmpContrast, MAVKBoardCanDoContrastAdjustment,
     "%1.2f"},
    {&MyController::m_ProcAmpSaturationSlider, &MyController::m_ProcAmpSaturationText,
     &MyController::m_ProcAmpSaturationSliderEnable, &CMAVKProcAmp::GetSDSaturationAdjustmentRange,
     &CMAVKProcAmp::GetHDSaturationAdjustmentRangeCb, &CModel::GetProcAmpSaturation,
     MAVKBoardCanDoSaturationAdjustment, "%1.2f"},
    {&MyController::m_ProcAmpHueSlider, &MyController::m_ProcAmpHueText, &MyController::m_ProcAmpHueSliderEnable,
     &CMAVKProcAmp::GetSDHueAdjustmentRange, nullptr, &CModel::GetProcAmpHue, MAVKBoardCanDoHueAdjustment,
     "%2.1f"},
};

// Text colour for a value the model reports as away from its default.
const appkit::Color kAwayFromDefault = appkit::Color::calibrated(0.6f, 0, 0, 1);

}  // namespace

void MyController::initProcAmpTab() { updateProcAmpTab(); }

// Maps the selected input's format number to a slider set: 1–21 gives SLIDER_HD, 32–35 gives
// SLIDER_SD and anything else gives 0. For example, format 33 with the analog input selected gives
// SLIDER_SD.
int32_t MyController::currentInputSliderType() const {
    const BoardState& s = m_currentBoardState;
    const int32_t format = s.inputFormat[s.inputSelect == kAnalogInputSelect ? 1 : 0];
    if (format >= 1 && format <= 21) return SLIDER_HD;
    if (format >= 32 && format <= 35) return SLIDER_SD;
    return 0;
}

// Each slider is first disabled and enabled again only if the card returns a range for it, which
// also becomes the slider's limits. With no board or no proc amp object, the enable flags keep
// their old values. The chosen set is recorded so that updateProcAmpTab rebuilds only on a change.
void MyController::setupSliders(bool hd) {
    m_ProcAmpBox->setTitle(hd ? "HD Analog Input" : "SD Analog Input");
    CMAVKProcAmp* procAmp = m_bBoardOpen ? m_model->ProcAmpObject() : nullptr;
    if (procAmp) {
        for (const ProcAmpSlider& s : kSliders) {
            this->*s.enable = false;
            const auto range = hd ? s.hdRange : s.sdRange;
            MAVKRange r{};
            // A null range pointer skips the call. A failed call leaves the slider's old limits in
            // place and the slider disabled.
            if (range && CardCall([&] { return (procAmp->*range)(&r); })) {
                (this->*s.slider)->setMinValue(r.minimum);
                (this->*s.slider)->setMaxValue(r.maximum);
                this->*s.enable = true;
            }
        }
    }
    if (hd) m_ProcAmpHueSliderEnable = false;
    m_CurrentSliderSetup = hd ? SLIDER_HD : SLIDER_SD;
}

void MyController::setupSDSliders() { setupSliders(false); }

void MyController::setupHDSliders() { setupSliders(true); }

void MyController::updateProcAmpTab() {
    const BoardState& s = m_currentBoardState;
    const bool analog = s.inputSelect == kAnalogInputSelect;
    bool enabled = analog;
    if (analog) {
        const int32_t type = currentInputSliderType();
        // The sliders are rebuilt only when the input's type differs from the recorded setup. Type
        // 0 disables them only inside this branch, that is, when 0 differs from the recorded
        // setup.
        if (type != m_CurrentSliderSetup) {
            if (type == SLIDER_SD) setupSDSliders();
            if (type == SLIDER_HD) setupHDSliders();
            // No signal: the sliders stay as they were, disabled.
            if (type == 0) enabled = false;
        }
    }

    if (analog && m_bBoardOpen) {
        // Unity stays true only if every enabled slider is at its default, and also when no slider
        // is enabled.
        bool unity = true;
        for (const ProcAmpSlider& p : kSliders) {
            if (!(this->*p.enable)) continue;
            // The model sets the flag only for a value read from the card.
            bool atDefault = true;
            // Values are read for the recorded setup, so SD and HD keep separate settings.
            const double value = (*m_model.*p.get)(SLIDER_TYPE(m_CurrentSliderSetup), &atDefault, true);
            (this->*p.slider)->setDoubleValue(value);
            appkit::TextField& text = *(this->*p.text);
            text.setStringValue(fnd::format(p.format, value));
            text.setTextColor(atDefault ? appkit::Color::blackColor() : kAwayFromDefault);
            unity = unity && atDefault;
        }
        // Only the first analog input widget gets the unity flag. It is redrawn only when total
        // unity changed since the last update.
        if (!m_AnalogInputWidgets.empty()) {
            HWAnalogInputWidget& widget = *m_AnalogInputWidgets.front();
            widget.setUnityFlag(unity);
            if (unity != m_bTotalUnity) widget.setNeedsDisplay();
        }
        m_bTotalUnity = unity;
    }

    std::string warning;
    // The analog input is selected but input 2 reports format 0.
    if (analog && s.inputFormat[1] == 0) warning = "No analog input detected";
    if (!analog) {
        // Input select 0 reads as digital and 2 as dual link. Any other non-analog value gets the
        // generic text.
        warning = s.inputSelect == 0   ? "Digital input selected"
                  : s.inputSelect == 2 ? "Dual link input selected"
                                       : "Non-analog input selected";
    }
    m_ProcAmpWarningText->setStringValue(warning);
    // The warning field is hidden whenever there is no warning text.
    m_ProcAmpWarningText->setHidden(warning.empty());

    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    const auto adcMode = MAVKMiraVideoADCMode(s.miraVideoAdcMode);
    // A slider is enabled only when the tab is active for the analog input, the card gave a range
    // for it, and the board can make that adjustment in the current ADC mode.
    for (const ProcAmpSlider& p : kSliders) {
        (this->*p.slider)->setEnabled(enabled && this->*p.enable && p.boardCanDo(board, adcMode));
    }
}

void MyController::ProcAmpUnityButton(appkit::Object&) {
    // Resets the values of the current SD or HD set only; updateUI then reloads them into the
    // sliders.
    if (m_bBoardOpen) m_model->SetProcAmpDefaults(SLIDER_TYPE(m_CurrentSliderSetup), false);
    updateUI();
}

void MyController::ProcAmpBrightnessSlider(appkit::Object& sender) {
    // The current setup is passed so that the value goes to the SD or the HD set the slider was
    // built for.
    setProcAmpBrightness(page::doubleValueOf(sender), m_CurrentSliderSetup);
    updateUI();
}

void MyController::ProcAmpContrastSlider(appkit::Object& sender) {
    setProcAmpContrast(page::doubleValueOf(sender), m_CurrentSliderSetup);
    updateUI();
}

void MyController::ProcAmpSaturationSlider(appkit::Object& sender) {
    setProcAmpSaturation(page::doubleValueOf(sender), m_CurrentSliderSetup);
    updateUI();
}

void MyController::ProcAmpHueSlider(appkit::Object& sender) {
    setProcAmpHue(page::doubleValueOf(sender), m_CurrentSliderSetup);
    updateUI();
}

void MyController::setProcAmpBrightness(double value, int32_t type) {
    // Like the other proc amp setters, this does nothing when no board is open.
    if (m_bBoardOpen) m_model->SetProcAmpBrightness(SLIDER_TYPE(type), value);
}

void MyController::setProcAmpContrast(double value, int32_t type) {
    if (m_bBoardOpen) m_model->SetProcAmpContrast(SLIDER_TYPE(type), value);
}

void MyController::setProcAmpSaturation(double value, int32_t type) {
    if (m_bBoardOpen) m_model->SetProcAmpSaturation(SLIDER_TYPE(type), value);
}

void MyController::setProcAmpHue(double value, int32_t type) {
    if (m_bBoardOpen) m_model->SetProcAmpHue(SLIDER_TYPE(type), value);
}
