#include "appkit/qt/menubar.h"

#include "appkit/application.h"
#include "appkit/menu.h"
#include "appkit/qt/menus.h"

namespace appkit::qt {

namespace {

struct BarMenu {
    QString title;
    Menu* menu;
};

std::vector<BarMenu> barMenus() {
    std::vector<BarMenu> menus;
    Menu* main = Application::mainMenu();
    if (!main) return menus;
    for (MenuItem* item : main->itemArray())
        if (Menu* submenu = item->submenu())
            menus.push_back({QString::fromStdString(submenu->title().empty() ? item->title() : submenu->title()),
                             submenu});
    return menus;
}

// Where each row starts: as many titles in a row as its width holds, one at least.
std::vector<size_t> splitIntoRows(const std::vector<BarMenu>& menus, int width) {
    std::vector<size_t> starts;
    QMenuBar probe;  // measures a row as the bar lays it out
    for (size_t i = 0; i < menus.size(); ++i) {
        probe.addAction(menus[i].title);
        if (starts.empty() || (probe.actions().size() > 1 && probe.sizeHint().width() > width)) {
            starts.push_back(i);
            probe.clear();
            probe.addAction(menus[i].title);
        }
    }
    return starts;
}

}  // namespace

void MenuBarRows::fit(int width, bool mainMenuChanged) {
    const std::vector<BarMenu> menus = barMenus();
    std::vector<size_t> starts = splitIntoRows(menus, width);
    if (!mainMenuChanged && starts == rowStarts_) return;
    clear();
    rowStarts_ = std::move(starts);
    for (size_t row = 0; row < rowStarts_.size(); ++row) {
        auto* bar = new QMenuBar(&window_);
        const size_t end = row + 1 < rowStarts_.size() ? rowStarts_[row + 1] : menus.size();
        for (size_t i = rowStarts_[row]; i < end; ++i) followMenu(*bar->addMenu(menus[i].title), *menus[i].menu, nullptr);
        bar->show();
        rows_.push_back(bar);
    }
}

int MenuBarRows::height() const {
    int total = 0;
    for (const QMenuBar* bar : rows_) total += bar->sizeHint().height();
    return total;
}

void MenuBarRows::layOut(int width) {
    int top = 0;
    for (QMenuBar* bar : rows_) {
        const int h = bar->sizeHint().height();
        bar->setGeometry(0, top, width, h);
        top += h;
    }
}

void MenuBarRows::clear() {
    // A bar's menus are its children and go with it.
    for (QMenuBar* bar : rows_) delete bar;
    rows_.clear();
    rowStarts_.clear();
}

}  // namespace appkit::qt
