// A grid of children, for forms. Each column is as wide as its widest child, and grows if all its
// children have LAYOUT_FILL_COLUMN; rows likewise. A hidden child keeps its cell.
#pragma once

#include <vector>

#include "gui/widgets/packer.h"

// The number of rows is given and the columns fill one by one, or the other way round.
inline constexpr uint32_t MATRIX_BY_ROWS = 0;
inline constexpr uint32_t MATRIX_BY_COLUMNS = 0x20000;

class UiMatrix : public UiPacker {
  UI_CLASS(UiMatrix);

 public:
  static constexpr int kMostLines = 512;

  // `count` is that of the rows or of the columns, and is clamped.
  UiMatrix(UiComposite* parent, int count, uint32_t options = MATRIX_BY_ROWS,
           const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
           int v_spacing = 0);

  uint32_t getMatrixStyle() const { return options_ & MATRIX_BY_COLUMNS; }
  void setMatrixStyle(uint32_t style) { changeLayoutOptions(MATRIX_BY_COLUMNS, style); }
  // The number that is not the given one is what the shown children would fill, and cannot be set.
  // The setters ask for no layout.
  int getNumRows() const { return byColumns() ? linesFilled() : count_; }
  int getNumColumns() const { return byColumns() ? count_ : linesFilled(); }
  void setNumRows(int count);
  void setNumColumns(int count);

  // Null outside the grid.
  UiWindow* childAtRowCol(int row, int column) const;
  int rowOfChild(const UiWindow* child) const { return cellAt(indexOfChild(child), nullptr).row; }
  int colOfChild(const UiWindow* child) const {
    return cellAt(indexOfChild(child), nullptr).column;
  }

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiMatrix() = default;

 private:
  struct Cell {
    UiWindow* child;
    int row;
    int column;
  };

  bool byColumns() const { return hasOption(MATRIX_BY_COLUMNS); }
  int linesFilled() const;
  Cell cellAt(int index, UiWindow* child) const;
  std::vector<Cell> shownCells() const;
  bool onFocusMove(const UiMessage& message);

  int32_t count_ = 1;
};
