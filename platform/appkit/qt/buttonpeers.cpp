// The widgets of buttons and matrices.
#include <vector>

#include "appkit/button.h"
#include "appkit/matrix.h"
#include "appkit/qt/buttonwidget.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"

namespace appkit {

namespace {

// Forwards the widget's clicks to performClick, and its press and release to highlight(true) and
// highlight(false).
class ButtonPeer : public qt::QtViewPeer {
public:
    explicit ButtonPeer(Button& button) : QtViewPeer(new qt::ButtonWidget), button_(button) {
        auto* w = buttonWidget();
        w->clickedByUser = [this] { button_.performClick(); };
        w->pressedByUser = [this](bool pressed) { button_.highlight(pressed); };
    }

    // The look is rebuilt from the button on each sync.
    void syncFromView() override {
        buttonWidget()->setLook({button_.kind(), button_.attributedTitle(), button_.showsOnState(),
                                 button_.isTransparent(), button_.isDefaultButton()});
    }

private:
    qt::ButtonWidget* buttonWidget() const { return static_cast<qt::ButtonWidget*>(widget()); }
    Button& button_;
};

// A plain container holding one ButtonWidget per cell, stored row by row: with 3 columns, cell
// (1,2) sits at index 1*3+2 = 5.
class MatrixPeer : public qt::QtViewPeer {
public:
    explicit MatrixPeer(Matrix& matrix) : QtViewPeer(new QWidget), matrix_(matrix) {}

    void syncFromView() override {
        const int rows = matrix_.numberOfRows(), columns = matrix_.numberOfColumns();
        // Widgets are rebuilt only when the cell count changes, and otherwise reused.
        if (int(cells_.size()) != rows * columns) rebuild(rows, columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const ButtonCell& cell = *matrix_.cellAtRowColumn(r, c);
                qt::ButtonWidget* w = cells_[size_t(r * columns + c)];
                const Button::Kind kind = matrix_.cellKind();
                // A push cell of a matrix shows its state: the tab selector lights its tab.
                w->setLook({kind, cell.attributedTitle(), cell.state() == OnState, false});
                w->setEnabled(cell.isEnabled());
                // Each cell is placed at its frame from the matrix on every sync.
                w->setGeometry(qt::toQRect(matrix_.cellFrameAtRowColumn(r, c)));
            }
        }
    }

private:
    void rebuild(int rows, int columns) {
        // A cell's click may remove rows: its widget goes once the click is over.
        for (qt::ButtonWidget* w : cells_) {
            // Hidden and cut off from the matrix, the old widget neither shows nor clicks until
            // deleteLater removes it.
            w->hide();
            w->clickedByUser = nullptr;
            w->deleteLater();
        }
        cells_.clear();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                auto* w = new qt::ButtonWidget(widget());
                // The cell's row and column are captured at creation.
                w->clickedByUser = [this, r, c] { matrix_.clickCell(r, c); };
                w->show();
                cells_.push_back(w);
            }
        }
    }

    Matrix& matrix_;
    std::vector<qt::ButtonWidget*> cells_;
};

}  // namespace

// Qt widgets need the GUI application to exist before any is created.
std::unique_ptr<ViewPeer> makeButtonPeer(Button& button) {
    qt::ensureGuiApplication();
    return std::make_unique<ButtonPeer>(button);
}

std::unique_ptr<ViewPeer> makeMatrixPeer(Matrix& matrix) {
    qt::ensureGuiApplication();
    return std::make_unique<MatrixPeer>(matrix);
}

}  // namespace appkit
