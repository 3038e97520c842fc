// The Digital Out tab: what each SDI output carries. Output 1 may take
// output 2 with it into dual link (the two links of one picture) or video
// plus key (the picture and its key); output 2 gets its own select back
// when output 1 leaves that mode.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/rules/outputselect.h"
#include "TarnControlPanel/tabs/pagelayout.h"

namespace {

// Shown in place of the secondary format's name whenever the board's secondary format is 0. It is
// used for both outputs' secondary captions.
constexpr const char kCantConvert[] = "Can't convert";

// A tag with no cell in the matrix is passed over. Callers may therefore name rows that
// removeDig1OutRow has already deleted.
void EnableCell(appkit::Matrix& matrix, int tag, bool enabled) {
    if (appkit::ButtonCell* cell = matrix.cellWithTag(tag)) cell->setEnabled(enabled);
}

}  // namespace

// Rows the board cannot use are pruned before updateDigitalOutTab runs, so the update only fills
// and enables what remains. Output 2's own select is seeded from the board, so that leaving dual
// link or video plus key later has a value to restore.
void MyController::initDigitalOutTab() {
    const OurBoardInfo& board = *m_pBoardInfo;
    // Each row the board cannot use goes, whichever row it is.
    if (board.outputConverterCount == 0) removeDig1OutRow(MAVK_OUTPUT_SELECT_SECONDARY);
    if (!board.hasDualLink) removeDig1OutRow(MAVK_OUTPUT_SELECT_DUAL_LINK);
    if (!board.hasRGBPlusAlphaOut) removeDig1OutRow(MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY);
    if (board.videoOutputCount > 1) {
        // Only an open board can be read; with it closed, m_LastOut2VideoSelect keeps whatever
        // value it already holds.
        if (m_bBoardOpen) {
            const int32_t out2 = int32_t(m_model->GetDigitalOutput2Select(true));
            m_LastOut2VideoSelect = OwnOutput2Select(out2);
        }
        // Without converters output 2 has no secondary choice. The last row of its matrix goes and
        // the caption beside it is blanked.
        if (board.outputConverterCount == 0) {
            deleteLastRowOfMatrix(*m_Dig2OutFormatSelect);
            m_DigOut2SecondaryFormat->setStringValue("");
        }
    } else {
        // A single-output board hides output 2's box entirely, and updateDigitalOutTab returns
        // before touching it.
        m_DigOut2Box->setHidden(true);
    }
    updateDigitalOutTab();
}

// Finds the row whose first-column cell carries the select as its tag, then deletes it. A select
// with no row does nothing, so removing the same row twice is harmless.
void MyController::removeDig1OutRow(int32_t select) {
    appkit::Matrix& matrix = *m_Dig1OutFormatSelect;
    // The captions beside the rows, by select.
    appkit::TextField* const captions[] = {m_DigOut1PrimaryFormat, m_DigOut1SecondaryFormat, m_DigOutDualLinkStatus,
                                           m_DigOutVideoKeyStatus};
    // A cell's tag indexes the captions array directly. Row tags must therefore lie in 0 to 3, in
    // the array's order.
    const auto caption = [&](int row) { return captions[size_t(matrix.cellAtRowColumn(row, 0)->tag())]; };
    int row = 0;
    while (row < matrix.numberOfRows() && matrix.cellAtRowColumn(row, 0)->tag() != select) ++row;
    // No row carries this select, for instance because it was already removed; nothing moves.
    if (row == matrix.numberOfRows()) return;
    // The rows under it move up by one; so do their captions.
    const float height = matrix.cellFrameAtRowColumn(row, 0).size.height;
    for (int below = row + 1; below < matrix.numberOfRows(); ++below) {
        const appkit::Point origin = caption(below)->frame().origin;
        caption(below)->setFrameOrigin({origin.x, origin.y + height});
    }
    // The caption is blanked before the delete, while the row still exists to look it up by tag.
    // The caption view itself stays in the window.
    caption(row)->setStringValue("");
    deleteRowOfMatrix(matrix, row);
}

// Boards without output converters have no secondary rows; the rows they
// keep show as on the others.
void MyController::updateDigitalOutTab() {
    const OurBoardInfo& board = *m_pBoardInfo;
    const BoardState& s = m_currentBoardState;
    const bool converters = board.outputConverterCount > 0;
    const bool twoOutputs = board.videoOutputCount > 1;
    // A secondary format of 0 means the converters have nothing to make. Both outputs' secondary
    // rows are disabled and their captions read Can't convert.
    const bool canConvert = s.secondaryFormat != 0;
    // With converters the outputs carry primaryOutFormat; without them they carry primaryFormat.
    const appkit::AttributedString primary = converters ? getPrimaryOutFormatString() : getPrimaryFormatString();
    const appkit::AttributedString secondary =
        canConvert ? getSecondaryFormatString()
                   : appkit::AttributedString(kCantConvert, FormatLabelAttributes(kFormatTypeSecondary));

    m_DigOut1PrimaryFormat->setAttributedStringValue(primary);
    if (converters) m_DigOut1SecondaryFormat->setAttributedStringValue(secondary);
    // Dual link and video plus key both carry the primary picture, so their captions show the
    // primary format.
    if (board.hasDualLink) m_DigOutDualLinkStatus->setAttributedStringValue(primary);
    if (board.hasRGBPlusAlphaOut) m_DigOutVideoKeyStatus->setAttributedStringValue(primary);
    const int32_t out1 = s.outputFormatSelect[0];
    m_Dig1OutFormatSelect->selectCellWithTag(out1);
    EnableCell(*m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY, canConvert);
    // Everything below concerns output 2, which a single-output board lacks.
    if (!twoOutputs) return;

    m_DigOut2PrimaryFormat->setAttributedStringValue(primary);
    if (converters) m_DigOut2SecondaryFormat->setAttributedStringValue(secondary);
    const bool dualLinkFormat = isFormatDualLink372(s.primaryFormat);
    // Primary and video plus key are re-enabled on every update when the format is not dual link.
    // This undoes the disabling below once a dual-link format is no longer in force.
    if (!dualLinkFormat) {
        EnableCell(*m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_PRIMARY, true);
        EnableCell(*m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY, true);
    }
    // While DrivesOutput2 reports that output 1 leaves output 2 alone, output 2's matrix shows and
    // takes its own select.
    if (!DrivesOutput2(out1)) {
        m_Dig2OutFormatSelect->selectCellWithTag(s.outputFormatSelect[1]);
        m_Dig2OutFormatSelect->setEnabled(true);
        EnableCell(*m_Dig2OutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY, canConvert);
    } else {
        // Output 2 follows output 1 here, so its whole matrix is disabled.
        m_Dig2OutFormatSelect->setEnabled(false);
        // A dual-link format leaves output 1 nothing but dual link.
        if (dualLinkFormat) {
            for (int tag : {MAVK_OUTPUT_SELECT_PRIMARY, MAVK_OUTPUT_SELECT_SECONDARY, MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY}) {
                EnableCell(*m_Dig1OutFormatSelect, tag, false);
            }
        }
    }
}

// A sender that yields no select still refreshes the UI, so the controls fall back to the board's
// state.
void MyController::Dig1OutFormatSelect(appkit::Object& sender) {
    if (const std::optional<int32_t> select = OutputSelectOfSender(sender, kDig1OutMenuBase)) {
        setDig1OutFormatSelect(*select);
    }
    updateUI();
}

void MyController::Dig2OutFormatSelect(appkit::Object& sender) {
    if (const std::optional<int32_t> select = OutputSelectOfSender(sender, kDig2OutMenuBase)) {
        setDig2OutFormatSelect(*select);
    }
    updateUI();
}

// Writes output 1's select, then keeps output 2 in step. Picking a following mode makes output 2
// take it and saves output 2's own select; leaving that mode puts the saved select back.
void MyController::setDig1OutFormatSelect(int32_t select) {
    if (m_bBoardOpen) m_model->SetDigitalOutput1Select(MAVKT2OutputVideoSelect(select));
    // With a model but a closed board, the read below still happens. setDig2OutFormatSelect then
    // writes nothing.
    if (!m_model) return;
    // Output 2's select as it stands: what one mode's step sets, the next sees.
    int32_t out2 = int32_t(m_model->GetDigitalOutput2Select(true));
    const OurBoardInfo& board = *m_pBoardInfo;
    if (board.videoOutputCount <= 1) return;
    struct FollowingMode {
        int32_t select;
        bool present;
    };
    // Example: output 2 follows video plus key and dual link is picked. The first entry restores
    // the saved select into out2. The second entry then saves that restored value, not video plus
    // key, before setting dual link.
    const FollowingMode modes[] = {
        {MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY, board.hasRGBPlusAlphaOut},
        {MAVK_OUTPUT_SELECT_DUAL_LINK, board.hasDualLink},
    };
    for (const FollowingMode& mode : modes) {
        // A mode the board lacks is skipped both for entering and for leaving.
        if (!mode.present) continue;
        if (select == mode.select) {
            setDig2OutFormatSelect(mode.select);
            m_LastOut2VideoSelect = OwnOutput2Select(out2);
            out2 = mode.select;
        } else if (out2 == mode.select) {
            setDig2OutFormatSelect(m_LastOut2VideoSelect);
            out2 = m_LastOut2VideoSelect;
        }
    }
}

void MyController::setDig2OutFormatSelect(int32_t select) {
    if (m_bBoardOpen) m_model->SetDigitalOutput2Select(MAVKT2OutputVideoSelect(select));
}

// Any format passed here is styled as primary; only getSecondaryFormatString uses the secondary
// style.
appkit::AttributedString MyController::getFormatString(int32_t format) const {
    return AttributedCaption({VideoFormatName(format), kFormatTypePrimary});
}

appkit::AttributedString MyController::getPrimaryFormatString() const {
    return getFormatString(m_currentBoardState.primaryFormat);
}

appkit::AttributedString MyController::getPrimaryOutFormatString() const {
    return getFormatString(m_currentBoardState.primaryOutFormat);
}

appkit::AttributedString MyController::getSecondaryFormatString() const {
    return AttributedCaption({VideoFormatName(m_currentBoardState.secondaryFormat), kFormatTypeSecondary});
}
