/*
 * Keeps a rows-by-columns grid of owned ButtonCells in one row-major vector, tracks the selected
 * cell, and calls stateChanged after each change so the peer can refresh. Each cell points back to
 * the matrix to report its own changes. The matrix clears those back-pointers before cells are
 * dropped or the matrix goes, and contentChanged does nothing with a null one.
 */
#include "appkit/matrix.h"

#include <algorithm>

namespace appkit {

void ButtonCell::contentChanged() {
    if (matrix_) matrix_->stateChanged();
}

void ButtonCell::setTag(int tag) {
    tag_ = tag;
    contentChanged();
}

void ButtonCell::setEnabled(bool enabled) {
    enabled_ = enabled;
    contentChanged();
}

Matrix::Matrix(const Rect& frame, Button::Kind cellKind, int rows, int columns, Size cellSize, Size spacing)
    : Control(frame, makeMatrixPeer(*this)),
      cellKind_(cellKind),
      rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      cellSize_(cellSize),
      spacing_(spacing) {
    // The counts are clamped at zero, so a negative count gives no cells; 2 rows by 3 columns
    // gives 6.
    for (int i = 0; i < rows_ * columns_; ++i) cells_.push_back(makeCell());
    stateChanged();
}

Matrix::~Matrix() {
    for (auto& cell : cells_) cell->matrix_ = nullptr;
}

std::unique_ptr<ButtonCell> Matrix::makeCell() { return std::unique_ptr<ButtonCell>(new ButtonCell(*this)); }

void Matrix::setCellSize(Size size) {
    cellSize_ = size;
    stateChanged();
}

std::vector<ButtonCell*> Matrix::cells() const {
    std::vector<ButtonCell*> out;
    for (const auto& cell : cells_) out.push_back(cell.get());
    return out;
}

ButtonCell* Matrix::cellAtRowColumn(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
    // Row-major index: row 1, column 2 in 3 columns is cell 5.
    return cells_[size_t(row * columns_ + column)].get();
}

ButtonCell* Matrix::cellWithTag(int tag) const {
    // The first match wins; every cell starts with tag 0, so tag 0 finds the first cell that still
    // has it.
    for (const auto& cell : cells_)
        if (cell->tag() == tag) return cell.get();
    return nullptr;
}

Rect Matrix::cellFrameAtRowColumn(int row, int column) const {
    // No range check. With cells 40 wide and spacing 4, column 2 starts at x 2 × 44 = 88.
    return {float(column) * (cellSize_.width + spacing_.width), float(row) * (cellSize_.height + spacing_.height),
            cellSize_.width, cellSize_.height};
}

void Matrix::select(ButtonCell* cell) {
    selected_ = cell;
    // A radio group has one cell on, the selected one.
    for (auto& c : cells_) c->storeState(c.get() == cell ? OnState : OffState);
    stateChanged();
}

bool Matrix::selectCellWithTag(int tag) {
    ButtonCell* cell = cellWithTag(tag);
    if (!cell) return false;
    select(cell);
    return true;
}

void Matrix::selectCellAtRowColumn(int row, int column) { select(cellAtRowColumn(row, column)); }

int Matrix::selectedRow() const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].get() == selected_) return int(i) / columns_;
    return -1;
}

int Matrix::selectedColumn() const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].get() == selected_) return int(i) % columns_;
    return -1;
}

void Matrix::addRow() {
    // Appending in row-major order adds a new bottom row.
    for (int c = 0; c < columns_; ++c) cells_.push_back(makeCell());
    ++rows_;
    stateChanged();
}

void Matrix::removeRow(int row) {
    if (row < 0 || row >= rows_) return;
    const auto first = cells_.begin() + row * columns_;
    // The selection is cleared if it lies in the removed row, so selected_ never points at a
    // destroyed cell.
    if (std::any_of(first, first + columns_, [this](const auto& c) { return c.get() == selected_; }))
        selected_ = nullptr;
    for (auto it = first; it != first + columns_; ++it) (*it)->matrix_ = nullptr;
    cells_.erase(first, first + columns_);
    --rows_;
    stateChanged();
}

void Matrix::sizeToCells() {
    const auto extent = [](int count, float cell, float spacing) {
        // Three columns of 40 with spacing 4 give 3 × 40 + 2 × 4 = 128.
        return count > 0 ? float(count) * cell + float(count - 1) * spacing : 0.0f;
    };
    setFrameSize({extent(columns_, cellSize_.width, spacing_.width), extent(rows_, cellSize_.height, spacing_.height)});
}

void Matrix::setAutosizesCells(bool autosizes) {
    autosizesCells_ = autosizes;
    if (autosizes) fitCellsToFrame();
}

void Matrix::fitCellsToFrame() {
    const Size size = frame().size;
    const auto share = [](float total, int count, float spacing) {
        // The inverse of sizeToCells: 128 wide over 3 columns with spacing 4 gives 40. Too little
        // room clamps to 0 rather than going negative.
        return count > 0 ? std::max((total - float(count - 1) * spacing) / float(count), 0.0f) : 0.0f;
    };
    setCellSize({share(size.width, columns_, spacing_.width), share(size.height, rows_, spacing_.height)});
}

void Matrix::frameDidChange() {
    if (autosizesCells_) fitCellsToFrame();
}

void Matrix::setObjectValue(const PropertyValue& value) {
    // Only the selected cell's state changes, and the other cells are left alone; without a
    // selection the value is ignored.
    if (selected_) selected_->setState(appkit::intValue(value));
}

void Matrix::clickCell(int row, int column) {
    ButtonCell* cell = cellAtRowColumn(row, column);
    // Out-of-range cells, disabled cells and a disabled matrix all ignore the click and send no
    // action.
    if (!cell || !cell->isEnabled() || !isEnabled()) return;
    select(cell);
    sendAction();
}

}  // namespace appkit
