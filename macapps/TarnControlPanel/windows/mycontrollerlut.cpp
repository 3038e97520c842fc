// The Custom LUT window: the user LUT's type, gains and offsets, uploaded
// to the card as they change, and a graph of the three tables the card
// outputs, read back from its colour-correction bank.
#include <array>

#include "TarnControlPanel/windows/lutgaintext.h"
#include "TarnControlPanel/windows/lutgraphview.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

using appkit::Color;

// A gain or an offset of one colour: tags 1 to 6 are the sliders in this
// order, 7 to 12 their fields.
struct LUTControlRow {
    appkit::Slider* MyController::*slider;
    appkit::TextField* MyController::*text;
    // Exactly one of setGain and setOffset is set in each row; LUTSlider, updateLUTWindow and
    // LUTResetButton tell a gain row from an offset row by testing setGain alone, so getGain must
    // be set wherever setGain is.
    void (MyController::*setGain)(float);    // null for an offset
    void (MyController::*setOffset)(int32_t);  // null for a gain
    float (CModel::*getGain)(bool);
    int (CModel::*getOffset)(bool);
};

// Rows follow the tags: slider tag t and field tag t + 6 both land on row (t - 1) % 6, so tags 2
// and 8 are both row 1, red's offset.
constexpr LUTControlRow kLUTControls[] = {
    {&MyController::m_rGainSlider, &MyController::m_rGainTextEdit, &MyController::setRGain, nullptr,
     &CModel::GetUserLUTGainRed, nullptr},
    {&MyController::m_rOffsetSlider, &MyController::m_rOffsetTextEdit, nullptr, &MyController::setROffset, nullptr,
     &CModel::GetUserLUTOffsetRed},
    {&MyController::m_gGainSlider, &MyController::m_gGainTextEdit, &MyController::setGGain, nullptr,
     &CModel::GetUserLUTGainGreen, nullptr},
    {&MyController::m_gOffsetSlider, &MyController::m_gOffsetTextEdit, nullptr, &MyController::setGOffset, nullptr,
     &CModel::GetUserLUTOffsetGreen},
    {&MyController::m_bGainSlider, &MyController::m_bGainTextEdit, &MyController::setBGain, nullptr,
     &CModel::GetUserLUTGainBlue, nullptr},
    {&MyController::m_bOffsetSlider, &MyController::m_bOffsetTextEdit, nullptr, &MyController::setBOffset, nullptr,
     &CModel::GetUserLUTOffsetBlue},
};

constexpr int kSliderTags = 6;
constexpr int kFirstFieldTag = 7;
constexpr int kLastFieldTag = 12;
constexpr int kTableEntries = 1024;
// The title's bank when the card does not say which it outputs.
constexpr uint32_t kUnreadableBank = 99;

// The text colour of a field away from neutral: a gain other than 1 or an offset other than 0.
const Color kAwayFromNeutral = Color::calibrated(0.6f, 0, 0, 1);

// Types 0 and 1 are the only ones whose gain and offset controls get enabled.
bool HasGainAndOffset(int32_t type) { return type == 0 || type == 1; }

// One point per table entry: x is the entry's index and y its value, giving 1024 points from x 0
// to 1023.
appkit::PropertyArray Curve(const std::array<double, kTableEntries>& table) {
    appkit::PropertyArray points;
    points.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) points.emplace_back(appkit::Point{float(i), float(table[i])});
    return points;
}

}  // namespace

void MyController::OpenLUTGraphWindow(appkit::Object&) {
    // The corrector is built once, on first opening; if its constructor throws a long it stays
    // null, and updateLUTGraphView and drawLUTGraph then return at once.
    if (!m_pMAVKColorCorrector) {
        try {
            m_pMAVKColorCorrector = std::make_unique<CMAVKColorCorrection>(
                uint16_t(m_pBoardInfo->boardNumber & 0xFFFF), false, uint16_t(m_pBoardInfo->boardType & 0xFFFF));
        } catch (long) {
            m_pMAVKColorCorrector.reset();
        }
    }
    if (m_pMAVKColorCorrector) {
        // Host access is pointed at a value-initialized bank here; the forced refresh below then
        // points it at the output bank for reading.
        CardCall([&] { return m_pMAVKColorCorrector->SetColorCorrectionHostAccessBank({}); });
    }
    updateLUTWindow(true);
    m_lutGraphWindow->makeKeyAndOrderFront();
}

// The bank and board state are recorded on every call, changed or not, so the next call compares
// against this one; only a change of LUT type, gamma mode or output bank, or force, goes on to
// refresh.
void MyController::updateLUTWindow(bool force) {
    uint32_t bank = 0;
    if (m_pMAVKColorCorrector) {
        CardCall([&] { return m_pMAVKColorCorrector->GetColorCorrectionOutputBank(MAVK_CHANNEL1, &bank); });
    }
    const BoardState& s = m_currentBoardState;
    const bool changed =
        force || s.lutType != m_lastLUTType || s.gammaMode != m_lastGammaMode || bank != m_lastLUTBank;
    m_lastLUTType = s.lutType;
    m_lastGammaMode = s.gammaMode;
    m_lastLUTBank = bank;
    if (!changed) return;

    // With no board open m is null and the controls show neutral values: type 0, gains 1.0,
    // offsets 0.
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    const int32_t type = m ? m->GetUserLUTType(true) : 0;
    const bool custom = s.gammaMode == MAVK_GAMMA_CUSTOM_LUT;
    m_lutSelect->setEnabled(custom);
    m_EnableCustomLUTButton2->setState(custom ? appkit::OnState : appkit::OffState);
    m_lutSelect->selectItemWithTag(type);

    for (const LUTControlRow& row : kLUTControls) {
        appkit::Slider& slider = *(this->*row.slider);
        appkit::TextField& text = *(this->*row.text);
        if (row.setGain) {
            const float gain = m ? (m->*row.getGain)(true) : 1.0f;
            slider.setDoubleValue(gain);
            text.setFloatValue(gain);
            updateLUTGainTextColor(text);
        } else {
            const int offset = m ? (m->*row.getOffset)(true) : 0;
            slider.setIntValue(offset);
            text.setIntValue(offset);
            updateLUTOffsetTextColor(text);
        }
    }
    // Gain and offset controls are usable only for types 0 and 1, and only in custom LUT gamma
    // mode.
    setLUTControlsEnabled(HasGainAndOffset(type) && custom);
    // Here the LUT is uploaded only in custom mode; LUTSlider uploads whenever a board is open.
    if (m && custom) m->UploadUserLUT(m_pMAVKColorCorrector.get());
    updateLUTGraphView();
}

void MyController::setLUTControlsEnabled(bool enabled) {
    m_lutResetButton->setEnabled(enabled);
    for (const LUTControlRow& row : kLUTControls) {
        (this->*row.slider)->setEnabled(enabled);
        (this->*row.text)->setEnabled(enabled);
    }
}

// Host access is set to the bank the last updateLUTWindow recorded before drawLUTGraph reads the
// tables; LUTSlider reaches here without refreshing that bank.
void MyController::updateLUTGraphView() {
    if (!m_pMAVKColorCorrector) return;
    const auto bank = MAVKColorCorrectionHostAccessBank(m_lastLUTBank);
    CardCall([&] { return m_pMAVKColorCorrector->SetColorCorrectionHostAccessBank(bank); });
    drawLUTGraph();
}

void MyController::drawLUTGraph() {
    if (!m_pMAVKColorCorrector) return;
    CMAVKColorCorrection& cc = *m_pMAVKColorCorrector;
    uint32_t bank = 0;
    if (!CardCall([&] { return cc.GetColorCorrectionOutputBank(MAVK_CHANNEL1, &bank); })) bank = kUnreadableBank;
    // The tables start at zero, so any entry the card does not fill is drawn at 0.
    std::array<double, kTableEntries> red{}, green{}, blue{};
    CardCall([&] {
        cc.GetTablesFromHardware(red.data(), green.data(), blue.data());
        return true;
    });

    // All three curves are drawn light grey when the tables are equal entry for entry.
    const bool grey = red == green && green == blue;
    const Color light = Color::calibrated(0.9f, 0.9f, 0.9f, 1);
    const Color labels = Color::calibrated(0.7f, 0.7f, 0.7f, 1);
    // Only the red dictionary carries the background, axes, labels, title, tick counts and the
    // scale of 1024; the others carry just a legend, a colour and data.
    GraphDictionary redCurve{
        {"GraphLegend", "Red"},
        {"GraphColor", grey ? light : Color::calibrated(1, 0, 0, 1)},
        {"GraphBkgdColor", Color::calibrated(0.2f, 0.2f, 0.2f, 1)},
        {"GraphAxisColor", labels},
        {"GraphLabelColor", labels},
        {"GraphXLabel", "In"},
        {"GraphYLabel", "Out"},
        {"GraphTitle", fnd::format("LUT Transfer Function - Bank %d", int(bank))},
        {"GraphXTicks", 9},
        {"GraphYTicks", 9},
        {"GraphXMax", 1024},
        {"GraphYMax", 1024},
        {"GraphData", Curve(red)},
    };
    GraphDictionary greenCurve{{"GraphLegend", "Green"},
                               {"GraphColor", grey ? light : Color::calibrated(0, 1, 0, 1)},
                               {"GraphData", Curve(green)}};
    GraphDictionary blueCurve{{"GraphLegend", "Blue"},
                              {"GraphColor", grey ? light : Color::calibrated(0.3f, 0.3f, 1, 1)},
                              {"GraphData", Curve(blue)}};
    // No legend: the diagonal from (0, 0) to (1023, 1023) is the line where output equals input.
    GraphDictionary diagonal{{"GraphColor", Color::calibrated(0.3f, 0.3f, 0.3f, 1)},
                             {"GraphData", appkit::PropertyArray{appkit::Point{0, 0}, appkit::Point{1023, 1023}}}};

    // The view draws the last curve first: red ends on top, the diagonal under all.
    m_lutGraphView->resetArrays();
    m_lutGraphView->addGraph(std::move(redCurve));
    m_lutGraphView->addGraph(std::move(greenCurve));
    m_lutGraphView->addGraph(std::move(blueCurve));
    m_lutGraphView->addGraph(std::move(diagonal));
    m_lutGraphView->setNeedsDisplay();
}

void MyController::LUTSelectPopup(appkit::Object& sender) {
    const int32_t type = page::selectedTag(sender);
    setLUTControlsEnabled(HasGainAndOffset(type));
    // Stored before the forced refresh, which reads the type back from the model and then enables
    // the controls only in custom LUT mode as well.
    setUserLUTType(type);
    updateLUTWindow(true);
}

void MyController::LUTSlider(appkit::Object& sender) {
    // Handles every slider and field of the LUT window; an unknown tag or a sender that is not a
    // control skips straight to the upload and redraw at the end.
    const int tag = sender.tag();
    auto* control = dynamic_cast<appkit::Control*>(&sender);
    if (control && tag >= 1 && tag <= kLastFieldTag) {
        const LUTControlRow& row = kLUTControls[(tag - 1) % kSliderTags];
        const bool gain = row.setGain != nullptr;
        // With Option held, the sender is set to neutral before anything reads it, so the slider
        // or field value read below is 1.0 or 0.
        if (appkit::Application::currentModifierFlags() & appkit::AlternateKeyMask) {
            // Option-click: back to neutral first.
            if (gain) {
                control->setFloatValue(1.0f);
            } else {
                control->setIntValue(0);
            }
        }
        appkit::Slider& slider = *(this->*row.slider);
        appkit::TextField& text = *(this->*row.text);
        const bool fromField = tag >= kFirstFieldTag;
        if (gain) {
            float value = slider.floatValue();
            if (fromField) {
                // Text that LUTGainFromText refuses gives an empty optional, and nothing is stored
                // or uploaded.
                const std::optional<float> typed = LUTGainFromText(text.stringValue());
                if (!typed) {
                    // Refused: the field shows the stored gain again.
                    text.setFloatValue(m_bBoardOpen ? (m_model.get()->*row.getGain)(false) : 1.0f);
                    return;
                }
                value = *typed;
                slider.setDoubleValue(value);
            } else {
                // A slider move copies its value to the field and recolours it; a typed gain
                // leaves the field's colour as it was.
                text.setFloatValue(value);
                updateLUTGainTextColor(text);
            }
            (this->*row.setGain)(value);
        } else {
            // Typed offsets saturate at the 32-bit limits.
            const int32_t value = fromField ? text.intValue() : slider.intValue();
            // The typed value goes to the slider and is written back to the field, so the field
            // shows the integer it was read as.
            if (fromField) {
                slider.setIntValue(value);
                text.setIntValue(value);
            } else {
                text.setIntValue(value);
                updateLUTOffsetTextColor(text);
            }
            (this->*row.setOffset)(value);
        }
    }
    if (m_bBoardOpen) m_model->UploadUserLUT(m_pMAVKColorCorrector.get());
    updateLUTGraphView();
}

void MyController::LUTResetButton(appkit::Object&) {
    // Sets each control and the model to neutral; the forced refresh then reads the values back
    // from the model and recolours the fields.
    for (const LUTControlRow& row : kLUTControls) {
        const bool gain = row.setGain != nullptr;
        (this->*row.slider)->setDoubleValue(gain ? 1.0 : 0.0);
        if (gain) {
            (this->*row.text)->setFloatValue(1.0f);
            (this->*row.setGain)(1.0f);
        } else {
            (this->*row.text)->setIntValue(0);
            (this->*row.setOffset)(0);
        }
    }
    updateLUTWindow(true);
}

void MyController::updateLUTGainTextColor(appkit::TextField& field) {
    // An exact comparison: a gain of 1.0001 is already shown in the away-from-neutral colour.
    field.setTextColor(field.floatValue() != 1.0f ? kAwayFromNeutral : Color::blackColor());
}

void MyController::updateLUTOffsetTextColor(appkit::TextField& field) {
    field.setTextColor(field.intValue() != 0 ? kAwayFromNeutral : Color::blackColor());
}

void MyController::setUserLUTType(int32_t type) {
    // With no board open each setter does nothing, and the controls keep what they show until the
    // next refresh.
    if (m_bBoardOpen) m_model->SetUserLUTType(type);
}

void MyController::setRGain(float gain) {
    if (m_bBoardOpen) m_model->SetUserLUTGainRed(gain);
}

void MyController::setGGain(float gain) {
    if (m_bBoardOpen) m_model->SetUserLUTGainGreen(gain);
}

void MyController::setBGain(float gain) {
    if (m_bBoardOpen) m_model->SetUserLUTGainBlue(gain);
}

void MyController::setROffset(int32_t offset) {
    if (m_bBoardOpen) m_model->SetUserLUTOffsetRed(offset);
}

void MyController::setGOffset(int32_t offset) {
    if (m_bBoardOpen) m_model->SetUserLUTOffsetGreen(offset);
}

void MyController::setBOffset(int32_t offset) {
    if (m_bBoardOpen) m_model->SetUserLUTOffsetBlue(offset);
}
