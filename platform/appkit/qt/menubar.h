// The application's main menu along the top edge of a window: its titles in
// as many rows as the window's width needs, so that every title can be
// clicked at any width a window takes (one bar would hide the last titles
// behind "»"). Each menu refills itself as it opens.
#pragma once

#include <QMenuBar>
#include <string>
#include <vector>

namespace appkit::qt {

class MenuBarRows {
public:
    explicit MenuBarRows(QWidget& window) : window_(window) {}
    ~MenuBarRows() { clear(); }
    MenuBarRows(const MenuBarRows&) = delete;
    MenuBarRows& operator=(const MenuBarRows&) = delete;

    // Splits the main menu's titles into rows that fit the width; anew when
    // `mainMenuChanged`, else only when the split changes.
    void fit(int width, bool mainMenuChanged = false);
    int height() const;
    // Places the rows from the top of the window, one below the other.
    void layOut(int width);
    const std::vector<QMenuBar*>& rows() const { return rows_; }

private:
    void clear();

    QWidget& window_;
    std::vector<QMenuBar*> rows_;  // children of the window
    std::vector<size_t> rowStarts_;  // the index of each row's first title
};

}  // namespace appkit::qt
