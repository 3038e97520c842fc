/*
 * Builds each document's interface in code and connects its pieces to the MyPlayer. It makes a
 * cascaded window with the movie view, the info drawer's text lines, the save panel's accessory
 * with its radio buttons and progress indicator, and the repeats sheet. Views belong to their
 * parent views or to the player's unique_ptr members, and the player gets raw pointers into them.
 * The window itself goes to the player last, through setWindow. The view's handlers and the
 * sheet's buttons capture the player by reference, so the player must outlive them.
 */
#include "TarnTV/mydocumentnib.h"

#include "TarnTV/myplayer.h"
#include "TarnTV/myplayerbox.h"
#include "appkit/button.h"

namespace tarntv {

namespace {

using appkit::Rect;
using appkit::View;

// The first window's origin is 60,200 and its size 376 by 271; later windows step from this
// origin.
constexpr Rect kFirstWindow{60, 200, 376, 271};
constexpr float kCascade = 22;
constexpr appkit::Size kDrawerSize{280, 250};
constexpr float kInfoLineHeight = 22;

appkit::TextField* addInfoLine(View& view, int line) {
    const float top = kDrawerSize.height - 12 - kInfoLineHeight * float(line + 1);
    // Each label is 18 high within its 22-high line and spans the drawer's width less 10 on each
    // side. Each starts empty.
    return &view.addSubview(appkit::TextField::label({10, top, kDrawerSize.width - 20, 18}, ""));
}

appkit::Button& addButton(View& view, const Rect& frame, const std::string& title, int tag) {
    auto& button = view.addSubview(std::make_unique<appkit::Button>(frame, appkit::Button::Kind::Push));
    button.setTitle(title);
    button.setTag(tag);
    return button;
}

// Windows open one below and right of the last.
Rect cascadedFrame() {
    // This counter is shared by every window built, for all documents.
    static int opened = 0;
    // The offset cycles through ten steps. The 3rd window opens 44 right of and 44 below the
    // first, and the 11th opens in the first one's place again.
    const float step = kCascade * float(opened++ % 10);
    return {kFirstWindow.origin.x + step, kFirstWindow.origin.y - step, kFirstWindow.size.width,
            kFirstWindow.size.height};
}

}  // namespace

void loadMyDocumentNib(MyPlayer& p) {
    auto window = std::make_unique<appkit::Window>(cascadedFrame());
    window->setShowsMainMenu(true);
    // The player can reach the window through this pointer before ownership passes to it at the
    // end.
    p.m_window = window.get();
    View& content = window->contentView();
    const Rect bounds = content.bounds();
    constexpr float kSide = kMarginWidth / 2;
    // The view is inset equally on both sides and on top and bottom. The bar height is taken out
    // of the height margin before it is halved, so the view is taller than the margin alone would
    // allow, by the bar's height.
    constexpr float kVertical = (kMarginHeight - movieview::MovieView::kBarHeight) / 2;
    auto& view = content.addSubview(std::make_unique<MyMovieView>(
        Rect{kSide, kVertical, bounds.size.width - 2 * kSide, bounds.size.height - 2 * kVertical}));
    view.setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    view.setMarkChangeHandler([&p] { p.changeMarkInOutHappened(); });
    view.setUnreadableHandler([&p](OSErr err) { p.movieCannotBeRead(err); });
    view.setVideoOutputHandler([&p](OSErr err) { p.videoOutputChanged(err); });
    view.setDecompressorHandler([&p](OSErr err, CodecType type) { p.decompressorChanged(err, type); });
    p.m_movieView = &view;
    // Key events go to the movie view whenever the window is key.
    window->makeFirstResponder(view);

    // The info drawer, on the right.
    p.m_drawer = std::make_unique<appkit::Drawer>(kDrawerSize, appkit::RectEdge::MaxX);
    p.m_drawer->setParentWindow(window.get());
    View& info = p.m_drawer->contentView();
    p.m_codecInfo = addInfoLine(info, 0);
    p.m_formatInfo = addInfoLine(info, 1);
    p.m_moreInfo = addInfoLine(info, 2);
    p.m_durationInfo = addInfoLine(info, 3);
    p.m_timecodeInfo = addInfoLine(info, 4);
    // Index 5 is left unused, leaving a blank line between the timecode and the mark lines.
    p.m_markInInfo = addInfoLine(info, 6);
    p.m_markOutInfo = addInfoLine(info, 7);
    p.m_selectDurationInfo = addInfoLine(info, 8);
    p.m_timeDiffText = addInfoLine(info, 9);

    // The save panel's accessory: how a movie saved under a new name is written.
    p.m_savePanelAccessory = std::make_unique<View>(Rect{0, 0, 360, 64});
    // Two rows and one column of radio cells, each 240 by 22, with 4 between the rows.
    auto& options = p.m_savePanelAccessory->addSubview(std::make_unique<appkit::Matrix>(
        Rect{10, 8, 240, 48}, appkit::Button::Kind::Radio, 2, 1, appkit::Size{240, 22}, appkit::Size{0, 4}));
    options.cellAtRowColumn(0, 0)->setTitle("Self-contained movie");
    options.cellAtRowColumn(0, 0)->setTag(MyPlayer::kSaveFlattened);
    options.cellAtRowColumn(1, 0)->setTitle("Reference movie");
    options.cellAtRowColumn(1, 0)->setTag(MyPlayer::kSaveReference);
    // Self-contained is selected at first. The cells' tags, not their rows, tell the player which
    // save style was chosen.
    options.selectCellWithTag(MyPlayer::kSaveFlattened);
    p.m_saveOptionMatrix = &options;
    p.m_progressIndicator =
        &p.m_savePanelAccessory->addSubview(std::make_unique<appkit::ProgressIndicator>(Rect{260, 22, 90, 18}));
    // Shown only while a save is written, busy.
    p.m_progressIndicator->setIndeterminate(true);
    p.m_progressIndicator->setDisplayedWhenStopped(false);

    // The repeats sheet.
    p.m_MakeRepeatsWindow = std::make_unique<appkit::Window>(Rect{0, 0, 280, 120});
    View& sheet = p.m_MakeRepeatsWindow->contentView();
    sheet.addSubview(appkit::TextField::label({14, 84, 150, 20}, "Number of repeats:"));
    p.m_repeatCountText = &sheet.addSubview(std::make_unique<appkit::TextField>(Rect{170, 82, 90, 22}));
    // The count field starts at one repeat.
    p.m_repeatCountText->setStringValue("1");
    p.m_repeatLimitText = &sheet.addSubview(appkit::TextField::label({14, 52, 252, 20}, ""));
    appkit::Button& cancel = addButton(sheet, {80, 12, 90, 28}, "Cancel", 0);
    // Cancel's tag is 0 and OK's is kRepeatsOKButton; the shared handler can tell them apart only
    // by tag.
    appkit::Button& ok = addButton(sheet, {176, 12, 90, 28}, "OK", MyPlayer::kRepeatsOKButton);
    // Escape cancels and Return confirms.
    cancel.setKeyEquivalent("\033");
    ok.setKeyEquivalent("\r");
    for (auto* button : {&cancel, &ok}) button->setAction([&p](appkit::Object& sender) { p.repeatSheetEnd(sender); });

    // The window passes to the player last, after every pointer into it has been set.
    p.setWindow(std::move(window));
}

}  // namespace tarntv
