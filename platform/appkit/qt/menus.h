// Menus on screen: a QMenu filled from a Menu each time it opens (after the
// platform's update), for the menu bar, right clicks and pop-up buttons.
// The menu shown last is kept for the test harness.
#pragma once

#include <QKeySequence>
#include <QMenu>
#include <functional>

#include "appkit/menu.h"

namespace appkit::qt {

// Chooses an item of a shown menu; by default its action is sent.
using ChooseItem = std::function<void(MenuItem&)>;

// Fills `qmenu` with the items as they are now: titles (in their font
// size), check marks, enabling, separators, key equivalents and submenus,
// which update and fill themselves as they open.
void fillQMenu(QMenu& qmenu, Menu& menu, View* origin, const ChooseItem& choose = {});

// Makes `qmenu` update and refill itself from `menu` whenever it opens.
void followMenu(QMenu& qmenu, Menu& menu, View* origin, ChooseItem choose = {});

// Opens the menu, as it is (updating it is the caller's), at a global
// position without waiting for it to close. `selected`, when given, is
// placed under the position, as a pop-up button places its selected item.
// `closed` runs once it has closed.
void popUpMenu(Menu& menu, View* origin, QPoint globalPosition, QWidget* parent, const MenuItem* selected = nullptr,
               ChooseItem choose = {}, std::function<void()> closed = {});

QKeySequence keySequence(const MenuItem& item);

// The menu on screen now, or null; for the harness.
Menu* shownMenu();
QMenu* shownQMenu();

}  // namespace appkit::qt
