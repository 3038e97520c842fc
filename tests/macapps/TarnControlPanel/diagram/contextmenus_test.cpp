// The block diagram's context menus on simulated cards: what each holds
// per board, what validation checks and greys, and what choosing does.
#include <string>
#include <vector>

#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

// Each menu entry is compared by title and tag; a separator is "-" with tag 0. The stream operator
// lets gtest print a failing entry as its quoted title and its tag.
struct Item {
    std::string title;  // "-" for a separator
    int tag;
    friend bool operator==(const Item&, const Item&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Item& item) {
        return out << '"' << item.title << "\" " << item.tag;
    }
};

// A null menu gives an empty list, so the no-card checks can compare a menu the controller may
// never have filled. Separators drop their real tag and get 0, which keeps the expected lists free
// of separator tags.
std::vector<Item> Items(const appkit::Menu* menu) {
    std::vector<Item> items;
    if (!menu) return items;
    for (const appkit::MenuItem* item : menu->itemArray()) {
        items.push_back({item->isSeparatorItem() ? "-" : item->title(), item->isSeparatorItem() ? 0 : item->tag()});
    }
    return items;
}

// The pairs list the tag first, as the format tables do. FormatItems swaps them into Item's
// title-then-tag order and keeps the order given.
std::vector<Item> FormatItems(std::initializer_list<std::pair<int, const char*>> formats) {
    std::vector<Item> items;
    for (const auto& [tag, title] : formats) items.push_back({title, tag});
    return items;
}

// These are the ten formats in the order the menus list them, not in tag order. 625i25 is tag 33
// and sits second; 1080i25 is tag 1 and sits sixth.
const std::vector<Item> kTarn2Formats =
    FormatItems({{32, "525i29.97"}, {33, "625i25"}, {17, "720p50"}, {4, "720p59.94"}, {5, "720p60"}, {1, "1080i25"},
                 {2, "1080i29.97"}, {3, "1080i30"}, {6, "1080sf23.98"}, {7, "1080sf24"}});

// Head is taken by value and extended, so a braced list of output entries can be followed by a
// shared format table without changing that table.
std::vector<Item> Joined(std::vector<Item> head, const std::vector<Item>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class ContextMenus : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    CModel& m() { return *controller->m_model; }
    // The titles of the open menu's checked items, and of its enabled ones.
    static std::vector<std::string> checked(const appkit::Menu& menu) {
        std::vector<std::string> titles;
        for (const appkit::MenuItem* item : menu.itemArray()) {
            if (item->state() == appkit::OnState) titles.push_back(item->title());
        }
        return titles;
    }
    // Separators are skipped, so only real items, headings included, can count as disabled.
    static std::vector<std::string> disabled(const appkit::Menu& menu) {
        std::vector<std::string> titles;
        for (const appkit::MenuItem* item : menu.itemArray()) {
            if (!item->isSeparatorItem() && !item->isEnabled()) titles.push_back(item->title());
        }
        return titles;
    }
};

// On a TARN 2 each menu's items are checked in order. The output menus show their tag ranges:
// 1000s for output 1, 2000s for output 2, 3000s for the analog output, and 4000 for both headings.
TEST_F(ContextMenus, Tarn2) {
    launchTarn2();
    EXPECT_EQ(Items(c().m_inputContextMenu), (std::vector<Item>{{"SDI 1", 0}, {"SDI 2", 1}, {"Dual Link", 2}}));
    EXPECT_EQ(Items(c().m_refInContextMenu), (std::vector<Item>{{"Free Run", 3}, {"Ref In", 0}, {"Video In", 1}}));
    EXPECT_EQ(Items(c().m_frameBufferContextMenu), kTarn2Formats);
    EXPECT_EQ(Items(c().m_digialOut1ContextMenu),
              Joined({{"- Output Select -", 4000}, {"Primary", 1000}, {"Secondary", 1001}, {"Video+Key", 1003},
                      {"Dual Link", 1002}, {"-", 0}, {"- Secondary Format Select -", 4000}},
                     kTarn2Formats));
    EXPECT_EQ(Items(c().m_digialOut2ContextMenu),
              Joined({{"- Output Select -", 4000}, {"Primary", 2000}, {"Secondary", 2001}, {"-", 0},
                      {"- Secondary Format Select -", 4000}},
                     kTarn2Formats));
    EXPECT_EQ(Items(c().m_analogOutContextMenu),
              Joined({{"- Output Select -", 4000}, {"Primary", 3000}, {"Secondary", 3001}, {"-", 0},
                      {"- Secondary Format Select -", 4000}},
                     kTarn2Formats));
    // Titles kept as the menus were named; items in the diagram's small type,
    // sending their tab's action along the responder chain.
    EXPECT_EQ(c().m_digialOut1ContextMenu->title(), "DigialOut1");
    EXPECT_EQ(c().m_analogOutContextMenu->title(), "AnalgoOut");
    // Every item of every context menu is checked: its attributed title matches its plain title
    // and starts with the diagram's menu attributes, and it has no target, so its action goes to
    // whatever responder handles it.
    for (const auto& menu : c().m_contextMenus) {
        for (const appkit::MenuItem* item : menu->itemArray()) {
            if (item->isSeparatorItem()) continue;
            ASSERT_TRUE(item->attributedTitle().has_value()) << item->title();
            EXPECT_EQ(item->attributedTitle()->string(), item->title());
            EXPECT_EQ(item->attributedTitle()->attributesAt(0), ContextMenuItemAttributes());
            EXPECT_EQ(item->target(), nullptr);
        }
    }
    EXPECT_EQ(c().m_digialOut2ContextMenu->itemWithTag(2001)->actionName(), "Dig2OutFormatSelect:");
    // The first item of output 2's menu is the "- Output Select -" heading. The test pins the
    // action that heading carries.
    EXPECT_EQ(c().m_digialOut2ContextMenu->itemAtIndex(0)->actionName(), "Dig1OutFormatSelect:");
    EXPECT_EQ(c().m_analogOutContextMenu->itemWithTag(33)->actionName(), "SecondaryFormatAndModeSelect:");
    EXPECT_EQ(c().m_frameBufferContextMenu->itemWithTag(33)->actionName(), "PrimaryFormatSelect:");
    EXPECT_EQ(c().m_refInContextMenu->itemWithTag(1)->actionName(), "referenceSourceSelect:");
    EXPECT_EQ(c().m_inputContextMenu->itemWithTag(2)->actionName(), "InputVideoSelect:");

    // A click with Control held opens the menu too, and leaves the tab alone.
    c().setTabView(kTabControl);
    HWWidget& fb = *c().m_frameBufferWidget;
    appkit::test::click(fb, {fb.bounds().midX(), fb.bounds().midY()}, appkit::ControlKeyMask);
    EXPECT_EQ(appkit::test::shownMenu(), c().m_frameBufferContextMenu);
    appkit::test::dismissMenu();
    // The Control-click only opened the menu and did not select the frame buffer's tab, as a plain
    // click does.
    EXPECT_EQ(c().m_tabSelect, kTabControl);
}

TEST_F(ContextMenus, OtherBoardsAndNoCard) {
    launchOn(BOARD_ID_TARNNOX);
    EXPECT_EQ(Items(c().m_inputContextMenu), (std::vector<Item>{{"SDI", 0}, {"Analog", 1}}));
    // Six head entries (a heading, Primary, Secondary, Video+Key, a separator, a heading) plus the
    // ten formats. On this board Dual Link is absent, so tag 1002 is missing.
    EXPECT_EQ(Items(c().m_digialOut1ContextMenu).size(), 6u + 10u);  // Video+Key, no Dual Link
    EXPECT_NE(c().m_digialOut1ContextMenu->itemWithTag(1003), nullptr);
    EXPECT_EQ(c().m_digialOut1ContextMenu->itemWithTag(1002), nullptr);
    // The controller goes first and the simulated cards after, so the next launch starts with a
    // new card set and no connection is left open.
    quit();
    sims.reset();

    launchOn(BOARD_ID_VORN2);  // a 2K board runs every format but 8 to 12
    const std::vector<Item> items = Items(c().m_frameBufferContextMenu);
    // A 2K board offers 21 formats. The entries at index 10 and at the end pin where its table
    // places 1080p50 and the last 2K format.
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(items[10], (Item{"1080p50", 18}));
    EXPECT_EQ(items.back(), (Item{"2K1556sf24", 67}));
    quit();
    sims.reset();

    // Without a card the frame buffer menu is empty, output 1's menu keeps only its output
    // choices, and the menus of output 2 and the analog output are never created.
    launchOn(std::nullopt);
    EXPECT_TRUE(Items(c().m_frameBufferContextMenu).empty());
    EXPECT_EQ(Items(c().m_digialOut1ContextMenu),
              (std::vector<Item>{{"- Output Select -", 4000}, {"Primary", 1000}, {"Secondary", 1001}, {"-", 0},
                                 {"- Secondary Format Select -", 4000}}));
    EXPECT_EQ(c().m_digialOut2ContextMenu, nullptr);
    EXPECT_EQ(c().m_analogOutContextMenu, nullptr);
    EXPECT_EQ(Items(c().m_inputContextMenu), (std::vector<Item>{{"SDI", 0}}));
    // Without a card the reference is free run.
    appkit::Menu* refIn = openContextMenu(*c().m_GenlockWidgets[0]);
    ASSERT_EQ(refIn, c().m_refInContextMenu);
    EXPECT_EQ(checked(*refIn), (std::vector<std::string>{"Free Run"}));
    appkit::test::dismissMenu();
}

TEST_F(ContextMenus, ValidationChecksAndGreysFromTheSnapshot) {
    launchTarn2();
    // Picking 525i29.97 (tag 32) as the secondary format gives the output menus below a secondary
    // format to check.
    ChoosePopupItem(*c().m_secondaryFormatPopup, 32);
    appkit::Menu* fb = openContextMenu(*c().m_frameBufferWidget);
    ASSERT_EQ(fb, c().m_frameBufferContextMenu);
    // Only the primary 1080i29.97 is checked, and nothing is greyed while the frame buffer has no
    // conflicting choice.
    EXPECT_EQ(checked(*fb), (std::vector<std::string>{"1080i29.97"}));
    EXPECT_TRUE(disabled(*fb).empty());
    appkit::test::dismissMenu();

    // Output 1 in dual link: output 2's modes grey and keep their marks.
    c().setTabView(kTabDigitalOut);
    // Output 2 on the secondary shows as two checks: its mode, and the secondary format it
    // carries.
    ClickCellWithTag(*c().m_Dig2OutFormatSelect, MAVK_OUTPUT_SELECT_SECONDARY);
    appkit::Menu* out2 = openContextMenu(*c().m_DigitalOutputWidgets[1]);
    ASSERT_EQ(out2, c().m_digialOut2ContextMenu);
    EXPECT_EQ(checked(*out2), (std::vector<std::string>{"Secondary", "525i29.97"}));
    // Formats the secondary rule refuses for 1080i29.97 grey too; a TARN 2
    // turns it into 525i29.97 only.
    EXPECT_EQ(disabled(*out2), (std::vector<std::string>{"- Output Select -", "- Secondary Format Select -", "625i25",
                                                         "720p50", "720p59.94", "720p60", "1080i25", "1080i30",
                                                         "1080sf23.98", "1080sf24"}));
    appkit::test::dismissMenu();
    // Once output 1 is dual link, output 2's mode items (2000, 2001) grey but keep their marks, so
    // the menu still reports what the card holds.
    ClickCellWithTag(*c().m_Dig1OutFormatSelect, MAVK_OUTPUT_SELECT_DUAL_LINK);
    out2 = openContextMenu(*c().m_DigitalOutputWidgets[1]);
    ASSERT_EQ(out2, c().m_digialOut2ContextMenu);
    EXPECT_EQ(checked(*out2), (std::vector<std::string>{"Secondary", "525i29.97"}));
    EXPECT_FALSE(out2->itemWithTag(2000)->isEnabled());
    EXPECT_FALSE(out2->itemWithTag(2001)->isEnabled());
    appkit::test::dismissMenu();
    appkit::Menu* out1 = openContextMenu(*c().m_DigitalOutputWidgets[0]);
    ASSERT_NE(out1, nullptr);
    // Output 1 now checks Dual Link and the shared secondary format. Its heading stays disabled
    // while its Primary item stays choosable.
    EXPECT_EQ(checked(*out1), (std::vector<std::string>{"Dual Link", "525i29.97"}));
    EXPECT_FALSE(out1->itemWithTag(4000)->isEnabled());
    EXPECT_TRUE(out1->itemWithTag(1000)->isEnabled());
    appkit::test::dismissMenu();

    appkit::Menu* input = openContextMenu(*c().m_InputWidgets[0]);
    ASSERT_NE(input, nullptr);
    // Input 1 is the selected input on a fresh TARN 2, so only "SDI 1" is checked.
    EXPECT_EQ(checked(*input), (std::vector<std::string>{"SDI 1"}));
    appkit::test::dismissMenu();
}

TEST_F(ContextMenus, APrimaryWithoutAnItemIsNeverChecked) {
    launchOn(BOARD_ID_VORN2);
    // Choosing tag 2 first gives the primary pop-up a selection before the model is set behind its
    // back.
    ChoosePopupItem(*c().m_primaryFormatPopup, 2);
    // The format is set on the model directly, not through a menu, so the next poll has to pick it
    // up.
    m().SetVideoFormat(MAVKVideoFormat(10));  // 1080p25, which no menu offers
    poll();
    // The snapshot now holds format 10, which matches no menu item's tag.
    ASSERT_EQ(c().m_currentBoardState.primaryFormat, 10);
    appkit::Menu* fb = openContextMenu(*c().m_frameBufferWidget);
    ASSERT_NE(fb, nullptr);
    // Since no item carries that tag, the menu shows no check at all rather than a stale one.
    EXPECT_TRUE(checked(*fb).empty());
    appkit::test::dismissMenu();
}

TEST_F(ContextMenus, EachItemReachesTheCard) {
    launchTarn2();
    // Each choice below goes through the menu as a user would. The result is read back from the
    // model or from the simulated card's values at 10012, 10013 and 10014.
    chooseFromContextMenu(*c().m_frameBufferWidget, "625i25");
    EXPECT_EQ(m().GetVideoFormat(true), MAVKVideoFormat(33));

    // Choosing a format from output 2's menu sets the secondary format (720p50 is tag 17) and also
    // sets the value at 10013 to 1.
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[1], "720p50");
    EXPECT_EQ(m().GetSecondaryVideoFormat(true), MAVKVideoFormat(17));
    EXPECT_EQ(sim().VReg(10013), 1u);
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[0], "Video+Key");
    EXPECT_EQ(sim().VReg(10012), 3u);
    EXPECT_EQ(sim().VReg(10013), 3u);
    // Output 2's secondary format item leaves output 2 to output 1.
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[1], "1080i25");
    EXPECT_EQ(m().GetSecondaryVideoFormat(true), MAVKVideoFormat(1));
    EXPECT_EQ(sim().VReg(10013), 3u);
    // Choosing Primary on output 1 sets the value at 10013 back to 1, undoing what Video+Key left
    // there.
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[0], "Primary");
    EXPECT_EQ(sim().VReg(10013), 1u);
    // A format chosen in output 1's menu sets the secondary format and sets the value at 10012 to
    // 1.
    chooseFromContextMenu(*c().m_DigitalOutputWidgets[0], "720p50");
    EXPECT_EQ(sim().VReg(10012), 1u);
    EXPECT_EQ(m().GetSecondaryVideoFormat(true), MAVKVideoFormat(17));

    chooseFromContextMenu(*c().m_AnalogOutputWidgets[0], "Secondary");
    EXPECT_EQ(sim().VReg(10014), 1u);
    chooseFromContextMenu(*c().m_AnalogOutputWidgets[0], "Primary");
    EXPECT_EQ(sim().VReg(10014), 0u);
    // Like choosing Secondary, choosing a format from the analog output's menu sets the value at
    // 10014 to 1.
    chooseFromContextMenu(*c().m_AnalogOutputWidgets[0], "1080i25");
    EXPECT_EQ(sim().VReg(10014), 1u);

    chooseFromContextMenu(*c().m_InputWidgets[1], "SDI 2");
    // The input menu's "SDI 2" is read back as input 2 being selected.
    EXPECT_EQ(m().GetVideoInputSelect(true), MAVK_INPUT_SELECT_INPUT2);
    chooseFromContextMenu(*c().m_GenlockWidgets[0], "Ref In");
    EXPECT_EQ(m().GetDisplayReferenceSource(true), MAVKReferenceSource(0));
    // The video input with input 2 selected is reference 2, which no item checks.
    chooseFromContextMenu(*c().m_GenlockWidgets[0], "Video In");
    EXPECT_EQ(m().GetDisplayReferenceSource(true), MAVKReferenceSource(2));
    appkit::Menu* refIn = openContextMenu(*c().m_GenlockWidgets[0]);
    ASSERT_NE(refIn, nullptr);
    // Reference source 2 matches none of the Free Run, Ref In or Video In tags, so nothing is
    // checked.
    EXPECT_TRUE(checked(*refIn).empty());
    appkit::test::dismissMenu();

    // A heading, were it ever sent, sets nothing.
    const uint32_t out1 = sim().VReg(10012);
    for (appkit::Menu* menu : {c().m_digialOut1ContextMenu, c().m_digialOut2ContextMenu, c().m_analogOutContextMenu}) {
        // A user can't choose the heading, so its action is sent directly through performAction on
        // the item tagged 4000.
        ASSERT_FALSE(appkit::test::chooseMenuItem("- Output Select -"));
        menu->itemWithTag(4000)->performAction();
        EXPECT_EQ(sim().VReg(10012), out1) << menu->title();
    }
}

}  // namespace
