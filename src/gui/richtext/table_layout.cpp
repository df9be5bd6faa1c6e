// Tables: columns sized from their cells' widths, fixed and percentage widths, spans, spacing and
// padding; then the rows, and their percentage and row-spanning heights. Products of percentages
// are worked in 64 bits.
#include <algorithm>
#include <numeric>

#include "gui/richtext/text_layout.h"

namespace {

// The least and most content width of one column. Padding and spacing are not part of either; they
// are added through the overhead or when the columns are summed.
struct Column {
  int64_t minimum = 0;
  int64_t maximum = 0;
};

// Positions and sizes are worked in 64 bits and narrowed here at the end, so a value beyond the
// range of int sticks at its limit instead of wrapping round.
int toInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// A cell's index in the result is its column number throughout the layout. Continuation cells must
// therefore stay in the list: they hold the places that a spanning cell covers and keep the later
// cells aligned with their columns.
std::vector<TextBlock*> cellsOf(TextBlock& row) {
  std::vector<TextBlock*> cells;
  for (const auto& child : row.children) {
    if (child->is(BLOCK_CELL)) cells.push_back(child.get());
  }
  return cells;
}

// The continuation cells that follow a cell spanning columns, and the cell itself.
int columnsSpanned(const std::vector<TextBlock*>& cells, size_t k) {
  // The count starts with the cell itself, so it is at least 1 and callers may divide by it.
  int n = 1;
  while (k + n < cells.size() && cells[k + n]->is(BLOCK_CONTINUATION) &&
         cells[k + n]->spanning == cells[k]) {
    ++n;
  }
  return n;
}

// A cell that an earlier row's cell spans down into counts that cell's percentage, so that each
// row's percentages share the same room.
int percentOf(const TextBlock& cell) {
  if (cell.is(BLOCK_CONTINUATION)) {
    // A continuation whose spanning cell sits in the same row gives 0, because that row already
    // counts the spanning cell itself. With the spanning cell in an earlier row, nothing else in
    // this row stands for the percentage, so it is taken from there.
    const TextBlock* spanning = cell.spanning;
    return spanning && spanning->parent != cell.parent && spanning->is(BLOCK_WIDTH_PERCENT)
               ? std::max(spanning->width, 0)
               : 0;
  }
  return cell.is(BLOCK_WIDTH_PERCENT) ? std::max(cell.width, 0) : 0;
}

// The last row that the cell in column k of row r spans down into.
size_t lastSpannedRow(const std::vector<std::vector<TextBlock*>>& row_cells, size_t r, size_t k,
                      const TextBlock* cell) {
  size_t last = r;
  // Rows may have different numbers of cells, so k is checked against the next row before it is
  // used. Where nothing continues the cell below, the result is r itself.
  while (last + 1 < row_cells.size() && k < row_cells[last + 1].size() &&
         row_cells[last + 1][k]->is(BLOCK_CONTINUATION) &&
         row_cells[last + 1][k]->spanning == cell) {
    ++last;
  }
  return last;
}

}  // namespace

// What the steps of one table's layout hand on to each other.
struct CvTextLayout::TableWork {
  TextBlock& table;
  int x;
  int y;
  // Set from the width passed in and left unchanged afterwards, even when sizeTableColumns gives
  // the table a finite available width.
  bool unbounded;
  int64_t u;  // the table's units across and down
  int64_t v;
  int64_t sx;  // spacing across and down, and padding
  int64_t sy;
  int64_t px;
  int64_t overhead = 0;  // what a column costs beside its content
  // The width for the whole table, its spacing included. It may hold kTextUnbounded, which later
  // steps test by equality, so arithmetic on it has to leave that value out.
  int64_t available = 0;
  int64_t room_height = 0;
  std::vector<TextBlock*> rows;
  // Indexed by row and then by column, with the same row numbers as rows; hidden rows are in
  // neither.
  std::vector<std::vector<TextBlock*>> row_cells;
  std::vector<Column> columns;
  // The reference values that spread a spanning cell's shortfall: percentages, else widths.
  std::vector<int64_t> reference;
  // Zero means that no row offers reference values, and a shortfall is then spread evenly.
  int64_t reference_sum = 0;
  // What the row with the most percent uses up before percentages are shared out: the minimums of
  // its other columns and the overhead of its columns, less one spacing.
  int64_t fixed_part = 0;
  int64_t percent_total = 0;
  // Content widths, as in Column, so a cell's full width is this plus padding on both sides.
  std::vector<int64_t> widths;
  int64_t bottom = 0;
  int64_t right = 0;
  int text_right = 0;  // of the text of the table itself, which a paragraph is made of
  // The text position up to which the table's content has been handled. Text between it and the
  // next child still has to be filled in.
  int position = 0;
  std::vector<int64_t> extra;  // the height each row grows by
};

void CvTextLayout::moveBlockContent(TextBlock& block, int dy) {
  if (dy == 0) return;
  block.rect.y = textSaturatedAdd(block.rect.y, dy);
  // The lines moved are those recorded between first_line and end_line, so the block must have
  // been laid out before it can be moved. The check against the size of lines_ keeps a range that
  // reaches past the stored lines from indexing beyond them.
  for (int l = block.first_line; l < block.end_line && l < std::ssize(lines_); ++l) {
    lines_[l].bottom = textSaturatedAdd(lines_[l].bottom, dy);
  }
  offsetBlocks(block, 0, dy);
}

// The steps depend on their order: columns are bounded before percentages are shared, widths are
// settled before cells are laid out, and rows grow after their content has been measured. The
// result is the y just below the table, which for a hidden table is the y passed in, so it takes
// no height.
int CvTextLayout::layoutTable(int& max_right, int& min_width, int x, int y, int width,
                              TextBlock& table) {
  // Taken before any text is laid out, so that the lines added from here to the end of finishTable
  // form the table's own range.
  table.first_line = static_cast<int>(lines_.size());
  table.pass = pass_;
  if (table.is(BLOCK_HIDDEN)) {
    table.rect = {};
    table.end_line = table.first_line;
    return y;
  }
  const int64_t u = unitWidth(&table);
  const int64_t v = unitHeight(&table);
  TableWork t{.table = table,
              .x = x,
              .y = y,
              .unbounded = width == kTextUnbounded,
              .u = u,
              .v = v,
              .sx = u * table.spacing,
              .sy = v * table.spacing,
              .px = u * table.padding};
  // With a unit of 1, padding 3 and spacing 2, each column costs 2 * 3 + 2 = 8 beside its content.
  t.overhead = 2 * t.px + t.sx;
  measureTableRoom(t, width);
  collectTableRows(t);
  boundTableColumns(t);
  // The percentages index the columns by cell number, so boundTableColumns must have sized the
  // columns first.
  if (!t.rows.empty()) sharePercentColumns(t);
  reserveTablePercentRoom(t, min_width);
  sizeTableColumns(t, min_width);
  layoutTableChildren(max_right, min_width, t);
  measureTableRowGrowth(t);
  growTableRows(t);
  finishTable(max_right, min_width, t);
  markConstantTableBlocks(t);
  return toInt(t.bottom);
}

// The room across, and the room down that percentage rows share.
void CvTextLayout::measureTableRoom(TableWork& t, int width) {
  const TextBlock& table = t.table;
  int64_t available = width;
  if (table.is(BLOCK_WIDTH_PERCENT)) {
    // A table of 50 percent in a width of 400 gets 200. An unbounded width has nothing to take a
    // share of and stays unbounded.
    available = t.unbounded ? kTextUnbounded : std::abs(int64_t{width} * table.width / 100);
  } else if (table.width < 0) {
    // A negative width without the percent flag is a size in units: -120 with a unit of 1 gives
    // 120. A positive one leaves the offered width as it is.
    available = -int64_t{table.width} * t.u;
  }
  t.available = std::clamp<int64_t>(available, 0, kTextUnbounded);
  int64_t room_height = 0;
  if (const TextBlock* parent = table.parent) {
    room_height = parent->rect.h - 2 * int64_t{parent->padding} * unitHeight(parent);
    // Directly below the root block, the heights of the other children are taken off first, so the
    // percentage applies to what they leave.
    if (!parent->parent && table.is(BLOCK_HEIGHT_PERCENT)) {
      for (const auto& other : parent->children) {
        if (other.get() != &table) room_height -= other->rect.h;
      }
    }
  }
  if (table.is(BLOCK_HEIGHT_PERCENT)) {
    room_height = room_height * table.height / 100;
  } else if (table.height > 0) {
    room_height = table.height * t.v;
  }
  t.room_height = std::max<int64_t>(room_height, 0);
}

// Rows and cells start without heights.
void CvTextLayout::collectTableRows(TableWork& t) {
  for (const auto& child : t.table.children) {
    // Hidden rows are left out here, so they take no part in column widths, row spans or the
    // sharing of height.
    if (child->is(BLOCK_ROW) && !child->is(BLOCK_HIDDEN)) t.rows.push_back(child.get());
    for (const auto& cell : child->children) cell->rect.h = 0;
    child->rect.h = 0;
  }
  for (TextBlock* row : t.rows) t.row_cells.push_back(cellsOf(*row));
}

// The row with the most percent gives the reference values, else the row with the widest fixed
// widths.
void CvTextLayout::chooseSpanReference(TableWork& t) {
  int64_t best_percent = 0;
  int64_t best_width = 0;
  std::vector<int64_t> by_width;
  for (const auto& cells : t.row_cells) {
    int64_t percent = 0;
    int64_t fixed = 0;
    for (const TextBlock* cell : cells) {
      // A spanning cell's width is counted once, at the cell itself.
      if (cell->is(BLOCK_CONTINUATION)) continue;
      if (cell->is(BLOCK_WIDTH_PERCENT)) {
        percent += percentOf(*cell);
      } else {
        fixed += std::max(cell->width, 0);
      }
    }
    // The comparison is strict, so the first of several equal rows wins and a row without
    // percentages is never chosen.
    if (percent > best_percent) {
      best_percent = percent;
      t.reference.assign(cells.size(), 0);
      for (size_t k = 0; k < cells.size(); ++k) t.reference[k] = percentOf(*cells[k]);
    }
    if (fixed > best_width) {
      best_width = fixed;
      by_width.assign(cells.size(), 0);
      for (size_t k = 0; k < cells.size(); ++k) {
        if (!cells[k]->is(BLOCK_WIDTH_PERCENT)) by_width[k] = std::max(cells[k]->width, 0);
      }
    }
  }
  t.reference_sum = best_percent;
  // Fixed widths serve only when no row has percentages. If there are none of those either, the
  // sum stays 0 and boundTableColumns spreads evenly.
  if (t.reference_sum == 0) {
    t.reference = std::move(by_width);
    t.reference_sum = best_width;
  }
}

// Column bounds from the widths of their cells; a spanning cell's shortfall is spread by the
// reference values.
void CvTextLayout::boundTableColumns(TableWork& t) {
  chooseSpanReference(t);
  std::vector<Column>& columns = t.columns;
  for (const auto& cells : t.row_cells) {
    // The column count grows to that of the longest row; shorter rows simply leave the columns at
    // the end untouched.
    if (columns.size() < cells.size()) columns.resize(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
      TextBlock& cell = *cells[k];
      if (cell.is(BLOCK_CONTINUATION)) continue;
      int cell_min = 0;
      int cell_max = 0;
      blockWidths(cell_min, cell_max, cell);
      int64_t m = cell_min;
      int64_t M = cell_max;
      if (!t.unbounded && !cell.is(BLOCK_WIDTH_PERCENT)) {
        // A fixed width sets both bounds but cannot go below the content's least width: with a
        // unit of 1, width 100 over content of at least 40 gives 100 for both, and over content of
        // at least 130 gives 130.
        const int64_t fixed = int64_t{cell.width} * t.u;
        if (fixed > 0) {
          m = std::max(m, fixed);
          M = m;
        }
      }
      if (cell.is(BLOCK_COLUMN_SPAN)) {
        const int n = columnsSpanned(cells, k);
        int64_t sum = 0;
        for (int j = 0; j < n; ++j) sum += columns[k + j].minimum;
        // The spanning cell also covers the overhead between its columns, so that counts as width
        // it already has. With overhead 8 and spacing 2, columns of 50 and 40 under a cell needing
        // 120 fall short by 120 + 2 - (90 + 8) = 24. Reference values of 1 and 2 that sum to 3
        // spread this as 8 and 16.
        const int64_t shortfall = m + t.sx - (sum + (n - 1) * t.overhead);
        if (shortfall > 0) {
          if (t.reference_sum > 0) {
            for (int j = 0; j < n; ++j) {
              // The reference row may be shorter than this one; columns beyond its end count as 0
              // and get no share.
              const int64_t value = k + j < t.reference.size() ? t.reference[k + j] : 0;
              if (value != 0) columns[k + j].minimum += shortfall * value / t.reference_sum;
            }
          } else {
            for (int j = 0; j < n; ++j) columns[k + j].minimum += shortfall / n;
            // The division's remainder goes to the first column: a shortfall of 25 over two
            // columns adds 13 and 12.
            columns[k].minimum += shortfall % n;
          }
        }
        // A spanning cell's greatest width is not spread over its columns. Their maximums are
        // raised just enough not to fall below the new minimums.
        for (int j = 0; j < n; ++j) {
          columns[k + j].maximum = std::max(columns[k + j].maximum, columns[k + j].minimum);
        }
      } else {
        columns[k].minimum = std::max(columns[k].minimum, m);
        columns[k].maximum = std::max(columns[k].maximum, M);
      }
    }
  }
}

// Finds the row with the most percent and what its fixed columns take.
size_t CvTextLayout::scanTablePercents(TableWork& t) {
  // The number of rows stands for "none found", which callers test before they use the index.
  size_t reference_row = t.row_cells.size();
  for (size_t r = 0; r < t.row_cells.size(); ++r) {
    int64_t fixed = 0;
    int64_t percent = 0;
    for (size_t k = 0; k < t.row_cells[r].size(); ++k) {
      const TextBlock& cell = *t.row_cells[r][k];
      if (cell.is(BLOCK_WIDTH_PERCENT)) {
        // A percentage column costs only its overhead here, since its content is paid for from the
        // shared percentages.
        fixed += t.overhead;
        percent += percentOf(cell);
      } else {
        fixed += t.columns[k].minimum + t.overhead;
      }
    }
    if (percent > t.percent_total) {
      reference_row = r;
      t.percent_total = percent;
      // No spacing follows the last column, so one is taken off. With overhead 8 and spacing 2, a
      // percentage cell beside a column of at least 100 gives 8 + 108 - 2 = 114.
      t.fixed_part = std::max(t.fixed_part, fixed - t.sx);
    }
  }
  return reference_row;
}

// Percentage columns. A percentage table without any gives each cell without a width one
// percent; a column whose share would not hold its content leaves the percentages.
void CvTextLayout::sharePercentColumns(TableWork& t) {
  size_t reference_row = scanTablePercents(t);
  if (t.table.is(BLOCK_WIDTH_PERCENT) && t.percent_total == 0) {
    bool given = false;
    for (const auto& cells : t.row_cells) {
      for (TextBlock* cell : cells) {
        if (cell->width == 0 && !cell->is(BLOCK_CONTINUATION)) {
          // This changes the cells themselves, not just the working data, so later steps and later
          // uses of the same blocks see them as percentage cells. Three such cells in a row make a
          // total of 3 and get a third each.
          cell->width = 1;
          cell->flags |= BLOCK_WIDTH_PERCENT;
          given = true;
        }
      }
    }
    if (given) {
      const size_t rescanned = scanTablePercents(t);
      if (rescanned < t.row_cells.size()) reference_row = rescanned;
    }
  }
  if (reference_row >= t.row_cells.size()) return;
  const auto& cells = t.row_cells[reference_row];
  for (size_t k = 0; k < cells.size(); ++k) {
    const int64_t percent = percentOf(*cells[k]);
    if (!cells[k]->is(BLOCK_WIDTH_PERCENT) || percent == 0) continue;
    // Each column that leaves changes the room and the total for the columns after it. With 300
    // available, 20 fixed and cells of 10 and 90 percent whose columns need at least 50, the first
    // share is 10 * 280 / 100 = 28, too little. The fixed part becomes 70 and the total 90, and
    // the second share is 90 * 230 / 90 = 230.
    const int64_t share = t.unbounded || t.percent_total == 0
                              ? 0
                              : percent * (t.available - t.fixed_part) / t.percent_total;
    if (share < t.columns[k].minimum) {
      t.fixed_part += t.columns[k].minimum;
      t.percent_total = std::max<int64_t>(t.percent_total - percent, 0);
    }
  }
}

// The room for percentages, handed to the percentage cells, the rounding's remainder one unit a
// cell; fixed and spanning cells widen their columns to what they ask.
void CvTextLayout::reserveTablePercentRoom(TableWork& t, int& min_width) {
  const int64_t rest = std::max<int64_t>(t.available - t.fixed_part, 0);
  min_width = std::max<int>(min_width, toInt(t.fixed_part));
  std::vector<Column>& columns = t.columns;
  for (const auto& cells : t.row_cells) {
    int64_t shares = 0;
    for (const TextBlock* cell : cells) {
      if (cell->is(BLOCK_WIDTH_PERCENT) && t.percent_total > 0 && !t.unbounded) {
        shares += percentOf(*cell) * rest / t.percent_total;
      }
    }
    int64_t remainder = rest - shares;
    // A remainder of more than one unit a cell does not come from rounding but from room that the
    // row's percentages do not claim, so it is not handed out. With a rest of 100 and three cells
    // of 1 percent out of 3, the shares are 33 each and the one unit left makes the first 34.
    if (t.unbounded || remainder > std::ssize(cells) || remainder < 0) remainder = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      const TextBlock& cell = *cells[k];
      if (cell.is(BLOCK_CONTINUATION)) continue;
      int64_t value = 0;
      if (cell.is(BLOCK_WIDTH_PERCENT)) {
        if (!t.unbounded && t.percent_total > 0) value = percentOf(cell) * rest / t.percent_total;
        if (value > 0 && remainder > 0) {
          ++value;
          --remainder;
        }
      } else {
        value = t.u * std::max(cell.width, 0);
      }
      int64_t w = 0;
      int64_t cell_max = 0;
      if (value != 0) {
        // A cell that asks for a width gets one value for both bounds, though never less than its
        // column's minimum; a cell that asks for none passes its column's bounds on unchanged.
        w = cell_max = std::max(columns[k].minimum, std::abs(value));
      } else {
        w = columns[k].minimum;
        cell_max = columns[k].maximum;
      }
      if (cell.is(BLOCK_COLUMN_SPAN)) {
        const int n = columnsSpanned(cells, k);
        int64_t sum = 0;
        for (int j = 0; j < n; ++j) sum += columns[k + j].minimum;
        // The same reckoning of covered overhead as in boundTableColumns, but what is missing is
        // spread evenly, without the reference values.
        const int64_t extra = w + t.sx - (sum + (n - 1) * t.overhead);
        if (extra > 0) {
          for (int j = 0; j < n; ++j) columns[k + j].minimum += extra / n;
          columns[k].minimum += extra % n;
        }
        for (int j = 0; j < n; ++j) {
          columns[k + j].maximum = std::max(columns[k + j].maximum, columns[k + j].minimum);
        }
      } else {
        // Bounds are only ever raised, so the demands of earlier rows hold, and later rows start
        // from the raised minimums.
        columns[k].minimum = std::max(columns[k].minimum, w);
        columns[k].maximum = std::max(columns[k].maximum, cell_max);
      }
    }
  }
}

// The widths of the columns: each its most where all fit, else between its least and most in
// proportion, else its least.
void CvTextLayout::sizeTableColumns(TableWork& t, int& min_width) {
  const std::vector<Column>& columns = t.columns;
  const int64_t count = std::ssize(columns);
  int64_t sum_max = 0;
  int64_t sum_min = 0;
  for (const Column& column : columns) {
    sum_max += column.maximum + 2 * t.px;
    sum_min += column.minimum + 2 * t.px;
  }
  // Spacing lies between columns, so there is one less than there are columns; the lower limit of
  // 0 covers a table without columns.
  const int64_t spaces = std::max<int64_t>(count - 1, 0) * t.sx;
  // The unbounded value is kept exact, because taking the spacing off would stop it from being
  // recognised.
  const int64_t avail = t.available == kTextUnbounded ? kTextUnbounded : t.available - spaces;
  std::vector<int64_t>& widths = t.widths;
  widths.resize(columns.size());
  if (sum_max <= avail) {
    for (size_t k = 0; k < columns.size(); ++k) widths[k] = columns[k].maximum;
    // A table shrinks to its columns; a paragraph without rows keeps the room for its text.
    if (sum_max < avail && !columns.empty()) t.available = sum_max + spaces;
  } else if (sum_min < avail && sum_min < sum_max) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const Column& column = columns[k];
      widths[k] =
          std::max(column.minimum, column.minimum + (column.maximum - column.minimum) *
                                                        (avail - sum_min) / (sum_max - sum_min));
    }
  } else {
    // The columns may now be wider together than the room; finishTable then widens the table's
    // rectangle to hold them.
    for (size_t k = 0; k < columns.size(); ++k) widths[k] = columns[k].minimum;
  }
  t.available = std::max<int64_t>(t.available, 0);
  min_width = std::max<int>(min_width, toInt(sum_min));
}

// A row without a height of its own takes the largest percentage height of its cells.
void CvTextLayout::giveRowsCellPercentHeights(TableWork& t) {
  for (TextBlock* row : t.rows) {
    if (row->height != 0 || row->is(BLOCK_HEIGHT_PERCENT)) continue;
    int percent = 0;
    for (const TextBlock* cell : cellsOf(*row)) {
      if (cell->is(BLOCK_HEIGHT_PERCENT) && !cell->is(BLOCK_CONTINUATION)) {
        percent = std::max(percent, cell->height);
      }
    }
    if (percent > 0) {
      // The height is written to the row itself, before the rows are laid out, so that
      // layoutTableRow sets no fixed requirement for it and measureTableRowGrowth lets it share
      // the free height.
      row->height = percent;
      row->flags |= BLOCK_HEIGHT_PERCENT;
    }
  }
}

// Rows and cells, and the text, divisions and tables between them, one below the other.
void CvTextLayout::layoutTableChildren(int& max_right, int& min_width, TableWork& t) {
  giveRowsCellPercentHeights(t);
  TextBlock& table = t.table;
  const int inner_x = toInt(t.x + t.px);
  const int inner_width =
      t.available == kTextUnbounded ? kTextUnbounded : toInt(t.available - 2 * t.px);
  t.bottom = t.y;
  t.right = t.x;
  t.text_right = t.x;
  t.position = table.start;
  bool first_child = true;
  for (const auto& owned : table.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    // The table's own text ahead of a child goes first, so that content is stacked in text order.
    if (t.position < child.start) {
      t.bottom = fillText(t.text_right, min_width, inner_x, toInt(t.bottom), inner_width,
                          t.position, child.start, table);
    }
    // This passes over the child's text, which is then not filled a second time as the table's
    // own, and a child that ends earlier cannot move the position back.
    t.position = std::max(t.position, child.end);
    if (child.is(BLOCK_HIDDEN)) {
      child.rect = {};
      // A hidden child gets an empty line range and no spacing, and its text has already been
      // skipped.
      child.first_line = child.end_line = static_cast<int>(lines_.size());
      continue;
    }
    if (!first_child) t.bottom += t.sy;
    first_child = false;
    const int top = toInt(t.bottom);
    if (child.is(BLOCK_ROW)) {
      // A row starts at the table's left edge rather than at inner_x, because each column's
      // padding is already in the overhead.
      t.bottom = layoutTableRow(max_right, min_width, t, child, top);
    } else if (child.is(BLOCK_DIV)) {
      t.bottom = layoutDiv(max_right, min_width, inner_x, top, inner_width, child);
    } else if (child.is(BLOCK_TABLE | BLOCK_PARAGRAPH_BOX)) {
      t.bottom = layoutTable(max_right, min_width, inner_x, top, inner_width, child);
    } else {
      t.bottom = layoutBlock(max_right, min_width, inner_x, top, inner_width, 0, child);
    }
  }
}

// One row's cells side by side in their columns; returns the row's bottom.
int64_t CvTextLayout::layoutTableRow(int& max_right, int& min_width, TableWork& t, TextBlock& row,
                                     int top) {
  row.first_line = static_cast<int>(lines_.size());
  row.pass = pass_;
  // A percentage row asks for nothing yet; its height is settled once all rows have been measured.
  int64_t requirement = row.is(BLOCK_HEIGHT_PERCENT) ? 0 : std::max(row.height, 0);
  const std::vector<TextBlock*> cells = cellsOf(row);
  for (const TextBlock* cell : cells) {
    if (!cell->is(BLOCK_HEIGHT_PERCENT | BLOCK_CONTINUATION)) {
      requirement = std::max<int64_t>(requirement, cell->height);
    }
  }
  requirement = std::min<int64_t>(requirement * t.v, kLargestSize * t.v);
  int64_t row_bottom = top;
  int64_t cx = t.x;
  for (size_t k = 0; k < cells.size(); ++k) {
    TextBlock& cell = *cells[k];
    const int64_t column_width = k < t.widths.size() ? t.widths[k] : 0;
    if (cell.is(BLOCK_CONTINUATION)) {
      cell.pass = pass_;
      // The spanning cell has already moved cx past this column, so the continuation gets no width
      // and cx stays. One that belongs to a cell in an earlier row, handled below, must move cx
      // itself, or the cells after it would slide left.
      if (cell.spanning && cell.spanning->parent == &row) {  // absorbed
        cell.rect = {toInt(cx), top, 0, 0};
        continue;
      }
      cell.rect = {toInt(cx), top, toInt(column_width + 2 * t.px), 0};
      cx += column_width + t.overhead;
      continue;
    }
    const int n = columnsSpanned(cells, k);
    int64_t cell_width = 0;
    for (int j = 0; j < n && k + j < t.widths.size(); ++j) cell_width += t.widths[k + j];
    // The overhead between the spanned columns becomes part of the cell: columns of 50 and 40 with
    // overhead 8 give 98.
    cell_width += (n - 1) * t.overhead;
    const TextStyle* style = cell.effectiveStyle();
    const int64_t indent = int64_t{style ? style->indent : 0} * unitWidth(nullptr);
    const int cell_bottom =
        layoutBlock(max_right, min_width, toInt(cx + std::max<int64_t>(indent, 0)), top,
                    toInt(cell_width + 2 * t.px), 0, cell);
    // A cell spanning rows does not stretch its first row. What its rows cannot hold is worked out
    // in measureTableRowGrowth.
    if (!cell.is(BLOCK_ROW_SPAN)) row_bottom = std::max<int64_t>(row_bottom, cell_bottom);
    cx += cell_width + t.overhead;
  }
  // The last cell added a spacing that no further column follows, so it comes off again.
  t.right = std::max(t.right, cx - t.sx);
  row.end_line = static_cast<int>(lines_.size());
  const int64_t row_width =
      t.available == kTextUnbounded ? cx - t.sx - t.x : std::max(t.available, cx - t.sx - t.x);
  row.rect = {t.x, top, toInt(std::max<int64_t>(row_width, 0)),
              toInt(std::max(row_bottom, top + requirement) - top)};
  row.content_height = row.rect.h;
  return top + row.rect.h;
}

// How much each row grows: cells that span rows first, from the last row up, then the
// percentage rows share the room that is left.
void CvTextLayout::measureTableRowGrowth(TableWork& t) {
  const std::vector<TextBlock*>& rows = t.rows;
  const size_t n_rows = rows.size();
  std::vector<int64_t> measured(n_rows);
  std::vector<int64_t> percent(n_rows);
  std::vector<int64_t>& extra = t.extra;
  extra.assign(n_rows, 0);
  int64_t fixed_height = n_rows > 0 ? (int64_t(n_rows) - 1) * t.sy : 0;
  int64_t percents = 0;
  for (size_t r = 0; r < n_rows; ++r) {
    measured[r] = rows[r]->rect.h;
    if (rows[r]->is(BLOCK_HEIGHT_PERCENT)) {
      percent[r] = std::max(rows[r]->height, 0);
      percents += percent[r];
    } else {
      fixed_height += measured[r];
    }
  }
  // Going upwards lets a cell that starts higher count the growth that lower spans have already
  // caused, so the same height is not added twice.
  for (size_t r = n_rows; r-- > 0;) {
    for (size_t k = 0; k < t.row_cells[r].size(); ++k) {
      const TextBlock* cell = t.row_cells[r][k];
      if (!cell->is(BLOCK_ROW_SPAN) || cell->is(BLOCK_CONTINUATION)) continue;
      const size_t last = lastSpannedRow(t.row_cells, r, k, cell);
      int64_t covered = int64_t(last - r) * t.sy;
      int64_t spanned_percent = 0;
      for (size_t s = r; s <= last; ++s) {
        covered += measured[s] + extra[s];
        spanned_percent += percent[s];
      }
      // Content of 100 over rows of 30 and 40 with spacing 2 leaves 100 - 72 = 28, or 14 for each
      // row. If the rows have 10 and 30 percent, they get 7 and 21 instead.
      const int64_t excess = std::max<int64_t>(cell->content_height - covered, 0);
      if (excess == 0) continue;
      for (size_t s = r; s <= last; ++s) {
        const int64_t amount = spanned_percent > 0 ? percent[s] * excess / spanned_percent
                                                   : excess / int64_t(last - r + 1);
        extra[s] += amount;
        fixed_height += amount;
      }
    }
  }
  int64_t free_height = t.room_height - fixed_height;
  if (free_height != 0 && percents > 0) {
    for (size_t r = 0; r < n_rows; ++r) {
      if (percent[r] == 0) continue;
      const int64_t share = free_height * percent[r] / percents;
      // A row whose content is taller than its share keeps its measured height and leaves the
      // percentages. In a room of 300 without spacing, two rows of 50 percent measuring 200 and 20
      // have shares of 150 and then 300: the first stays at 200, and the second gets the spare 100
      // and grows by 80.
      if (share < measured[r]) {
        fixed_height += measured[r];
        percents = std::max<int64_t>(percents - percent[r], 0);
        percent[r] = 0;
      }
    }
  }
  const int64_t spare = std::max<int64_t>(t.room_height - fixed_height, 0);
  if (percents > 0) {
    int64_t handed = 0;
    for (size_t r = 0; r < n_rows; ++r) {
      const int64_t share = spare * percent[r] / percents;
      if (percent[r] > 0 && share >= measured[r]) handed += share;
    }
    int64_t remainder = spare - handed;
    for (size_t r = 0; r < n_rows; ++r) {
      if (percent[r] == 0) continue;
      int64_t share = spare * percent[r] / percents;
      if (share != 0 && remainder > 0) {
        ++share;
        --remainder;
      }
      // This adds to any growth from spanning cells, which fixed_height has already counted and
      // the spare height therefore leaves out.
      if (share > measured[r]) extra[r] += share - measured[r];
    }
  }
}

// Rows grow, and what follows them moves down.
void CvTextLayout::growTableRows(TableWork& t) {
  int64_t shift = 0;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    TextBlock& row = *t.rows[r];
    // A row moves by the growth of the rows above it, before its own is added to the shift.
    // Growths of 5, 0 and 7 move the rows by 0, 5 and 5, and what follows the last row by 12.
    if (shift != 0) moveBlockContent(row, toInt(shift));
    row.rect.h = toInt(row.rect.h + t.extra[r]);
    shift += t.extra[r];
  }
  if (shift != 0) {
    bool after = false;
    for (const auto& child : t.table.children) {
      if (!after) {
        // A shift other than zero means that there is at least one row, so back() has an element
        // to return.
        after = child.get() == t.rows.back();
        continue;
      }
      if (!child->is(BLOCK_HIDDEN | BLOCK_INLINE | BLOCK_CONTINUATION))
        moveBlockContent(*child, toInt(shift));
    }
  }
  // finishTable places the remaining text from this bottom, so the growth must be in it by then.
  t.bottom += shift;
}

// The rest of the text, and the final rectangles of the table, its rows and their cells.
void CvTextLayout::finishTable(int& max_right, int& min_width, TableWork& t) {
  TextBlock& table = t.table;
  const int x = t.x;
  if (t.position < table.end) {
    const int inner_x = toInt(x + t.px);
    const int inner_width =
        t.available == kTextUnbounded ? kTextUnbounded : toInt(t.available - 2 * t.px);
    t.bottom = fillText(t.text_right, min_width, inner_x, toInt(t.bottom), inner_width, t.position,
                        table.end, table);
  }
  t.right = std::max<int64_t>(t.right, t.text_right);
  max_right = std::max(max_right, t.text_right);
  const int64_t table_width =
      t.available == kTextUnbounded ? t.right - x : std::max(t.available, t.right - x);
  table.rect = {x, t.y, toInt(std::max<int64_t>(table_width, 0)), toInt(t.bottom - t.y)};
  table.content_height = table.rect.h;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    TextBlock& row = *t.rows[r];
    row.rect.w = std::max(row.rect.w, table.rect.w);
    const auto& cells = t.row_cells[r];
    TextBlock* last_cell = nullptr;
    for (size_t k = 0; k < cells.size(); ++k) {
      TextBlock& cell = *cells[k];
      cell.rect.y = row.rect.y;
      cell.rect.h = row.rect.h;
      if (cell.is(BLOCK_ROW_SPAN) && !cell.is(BLOCK_CONTINUATION)) {
        const size_t last = lastSpannedRow(t.row_cells, r, k, &cell);
        // The height runs to the bottom of the last row spanned, spacing between the rows
        // included, which is why the rows must have grown and moved before this.
        cell.rect.h = t.rows[last]->rect.bottom() - row.rect.y;
      }
      // Cells absorbed by a neighbour in the same row have no width of their own, so the last cell
      // that is not absorbed is the one stretched to the row's right edge.
      if (!cell.is(BLOCK_CONTINUATION) || !cell.spanning || cell.spanning->parent != &row) {
        last_cell = &cell;
      }
    }
    if (last_cell)
      last_cell->rect.w = std::max(last_cell->rect.w, row.rect.right() - last_cell->rect.x);
  }
  max_right = std::max<int>(max_right, toInt(std::max<int64_t>(t.right, x + table.rect.w)));
  table.end_line = static_cast<int>(lines_.size());
  placeInline(table, table.first_line, table.end_line);
}

// Blocks that stay in place are painted anew on each scroll.
void CvTextLayout::markConstantTableBlocks(const TableWork& t) {
  if (t.table.is(BLOCK_CONSTANT)) {
    // The rectangles are final by now. One region for the whole table covers its rows and cells,
    // so they are not added separately; a constant row does the same for its cells.
    dirty_ += UiRegion(t.table.rect);
    return;
  }
  for (TextBlock* row : t.rows) {
    if (row->is(BLOCK_CONSTANT)) {
      dirty_ += UiRegion(row->rect);
      continue;
    }
    for (TextBlock* cell : cellsOf(*row)) {
      if (cell->is(BLOCK_CONSTANT)) dirty_ += UiRegion(cell->rect);
    }
  }
}
