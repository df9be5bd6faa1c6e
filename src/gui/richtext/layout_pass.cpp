// The layout pass: blocks stack, divisions place their children side by side, tables and
// paragraphs go to the table layout.
#include <algorithm>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/dc.h"

namespace {

// A width less some pixels; the unbounded width stays unbounded.
int narrowed(int width, int64_t by) {
  if (width == kTextUnbounded) return width;
  return static_cast<int>(std::clamp<int64_t>(width - by, 0, INT_MAX));
}

// Every pass places runs afresh: a run that no line holds would otherwise keep what an earlier
// pass's alignment added to its place, and a layout would depend on the widths before it.
void forgetRunPlaces(std::vector<TextRun>& runs) {
  for (TextRun& run : runs) run.x = 0;
}

// A first pass starts from no geometry at all.
void forgetGeometry(TextBlock& block) {
  block.rect = {};
  block.first_line = block.end_line = 0;
  block.content_height = 0;
  for (const auto& child : block.children) forgetGeometry(*child);
}

// A block that a pass does not reach keeps nothing of an earlier pass.
void forgetStale(TextBlock& block, int pass) {
  if (block.pass != pass) {
    block.rect = {};
    block.first_line = block.end_line = 0;
    block.content_height = 0;
  }
  for (const auto& child : block.children) forgetStale(*child, pass);
}

void forgetWidths(TextBlock& block) {
  block.min_width = block.max_width = 0;
  for (const auto& child : block.children) forgetWidths(*child);
}

// Blocks laid out at the unbounded width end at the content's right edge.
void boundWidths(TextBlock& block, int right) {
  if (block.rect.w == kTextUnbounded || int64_t{block.rect.x} + block.rect.w > right) {
    if (block.rect.w == kTextUnbounded) block.rect.w = std::max(right - block.rect.x, 0);
  }
  for (const auto& child : block.children) boundWidths(*child, right);
}

}  // namespace

std::pair<int, int> CvTextLayout::runRange(int start, int end) const {
  const auto first = std::lower_bound(runs_.begin(), runs_.end(), start,
                                      [](const TextRun& run, int at) { return run.start < at; });
  const auto last = std::lower_bound(first, runs_.end(), end,
                                     [](const TextRun& run, int at) { return run.start < at; });
  return {static_cast<int>(first - runs_.begin()), static_cast<int>(last - runs_.begin())};
}

int CvTextLayout::fillText(int& max_right, int& min_width, int x, int y, int width, int start,
                           int end, TextBlock& block) {
  if (start >= end) return y;
  const auto [first, last] = runRange(start, end);
  if (first >= last) return y;
  return fillLines(max_right, min_width, x, y, width, first, last, {first + 1, last + 1}, &block);
}

namespace {}  // namespace

// The rectangles of a link's pieces: the runs of its text, found through the lines that hold them.
void CvTextLayout::placeInline(TextBlock& block, int first_line, int end_line) {
  for (const auto& child : block.children) {
    if (!child->is(BLOCK_INLINE)) continue;
    UiRectangle covered;
    bool any = false;
    child->first_line = child->end_line = first_line;
    child->pass = pass_;
    const int first_run = std::max(child->first_run, 0);
    const int end_run = std::min<int>(child->end_run, static_cast<int>(runs_.size()));
    const int from = first_run < end_run ? lineOfRun(first_run) : -1;
    const int to = first_run < end_run ? lineOfRun(end_run - 1) : -1;
    if (from >= first_line && to >= from && to < end_line) {
      for (int l = from; l <= to; ++l) {
        const TextLine& line = lines_[l];
        for (int r = std::max(line.first_run, first_run); r <= line.last_run && r < end_run; ++r) {
          const TextRun& run = runs_[r];
          const UiRectangle piece{run.x, line.bottom - line.height, std::max(run.trimmed, 1),
                                  line.height};
          covered = any ? covered + piece : piece;
          if (!any) child->first_line = l;
          child->end_line = l + 1;
          any = true;
        }
      }
    }
    child->rect = any ? covered : UiRectangle{};
    placeInline(*child, first_line, end_line);
  }
}

int CvTextLayout::layoutBlock(int& max_right, int& min_width, int x, int y, int width,
                              int min_height, TextBlock& block) {
  block.first_line = static_cast<int>(lines_.size());
  block.pass = pass_;
  const int64_t hx = int64_t{block.padding} * unitWidth(&block);
  const int64_t hy = int64_t{block.padding} * unitHeight(&block);
  const int text_x = textSaturatedAdd(x, static_cast<int>(hx));
  const int text_width = narrowed(width, 2 * hx);
  int position = block.start;
  int yy = textSaturatedAdd(y, static_cast<int>(hy));
  for (const auto& owned : block.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    if (position < child.start) {
      yy = fillText(max_right, min_width, text_x, yy, text_width, position, child.start, block);
    }
    position = std::max(position, child.end);
    if (child.is(BLOCK_HIDDEN)) {
      child.rect = {};
      child.first_line = child.end_line = static_cast<int>(lines_.size());
      continue;
    }
    const TextStyle* style = child.effectiveStyle();
    const int indent = static_cast<int>(std::clamp<int64_t>(
        int64_t{style ? style->indent : 0} * unitWidth(nullptr), 0, kLargestSize * 64));
    const int child_x = textSaturatedAdd(text_x, indent);
    if (child.is(BLOCK_DIV)) {
      yy = layoutDiv(max_right, min_width, child_x, yy, text_width, child);
    } else if (child.is(BLOCK_TABLE)) {
      yy = layoutTable(max_right, min_width, child_x, yy, narrowed(text_width, indent), child);
    } else if (child.is(BLOCK_PARAGRAPH_BOX)) {
      yy = layoutTable(max_right, min_width, child_x, yy, text_width, child);
    } else {
      yy = layoutBlock(max_right, min_width, child_x, yy, text_width, 0, child);
    }
  }
  if (position < block.end) {
    yy = fillText(max_right, min_width, text_x, yy, text_width, position, block.end, block);
  }
  yy = textSaturatedAdd(yy, static_cast<int>(hy));
  block.end_line = static_cast<int>(lines_.size());
  placeInline(block, block.first_line, block.end_line);
  int height = std::max(yy - y, 0);
  if (min_height > 0) height = std::max(height, min_height);
  block.rect = {x, y, width, height};
  block.content_height = std::max(yy - y, 0);
  return textSaturatedAdd(y, height);
}

int CvTextLayout::layoutDiv(int& max_right, int& min_width, int x, int y, int width,
                            TextBlock& div) {
  int div_min = 0;
  int div_max = 0;
  blockWidths(div_min, div_max, div);
  div.first_line = static_cast<int>(lines_.size());
  div.pass = pass_;
  int row_x = x;
  int row_top = y;
  int row_used = 0;
  int lowest = y;
  int right = x;
  int widest_min = 0;
  bool first = true;
  int position = div.start;
  // Text of the division itself stands in rows of its own.
  const auto fill = [&](int from, int to) {
    if (from >= to) return;
    int text_right = x;
    const int bottom = fillText(text_right, widest_min, x, lowest, width, from, to, div);
    if (bottom == lowest) return;
    right = std::max(right, text_right);
    lowest = bottom;
    row_x = x;
    row_top = lowest;
    row_used = 0;
    first = true;
  };
  for (const auto& owned : div.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    fill(position, child.start);
    position = std::max(position, child.end);
    if (child.is(BLOCK_HIDDEN)) {
      child.rect = {};
      continue;
    }
    int child_width = width;
    if (!first) {
      const int left = narrowed(width, row_used);
      if (left >= child.max_width) {
        child_width = left;
      } else {
        row_x = x;
        row_top = lowest;
        row_used = 0;
      }
    }
    first = false;
    int child_right = row_x;
    const int bottom = layoutTable(child_right, widest_min, row_x, row_top, child_width, child);
    lowest = std::max(lowest, bottom);
    const int used =
        std::max(child.rect.w == kTextUnbounded ? child_right - row_x : child.rect.w, 0);
    right = std::max({right, child_right, textSaturatedAdd(row_x, used)});
    row_x = textSaturatedAdd(row_x, used);
    row_used = textSaturatedAdd(row_used, used);
  }
  fill(position, div.end);
  max_right = std::max(max_right, right);
  min_width = std::max(min_width, widest_min);
  div.end_line = static_cast<int>(lines_.size());
  placeInline(div, div.first_line, div.end_line);
  div.rect = {x, y, std::max(right - x, widest_min), lowest - y};
  div.content_height = lowest - y;
  return lowest;
}

int CvTextLayout::blockWidths(int& min_out, int& max_out, TextBlock& block) {
  if (block.is(BLOCK_CONTINUATION)) return 0;
  if ((block.min_width != 0 && block.max_width != 0) || block.start >= block.end) {
    min_out = block.min_width;
    max_out = block.max_width;
    return min_out;
  }
  int tables_min = 0;
  int tables_max = 0;
  for (const auto& owned : block.children) {
    TextBlock& table = *owned;
    if (table.is(BLOCK_HIDDEN | BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    if (!table.is(BLOCK_TABLE)) {
      // Other blocks stack: the widest counts.
      int child_min = 0;
      int child_max = 0;
      blockWidths(child_min, child_max, table);
      tables_min = std::max(tables_min, child_min);
      tables_max = std::max(tables_max, child_max);
      continue;
    }
    if (table.min_width == 0 || table.max_width == 0) measureTableWidths(table);
    tables_min = std::max(tables_min, table.min_width);
    tables_max = std::max(tables_max, table.max_width);
  }
  // The block's own text, in the stretches between its block children.
  int run_min = 0;
  int run_max = 0;
  int position = block.start;
  const auto measure = [&](int from, int to) {
    if (from >= to) return;
    const auto [first, last] = runRange(from, to);
    if (first >= last) return;
    const auto [m, M] = rangeWidths(&block, first, last, {first + 1, last + 1});
    run_min = std::max(run_min, m);
    run_max = std::max(run_max, M);
  };
  for (const auto& child : block.children) {
    if (child->is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    measure(position, child->start);
    position = std::max(position, child->end);
  }
  measure(position, block.end);
  const int minimum = std::max(run_min, tables_min);
  const int maximum = std::max({run_max, tables_max, minimum});
  min_out = std::max<int64_t>(min_out, std::min<int64_t>(minimum, INT_MAX / 2));
  max_out = std::max<int64_t>(max_out, std::min<int64_t>(maximum, INT_MAX / 2));
  // A block whose stretches are all empty keeps 1, so that it is not measured again.
  block.min_width = std::max(min_out, 1);
  block.max_width = std::max(max_out, 1);
  return min_out;
}

// A table's widths, least and most alike: the least width of its widest row, or its fixed width
// where that is wider.
void CvTextLayout::measureTableWidths(TextBlock& table) {
  const int u = unitWidth(&table);
  int widest = 0;
  for (const auto& row_owned : table.children) {
    TextBlock& row = *row_owned;
    if (!row.is(BLOCK_ROW) || row.is(BLOCK_HIDDEN)) continue;
    if (row.min_width == 0) measureRowWidths(row);
    widest = std::max(widest, row.min_width);
  }
  const int64_t fixed =
      table.is(BLOCK_WIDTH_PERCENT) || table.width >= 0 ? 0 : -int64_t{table.width} * u;
  const int t =
      static_cast<int>(std::clamp<int64_t>(std::max<int64_t>(widest, fixed), 1, INT_MAX / 2));
  table.min_width = table.max_width = t;
}

// A row's widths: its cells side by side, each with its padding and the spacing between them, a
// cell of a fixed width taking that width unless its content needs more.
void CvTextLayout::measureRowWidths(TextBlock& row) {
  const int ru = unitWidth(&row);
  const int64_t sp = int64_t{ru} * row.spacing;
  const int64_t pad = 2 * int64_t{ru} * row.padding;
  int64_t sum_min = 0;
  int64_t sum_max = 0;
  for (const auto& cell_owned : row.children) {
    TextBlock& cell = *cell_owned;
    if (!cell.is(BLOCK_CELL)) continue;
    int km = cell.min_width;
    int kM = cell.max_width;
    if (km == 0 || kM == 0) {
      km = kM = 0;
      blockWidths(km, kM, cell);
    }
    const int64_t fw = cell.is(BLOCK_WIDTH_PERCENT) ? 0 : int64_t{ru} * std::max(cell.width, 0);
    int64_t cell_min = km;
    int64_t cell_max = kM;
    if (cell_min > fw) {
      cell_max = cell_min;
    } else {
      cell_min = cell_max = fw;
    }
    sum_min += pad + cell_min + sp;
    sum_max += pad + cell_max + sp;
  }
  row.min_width = static_cast<int>(std::clamp<int64_t>(sum_min - sp, 1, INT_MAX / 2));
  row.max_width = static_cast<int>(std::clamp<int64_t>(sum_max - sp, 1, INT_MAX / 2));
}

void CvTextLayout::secondPass(int width, int height) {
  layout_height_ = height;
  lines_.clear();
  int max_right = 0;
  int min_width = 0;
  ++pass_;
  forgetRunPlaces(runs_);
  content_height_ = layoutBlock(max_right, min_width, 0, 0, width, height, root_);
  forgetStale(root_, pass_);
  root_.flags |= BLOCK_CELL;
  content_width_ = max_right;
  min_width_ = min_width;
  for (const auto& table : root_.children) {
    for (const auto& row : table->children) {
      for (const auto& cell : row->children) {
        if (!cell->is(BLOCK_CELL)) continue;
        distributeHeights(*cell, 0);
        alignVertically(*cell, 0);
      }
    }
  }
  // A block laid out at the unbounded width has no right edge until its content gives it one: a
  // right or centred table would go to the end of the int range.
  boundWidths(root_, std::max(content_width_, width == kTextUnbounded ? 0 : width));
  alignHorizontally(root_);
  growParents(root_);
  placeBackgroundImages(root_);
  min_width_ = std::min(min_width_, content_width_);
  layout_width_ = std::max(width == kTextUnbounded ? 0 : width, content_width_);
  int right = 0;
  placeElements(root_, right);
}

void CvTextLayout::firstPass(int width) {
  // Elements measure afresh: their places are given after the second pass.
  for (auto& [position, element] : elements_) {
    element->setWidth(0);
    element->setHeight(0);
  }
  lines_.clear();
  forgetGeometry(root_);
  forgetRunPlaces(runs_);
  int max_right = 0;
  int min_width = 0;
  ++pass_;
  first_pass_height_ = layoutBlock(max_right, min_width, 0, 0, width, 0, root_);
  forgetStale(root_, pass_);
  first_pass_width_ = width;
}

UiRectangle CvTextLayout::layout(int width, int height, bool force) {
  requested_width_ = width;
  requested_height_ = height;
  dirty_ = UiRegion();
  placement_flags_ = 0;
  if (state_ & kChanged || force) {
    unit_width_ = unit_height_ = 0;
    forgetWidths(root_);
    width_cache_.clear();
    measureRuns(0, static_cast<int>(runs_.size()));
    state_ &= ~kChanged;
    asked_width_ = -1;
  }
  width = std::max(width, 0);
  // The second pass reads the geometry of the first, which starts from nothing: so a layout at a
  // width is the same whatever was laid out before.
  firstPass(width);
  secondPass(width, height);
  if (height <= 0) {
    asked_width_ = width;
    asked_height_ = content_height_;
  }
  return {0, 0, layout_width_, content_height_};
}

int CvTextLayout::heightForWidth(int width) {
  width = std::max(width, 0);
  if (state_ & kChanged) layout(requested_width_, requested_height_, true);
  if (width == asked_width_) return asked_height_;
  const UiPoint root_at = root_.rect.origin();
  const int saved_width = std::max(requested_width_, 0);
  const int saved_height = requested_height_;
  // Both passes at the width asked about, as a layout there would run them.
  firstPass(width);
  lines_.clear();
  int max_right = 0;
  int min_width = 0;
  ++pass_;
  forgetRunPlaces(runs_);
  int height = layoutBlock(max_right, min_width, 0, 0, width, 0, root_);
  forgetStale(root_, pass_);
  if (unit_width_ == 0 && unit_height_ == 0) height = 0;
  // Then the geometry of the last layout again.
  firstPass(saved_width);
  secondPass(saved_width, saved_height);
  root_.rect.x = root_at.x;
  root_.rect.y = root_at.y;
  asked_width_ = width;
  asked_height_ = height;
  return height;
}

int CvTextLayout::minimumWidth() {
  if (min_width_ == 0) layout(requested_width_, requested_height_, true);
  return min_width_;
}

int CvTextLayout::print(CvTextPrinter& printer) {
  const UiRectangle saved_viewport = viewport_;
  const int saved_width = requested_width_;
  const int saved_height = requested_height_;
  const UiRectangle page = printer.pageRectangle();
  if (page.w <= 0 || page.h <= 0) return 0;
  layout(page.w, 0, true);
  setViewport(page);
  const UiPoint saved_scroll = scroll_;
  scroll_ = {};
  const int total = std::max(getContentHeight(), 1);
  const int pages = static_cast<int>((int64_t{total} + page.h - 1) / page.h);
  TextPaging paging;
  paging_ = &paging;
  int top = 0;
  int printed = 0;
  // Pages that a carried line shortened may need one more page than the height does.
  for (; paging.page <= 2 * pages && top < total; ++paging.page) {
    paging.rectangle = {0, top, page.w, page.h};
    paging.carry = 0;
    UiDC& dc = printer.beginPage(paging.page);
    dc.translateOrigin({0, -top});
    {
      const UiClipScope clip(dc, UiRegion(paging.rectangle));
      paint(dc, paging.rectangle, false, PAINT_PRINTING);
    }
    dc.translateOrigin({0, top});
    printer.endPage();
    ++printed;
    // A line that the page cut off starts the next page.
    top += page.h + paging.carry;
    if (paging.carry <= -page.h) top = paging.rectangle.y + page.h;
  }
  paging_ = nullptr;
  layout(saved_width, saved_height, false);
  viewport_ = saved_viewport;
  setViewport(saved_viewport);
  scroll_ = saved_scroll;
  return printed;
}
