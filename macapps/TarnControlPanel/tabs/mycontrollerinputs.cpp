// The Inputs tab: the video input, the audio input and which pair of it
// comes first, and the analog video input's signal type. Embedded audio
// follows the video input, and so does a display reference that locks to
// an input.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "TarnControlPanel/rules/tabitems.h"
#include "model/cardcall.h"

namespace {

// The reference sources that lock to an input.
constexpr int32_t kReferenceInput1 = 1;
constexpr int32_t kReferenceInput2 = 2;

// Which group an embedded select names on the other input.
struct EmbeddedPair {
    uint32_t input1;
    uint32_t input2;
};

constexpr EmbeddedPair kEmbeddedPairs[] = {
    {MAVK_AUDIO_INPUT_EMBEDDED_1_8, MAVK_AUDIO_INPUT2_EMBEDDED_1_8},
    {MAVK_AUDIO_INPUT_EMBEDDED_9_16, MAVK_AUDIO_INPUT2_EMBEDDED_9_16},
};

// An audio select as input 1's group, for the pop-up that shows both inputs' groups alike.
uint32_t AsInput1Group(uint32_t select) {
    for (const EmbeddedPair& pair : kEmbeddedPairs) {
        if (select == pair.input2) return pair.input1;
    }
    return select;
}

uint32_t AsInput2Group(uint32_t select) {
    for (const EmbeddedPair& pair : kEmbeddedPairs) {
        if (select == pair.input1) return pair.input2;
    }
    return select;
}

}  // namespace

// Trims the input-select matrix to the board before filling the pop-ups, then calls
// updateInputsTab. Each deleteLastRowOfMatrix call removes whatever row is last at that moment. A
// board with neither dual link nor a second input therefore loses two rows.
void MyController::initInputsTab() {
    const OurBoardInfo& board = *m_pBoardInfo;
    // Without dual link, the bottom row goes and the dual-link status caption is blanked.
    if (!board.hasDualLink) {
        deleteLastRowOfMatrix(*m_InputSelectButtons);
        m_InDualLinkStatus->setStringValue("");
    }
    if (board.videoInputCount + board.analogVideoInputCount <= 1) {
        deleteLastRowOfMatrix(*m_InputSelectButtons);
        m_InSDI2Format->setStringValue("");
    } else if (board.videoInputCount == 1 && board.analogVideoInputCount >= 1) {
        m_InputSelectButtons->cellWithTag(MAVK_INPUT_SELECT_INPUT1)->setTitle("SDI");
        m_InputSelectButtons->cellWithTag(MAVK_INPUT_SELECT_INPUT2)->setTitle("Analog");
    }

    initAudioInputPopup();
    // The raw stored audio select is passed on, or 0 when no board is open, so the map pop-up
    // lists only the maps that source's channel count allows.
    updateAudioInputMapPopupWithSource(m_bBoardOpen ? uint32_t(m_model->GetAudioInputSelect(true)) : 0);

    // Without an analog input, the analog controls are hidden and the input-select box moves by
    // +20 in x and −12 in y. The move is taken from its frame as it is now, so it happens on every
    // call.
    if (board.analogVideoInputCount > 0) {
        m_AnlgInTypePopup->removeAllItems();
        for (const MenuChoice& type : AnalogInputTypeChoices()) page::addItem(*m_AnlgInTypePopup, type.title, type.tag, *this);
    } else {
        m_AnlgInControls->setHidden(true);
        appkit::Point origin = m_InputSelectBox->frame().origin;
        m_InputSelectBox->setFrameOrigin({origin.x + 20, origin.y - 12});
    }
    updateInputsTab();
}

// Every value shown here comes from m_currentBoardState or, while a board is open, from the model;
// nothing is written back.
void MyController::updateInputsTab() {
    const BoardState& s = m_currentBoardState;
    m_InSDI1Format->setAttributedStringValue(getInputVideoFormatString(0));
    // A board with one input has no row for a second one to caption.
    if (m_pBoardInfo->videoInputCount + m_pBoardInfo->analogVideoInputCount > 1) {
        m_InSDI2Format->setAttributedStringValue(getInputVideoFormatString(1));
    }
    if (m_pBoardInfo->hasDualLink) {
        // The dual-link status shows a format only when input 1 carries the primary format and
        // input 2 carries the same. Any other combination shows the mismatch dashes.
        if (s.inputFormat[0] == s.primaryFormat && s.inputFormat[1] == s.inputFormat[0]) {
            m_InDualLinkStatus->setAttributedStringValue(getInputVideoFormatString(0));
        } else {
            m_InDualLinkStatus->setAttributedStringValue(
                appkit::AttributedString("  ----", FormatLabelAttributes(kFormatTypeMismatch)));
        }
    }

    // A dual-link primary format comes in on both inputs: only dual link remains.
    const bool singleInputs = !isFormatDualLink372(s.primaryFormat);
    for (int tag : {MAVK_INPUT_SELECT_INPUT1, MAVK_INPUT_SELECT_INPUT2}) {
        // The null check skips a tag for which the matrix returns no cell.
        if (appkit::ButtonCell* cell = m_InputSelectButtons->cellWithTag(tag)) cell->setEnabled(singleInputs);
    }
    m_InputSelectButtons->selectCellWithTag(s.inputSelect);

    // With no board open, m is null and each pop-up falls back to the item tagged 0.
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    if (m_pBoardInfo->analogVideoInputCount > 0) {
        m_AnlgInTypePopup->selectItemWithTag(m ? int(m->GetAnalogInputType(true)) : 0);
    }
    // A stored MAVK_AUDIO_INPUT2_EMBEDDED_1_8 selects the MAVK_AUDIO_INPUT_EMBEDDED_1_8 item. The
    // pop-up lists input 1's groups for both inputs.
    m_AudioInputSelect->selectItemWithTag(m ? int(AsInput1Group(m->GetAudioInputSelect(true))) : 0);
    m_AudioInputMapPopup->selectItemWithTag(m ? int(m->GetAudioMapSelect(true)) : 0);
}

void MyController::initAudioInputPopup() {
    // The choices depend on the board and its breakout hardware; kBreakoutNone is used when no
    // board is open.
    const int breakout = m_bBoardOpen ? m_model->GetBreakoutHardware() : kBreakoutNone;
    m_AudioInputSelect->removeAllItems();
    for (const MenuChoice& source : AudioInputChoices(*m_pBoardInfo, breakout)) {
        page::addItem(*m_AudioInputSelect, source.title, source.tag, *this);
    }
}

// Rebuilds the map pop-up for a source's channel count and resets a stored map that the source
// cannot feed. For example, with channels 2 and a map needing 8, 2 < 8, so the map is set to 0.
void MyController::updateAudioInputMapPopupWithSource(uint32_t source) {
    const uint32_t channels = AudioSourceChannels(*m_pBoardInfo, source);
    m_AudioInputMapPopup->removeAllItems();
    for (const MenuChoice& map : AudioMapChoices(source, channels)) {
        page::addItem(*m_AudioInputMapPopup, map.title, map.tag, *this);
    }
    const uint32_t map = m_bBoardOpen ? uint32_t(m_model->GetAudioMapSelect(true)) : 0;
    // When no board is open, map is 0 and setInputAudioMapSelect writes nothing.
    if (channels < AudioMapChannelsNeeded(map)) setInputAudioMapSelect(0);
}

uint32_t MyController::numActualAudioChannels() {
    uint32_t channels = 0;
    // Yields 0 when no board is open, and also when CardCall reports the query failed, whatever
    // was written into channels.
    if (m_bBoardOpen && !CardCall([&] { return m_model->GetNumberAudioChannels(&channels); })) channels = 0;
    return channels;
}

// Each action handler here reads the sender's chosen tag or value, applies it through its set…
// method, and then calls updateUI to redraw from the new state.
void MyController::InputVideoSelect(appkit::Object& sender) {
    setInputVideoSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::InputAudioSelect(appkit::Object& sender) {
    setInputAudioSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::InputAudioMapSelect(appkit::Object& sender) {
    setInputAudioMapSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::AnalogInputFormatSelect(appkit::Object& sender) {
    setInputAnalogFormatpSelect(page::selectedTag(sender));
    updateUI();
}

// The video select is written first, so that setInputAudioSelect reads the new input when it picks
// an audio group. A display reference locked to one input moves to the other when the picture
// moves there. Other reference sources are left alone.
void MyController::setInputVideoSelect(int32_t select) {
    if (!m_bBoardOpen) return;
    CModel& m = *m_model;
    m.SetVideoInputSelect(MAVKT2InputVideoSelect(select));
    // Embedded audio follows the picture to its input.
    setInputAudioSelect(int32_t(m.GetAudioInputSelect(true)));
    const int32_t reference = int32_t(m.GetDisplayReferenceSource(true));
    if (reference == kReferenceInput1 && select == MAVK_INPUT_SELECT_INPUT2) {
        setDisplayReferenceSourceSelect(kReferenceInput2);
    } else if (reference == kReferenceInput2 &&
               (select == MAVK_INPUT_SELECT_INPUT1 || select == MAVK_INPUT_SELECT_DUAL_LINK)) {
        setDisplayReferenceSourceSelect(kReferenceInput1);
    }
}

// Any video select other than input 2, dual link included, maps the audio to input 1's group. With
// no board open, the select is used unconverted, only to rebuild the map pop-up.
void MyController::setInputAudioSelect(int32_t select) {
    uint32_t source = uint32_t(select);
    if (m_bBoardOpen) {
        const bool input2 = m_model->GetVideoInputSelect(true) == MAVK_INPUT_SELECT_INPUT2;
        source = input2 ? AsInput2Group(source) : AsInput1Group(source);
        m_model->SetAudioInputSelect(MAVKT2InputAudioSelect(source));
    }
    updateAudioInputMapPopupWithSource(source);
}

void MyController::setInputAudioMapSelect(int32_t map) {
    if (m_bBoardOpen) m_model->SetAudioMapSelect(MAVKT2AudioMapSelect(map));
}

void MyController::setInputAnalogFormatpSelect(int32_t type) {
    if (m_bBoardOpen) m_model->SetAnalogInputType(MAVKT2AnalogType(type));
}

bool MyController::validateAudioInputMapMenuItem(appkit::MenuItem& item) {
    // Judged against the card's reported channel count, which is 0 when no board is open or the
    // query fails.
    return AudioMapItemEnabled(item.title(), numActualAudioChannels());
}

void MyController::deleteLastRowOfMatrix(appkit::Matrix& matrix) {
    // An empty matrix is left as it is.
    if (matrix.numberOfRows() > 0) deleteRowOfMatrix(matrix, matrix.numberOfRows() - 1);
}

void MyController::deleteRowOfMatrix(appkit::Matrix& matrix, int row) {
    // The origin is the lower-left corner: raised by the row's height, the
    // top edge stays put.
    appkit::Point origin = matrix.frame().origin;
    // The height has to be read before removeRow, while the row still exists.
    origin.y += matrix.cellFrameAtRowColumn(row, 0).size.height;
    matrix.removeRow(row);
    // sizeToCells shrinks the frame to the remaining rows, and setFrameOrigin then puts back the
    // raised origin.
    matrix.sizeToCells();
    matrix.setFrameOrigin(origin);
}
