// The block diagram's context menus: a right click on a box makes its most
// common setting directly. Each item sends the action of the matching tab
// control with its tag as the value; whether it is enabled and checked is
// decided from the last snapshot each time its menu opens.
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/rules/outputselect.h"
#include "TarnControlPanel/rules/tabitems.h"
#include "classes/mavkboardfeatures.h"

namespace {

using C = MyController;

constexpr C::MenuAction kPrimaryFormatSelect{&C::PrimaryFormatSelect, "PrimaryFormatSelect:"};
constexpr C::MenuAction kSecondaryFormatAndModeSelect{&C::SecondaryFormatAndModeSelect,
                                                     "SecondaryFormatAndModeSelect:"};
constexpr C::MenuAction kDig1OutFormatSelect{&C::Dig1OutFormatSelect, "Dig1OutFormatSelect:"};
constexpr C::MenuAction kDig2OutFormatSelect{&C::Dig2OutFormatSelect, "Dig2OutFormatSelect:"};
constexpr C::MenuAction kAnlgOutFormatSelect{&C::AnlgOutFormatSelect, "AnlgOutFormatSelect:"};
constexpr C::MenuAction kInputVideoSelect{&C::InputVideoSelect, "InputVideoSelect:"};
constexpr C::MenuAction kReferenceSourceSelect{&C::referenceSourceSelect, "referenceSourceSelect:"};

// One item of a context menu: its title, the value its tag carries and
// whether the board has it.
struct ContextItem {
    const char* title;
    int value;
    bool (*present)(const OurBoardInfo&);
};

constexpr bool Always(const OurBoardInfo&) { return true; }

// "Video+Key" comes before "Dual Link", although its select is the higher.
constexpr ContextItem kDig1OutModes[] = {
    {"Primary", MAVK_OUTPUT_SELECT_PRIMARY, Always},
    {"Secondary", MAVK_OUTPUT_SELECT_SECONDARY, Always},
    {"Video+Key", MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY, [](const OurBoardInfo& b) { return b.hasRGBPlusAlphaOut; }},
    {"Dual Link", MAVK_OUTPUT_SELECT_DUAL_LINK, [](const OurBoardInfo& b) { return b.hasDualLink; }},
};
constexpr ContextItem kOtherOutModes[] = {
    {"Primary", MAVK_OUTPUT_SELECT_PRIMARY, Always},
    {"Secondary", MAVK_OUTPUT_SELECT_SECONDARY, Always},
};

// The input menu's items by the board's inputs.
constexpr ContextItem kInputItems[] = {
    {"SDI", MAVK_INPUT_SELECT_INPUT1, [](const OurBoardInfo& b) { return b.videoInputCount == 1; }},
    {"SDI 1", MAVK_INPUT_SELECT_INPUT1, [](const OurBoardInfo& b) { return b.videoInputCount > 1; }},
    {"SDI 2", MAVK_INPUT_SELECT_INPUT2, [](const OurBoardInfo& b) { return b.videoInputCount > 1; }},
    {"Analog", MAVK_INPUT_SELECT_INPUT2,
     [](const OurBoardInfo& b) { return b.videoInputCount <= 1 && b.analogVideoInputCount > 0; }},
    {"Dual Link", MAVK_INPUT_SELECT_DUAL_LINK, [](const OurBoardInfo& b) { return b.hasDualLink; }},
};

// The reference sources: free run, the reference input, the video input.
constexpr ContextItem kRefInItems[] = {{"Free Run", 3, Always}, {"Ref In", 0, Always}, {"Video In", 1, Always}};

void SetCheck(appkit::MenuItem& item, bool on) { item.setState(on ? appkit::OnState : appkit::OffState); }

}  // namespace

void MyController::initContextMenus() {
    const OurBoardInfo& board = *m_pBoardInfo;
    const auto make = [this](const char* title) {
        return m_contextMenus.emplace_back(std::make_unique<appkit::Menu>(title)).get();
    };
    // An output's menu: the heading and the modes, then the heading and the
    // secondary formats.
    const auto makeOutputMenu = [&](const char* title, std::span<const ContextItem> modes, int base,
                                    MenuAction action) {
        appkit::Menu* menu = make(title);
        addContextMenuItems(*menu, "- Output Select -", kDig1OutFormatSelect, kOutputMenuHeadingTag);
        for (const ContextItem& mode : modes) {
            if (mode.present(board)) addContextMenuItems(*menu, mode.title, action, base + mode.value);
        }
        menu->addItem(appkit::MenuItem::separatorItem());
        addContextMenuItems(*menu, "- Secondary Format Select -", kDig1OutFormatSelect, kOutputMenuHeadingTag);
        addFormatMenuItems(*menu, kSecondaryFormatAndModeSelect);
        return menu;
    };

    m_frameBufferContextMenu = make("FrameBuffer");
    addFormatMenuItems(*m_frameBufferContextMenu, kPrimaryFormatSelect);

    if (board.videoOutputCount > 0) {
        m_digialOut1ContextMenu = makeOutputMenu("DigialOut1", kDig1OutModes, kDig1OutMenuBase, kDig1OutFormatSelect);
    }
    if (board.videoOutputCount > 1) {
        m_digialOut2ContextMenu = makeOutputMenu("DigialOut2", kOtherOutModes, kDig2OutMenuBase, kDig2OutFormatSelect);
    }
    if (board.analogVideoOutputCount > 0) {
        m_analogOutContextMenu = makeOutputMenu("AnalgoOut", kOtherOutModes, kAnlgOutMenuBase, kAnlgOutFormatSelect);
    }
    if (board.videoInputCount > 0 || board.analogVideoInputCount > 0) {
        m_inputContextMenu = make("Input");
        for (const ContextItem& input : kInputItems) {
            if (input.present(board)) addContextMenuItems(*m_inputContextMenu, input.title, kInputVideoSelect, input.value);
        }
    }
    m_refInContextMenu = make("RefIn");
    for (const ContextItem& source : kRefInItems) {
        addContextMenuItems(*m_refInContextMenu, source.title, kReferenceSourceSelect, source.value);
    }

    for (const auto& menu : m_contextMenus) setContextMenuTextAttributes(*menu);
}

void MyController::setContextMenuTextAttributes(appkit::Menu& menu) {
    for (appkit::MenuItem* item : menu.itemArray()) {
        if (!item->isSeparatorItem()) {
            item->setAttributedTitle(appkit::AttributedString(item->title(), ContextMenuItemAttributes()));
        }
    }
}

// Format items only for an open card: without one there is nothing to set.
void MyController::addFormatMenuItems(appkit::Menu& menu, MenuAction action) {
    if (!m_bBoardOpen) return;
    for (int32_t format : FormatOrder(m_pBoardInfo->has2KVideo, FormatList::kPrimary)) {
        addMenuItemForFormat(format, menu, action);
    }
}

void MyController::addMenuItemForFormat(int32_t format, appkit::Menu& menu, MenuAction action) {
    if (MAVKBoardCanDoVideoFormat(MAVKBoardID(m_pBoardInfo->boardID), MAVKVideoFormat(format))) {
        addContextMenuItems(menu, VideoFormatName(format), action, format);
    }
}

// No target: validation travels the responder chain to validateMenuItem.
void MyController::addContextMenuItems(appkit::Menu& menu, const std::string& title, MenuAction action, int tag) {
    appkit::MenuItem& item = menu.addItemWithTitle(title);
    item.setAction([this, method = action.method](appkit::Object& sender) { (this->*method)(sender); }, action.name);
    item.setTag(tag);
}

bool MyController::validatPrimaryFormatContextMenuItem(appkit::MenuItem& item) {
    SetCheck(item, item.tag() == m_currentBoardState.primaryOutFormat);
    return true;
}

bool MyController::validateSecondaryFormatContextMenuItem(appkit::MenuItem& item) {
    const BoardState& s = m_currentBoardState;
    const int tag = item.tag();
    if (tag >= kOutputMenuHeadingTag) return false;
    if (tag >= kAnlgOutMenuBase) {
        SetCheck(item, tag - kAnlgOutMenuBase == s.outputFormatSelect[2]);
        return true;
    }
    if (tag >= kDig2OutMenuBase) {
        // Output 1 drives output 2 in dual link and video plus key.
        if (DrivesOutput2(s.outputFormatSelect[0]) || isFormatDualLink372(s.primaryFormat)) return false;
        SetCheck(item, tag - kDig2OutMenuBase == s.outputFormatSelect[1]);
        return true;
    }
    if (tag >= kDig1OutMenuBase) {
        SetCheck(item, tag - kDig1OutMenuBase == s.outputFormatSelect[0]);
        return true;
    }
    SetCheck(item, tag == s.secondaryFormat);
    return testSecondaryFormat(tag, m_bBoardOpen ? s.primaryOutFormat : 0);
}

bool MyController::validateInputContextMenuItem(appkit::MenuItem& item) {
    SetCheck(item, item.tag() == m_currentBoardState.inputSelect);
    return true;
}

bool MyController::validateRefInContextMenuItem(appkit::MenuItem& item) {
    const int32_t source = m_bBoardOpen ? int32_t(m_model->GetDisplayReferenceSource(true)) : 3;
    SetCheck(item, item.tag() == source);
    return true;
}
