#include "TarnControlPanel/window/mainnib.h"

#include "TarnControlPanel/tabs/pagelayout.h"
#include "appkit/application.h"
#include "appkit/applicationmenu.h"

namespace controlpanel {

namespace {

using appkit::Rect;

// The diagram's area is 600 x 300, the size its layout is worked out for.
constexpr float kMargin = 10;
constexpr float kWidth = 620;
constexpr float kTabViewHeight = 330;
constexpr float kSelectorY = kMargin + kTabViewHeight + 8;
constexpr float kSelectorHeight = 26;
constexpr float kArrowWidth = 30;
constexpr float kGenlockLineY = kSelectorY + kSelectorHeight + 8;
constexpr float kLineHeight = 18;
constexpr float kBoardNameY = kGenlockLineY + kLineHeight + 2;
constexpr float kDiagramY = kBoardNameY + kLineHeight + 4;
constexpr float kDiagramHeight = 300;
constexpr float kHeight = kDiagramY + kDiagramHeight + kMargin;

// Pages stay in the window's top part when the compact form takes the bottom off.
template <typename T>
T& place(appkit::View& content, std::unique_ptr<T> view) {
    view->setAutoresizingMask(appkit::View::MinYMargin);
    return content.addSubview(std::move(view));
}

appkit::TextField& addLine(appkit::View& content, float y) {
    auto line = std::make_unique<appkit::TextField>(Rect{kMargin, y, kWidth - 2 * kMargin, kLineHeight});
    line->setEditable(false);
    line->setBezeled(false);
    line->setDrawsBackground(false);
    line->setFontSize(11);
    return place(content, std::move(line));
}

appkit::Button& addArrow(appkit::View& content, float x, const char* title, appkit::Action action) {
    auto arrow = std::make_unique<appkit::Button>(Rect{x, kSelectorY, kArrowWidth, kSelectorHeight});
    arrow->setTitle(title);
    arrow->setAction(std::move(action));
    return place(content, std::move(arrow));
}

// The bar's menus are the items' submenus: the application's, "File",
// "Tab", "Presets" and "Window". The controller refills the last three as
// they open; the Window menu keeps "Control Panel", which brings the main
// window back from the bar of any window left open.
std::unique_ptr<appkit::Menu> makeMainMenu(MyController& c) {
    auto mainMenu = std::make_unique<appkit::Menu>("Main");
    appkit::addApplicationMenu(*mainMenu, "Tarn Control Panel", *c.m_mainWindow,
                               "Sets up a Tarn card: its formats, inputs, outputs, audio, timecode, keyer and "
                               "colour, with a live picture of its signal path.");
    // The Presets menu is emptied as it opens, so saving lives here.
    auto file = std::make_unique<appkit::Menu>("File");
    file->addItemWithTitle("Save Preset...",
                           [&c](appkit::Object& sender) { c.saveCurrentSettingsToPresetFile(sender); }, "s");
    mainMenu->addItemWithTitle("File").setSubmenu(std::move(file));
    for (const char* title : {"Tab", "Presets", "Window"}) {
        appkit::Menu& menu = appkit::addBarMenu(*mainMenu, title);
        menu.setDelegate(&c);
    }
    appkit::addWindowItem(*mainMenu->itemWithTitle("Window")->submenu(), "Control Panel", *c.m_mainWindow);
    return mainMenu;
}

}  // namespace

MainNib loadMainNib(MyController& controller) {
    MyController& c = controller;
    MainNib nib;
    nib.mainWindow = std::make_unique<appkit::Window>(Rect{120, 60, kWidth, kHeight});
    appkit::Window& window = *nib.mainWindow;
    window.setDelegate(&c);
    c.m_mainWindow = &window;
    appkit::View& content = window.contentView();

    c.m_blockDiagramView = &place(
        content, std::make_unique<BlockDiagramView>(Rect{kMargin, kDiagramY, kWidth - 2 * kMargin, kDiagramHeight}));
    c.m_blockDiagramView->m_controller = &c;
    c.m_boardName = &addLine(content, kBoardNameY);
    c.m_GenlockStatusString = &addLine(content, kGenlockLineY);

    c.m_tabLeftButton = &addArrow(content, kMargin, "<", [&c](appkit::Object& sender) { c.TabLeft(sender); });
    c.m_tabRightButton =
        &addArrow(content, kWidth - kMargin - kArrowWidth, ">", [&c](appkit::Object& sender) { c.TabRight(sender); });
    const float selectorX = kMargin + kArrowWidth + 4;
    const float selectorWidth = kWidth - 2 * selectorX;
    const appkit::Size cell{selectorWidth / kTabSelectorCells, kSelectorHeight};
    auto selector = std::make_unique<appkit::Matrix>(Rect{selectorX, kSelectorY, selectorWidth, kSelectorHeight},
                                                     appkit::Button::Kind::Push, 1, kTabSelectorCells, cell);
    selector->setAction([&c](appkit::Object& sender) { c.changeTab(sender); });
    c.m_tabSelectMatrix = &place(content, std::move(selector));

    auto tabView = std::make_unique<appkit::TabView>(Rect{kMargin, kMargin, kWidth - 2 * kMargin, kTabViewHeight},
                                                     appkit::TabView::Type::NoTabs);
    const char* pages[kTabCount] = {"Format", "Inputs", "Digital Out", "Analog Out", "Control", "Info",
                                    "Timecode", "Codec", "Setup", "DS Keyer", "Proc Amp", "2K Crop"};
    for (const char* page : pages) tabView->addTabViewItem(page);
    c.m_tabView = &place(content, std::move(tabView));
    // Each tab lays out its page (m_tabView->viewOfTabViewItem(tag)) here,
    // through a function of its own file, before the controller awakes.
    layoutInputsPage(c, c.m_tabView->viewOfTabViewItem(kTabInputs));
    layoutFormatPage(c, c.m_tabView->viewOfTabViewItem(kTabFormat));
    layoutDigitalOutPage(c, c.m_tabView->viewOfTabViewItem(kTabDigitalOut));
    layoutAnalogOutPage(c, c.m_tabView->viewOfTabViewItem(kTabAnalogOut));
    layoutControlPage(c, c.m_tabView->viewOfTabViewItem(kTabControl));
    layoutTimecodePage(c, c.m_tabView->viewOfTabViewItem(kTabTimecode));
    layoutCodecPage(c, c.m_tabView->viewOfTabViewItem(kTabCodec));
    layoutSetupPage(c, c.m_tabView->viewOfTabViewItem(kTabSetup));
    layoutDSKPage(c, c.m_tabView->viewOfTabViewItem(kTabDSKeyer));
    layoutProcAmpPage(c, c.m_tabView->viewOfTabViewItem(kTabProcAmp));
    layoutPanModePage(c, c.m_tabView->viewOfTabViewItem(kTab2KCrop));
    layoutInfoPage(c, c.m_tabView->viewOfTabViewItem(kTabInfo));

    nib.lutWindow = loadLUTWindow(c);
    nib.routingWindow = loadRoutingWindow(c);
    nib.debugSheet = loadDebugSheet(c);
    nib.presetSheet = loadPresetSheet(c);

    nib.mainMenu = makeMainMenu(c);
    appkit::Application::setMainMenu(nib.mainMenu.get());
    // Every window carries the bar, as the platform's one bar serves them
    // all: with the main window closed, the program's menus stay in reach.
    for (appkit::Window* shown : {&window, nib.lutWindow.get(), nib.routingWindow.get()})
        shown->setShowsMainMenu(true);

    c.awakeFromNib();
    window.makeKeyAndOrderFront();
    return nib;
}

}  // namespace controlpanel
