// The Timecode tab: the RP-188 timecode arriving on the selected input and
// which source is read, the output timecode's type and start, the burn-in
// and whether the movie's own timecode is used.
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "foundation/log.h"

namespace {

// The burn-in items; the last three are for debugging.
constexpr page::TaggedTitle kBurnInItems[] = {
    {MAVK_BURNIN_OFF, "Off"},
    {MAVK_BURNIN_TIMECODE, "Timecode"},
    {MAVK_BURNIN_USER_BITS, "User Bits"},
    {MAVK_BURNIN_FRAME_COUNT, "Frame Count"},
    {MAVK_BURNIN_QUICKTIME, "Quick Time"},
};

// Colour of incoming timecode while its reading state is 2.
const appkit::Color kRunningColor{0, 0, 1, 1};

}  // namespace

void MyController::initTimecodeTab() {
    // Clears the previous reading so that the first comparison in updateTimecodeTab starts from
    // nothing.
    m_prevRP188 = {};
    const auto type = m_bBoardOpen ? TimecodeFormat(m_model->GetOutputTimecodeType(true)) : kTimecodeFormat30;
    m_outTimecodeTypePopup->selectItemWithTag(type);
    // The formatter is shared with the output text field, which shows the stored frame count as
    // timecode. setOutputRP188Type keeps its format in step with the output type.
    m_timecodeFormatter = std::make_shared<TimecodeFormatter>();
    m_timecodeFormatter->setTimecodeFormat(type);
    m_outRP188Text->setFormatter(m_timecodeFormatter);
    // The stepper shows channel 1's RP-188 source, and the label repeats the stepper's number.
    m_inRP188Stepper->setIntValue(m_bBoardOpen ? m_model->GetRP188Source(MAVK_CHANNEL1, true) : 0);
    m_inRP188Label->setStringValue(fnd::format("RP-188 Timecode %d:", m_inRP188Stepper->intValue()));
    setupTimecodeBurnInPopup();
    updateOutputTimecodeDisplay();
    updateTimecodeTab();
}

void MyController::updateTimecodeTab() {
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    const auto type = m ? TimecodeFormat(m->GetOutputTimecodeType(true)) : kTimecodeFormat30;

    const int select = m_currentBoardState.inputSelect;
    RP188_STRUCT record{};
    // Input select 1 reads channel 2. Select 0 and dual link (2) read channel 1. ok is false when
    // no board is open or the read fails.
    const bool ok = m && m->GetRP188(select == 1 ? MAVK_CHANNEL2 : MAVK_CHANNEL1, &record);
    CRP188 reading(record, type);
    // RP188ReadingState compares the reading with m_prevRP188; a failed read forces state 0.
    const int state = ok ? CModel::RP188ReadingState(reading, record, &m_prevRP188) : 0;

    // Dual link (select 2) comes in on input 1.
    const int input = select == 1 ? 1 : 0;
    // Timecode shows only for a nonzero reading state on an input that reports a format.
    if (state != 0 && m_currentBoardState.inputFormat[input] != 0) {
        m_inRP188Text->setStringValue(fnd::format("%s  %d", reading.GetRP188CString(), int(reading.GetFieldID())));
        m_inRP188Text->setTextColor(state == 2 ? kRunningColor : appkit::Color::blackColor());
        // With the switch on, the user-bits field shows the Varicam rate from binary groups 4 and
        // 3 and the two active flags instead of the raw user bits.
        if (m_inRP188UBSwitch->state() == appkit::OnState) {
            m_inRP188UBSwitch->setTitle("Varicam:");
            m_inRP188UserBits->setStringValue(fnd::format("%1d%1d fps  %d %d", reading.BinaryGroup(4),
                                                          reading.BinaryGroup(3), int(reading.IsVaricamActiveF0()),
                                                          int(reading.IsVaricamActiveF1())));
        } else {
            m_inRP188UBSwitch->setTitle("User Bits:");
            m_inRP188UserBits->setStringValue(reading.GetRP188UserBitsCString());
        }
    } else {
        m_inRP188Text->setStringValue("--:--:--:--");
        m_inRP188Text->setTextColor(appkit::Color::blackColor());
        m_inRP188UserBits->setStringValue("");
    }

    m_timecodeBurnInModePopup->selectItemWithTag(m ? int(m->GetTimecodeBurnInMode(false)) : 0);
    m_outTimecodeTypePopup->selectItemWithTag(type);
    const bool useQT = m && m->GetUseQTTimecode(false);
    m_timecodeUseQTButton->setState(useQT ? appkit::OnState : appkit::OffState);
    // While the movie's own timecode is used, the output type and start cannot be edited.
    m_outTimecodeTypePopup->setEnabled(!useQT);
    m_outRP188Text->setEnabled(!useQT);
}

void MyController::inRP188ChannelSelect(appkit::Object& sender) {
    setInputRP188ChannelSelect(page::intValueOf(sender));
    updateUI();
}

void MyController::outRP188TypePopup(appkit::Object& sender) {
    setOutputRP188Type(page::selectedTag(sender));
    updateUI();
}

// The field's value is the frame count its formatter made of the text.
void MyController::outRP188TextEntry(appkit::Object& sender) {
    // The formatter's frame count is cast to unsigned before it is stored as the output offset.
    setOutputRP188FrameCount(uint32_t(page::intValueOf(sender)));
    updateUI();
}

void MyController::TimecodeBurnInModePopup(appkit::Object& sender) {
    setTimecodeBurnInMode(page::selectedTag(sender));
    updateUI();
}

void MyController::TimecodeUseQTButton(appkit::Object& sender) {
    setUseQTTimecode(page::intValueOf(sender) > 0);
    updateUI();
}

// The same source goes to both channels, so it applies whichever channel updateTimecodeTab reads.
// The label changes even with no board open.
void MyController::setInputRP188ChannelSelect(int32_t source) {
    if (m_bBoardOpen) {
        m_model->SetRP188Source(MAVK_CHANNEL1, uint8_t(source));
        m_model->SetRP188Source(MAVK_CHANNEL2, uint8_t(source));
    }
    m_inRP188Label->setStringValue(fnd::format("RP-188 Timecode %d:", source));
}

void MyController::setOutputRP188Type(int32_t type) {
    if (m_bBoardOpen) m_model->SetOutputTimecodeType(uint32_t(type));
    // The formatter follows the chosen type even with no board open, so the output field redraws
    // in that format.
    m_timecodeFormatter->setTimecodeFormat(TimecodeFormat(type));
    updateOutputTimecodeDisplay();
}

void MyController::setOutputRP188FrameCount(uint32_t frames) {
    // The output field is then redrawn from the model's offset, or 0 with no board.
    if (m_bBoardOpen) m_model->SetOutputTimecodeOffset(frames);
    updateOutputTimecodeDisplay();
}

void MyController::setTimecodeBurnInMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetTimecodeBurnInMode(MAVKTimecodeBurnInModeType(mode));
}

void MyController::setUseQTTimecode(bool use) {
    if (m_bBoardOpen) m_model->SetUseQTTimecode(use);
}

void MyController::updateOutputTimecodeDisplay() {
    m_outRP188Text->setObjectValue(int64_t(m_bBoardOpen ? m_model->GetOutputTimecodeOffset(true) : 0));
    m_outRP188Text->setNeedsDisplay();
}

// A stored debugging mode is listed even without the debug switch, so that
// it shows, but it cannot be chosen again.
void MyController::setupTimecodeBurnInPopup() {
    // Read before the items are rebuilt, so that the stored mode can be kept in the list and
    // selected again.
    const int stored = m_bBoardOpen ? int(m_model->GetTimecodeBurnInMode(false)) : 0;
    m_timecodeBurnInModePopup->removeAllItems();
    for (const auto& [tag, title] : kBurnInItems) {
        // Without the debug switch, items tagged above MAVK_BURNIN_TIMECODE are skipped, except
        // the stored one. For example, a stored Frame Count is listed but disabled, while the
        // other debugging items are left out.
        if (tag > int(MAVK_BURNIN_TIMECODE) && !m_bDebugTimecode && tag != stored) continue;
        page::addItem(*m_timecodeBurnInModePopup, title, tag, *this);
        m_timecodeBurnInModePopup->lastItem()->setEnabled(tag <= int(MAVK_BURNIN_TIMECODE) || m_bDebugTimecode);
    }
    m_timecodeBurnInModePopup->selectItemWithTag(stored);
}

bool MyController::validateTimeCodeBurnPopupMenuItem(appkit::MenuItem& item) {
    // Applies the same rule as the popup setup, so a stored debugging item cannot be chosen from
    // the menu either.
    return item.tag() <= int(MAVK_BURNIN_TIMECODE) || m_bDebugTimecode;
}
