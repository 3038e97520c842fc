#include "appkit/qt/menubar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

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

// A menu of the bar closed with Escape leaves the bar holding the keys (its
// titles walked by the arrows) until a second Escape: the window's own keys
// would do nothing, with nothing on the screen to say why. The keys go back
// to where they were as soon as no menu of the bar is open.
void giveKeysBackOnClose(QMenuBar& bar, QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToHide, &bar, [bar = QPointer<QMenuBar>(&bar)] {
        // After the menu's Escape is done with: it hands the keys to the bar once the menu is hidden.
        QTimer::singleShot(0, bar, [bar] {
            if (!bar || !bar->hasFocus() || QApplication::activePopupWidget()) return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &escape);
        });
    });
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
        for (size_t i = rowStarts_[row]; i < end; ++i) {
            QMenu& menu = *bar->addMenu(menus[i].title);
            followMenu(menu, *menus[i].menu, nullptr);
            giveKeysBackOnClose(*bar, menu);
        }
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
