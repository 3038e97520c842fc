// The main window's frame: title, board-name line, the tab selector and
// its arrows, switching tabs, and the compact form.
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/window/tabdispatch.h"
#include "TarnControlPanel/window/windowtitle.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "model/cardcall.h"

namespace {

// Colour given to both arrow buttons' titles, used only when the board has more tabs than the
// selector has cells.
const appkit::Color kArrowTitleColor = appkit::Color::calibrated(0, 0, 0.6f, 1);

}  // namespace

// Builds the board's tab list and fits the selector to it; it must run once the board info is set
// and before updateTabSelectButtons, which reads m_tabButtonArray and m_tabOffset.
void MyController::initTabButtonArray() {
    m_tabButtonArray = TabButtonsForBoard(*m_pBoardInfo);
    const int count = int(m_tabButtonArray.size());
    // With 9 tabs and 7 cells the arrows stay, so their titles are recoloured to show they can be
    // used.
    if (count > kTabSelectorCells) {
        m_tabLeftButton->setAttributedTitle(changeTabText(m_tabLeftButton->attributedTitle(), kArrowTitleColor));
        m_tabRightButton->setAttributedTitle(changeTabText(m_tabRightButton->attributedTitle(), kArrowTitleColor));
    } else {
        m_tabLeftButton->setHidden(true);
        m_tabRightButton->setHidden(true);
        // With no arrows to leave room for, the matrix is stretched from x 0 across the whole
        // content width and its cells resize to share it.
        appkit::Rect frame = m_tabSelectMatrix->frame();
        frame.origin.x = 0;
        frame.size.width = m_mainWindow->contentView().bounds().size.width;
        m_tabSelectMatrix->setAutosizesCells(true);
        m_tabSelectMatrix->setFrame(frame);
    }
    // A short list is only logged: updateTabSelectButtons blanks and disables the cells past the
    // end.
    if (count < kTabSelectorCells) {
        fnd::log(fnd::format("WARNING: not enough tab buttons defined (%d) to fill button matrix (%d)!!\n", count,
                             kTabSelectorCells));
    }
}

appkit::AttributedString MyController::changeTabText(const appkit::AttributedString& text,
                                                     appkit::Color color) const {
    // Only the first character's attributes are kept and then applied to the whole string, so any
    // other styling in the title is lost.
    appkit::TextAttributes attributes = text.attributesAt(0);
    attributes.foregroundColor = color;
    return appkit::AttributedString(text.string(), attributes);
}

void MyController::setWindowTitleString(int32_t boardID) {
    const auto id = uint32_t(boardID);
    // The PCIe name is used only when a board is open, the table lists a PCIe edition for it and
    // the model reports PCIe; a boardID of -1 becomes a large unsigned value that matches no row,
    // giving "TARN Control Panel".
    const bool pcie = m_bBoardOpen && BoardHasPCIeEdition(id) && m_model->IsPCIeTarn() != 0;
    m_mainWindow->setTitle(WindowTitleName(id, pcie) + " Control Panel");
}

void MyController::setBoardName() {
    if (m_bBoardOpen) {
        m_boardName->setStringValue("");
        m_boardName->setTextColor(appkit::Color::blackColor());
    } else {
        m_boardName->setStringValue("Tarn board or software not installed");
        m_boardName->setTextColor(appkit::Color::redColor());
    }
}

// Clicking a different tab, or any tab while compact, shows that tab; clicking the tab already
// shown while full size switches to the compact form instead. When no cell is selected, the
// current tab counts as the one clicked.
void MyController::changeTab(appkit::Object& sender) {
    if (auto* selector = dynamic_cast<appkit::Matrix*>(&sender)) {
        const int tag = selector->selectedCell() ? selector->selectedCell()->tag() : m_tabSelect;
        if (tag != m_tabSelect || m_bWindowZoomed) {
            setTabView(tag);
        } else {
            changeWindowZoom(true);
            updateTabSelectButtons();
        }
        return;
    }
    // Senders other than the selector matrix pass the tab to show as their own tag.
    setTabView(sender.tag());
}

void MyController::TabLeft(appkit::Object&) {
    // The offset never goes below 0; it is saved even when it did not change.
    if (m_tabOffset > 0) --m_tabOffset;
    updateTabSelectButtons();
    fnd::UserDefaults::standard().setInteger("Tab Offset", m_tabOffset);
}

void MyController::TabRight(appkit::Object&) {
    // Scrolling stops once the last tab sits in the last cell: with 9 tabs the offset tops out at
    // 2.
    if (m_tabOffset + kTabSelectorCells < int(m_tabButtonArray.size())) ++m_tabOffset;
    updateTabSelectButtons();
    fnd::UserDefaults::standard().setInteger("Tab Offset", m_tabOffset);
}

int MyController::tabIndexOf(int tag) const {
    for (size_t i = 0; i < m_tabButtonArray.size(); ++i) {
        if (m_tabButtonArray[i].tag == tag) return int(i);
    }
    // Returning size() rather than -1 means "not listed"; callers compare the result with the
    // count.
    return int(m_tabButtonArray.size());
}

void MyController::setTabView(int tag) {
    // The unsigned compare catches both negative tags and tags of 12 or more, which fall back to
    // Format.
    if (unsigned(tag) >= unsigned(kTabCount)) tag = kTabFormat;
    // The bitfile check comes before any early return, so choosing Format again still runs it.
    if (tag == kTabFormat && m_bBoardOpen) {
        const auto format = static_cast<MAVKVideoFormat>(m_currentBoardState.primaryFormat);
        CardCall([&] { return m_model->CheckBitfile(format); });
    }
    const int count = int(m_tabButtonArray.size());
    // A tag this board does not list keeps the current tab if it is listed, otherwise falls back
    // to Format, which TabButtonsForBoard lists for every board.
    if (tabIndexOf(tag) == count) tag = tabIndexOf(m_tabSelect) < count ? m_tabSelect : kTabFormat;

    const int previous = m_tabSelect;
    m_tabSelect = tag;
    // Reselecting the shown tab at full size stops here, leaving the selector's offset as it is.
    if (tag == previous && !m_bWindowZoomed) return;

    fnd::UserDefaults::standard().setInteger("TabSelect", tag);
    // The tag is used directly as the tab view's page index.
    m_tabView->selectTabViewItemAtIndex(tag);
    if (const TabHandlers* tab = TabHandlersFor(tag); tab && tab->show) (this->*tab->show)();
    if (m_bWindowZoomed) changeWindowZoom(false);

    const int index = tabIndexOf(tag);
    // These lines scroll just far enough to bring the chosen tab into view: index 8 with offset 0
    // gives offset 8 - 6 = 2, putting it in the last cell.
    if (index < m_tabOffset) m_tabOffset = index;
    if (index >= m_tabOffset + kTabSelectorCells) m_tabOffset = index - (kTabSelectorCells - 1);
    updateTabSelectButtons();
}

// Fills the 7 cells from m_tabOffset on, blanking, zeroing the tag of and disabling any cell past
// the list's end. In compact form no cell is shown as on. An arrow is on while the selected tab is
// scrolled off its side.
void MyController::updateTabSelectButtons() {
    const int count = int(m_tabButtonArray.size());
    const int selected = tabIndexOf(m_tabSelect);
    for (int j = 0; j < kTabSelectorCells; ++j) {
        appkit::ButtonCell* cell = m_tabSelectMatrix->cellAtRowColumn(0, j);
        const int entry = m_tabOffset + j;
        if (j < count && entry < count) {
            const TabButton& tab = m_tabButtonArray[size_t(entry)];
            cell->setTitle(tab.label);
            cell->setTag(tab.tag);
            cell->setState(tab.tag == m_tabSelect && !m_bWindowZoomed ? appkit::OnState : appkit::OffState);
            cell->setEnabled(true);
        } else {
            cell->setTitle("");
            cell->setTag(0);
            cell->setState(appkit::OffState);
            cell->setEnabled(false);
        }
    }
    m_tabLeftButton->setEnabled(m_tabOffset > 0);
    m_tabRightButton->setEnabled(m_tabOffset + kTabSelectorCells < count);
    m_tabLeftButton->setState(selected < m_tabOffset ? appkit::OnState : appkit::OffState);
    m_tabRightButton->setState(selected >= m_tabOffset + kTabSelectorCells ? appkit::OnState : appkit::OffState);
}

void MyController::changeWindowZoom(bool compact) {
    // Asking for the form already shown only refreshes the buttons.
    if (compact == m_bWindowZoomed) {
        updateTabSelectButtons();
        return;
    }
    // The top edge stays where it is.
    appkit::Rect frame = m_mainWindow->frame();
    // Compacting a 600-high window with m_zoomHeight 200 raises its origin by 200 and leaves a
    // height of 400.
    const float change = compact ? m_zoomHeight : -m_zoomHeight;
    frame.origin.y += change;
    frame.size.height -= change;
    m_mainWindow->setFrame(frame, true, true);
    m_bWindowZoomed = compact;
    fnd::UserDefaults::standard().setBool("WindowZoom", compact);
    updateTabSelectButtons();
}

// Returning false stops the window's own zoom; the button toggles the compact form instead.
bool MyController::windowShouldZoom(appkit::Window&, const appkit::Rect&) {
    changeWindowZoom(!m_bWindowZoomed);
    return false;
}

// The content view still has the size from before the user's drag.
appkit::Size MyController::windowWillResize(appkit::Window&, appkit::Size) {
    // The proposed size is ignored, so dragging does not change the size.
    return m_mainWindow->contentView().frame().size;
}
