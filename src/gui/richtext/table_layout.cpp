// Tables: columns sized from their cells' widths, fixed and percentage widths, spans, spacing and
// padding; then the rows, and their percentage and row-spanning heights. Products of percentages
// are worked in 64 bits.
#include <algorithm>
#include <numeric>

#include "gui/richtext/text_layout.h"

namespace {

struct Column {
  int64_t minimum = 0;
  int64_t maximum = 0;
};

int toInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

std::vector<TextBlock*> cellsOf(TextBlock& row) {
  std::vector<TextBlock*> cells;
  for (const auto& child : row.children) {
    if (child->is(BLOCK_CELL)) cells.push_back(child.get());
  }
  return cells;
}

// The continuation cells that follow a cell spanning columns, and the cell itself.
int columnsSpanned(const std::vector<TextBlock*>& cells, size_t k) {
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
    const TextBlock* spanning = cell.spanning;
    return spanning && spanning->parent != cell.parent && spanning->is(BLOCK_WIDTH_PERCENT)
               ? std::max(spanning->width, 0)
               : 0;
  }
  return cell.is(BLOCK_WIDTH_PERCENT) ? std::max(cell.width, 0) : 0;
}

}  // namespace

void CvTextLayout::moveBlockContent(TextBlock& block, int dy) {
  if (dy == 0) return;
  block.rect.y = textSaturatedAdd(block.rect.y, dy);
  for (int l = block.first_line; l < block.end_line && l < std::ssize(lines_); ++l) {
    lines_[l].bottom = textSaturatedAdd(lines_[l].bottom, dy);
  }
  offsetBlocks(block, 0, dy);
}

int CvTextLayout::layoutTable(int& max_right, int& min_width, int x, int y, int width,
                              TextBlock& table) {
  table.first_line = static_cast<int>(lines_.size());
  table.pass = pass_;
  if (table.is(BLOCK_HIDDEN)) {
    table.rect = {};
    table.end_line = table.first_line;
    return y;
  }
  const bool unbounded = width == kTextUnbounded;
  const int64_t u = unitWidth(&table);
  const int64_t v = unitHeight(&table);
  const int64_t sx = u * table.spacing;
  const int64_t sy = v * table.spacing;
  const int64_t px = u * table.padding;
  const int64_t overhead = 2 * px + sx;

  // 1. The room.
  int64_t available = width;
  if (table.is(BLOCK_WIDTH_PERCENT)) {
    available = unbounded ? kTextUnbounded : std::abs(int64_t{width} * table.width / 100);
  } else if (table.width < 0) {
    available = -int64_t{table.width} * u;
  }
  available = std::clamp<int64_t>(available, 0, kTextUnbounded);
  int64_t room_height = 0;
  if (const TextBlock* parent = table.parent) {
    room_height = parent->rect.h - 2 * int64_t{parent->padding} * unitHeight(parent);
    if (!parent->parent && table.is(BLOCK_HEIGHT_PERCENT)) {
      for (const auto& other : parent->children) {
        if (other.get() != &table) room_height -= other->rect.h;
      }
    }
  }
  if (table.is(BLOCK_HEIGHT_PERCENT)) {
    room_height = room_height * table.height / 100;
  } else if (table.height > 0) {
    room_height = table.height * v;
  }
  room_height = std::max<int64_t>(room_height, 0);

  // 2. Rows and cells start without heights.
  std::vector<TextBlock*> rows;
  for (const auto& child : table.children) {
    if (child->is(BLOCK_ROW) && !child->is(BLOCK_HIDDEN)) rows.push_back(child.get());
    for (const auto& cell : child->children) cell->rect.h = 0;
    child->rect.h = 0;
  }

  // 3. Column bounds.
  std::vector<Column> columns;
  const auto grow = [&](size_t count) {
    if (columns.size() < count) columns.resize(count);
  };
  std::vector<std::vector<TextBlock*>> row_cells;
  for (TextBlock* row : rows) row_cells.push_back(cellsOf(*row));
  // The reference values that spread a spanning cell's shortfall: percentages, else widths.
  std::vector<int64_t> reference;
  int64_t reference_sum = 0;
  {
    int64_t best_percent = 0;
    int64_t best_width = 0;
    std::vector<int64_t> by_width;
    for (const auto& cells : row_cells) {
      int64_t percent = 0;
      int64_t fixed = 0;
      for (const TextBlock* cell : cells) {
        if (cell->is(BLOCK_CONTINUATION)) continue;
        if (cell->is(BLOCK_WIDTH_PERCENT)) {
          percent += percentOf(*cell);
        } else {
          fixed += std::max(cell->width, 0);
        }
      }
      if (percent > best_percent) {
        best_percent = percent;
        reference.assign(cells.size(), 0);
        for (size_t k = 0; k < cells.size(); ++k) reference[k] = percentOf(*cells[k]);
      }
      if (fixed > best_width) {
        best_width = fixed;
        by_width.assign(cells.size(), 0);
        for (size_t k = 0; k < cells.size(); ++k) {
          if (!cells[k]->is(BLOCK_WIDTH_PERCENT)) by_width[k] = std::max(cells[k]->width, 0);
        }
      }
    }
    reference_sum = best_percent;
    if (reference_sum == 0) {
      reference = std::move(by_width);
      reference_sum = best_width;
    }
  }
  for (const auto& cells : row_cells) {
    grow(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
      TextBlock& cell = *cells[k];
      if (cell.is(BLOCK_CONTINUATION)) continue;
      int cell_min = 0;
      int cell_max = 0;
      blockWidths(cell_min, cell_max, cell);
      int64_t m = cell_min;
      int64_t M = cell_max;
      if (!unbounded && !cell.is(BLOCK_WIDTH_PERCENT)) {
        const int64_t fixed = int64_t{cell.width} * u;
        if (fixed > 0) {
          m = std::max(m, fixed);
          M = m;
        }
      }
      if (cell.is(BLOCK_COLUMN_SPAN)) {
        const int n = columnsSpanned(cells, k);
        int64_t sum = 0;
        for (int j = 0; j < n; ++j) sum += columns[k + j].minimum;
        const int64_t shortfall = m + sx - (sum + (n - 1) * overhead);
        if (shortfall > 0) {
          if (reference_sum > 0) {
            for (int j = 0; j < n; ++j) {
              const int64_t value = k + j < reference.size() ? reference[k + j] : 0;
              if (value != 0) columns[k + j].minimum += shortfall * value / reference_sum;
            }
          } else {
            for (int j = 0; j < n; ++j) columns[k + j].minimum += shortfall / n;
            columns[k].minimum += shortfall % n;
          }
        }
        for (int j = 0; j < n; ++j) {
          columns[k + j].maximum = std::max(columns[k + j].maximum, columns[k + j].minimum);
        }
      } else {
        columns[k].minimum = std::max(columns[k].minimum, m);
        columns[k].maximum = std::max(columns[k].maximum, M);
      }
    }
  }

  // 4. Percentage columns.
  int64_t fixed_part = 0;
  int64_t percent_total = 0;
  const auto scan = [&](size_t& reference_row) {
    for (size_t r = 0; r < row_cells.size(); ++r) {
      int64_t fixed = 0;
      int64_t percent = 0;
      for (size_t k = 0; k < row_cells[r].size(); ++k) {
        const TextBlock& cell = *row_cells[r][k];
        if (cell.is(BLOCK_WIDTH_PERCENT)) {
          fixed += overhead;
          percent += percentOf(cell);
        } else {
          fixed += columns[k].minimum + overhead;
        }
      }
      if (percent > percent_total) {
        reference_row = r;
        percent_total = percent;
        fixed_part = std::max(fixed_part, fixed - sx);
      }
    }
  };
  size_t reference_row = row_cells.size();
  if (!rows.empty()) {
    scan(reference_row);
    if (table.is(BLOCK_WIDTH_PERCENT) && percent_total == 0) {
      bool given = false;
      for (const auto& cells : row_cells) {
        for (TextBlock* cell : cells) {
          if (cell->width == 0 && !cell->is(BLOCK_CONTINUATION)) {
            cell->width = 1;
            cell->flags |= BLOCK_WIDTH_PERCENT;
            given = true;
          }
        }
      }
      if (given) scan(reference_row);
    }
    if (reference_row < row_cells.size()) {
      const auto& cells = row_cells[reference_row];
      for (size_t k = 0; k < cells.size(); ++k) {
        const int64_t percent = percentOf(*cells[k]);
        if (!cells[k]->is(BLOCK_WIDTH_PERCENT) || percent == 0) continue;
        const int64_t share = unbounded || percent_total == 0
                                  ? 0
                                  : percent * (available - fixed_part) / percent_total;
        if (share < columns[k].minimum) {
          fixed_part += columns[k].minimum;
          percent_total = std::max<int64_t>(percent_total - percent, 0);
        }
      }
    }
  }

  // 5. The room for percentages.
  const int64_t rest = std::max<int64_t>(available - fixed_part, 0);
  min_width = std::max<int>(min_width, toInt(fixed_part));
  for (const auto& cells : row_cells) {
    int64_t shares = 0;
    for (const TextBlock* cell : cells) {
      if (cell->is(BLOCK_WIDTH_PERCENT) && percent_total > 0 && !unbounded) {
        shares += percentOf(*cell) * rest / percent_total;
      }
    }
    int64_t remainder = rest - shares;
    if (unbounded || remainder > std::ssize(cells) || remainder < 0) remainder = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      const TextBlock& cell = *cells[k];
      if (cell.is(BLOCK_CONTINUATION)) continue;
      int64_t value = 0;
      if (cell.is(BLOCK_WIDTH_PERCENT)) {
        if (!unbounded && percent_total > 0) value = percentOf(cell) * rest / percent_total;
        if (value > 0 && remainder > 0) {
          ++value;
          --remainder;
        }
      } else {
        value = u * std::max(cell.width, 0);
      }
      int64_t w = 0;
      int64_t cell_max = 0;
      if (value != 0) {
        w = cell_max = std::max(columns[k].minimum, std::abs(value));
      } else {
        w = columns[k].minimum;
        cell_max = columns[k].maximum;
      }
      if (cell.is(BLOCK_COLUMN_SPAN)) {
        const int n = columnsSpanned(cells, k);
        int64_t sum = 0;
        for (int j = 0; j < n; ++j) sum += columns[k + j].minimum;
        const int64_t extra = w + sx - (sum + (n - 1) * overhead);
        if (extra > 0) {
          for (int j = 0; j < n; ++j) columns[k + j].minimum += extra / n;
          columns[k].minimum += extra % n;
        }
        for (int j = 0; j < n; ++j) {
          columns[k + j].maximum = std::max(columns[k + j].maximum, columns[k + j].minimum);
        }
      } else {
        columns[k].minimum = std::max(columns[k].minimum, w);
        columns[k].maximum = std::max(columns[k].maximum, cell_max);
      }
    }
  }

  // 6. The widths of the columns.
  const int64_t count = std::ssize(columns);
  int64_t sum_max = 0;
  int64_t sum_min = 0;
  for (const Column& column : columns) {
    sum_max += column.maximum + 2 * px;
    sum_min += column.minimum + 2 * px;
  }
  const int64_t spaces = std::max<int64_t>(count - 1, 0) * sx;
  const int64_t avail = available == kTextUnbounded ? kTextUnbounded : available - spaces;
  std::vector<int64_t> widths(columns.size());
  if (sum_max <= avail) {
    for (size_t k = 0; k < columns.size(); ++k) widths[k] = columns[k].maximum;
    // A table shrinks to its columns; a paragraph without rows keeps the room for its text.
    if (sum_max < avail && !columns.empty()) available = sum_max + spaces;
  } else if (sum_min < avail && sum_min < sum_max) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const Column& column = columns[k];
      widths[k] =
          std::max(column.minimum, column.minimum + (column.maximum - column.minimum) *
                                                        (avail - sum_min) / (sum_max - sum_min));
    }
  } else {
    for (size_t k = 0; k < columns.size(); ++k) widths[k] = columns[k].minimum;
  }
  available = std::max<int64_t>(available, 0);
  min_width = std::max<int>(min_width, toInt(sum_min));

  // 7. Rows and cells.
  for (TextBlock* row : rows) {
    if (row->height != 0 || row->is(BLOCK_HEIGHT_PERCENT)) continue;
    int percent = 0;
    for (const TextBlock* cell : cellsOf(*row)) {
      if (cell->is(BLOCK_HEIGHT_PERCENT) && !cell->is(BLOCK_CONTINUATION)) {
        percent = std::max(percent, cell->height);
      }
    }
    if (percent > 0) {
      row->height = percent;
      row->flags |= BLOCK_HEIGHT_PERCENT;
    }
  }
  const int inner_x = toInt(x + px);
  const int inner_width = available == kTextUnbounded ? kTextUnbounded : toInt(available - 2 * px);
  int64_t bottom = y;
  int64_t right = x;
  int text_right = x;  // of the text of the table itself, which a paragraph is made of
  int position = table.start;
  bool first_child = true;
  for (const auto& owned : table.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    if (position < child.start) {
      bottom = fillText(text_right, min_width, inner_x, toInt(bottom), inner_width, position,
                        child.start, table);
    }
    position = std::max(position, child.end);
    if (child.is(BLOCK_HIDDEN)) {
      child.rect = {};
      child.first_line = child.end_line = static_cast<int>(lines_.size());
      continue;
    }
    if (!first_child) bottom += sy;
    first_child = false;
    const int top = toInt(bottom);
    if (child.is(BLOCK_ROW)) {
      child.first_line = static_cast<int>(lines_.size());
      child.pass = pass_;
      int64_t requirement = child.is(BLOCK_HEIGHT_PERCENT) ? 0 : std::max(child.height, 0);
      const std::vector<TextBlock*> cells = cellsOf(child);
      for (const TextBlock* cell : cells) {
        if (!cell->is(BLOCK_HEIGHT_PERCENT | BLOCK_CONTINUATION)) {
          requirement = std::max<int64_t>(requirement, cell->height);
        }
      }
      requirement = std::min<int64_t>(requirement * v, kLargestSize * v);
      int64_t row_bottom = top;
      int64_t cx = x;
      for (size_t k = 0; k < cells.size(); ++k) {
        TextBlock& cell = *cells[k];
        const int64_t column_width = k < widths.size() ? widths[k] : 0;
        if (cell.is(BLOCK_CONTINUATION)) {
          cell.pass = pass_;
          if (cell.spanning && cell.spanning->parent == &child) {  // absorbed
            cell.rect = {toInt(cx), top, 0, 0};
            continue;
          }
          cell.rect = {toInt(cx), top, toInt(column_width + 2 * px), 0};
          cx += column_width + overhead;
          continue;
        }
        const int n = columnsSpanned(cells, k);
        int64_t cell_width = 0;
        for (int j = 0; j < n && k + j < widths.size(); ++j) cell_width += widths[k + j];
        cell_width += (n - 1) * overhead;
        const TextStyle* style = cell.effectiveStyle();
        const int64_t indent = int64_t{style ? style->indent : 0} * unitWidth(nullptr);
        const int cell_bottom =
            layoutBlock(max_right, min_width, toInt(cx + std::max<int64_t>(indent, 0)), top,
                        toInt(cell_width + 2 * px), 0, cell);
        if (!cell.is(BLOCK_ROW_SPAN)) row_bottom = std::max<int64_t>(row_bottom, cell_bottom);
        cx += cell_width + overhead;
      }
      right = std::max(right, cx - sx);
      child.end_line = static_cast<int>(lines_.size());
      const int64_t row_width =
          available == kTextUnbounded ? cx - sx - x : std::max(available, cx - sx - x);
      child.rect = {x, top, toInt(std::max<int64_t>(row_width, 0)),
                    toInt(std::max(row_bottom, top + requirement) - top)};
      child.content_height = child.rect.h;
      bottom = top + child.rect.h;
    } else if (child.is(BLOCK_DIV)) {
      bottom = layoutDiv(max_right, min_width, inner_x, top, inner_width, child);
    } else if (child.is(BLOCK_TABLE | BLOCK_PARAGRAPH_BOX)) {
      bottom = layoutTable(max_right, min_width, inner_x, top, inner_width, child);
    } else {
      bottom = layoutBlock(max_right, min_width, inner_x, top, inner_width, 0, child);
    }
  }

  // 8. Heights of percentage rows and of cells that span rows.
  const size_t n_rows = rows.size();
  std::vector<int64_t> measured(n_rows);
  std::vector<int64_t> percent(n_rows);
  std::vector<int64_t> extra(n_rows);
  int64_t fixed_height = n_rows > 0 ? (int64_t(n_rows) - 1) * sy : 0;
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
  const auto spanned_rows = [&](size_t r, size_t k, const TextBlock* cell) {
    size_t last = r;
    while (last + 1 < n_rows && k < row_cells[last + 1].size() &&
           row_cells[last + 1][k]->is(BLOCK_CONTINUATION) &&
           row_cells[last + 1][k]->spanning == cell) {
      ++last;
    }
    return last;
  };
  for (size_t r = n_rows; r-- > 0;) {
    for (size_t k = 0; k < row_cells[r].size(); ++k) {
      const TextBlock* cell = row_cells[r][k];
      if (!cell->is(BLOCK_ROW_SPAN) || cell->is(BLOCK_CONTINUATION)) continue;
      const size_t last = spanned_rows(r, k, cell);
      int64_t covered = int64_t(last - r) * sy;
      int64_t spanned_percent = 0;
      for (size_t s = r; s <= last; ++s) {
        covered += measured[s] + extra[s];
        spanned_percent += percent[s];
      }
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
  int64_t free_height = room_height - fixed_height;
  if (free_height != 0 && percents > 0) {
    for (size_t r = 0; r < n_rows; ++r) {
      if (percent[r] == 0) continue;
      const int64_t share = free_height * percent[r] / percents;
      if (share < measured[r]) {
        fixed_height += measured[r];
        percents = std::max<int64_t>(percents - percent[r], 0);
        percent[r] = 0;
      }
    }
  }
  const int64_t spare = std::max<int64_t>(room_height - fixed_height, 0);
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
      if (share > measured[r]) extra[r] += share - measured[r];
    }
  }

  // 9. Rows grow, and what follows them moves down.
  int64_t shift = 0;
  for (size_t r = 0; r < n_rows; ++r) {
    TextBlock& row = *rows[r];
    if (shift != 0) moveBlockContent(row, toInt(shift));
    row.rect.h = toInt(row.rect.h + extra[r]);
    shift += extra[r];
  }
  if (shift != 0) {
    bool after = false;
    for (const auto& child : table.children) {
      if (!after) {
        after = child.get() == rows.back();
        continue;
      }
      if (!child->is(BLOCK_HIDDEN | BLOCK_INLINE | BLOCK_CONTINUATION))
        moveBlockContent(*child, toInt(shift));
    }
  }
  bottom += shift;

  // 10. The rest of the text, and the final rectangles.
  if (position < table.end) {
    bottom = fillText(text_right, min_width, inner_x, toInt(bottom), inner_width, position,
                      table.end, table);
  }
  right = std::max<int64_t>(right, text_right);
  max_right = std::max(max_right, text_right);
  const int64_t table_width =
      available == kTextUnbounded ? right - x : std::max(available, right - x);
  table.rect = {x, y, toInt(std::max<int64_t>(table_width, 0)), toInt(bottom - y)};
  table.content_height = table.rect.h;
  for (size_t r = 0; r < n_rows; ++r) {
    TextBlock& row = *rows[r];
    row.rect.w = std::max(row.rect.w, table.rect.w);
    const auto& cells = row_cells[r];
    TextBlock* last_cell = nullptr;
    for (size_t k = 0; k < cells.size(); ++k) {
      TextBlock& cell = *cells[k];
      cell.rect.y = row.rect.y;
      cell.rect.h = row.rect.h;
      if (cell.is(BLOCK_ROW_SPAN) && !cell.is(BLOCK_CONTINUATION)) {
        const size_t last = spanned_rows(r, k, &cell);
        cell.rect.h = rows[last]->rect.bottom() - row.rect.y;
      }
      if (!cell.is(BLOCK_CONTINUATION) || !cell.spanning || cell.spanning->parent != &row) {
        last_cell = &cell;
      }
    }
    if (last_cell)
      last_cell->rect.w = std::max(last_cell->rect.w, row.rect.right() - last_cell->rect.x);
  }
  max_right = std::max<int>(max_right, toInt(std::max<int64_t>(right, x + table.rect.w)));
  table.end_line = static_cast<int>(lines_.size());
  placeInline(table, table.first_line, table.end_line);

  // 11. Blocks that stay in place are painted anew on each scroll.
  if (table.is(BLOCK_CONSTANT)) {
    dirty_ += UiRegion(table.rect);
  } else {
    for (TextBlock* row : rows) {
      if (row->is(BLOCK_CONSTANT)) {
        dirty_ += UiRegion(row->rect);
        continue;
      }
      for (TextBlock* cell : cellsOf(*row)) {
        if (cell->is(BLOCK_CONSTANT)) dirty_ += UiRegion(cell->rect);
      }
    }
  }
  return toInt(bottom);
}
