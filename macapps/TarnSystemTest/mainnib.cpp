/*
 * Builds the interface in code: the main window with its setup popups, checkboxes, Start button,
 * result labels, progress bar and description, the drawer with graph and text pages, the
 * preferences window, the help and data-rate text windows, and the menu bar. Each control's
 * address goes into a controller outlet field, and its action calls a controller member.
 * loadMainNib builds in a fixed order: the drawer needs the main window as its parent, and the
 * menu needs every window. It then installs the menu and wakes the controller before showing the
 * main window.
 */
#include "TarnSystemTest/mainnib.h"

#include "appkit/applicationmenu.h"
#include "foundation/log.h"

namespace systemtest {

namespace {

using appkit::Rect;
using C = SysTestController;

// The main window is 330 high: the setup rows step down 32 points from y 290, and the Graph and
// Text buttons sit at y 10.
constexpr float kWidth = 600;
constexpr float kHeight = 330;
// Labels span x 20 to 110 and controls start at 115, leaving a 5-point gap.
constexpr float kLabelX = 20;
constexpr float kLabelWidth = 90;
constexpr float kControlX = 115;
constexpr float kControlWidth = 230;

// The added field is returned so a caller can keep it as an outlet, as the Volume label and the
// two result texts do.
appkit::TextField& addLabel(appkit::View& view, const Rect& frame, const std::string& text) {
    return view.addSubview(appkit::TextField::label(frame, text));
}

// The action ignores its sender and calls the given member on c, which is captured by reference
// and so must outlive the popup.
appkit::PopUpButton& addPopup(appkit::View& view, const Rect& frame, C& c, void (C::*action)()) {
    auto& popup = view.addSubview(std::make_unique<appkit::PopUpButton>(frame));
    popup.setAction([&c, action](appkit::Object&) { (c.*action)(); });
    return popup;
}

appkit::Button& addButton(appkit::View& view, const Rect& frame, appkit::Button::Kind kind, const std::string& title) {
    auto& button = view.addSubview(std::make_unique<appkit::Button>(frame, kind));
    button.setTitle(title);
    return button;
}

// The tag is what the item carries back, its index or a constant, and the validator is set as its
// target; the preference popups pass nullptr.
void addItem(appkit::PopUpButton& popup, const std::string& title, int tag, appkit::MenuItemValidator* validator) {
    popup.addItemWithTitle(title);
    popup.lastItem()->setTag(tag);
    popup.lastItem()->setTarget(validator);
}

std::string frameSizeTitle(uint32_t bytes) {
    return bytes < 1048576 ? fnd::format("%.1f KB", bytes / 1024.0) : fnd::format("%.2f MB", bytes / 1048576.0);
}

void buildMainWindow(MainNib& nib, C& c) {
    nib.mainWindow = std::make_unique<appkit::Window>(Rect{120, 200, kWidth, kHeight});
    nib.mainWindow->setDelegate(&c);
    c.m_mainWindow = nib.mainWindow.get();
    appkit::View& view = nib.mainWindow->contentView();

    addLabel(view, {kLabelX, 293, kLabelWidth, 20}, "Test:");
    c.m_testPopup = &addPopup(view, {kControlX, 290, kControlWidth, 26}, c, &C::doTestPopup);
    // Each item's tag equals its index into kTestTitles.
    for (int test = 0; test < kTestCount; ++test) addItem(*c.m_testPopup, kTestTitles[test], test, &c);

    c.m_volumePopupLabel = &addLabel(view, {kLabelX, 261, kLabelWidth, 20}, "Volume:");
    // The volume and file-size popups are left empty here.
    c.m_volumePopup = &addPopup(view, {kControlX, 258, kControlWidth, 26}, c, &C::doVolumePopup);

    addLabel(view, {kLabelX, 229, kLabelWidth, 20}, "File Size:");
    c.m_fileSizePopup = &addPopup(view, {kControlX, 226, kControlWidth, 26}, c, &C::doFileSizePopup);

    addLabel(view, {kLabelX, 197, kLabelWidth, 20}, "Frame Size:");
    c.m_frameSizePopup = &addPopup(view, {kControlX, 194, kControlWidth, 26}, c, &C::doFrameSizePopup);
    const auto& sizes = c.tables().frameSizes;
    // Tag i is the index into the controller's frameSizes table.
    for (size_t i = 0; i < sizes.size(); ++i) addItem(*c.m_frameSizePopup, frameSizeTitle(sizes[i]), int(i), &c);

    c.m_setupCacheSwitch = &addButton(view, {370, 290, 210, 22}, appkit::Button::Kind::CheckBox, "Bypass File Cache");
    c.m_setupCacheSwitch->setAction([&c](appkit::Object&) { c.doCacheSwitch(); });
    c.m_simultaneousDMAButton = &addButton(view, {370, 262, 210, 22}, appkit::Button::Kind::CheckBox, "Simultaneous DMA");
    c.m_simultaneousDMAButton->setAction([&c](appkit::Object&) { c.doSimultaneousDMA(); });

    c.m_goButton = &addButton(view, {470, 190, 110, 32}, appkit::Button::Kind::Push, "Start");
    c.m_goButton->setAction([&c](appkit::Object&) { c.doStartButton(); });

    // Write results sit on the left and read on the right; these labels and the progress bar go to
    // both engines below, so the engines share them.
    auto& writeText = addLabel(view, {kLabelX, 150, 260, 20}, "");
    auto& readText = addLabel(view, {300, 150, 260, 20}, "");
    auto& progress = view.addSubview(std::make_unique<appkit::ProgressIndicator>(Rect{kLabelX, 124, kWidth - 40, 18}));

    c.m_descText = &view.addSubview(std::make_unique<DescriptionText>(Rect{kLabelX, 44, kWidth - 40, 72}));

    // Tags 0 and 1 follow the order of the drawer pages added in buildDrawer: Graph first, Text
    // second.
    c.m_drawerGraphButton = &addButton(view, {kLabelX, 10, 90, 26}, appkit::Button::Kind::Push, "Graph");
    c.m_drawerGraphButton->setTag(0);
    // The lambda reads the controller's button pointer when clicked, by which time the line above
    // has set it.
    c.m_drawerGraphButton->setAction([&c](appkit::Object&) { c.doDrawerButton(*c.m_drawerGraphButton); });
    c.m_drawerTextButton = &addButton(view, {115, 10, 90, 26}, appkit::Button::Kind::Push, "Text");
    c.m_drawerTextButton->setTag(1);
    c.m_drawerTextButton->setAction([&c](appkit::Object&) { c.doDrawerButton(*c.m_drawerTextButton); });

    // No setup button is passed, so the disk engine's stays nullptr.
    nib.diskThumpThread = std::make_unique<DiskThumpThread>();
    nib.diskThumpThread->setOutlets(&readText, &writeText, &progress);
    nib.pciThumpThread = std::make_unique<PCIThumpThread>();
    nib.pciThumpThread->setOutlets(&readText, &writeText, &progress);
    nib.readResults = &readText;
    nib.writeResults = &writeText;
    nib.progress = &progress;
    // The nib keeps ownership; the controller holds only raw pointers to the engines.
    c.m_diskThumpThread = nib.diskThumpThread.get();
    c.m_pciThumpThread = nib.pciThumpThread.get();
}

void buildDrawer(MainNib& nib, C& c) {
    const appkit::Size size{520, kHeight};
    // The drawer is 520 wide and as high as the main window, on its MaxX edge; it needs
    // nib.mainWindow, so buildMainWindow must run first.
    nib.drawer = std::make_unique<appkit::Drawer>(size, appkit::RectEdge::MaxX);
    nib.drawer->setParentWindow(nib.mainWindow.get());
    c.m_graphDrawer = nib.drawer.get();
    // The tab view draws no tabs, and both pages resize with the drawer.
    auto& tabs = nib.drawer->contentView().addSubview(
        std::make_unique<appkit::TabView>(Rect{{0, 0}, size}, appkit::TabView::Type::NoTabs));
    tabs.setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    c.m_drawerTabView = &tabs;
    appkit::View& graphPage = tabs.addTabViewItem("Graph");
    c.m_graphView = &graphPage.addSubview(std::make_unique<DiskThumpGraph>(graphPage.bounds()));
    c.m_graphView->setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    appkit::View& textPage = tabs.addTabViewItem("Text");
    c.m_drawerTextView = &textPage.addSubview(std::make_unique<appkit::TextView>(textPage.bounds()));
    c.m_drawerTextView->setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    c.m_drawerTextView->setEditable(false);
}

void buildPreferences(MainNib& nib, C& c) {
    nib.prefsWindow = std::make_unique<appkit::Window>(Rect{200, 300, 360, 230});
    nib.prefsWindow->setTitle("Preferences");
    // Its settings take effect as they are made: Escape, as Close, puts it away.
    nib.prefsWindow->setClosesOnEscape(true);
    c.m_prefsWindow = nib.prefsWindow.get();
    appkit::View& view = nib.prefsWindow->contentView();

    addLabel(view, {20, 195, 120, 20}, "Show results in:");
    // Three rows of one column, each 24 high with 6 between: 3 × 24 + 2 × 6 = 84, the matrix's
    // height.
    c.m_speedLabelMatrix = &view.addSubview(std::make_unique<appkit::Matrix>(
        Rect{150, 130, 190, 84}, appkit::Button::Kind::Radio, 3, 1, appkit::Size{190, 24}, appkit::Size{0, 6}));
    const char* units[] = {"MB/s", "Frames per second", "Streams"};
    for (int tag = 0; tag < 3; ++tag) {
        appkit::ButtonCell* cell = c.m_speedLabelMatrix->cellAtRowColumn(tag, 0);
        cell->setTitle(units[tag]);
        // Cell tags run 0 to 2 in the order MB/s, frames per second, streams.
        cell->setTag(tag);
    }
    c.m_speedLabelMatrix->setAction([&c](appkit::Object&) { c.doSpeedLabel(); });

    addLabel(view, {20, 99, 120, 20}, "Stream rate:");
    c.m_frameRatePopup = &addPopup(view, {150, 96, 120, 26}, c, &C::doFrameRatePopup);
    const auto& rates = c.tables().frameRates;
    // "%g" drops trailing zeros: 29.97 shows as "29.97 fps" and 30 as "30 fps"; these items get no
    // validator.
    for (size_t i = 0; i < rates.size(); ++i) addItem(*c.m_frameRatePopup, fnd::format("%g fps", rates[i]), int(i), nullptr);

    addLabel(view, {20, 67, 120, 20}, "File interface:");
    c.m_apiPopup = &addPopup(view, {150, 64, 120, 26}, c, &C::doAPISwitch);
    // The tags are the DiskIoAPI values, so the selected tag is the interface itself.
    addItem(*c.m_apiPopup, "Unix API", kUnixAPI, nullptr);
    addItem(*c.m_apiPopup, "Mac API", kMacAPI, nullptr);

    c.m_frameRoundButton = &addButton(view, {20, 36, 320, 22}, appkit::Button::Kind::CheckBox,
                                      "Round frame sizes up to 4 KB");
    c.m_frameRoundButton->setAction([&c](appkit::Object&) { c.doFrameRoundSwitch(); });
    c.m_networkVolEnableButton = &addButton(view, {20, 10, 320, 22}, appkit::Button::Kind::CheckBox,
                                            "List network volumes");
    c.m_networkVolEnableButton->setAction([&c](appkit::Object&) { c.doNetworkVolumes(); });
}

// The new window is stored in the caller's pointer; the read-only text view fills it, resizes with
// it, and is returned as the outlet.
appkit::TextView* buildTextWindow(std::unique_ptr<appkit::Window>& window, const Rect& frame, const char* title) {
    window = std::make_unique<appkit::Window>(frame);
    window->setTitle(title);
    auto& text = window->contentView().addSubview(std::make_unique<appkit::TextView>(Rect{{0, 0}, frame.size}));
    text.setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    text.setEditable(false);
    return &text;
}

// The bar's menus: the application's, "Window" (Close, then the windows) and
// "Help". Every item is validated by the controller, which enables all of them.
std::unique_ptr<appkit::Menu> makeMainMenu(const MainNib& nib) {
    auto bar = std::make_unique<appkit::Menu>("Main");
    appkit::Window& mainWindow = *nib.mainWindow;

    appkit::Menu& application = appkit::addApplicationMenu(
        *bar, "Tarn System Test", mainWindow,
        "Measures how fast a volume reads and writes video frames, and how fast frames move between this "
        "computer and a Tarn card.");
    // Between About and Quit, as the platform's programs place it.
    application.insertItem(appkit::MenuItem::separatorItem(), 2);
    // Inserted at the same index 2 after the separator, Preferences lands ahead of it and pushes
    // the separator to 3.
    application.insertItemWithTitle(
        "Preferences...", [&prefs = *nib.prefsWindow](appkit::Object&) { prefs.makeKeyAndOrderFront(); }, ",", 2);

    appkit::Menu& window = appkit::addBarMenu(*bar, "Window");
    window.addItemWithTitle(
        "Close",
        [](appkit::Object&) {
            // Close acts on whichever window is main when chosen, and does nothing when there is
            // none.
            if (appkit::Window* front = appkit::Window::mainWindow()) front->performClose();
        },
        "w");
    window.addItem(appkit::MenuItem::separatorItem());
    appkit::addWindowItem(window, "System Test", mainWindow);
    appkit::addWindowItem(window, "Data Rates", *nib.dataRateWindow);

    appkit::Menu& help = appkit::addBarMenu(*bar, "Help");
    appkit::addWindowItem(help, "System Test Help", *nib.helpWindow, "?");
    return bar;
}

}  // namespace

// The nib is returned by value; moving its unique_ptrs leaves the windows and engines where they
// are, so the pointers the controller and engines keep stay valid.
MainNib loadMainNib(SysTestController& controller) {
    MainNib nib;
    buildMainWindow(nib, controller);
    buildDrawer(nib, controller);
    buildPreferences(nib, controller);
    controller.m_helpTextView = buildTextWindow(nib.helpWindow, {160, 160, 520, 420}, "System Test Help");
    controller.m_dataRateTextView = buildTextWindow(nib.dataRateWindow, {200, 140, 480, 420}, "Data Rates");
    // The tables' columns are tab-separated.
    controller.m_dataRateTextView->setDefaultTabStops({150, 250});
    // makeMainMenu dereferences the preferences, help and data-rate windows, so it must follow
    // their building.
    nib.mainMenu = makeMainMenu(nib);
    appkit::Application::setMainMenu(nib.mainMenu.get());
    // Every window carries the bar, as the platform's one bar serves them
    // all: with the main window closed, its Window menu is how it comes back.
    for (appkit::Window* window : {nib.mainWindow.get(), nib.prefsWindow.get(), nib.helpWindow.get(),
                                   nib.dataRateWindow.get()})
        window->setShowsMainMenu(true);
    // By this point every outlet, action and the menu are in place.
    controller.awakeFromNib();
    nib.mainWindow->makeKeyAndOrderFront();
    return nib;
}

}  // namespace systemtest
