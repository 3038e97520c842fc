/*
 * Tests RouteMenuValidation, which walks a table of routes (a pop-up outlet or a menu outlet,
 * paired with a validator) and lets the first route that matches the item decide whether it is
 * enabled. StandIn serves as both window delegate and item validator, and records which validator
 * answered each call. The first test fixes the order of the routes and the highlight state, then
 * checks which validator is asked and what is returned. The second test opens a real pop-up in a
 * window and checks that its items reach the delegate through the responder chain.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TarnControlPanel/window/menuvalidation.h"
#include "appkit/testharness.h"
#include "appkit/window.h"

namespace {

using appkit::MenuItem;

// A controller with two pop-ups and a context menu, whose validators say
// who was asked.
struct StandIn : appkit::WindowDelegate, appkit::MenuItemValidator {
    // Outlets stay null until the test connects them. A null outlet matches no item, so with all
    // three null every item falls through and is enabled.
    appkit::PopUpButton* first = nullptr;
    appkit::PopUpButton* second = nullptr;
    appkit::Menu* context = nullptr;
    std::vector<std::string> asked;

    // Each validator records its name before returning, so the test can see who answered. The
    // pop-up validators always disable the item.
    bool validateFirst(MenuItem&) { return asked.push_back("first"), false; }
    bool validateSecond(MenuItem&) { return asked.push_back("second"), false; }
    // The context validator enables only items tagged 1.
    bool validateContext(MenuItem& item) { return asked.push_back("context"), item.tag() == 1; }

    // Table order matters. A highlighted pop-up's route is tried before the context menu's route,
    // so it can take over items that belong to the context menu.
    static constexpr std::array<MenuValidationRoute<StandIn>, 3> kRoutes{{
        {&StandIn::first, nullptr, &StandIn::validateFirst},
        {&StandIn::second, nullptr, &StandIn::validateSecond},
        {nullptr, &StandIn::context, &StandIn::validateContext},
    }};
    bool validateMenuItem(MenuItem& item) override { return RouteMenuValidation<StandIn>(*this, kRoutes, item); }
};

TEST(MenuValidation, TheFirstMatchingRouteDecides) {
    appkit::test::ensureApplication();
    appkit::PopUpButton first({0, 0, 100, 20});
    appkit::PopUpButton second({0, 30, 100, 20});
    appkit::Menu context("FrameBuffer");
    MenuItem& contextItem = context.addItemWithTitle("1080i29.97");
    contextItem.setTag(1);
    appkit::Menu other("Tab");
    MenuItem& otherItem = other.addItemWithTitle("Format");

    StandIn c;
    // Outlets not connected yet: nothing matches.
    EXPECT_TRUE(c.validateMenuItem(contextItem));
    EXPECT_TRUE(c.asked.empty());
    c.first = &first;
    c.second = &second;
    c.context = &context;

    // Each case gives the highlight of both pop-ups, the item to validate, the one validator
    // expected to answer ("" for none) and the expected result.
    struct Case {
        bool firstOpen;
        bool secondOpen;
        MenuItem* item;
        const char* asked;  // "" when none
        bool enabled;
    };
    // Take the case {true, false, &contextItem}. The first pop-up is highlighted, so its route
    // matches before the context route, validateFirst answers, and the context item comes back
    // disabled. An item from neither menu, with no pop-up highlighted, matches nothing and stays
    // enabled.
    const Case cases[] = {
        {false, false, &otherItem, "", true},         {false, false, &contextItem, "context", true},
        {false, true, &otherItem, "second", false},   {true, true, &otherItem, "first", false},
        {true, false, &contextItem, "first", false},  {false, true, &contextItem, "second", false},
    };
    for (const Case& k : cases) {
        c.asked.clear();
        // Both highlights are set on every pass so that a highlight left over from the previous
        // case cannot route this item.
        first.highlight(k.firstOpen);
        second.highlight(k.secondOpen);
        EXPECT_EQ(c.validateMenuItem(*k.item), k.enabled) << k.asked;
        // The expected list holds at most one name, so exactly one validator, or none, is
        // consulted per call.
        EXPECT_EQ(c.asked, k.asked[0] ? std::vector<std::string>{k.asked} : std::vector<std::string>{}) << k.asked;
    }
}

// A pop-up's items reach the window's delegate through the responder chain
// while the pop-up is highlighted.
TEST(MenuValidation, AnOpenPopUpRoutesItsItems) {
    appkit::test::ensureApplication();
    StandIn c;
    appkit::Window window({100, 100, 300, 200});
    // Making StandIn the delegate is what lets the pop-up's items reach its validateMenuItem.
    window.setDelegate(&c);
    auto& popup = window.contentView().addSubview(std::make_unique<appkit::PopUpButton>(appkit::Rect{20, 20, 150, 24}));
    popup.addItemsWithTitles({"Composite + Y/C", "Component (Beta)"});
    // Only the second outlet is connected, so the items must come through the second route.
    c.second = &popup;
    window.makeKeyAndOrderFront();
    appkit::test::click(popup, {popup.bounds().midX(), popup.bounds().midY()});
    ASSERT_EQ(appkit::test::shownMenu(), &popup.menu());
    // Two items, each validated once, and both through the second route.
    EXPECT_EQ(c.asked, (std::vector<std::string>{"second", "second"}));
    EXPECT_FALSE(popup.itemAtIndex(1)->isEnabled());
    appkit::test::dismissMenu();
    // Dismissing the menu clears the highlight, which is what the pop-up routes check before they
    // match.
    EXPECT_FALSE(popup.isHighlighted());
}

}  // namespace
