// A matrix of button cells in rows and columns: the radio groups and the
// tab selector. Row 0 is the top row. A click on an enabled cell selects it,
// turns it on and every other cell off, and sends the matrix's action.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appkit/button.h"
#include "appkit/buttoncontent.h"
#include "appkit/control.h"

namespace appkit {

class Matrix;

class ButtonCell : public Object, public ButtonContent {
public:
    int tag() const override { return tag_; }
    void setTag(int tag);
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

protected:
    void contentChanged() override;

private:
    friend class Matrix;
    explicit ButtonCell(Matrix& matrix) : matrix_(&matrix) {}

    Matrix* matrix_;
    int tag_ = 0;
    bool enabled_ = true;
};

class Matrix : public Control {
public:
    // Cells of the given kind (Radio, or Push/Toggle for a row of buttons),
    // each `cellSize` large with `spacing` between them.
    Matrix(const Rect& frame, Button::Kind cellKind, int rows, int columns, Size cellSize, Size spacing = {0, 0});
    ~Matrix() override;

    Button::Kind cellKind() const { return cellKind_; }
    int numberOfRows() const { return rows_; }
    int numberOfColumns() const { return columns_; }
    Size cellSize() const { return cellSize_; }
    void setCellSize(Size size);
    Size intercellSpacing() const { return spacing_; }

    // Row by row, left to right.
    std::vector<ButtonCell*> cells() const;
    ButtonCell* cellAtRowColumn(int row, int column) const;
    ButtonCell* cellWithTag(int tag) const;
    // The cell's rectangle in the matrix's widget, top-left origin.
    Rect cellFrameAtRowColumn(int row, int column) const;

    // False, and the selection unchanged, when no cell has the tag.
    bool selectCellWithTag(int tag);
    void selectCellAtRowColumn(int row, int column);
    ButtonCell* selectedCell() const { return selected_; }
    int selectedRow() const;
    int selectedColumn() const;

    void addRow();
    // The frame keeps its size until sizeToCells.
    void removeRow(int row);
    // Fits the frame to the cells (the origin stays).
    void sizeToCells();
    // Autosizing cells share the frame's width and height among them
    // whenever the frame changes size.
    void setAutosizesCells(bool autosizes);
    bool autosizesCells() const { return autosizesCells_; }

    // The value is that of the selected cell: its state.
    PropertyValue objectValue() const override { return selected_ ? selected_->state() : 0; }
    void setObjectValue(const PropertyValue& value) override;

    // A click on a cell, from the backend.
    void clickCell(int row, int column);

    void frameDidChange() override;

private:
    friend class ButtonCell;
    std::unique_ptr<ButtonCell> makeCell();
    void select(ButtonCell* cell);
    void fitCellsToFrame();

    Button::Kind cellKind_;
    int rows_;
    int columns_;
    Size cellSize_;
    Size spacing_;
    bool autosizesCells_ = false;
    std::vector<std::unique_ptr<ButtonCell>> cells_;  // row by row
    ButtonCell* selected_ = nullptr;
};

std::unique_ptr<ViewPeer> makeMatrixPeer(Matrix& matrix);

}  // namespace appkit
