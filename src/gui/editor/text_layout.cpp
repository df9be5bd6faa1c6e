// The editor's rows, sizes, coordinates, scrolling and painting.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include "gui/base/report.h"
#include "gui/editor/break_text.h"
#include "gui/editor/text.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"

namespace {

constexpr uint32_t STYLE_UNDERLINE = 0x100;
constexpr uint32_t STYLE_FILL = 0x200;
constexpr uint32_t STYLE_SELECTED = 0x400;
constexpr uint32_t STYLE_CONTROL = 0x800;

bool isControl(char16_t unit) { return u_iscntrl(unit); }

}  // namespace

// ---- Cells.

int UiText::fontHeight() const { return std::max(font_->getFontHeight(), 1); }

int UiText::spaceWidth() const { return std::max(font_->getTextWidth(u" ", 1), 1); }

bool UiText::isCharVisible(char16_t unit) const {
  return hasOption(TEXT_SHOWCONTROL) || !isControl(unit);
}

int UiText::cellWidth(char16_t unit, int indent) const {
  if (!isCharVisible(unit)) return 0;
  if (!isControl(unit)) return font_->getTextWidth(&unit, 1);
  if (unit == u'\t') return tab_width_ - indent % tab_width_;
  const char16_t shown = static_cast<char16_t>(unit + 0x40);
  return font_->getTextWidth(u"^", 1) + font_->getTextWidth(&shown, 1);
}

int UiText::runWidth(int start, int end) const {
  int width = 0;
  for (int pos = start; pos < end; ++pos) width += cellWidth(getChar(pos), width);
  return width;
}

// ---- Rows.

int UiText::wrapWidth() const { return wrap_width_; }

int UiText::wrap(int pos, int width) const {
  if (width == 0) width = wrapWidth();
  pos = validPos(pos);
  if (pos >= length_) return length_;
  icu::BreakIterator* lines = getApp()->getLineBreakIterator();
  if (!lines) return pos + 1;
  if (!lines_hold_text_) uiSetBreakText(*lines, contiguous());
  int row_width = 0;
  for (int d = pos;;) {
    int r = lines->following(d);
    if (r == icu::BreakIterator::DONE || r > length_) r = length_;
    if (r <= d) return length_;
    const bool first = d == pos;
    if (getChar(r - 1) == u'\n') {
      const int rest = runWidth(d, r - 1);
      return first || row_width + rest <= width ? r : d;
    }
    const int segment = runWidth(d, r);
    const int counted = row_width + segment - (getChar(r - 1) == u' ' ? spaceWidth() : 0);
    if (!first && counted > width) return d;
    row_width += segment;
    if (r >= length_) return length_;
    d = r;
  }
}

void UiText::collectRows(int from, int until, std::vector<int>& out) const {
  if (hasOption(TEXT_WORDWRAP)) {
    // The text does not change meanwhile: the iterator is given it once for all these rows.
    icu::BreakIterator* lines = getApp()->getLineBreakIterator();
    if (lines) uiSetBreakText(*lines, contiguous());
    lines_hold_text_ = lines != nullptr;
    struct Hold {
      bool& flag;
      ~Hold() { flag = false; }
    } hold{lines_hold_text_};
    for (int pos = from;;) {
      const int next = wrap(pos);
      if (next <= pos || next > length_ || next >= until) break;
      if (next == length_ && getChar(length_ - 1) != u'\n') break;
      out.push_back(next);
      if (next == length_) break;
      pos = next;
    }
  } else {
    for (int pos = from; pos < length_ && pos + 1 < until; ++pos) {
      if (getChar(pos) == u'\n') out.push_back(pos + 1);
    }
  }
}

int UiText::widestRow(size_t first, size_t last) const {
  int widest = 0;
  for (size_t row = first; row < last && row < rows_.size(); ++row) {
    const int end = row + 1 < rows_.size() ? rows_[row + 1] : length_;
    widest = std::max(widest, runWidth(rows_[row], end));
  }
  return widest;
}

void UiText::relayout() {
  if (!rows_stale_) return;
  rows_.assign(1, 0);
  collectRows(0, length_ + 1, rows_);
  text_width_ = widestRow(0, rows_.size());
  text_height_ = static_cast<int>(rows_.size()) * fontHeight();
  rows_stale_ = false;
}

UiText::RowChange UiText::beginRowChange(int pos, int m) const {
  if (rows_stale_) return {};
  RowChange change;
  change.tracked = true;
  int row = rowOf(pos);
  if (hasOption(TEXT_WORDWRAP)) row = std::max(row - 1, 0);
  change.first = row;
  change.end = lineEnd(pos + m) + 1;
  change.stop = static_cast<int>(std::ranges::lower_bound(rows_, change.end) - rows_.begin());
  change.top = std::clamp(-pos_y_ / fontHeight(), 0, static_cast<int>(rows_.size()) - 1);
  change.above = pos < rows_[change.top];
  return change;
}

void UiText::endRowChange(const RowChange& change, int delta) {
  if (!change.tracked) return;
  std::vector<int> fresh;
  collectRows(rows_[change.first], change.end + delta, fresh);
  for (size_t row = change.stop; row < rows_.size(); ++row) rows_[row] += delta;
  const auto begin = rows_.begin() + change.first + 1;
  rows_.erase(begin, rows_.begin() + change.stop);
  rows_.insert(rows_.begin() + change.first + 1, fresh.begin(), fresh.end());
  const size_t last = change.first + fresh.size() + 1;
  text_width_ = std::max(text_width_, widestRow(change.first, last));
  text_height_ = static_cast<int>(rows_.size()) * fontHeight();
  changed_rows_ = static_cast<int>(fresh.size()) - (change.stop - change.first - 1);
}

int UiText::getNumRows() const {
  const_cast<UiText*>(this)->relayout();
  return static_cast<int>(rows_.size());
}

int UiText::rowOf(int pos) const {
  const_cast<UiText*>(this)->relayout();
  pos = validPos(pos);
  return static_cast<int>(std::ranges::upper_bound(rows_, pos) - rows_.begin()) - 1;
}

int UiText::rowStart(int pos) const {
  if (!hasOption(TEXT_WORDWRAP)) return lineStart(pos);
  return rows_[rowOf(pos)];
}

int UiText::rowEnd(int pos) const {
  if (!hasOption(TEXT_WORDWRAP)) return lineEnd(pos);
  const int row = rowOf(pos);
  if (row + 1 >= static_cast<int>(rows_.size())) return length_;
  const int next = rows_[row + 1];
  return next > 0 && u_isspace(getChar(next - 1)) ? next - 1 : next;
}

int UiText::nextRow(int pos, int n) const {
  if (!hasOption(TEXT_WORDWRAP)) return nextLine(pos, n);
  if (n < 1) return validPos(pos);
  const int row = rowOf(pos) + n;
  return row < static_cast<int>(rows_.size()) ? rows_[row] : length_;
}

int UiText::prevRow(int pos, int n) const {
  if (!hasOption(TEXT_WORDWRAP)) return prevLine(pos, n);
  if (n < 1) return validPos(pos);
  return rows_[std::max(rowOf(pos) - n, 0)];
}

int UiText::countRows(int start, int end) const {
  if (!hasOption(TEXT_WORDWRAP)) return countLines(start, end);
  return rowOf(end) - rowOf(start) + (end > length_ ? 1 : 0);
}

int UiText::getCursorRow() const { return rowOf(cursor_); }

// ---- Coordinates.

int UiText::getXOfPos(int pos) const {
  return margin_.left + runWidth(rowStart(pos), validPos(pos));
}

int UiText::getYOfPos(int pos) const { return margin_.top + fontHeight() * rowOf(pos); }

int UiText::getPosAt(int x, int y) const {
  const int rows = getNumRows();
  const int row = (y - pos_y_ - margin_.top) / fontHeight();
  if (y - pos_y_ - margin_.top < 0) return 0;
  if (row >= rows) return length_;
  const int b = rows_[row];
  int e = row + 1 < rows ? rows_[row + 1] : length_;
  x -= pos_x_ + margin_.left;
  if (x < 0) return b;
  if (e > b && u_isspace(getChar(e - 1))) --e;
  int indent = 0;
  for (int pos = b; pos < e; ++pos) {
    const int width = cellWidth(getChar(pos), indent);
    if (indent + width / 2 >= x) return pos;
    indent += width;
  }
  return e;
}

UiRectangle UiText::textArea() const {
  return {margin_.left, margin_.top, viewport_width_ - margin_.horizontal(),
          viewport_height_ - margin_.vertical()};
}

std::vector<int32_t> UiText::visibleRowStarts() const {
  const int h = fontHeight();
  const int count = std::max(1, (height_ - margin_.vertical() + 2 * h - 1) / h);
  const int rows = getNumRows();
  const int top = std::clamp(-pos_y_ / h, 0, rows - 1);
  std::vector<int32_t> starts;
  for (int row = top; row <= top + count; ++row)
    starts.push_back(row < rows ? rows_[row] : length_);
  return starts;
}

int UiText::getTopLine() const {
  const int row = std::clamp(-pos_y_ / fontHeight(), 0, getNumRows() - 1);
  return rows_[row];
}

bool UiText::isPosVisible(int pos) const {
  const int top = getYOfPos(pos) + pos_y_;
  return top >= margin_.top && top + fontHeight() <= viewport_height_ - margin_.bottom;
}

void UiText::makePositionVisible(int pos) {
  if (!isCreated()) return;
  pos = validPos(pos);
  const int x = getXOfPos(pos);
  const int y = getYOfPos(pos);
  int nx = pos_x_;
  int ny = pos_y_;
  if (pos_y_ + y < margin_.top) {
    ny = margin_.top - y;
    nx = 0;
  } else if (pos_y_ + y > viewport_height_ - margin_.bottom) {
    ny = viewport_height_ - margin_.bottom - fontHeight() - y;
    nx = 0;
  }
  if (nx + x < margin_.left) {
    nx = margin_.left - x;
  } else if (nx + x > viewport_width_ - margin_.right) {
    nx = viewport_width_ - margin_.right - x;
  }
  if (nx != pos_x_ || ny != pos_y_) setPosition(nx, ny);
}

void UiText::setTopLine(int pos) { setPosition(pos_x_, margin_.top - getYOfPos(pos)); }

void UiText::setBottomLine(int pos) {
  setPosition(pos_x_, viewport_height_ - fontHeight() - margin_.bottom - getYOfPos(pos));
}

void UiText::setCenterLine(int pos) {
  setPosition(pos_x_, viewport_height_ / 2 + fontHeight() / 2 - getYOfPos(pos));
}

// ---- Size and layout.

int UiText::getContentWidth() {
  relayout();
  return margin_.horizontal() + text_width_;
}

int UiText::getContentHeight() {
  relayout();
  return margin_.vertical() + text_height_;
}

int UiText::getDefaultWidth() {
  if (visible_columns_ >= 1) {
    const int widest = std::max(font_->getTextWidth(u"W", 1), font_->getTextWidth(u"M", 1));
    return margin_.horizontal() + visible_columns_ * widest;
  }
  if (!hasOption(TEXT_WORDWRAP)) return UiScrollArea::getDefaultWidth();
  int widest = 0;
  for (int pos = 0; pos <= length_;) {
    const int end = lineEnd(pos);
    widest = std::max(widest, runWidth(pos, end));
    if (end >= length_) break;
    pos = end + 1;
  }
  return margin_.horizontal() + widest;
}

int UiText::getDefaultHeight(int width) {
  if (visible_rows_ >= 1) return margin_.vertical() + visible_rows_ * fontHeight();
  if (width < 2) return margin_.vertical() + countLines(0, length_) * fontHeight();
  if (hasOption(TEXT_WORDWRAP)) {
    // Measured for that width without touching the rows of the present one.
    int rows = 1;
    for (int pos = 0;;) {
      const int next = wrap(pos, std::max(width - margin_.horizontal(), 1));
      if (next <= pos || next >= length_) {
        if (next == length_ && length_ > 0 && getChar(length_ - 1) == u'\n') ++rows;
        break;
      }
      ++rows;
      pos = next;
    }
    return margin_.vertical() + rows * fontHeight();
  }
  return UiScrollArea::getDefaultHeight(width);
}

void UiText::recalc() {
  UiScrollArea::recalc();
  rows_stale_ = true;
}

void UiText::layout() {
  int wrap_width = wrap_columns_ * spaceWidth();
  if (!hasOption(TEXT_FIXEDWRAP)) {
    wrap_width = width_ - margin_.horizontal();
    if (!hasOption(VSCROLLBAR_NEVER)) wrap_width -= vertical_->getDefaultWidth();
  }
  wrap_width = std::max(wrap_width, 1);
  if (wrap_width != wrap_width_ && hasOption(TEXT_WORDWRAP)) rows_stale_ = true;
  wrap_width_ = wrap_width;
  UiScrollArea::layout();
  vertical_->setLine(fontHeight());
  horizontal_->setLine(spaceWidth());
  updateArea();
}

void UiText::repaintAfterEdit(const RowChange& change) {
  if (!change.tracked) {
    recalc();
    updateArea();
    return;
  }
  // Rows gained or lost above the view move the view along, so that it shows the same text: all
  // of it when the edit ends above the view, else from the first row that only moved on. When
  // that row is not in view, the view keeps its row, and when the view would have to begin above
  // the text, it goes to the top.
  const int h = fontHeight();
  const int visible = std::max(1, (viewport_height_ - margin_.vertical() + 2 * h - 1) / h);
  bool repaint_all = false;
  int repaint_to = -1;  // the bottom of what an edit above the view changed in it
  if (change.above) {
    if (change.stop < change.top + visible) {
      pos_y_ -= changed_rows_ * h;
      if (pos_y_ > 0) {
        pos_y_ = 0;
        repaint_all = true;
      } else if (change.stop > change.top) {
        repaint_to = margin_.top + pos_y_ + h * (change.stop + changed_rows_);
      }
    } else {
      repaint_all = true;
    }
  }
  // The content size may have changed: the bars follow, the rows stay.
  const int viewport_width = viewport_width_;
  const int viewport_height = viewport_height_;
  const UiPoint scrolled = getPosition();
  UiScrollArea::layout();
  if (repaint_all || viewport_width != viewport_width_ || viewport_height != viewport_height_ ||
      scrolled != getPosition()) {
    updateArea();
    return;
  }
  if (change.above) {
    if (repaint_to > 0) updateArea(0, 0, viewport_width_, repaint_to);
    return;
  }
  const int top = margin_.top + pos_y_ + h * change.first;
  int bottom = viewport_height_;
  if (changed_rows_ == 0) {
    bottom = top + h * (change.stop - change.first);
  }
  updateArea(0, top, viewport_width_, bottom - top);
}

void UiText::moveContents(int x, int y) {
  const int dx = x - pos_x_;
  const int dy = y - pos_y_;
  // Only the text area moves, and the caret's pixels with it; what of the caret lies over the
  // margins is repainted where it was and where it comes to be.
  const auto repaint_caret_margins = [&] {
    if (!caret_shown_) return;
    const UiRectangle caret = caretBox();
    const UiRectangle margins[] = {
        {0, 0, viewport_width_, margin_.top},
        {0, viewport_height_ - margin_.bottom, viewport_width_, margin_.bottom},
        {0, 0, margin_.left, viewport_height_},
        {viewport_width_ - margin_.right, 0, margin_.right, viewport_height_}};
    for (const UiRectangle& margin : margins) updateArea(caret * margin);
  };
  repaint_caret_margins();
  pos_x_ = x;
  pos_y_ = y;
  scroll(textArea(), dx, dy);
  repaint_caret_margins();
}

// ---- Painting.

void UiText::drawTextSegment(UiDC& dc, int x, int y, int w, int h, int pos, int n,
                             uint32_t style) const {
  const bool selected = style & STYLE_SELECTED;
  const UiColor fore = selected ? sel_text_color_.value() : text_color_.value();
  const UiColor back = selected ? sel_back_color_.value() : back_color_.value();
  dc.setForeground(fore);
  dc.setBackground(back);
  const int baseline = y + font_->getFontAscent();
  if (style & STYLE_FILL) {
    dc.fillRectangle({x, y, w, h}, back);
    return;
  }
  if (style & STYLE_CONTROL) {
    if (!isCharVisible(getChar(pos))) return;
    for (int i = 0; i < n; ++i) {
      const char16_t shown[2] = {u'^', static_cast<char16_t>(getChar(pos + i) + 0x40)};
      dc.drawImageText(x, baseline, shown, 2);
      x += font_->getTextWidth(shown, 2);
    }
    return;
  }
  const std::u16string_view text = contiguous().substr(pos, n);
  dc.drawImageText(x, baseline, text.data(), static_cast<int>(text.size()));
  if (style & STYLE_UNDERLINE) dc.fillRectangle({x, baseline + 1, w, 1}, fore);
}

void UiText::drawTextRow(UiDC& dc, int row, int left, int right) const {
  const int rows = static_cast<int>(rows_.size());
  const int b = rows_[row];
  int e = row + 1 < rows ? rows_[row + 1] : length_;
  if (e > b && u_isspace(getChar(e - 1))) --e;
  const int y = margin_.top + pos_y_ + fontHeight() * row;
  const bool owns = hasSelection();
  const auto selected = [&](int pos) { return owns && sel_start_ <= pos && pos < sel_end_; };
  const auto style_at = [&](int pos) {
    uint32_t style = selected(pos) ? STYLE_SELECTED : 0;
    const char16_t unit = getChar(pos);
    if (unit == u'\t') style |= STYLE_FILL;
    if (isControl(unit) && unit != u'\t') style |= STYLE_CONTROL;
    return style;
  };
  int x = margin_.left + pos_x_;
  int indent = 0;
  for (int pos = b; pos < e && x < right;) {
    const uint32_t style = style_at(pos);
    int end = pos;
    int width = 0;
    while (end < e && style_at(end) == style) {
      const int cell = cellWidth(getChar(end), indent + width);
      width += cell;
      ++end;
      // A control character's picture is drawn from its own first cell.
      if (style & STYLE_CONTROL) break;
    }
    if (x + width >= left && width > 0) {
      drawTextSegment(dc, x, y, width, fontHeight(), pos, end - pos, style);
    }
    x += width;
    indent += width;
    pos = end;
  }
  if (x < right) {
    const uint32_t style = STYLE_FILL | (selected(e) ? STYLE_SELECTED : 0);
    drawTextSegment(dc, std::max(x, left), y, right - std::max(x, left), fontHeight(), e, 0, style);
  }
}

UiRectangle UiText::caretBox() const {
  const int x = margin_.left + pos_x_ + runWidth(rowStart(cursor_), cursor_);
  const int top = margin_.top + pos_y_ + fontHeight() * rowOf(cursor_);
  return {x - 3, top, 6, fontHeight()};
}

void UiText::showCaret(bool shown) {
  if (shown && hasOption(TEXT_SCROLLBAR_FOCUS) && !horizontal_->shown() && !vertical_->shown()) {
    shown = false;
  }
  if (caret_shown_ == shown) return;
  caret_shown_ = shown;
  if (UiWindow::shown() && isCreated()) updateArea(caretBox());
}

void UiText::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  relayout();
  dc.setTextFont(font_);
  const UiRectangle area = textArea();
  {
    const UiClipScope clip(dc, area * rectangle);
    const int h = fontHeight();
    const int rows = static_cast<int>(rows_.size());
    const int origin = margin_.top + pos_y_;
    const int first = std::clamp((rectangle.y - origin) / h, 0, rows - 1);
    const int last = std::clamp((rectangle.bottom() - origin) / h, 0, rows - 1);
    for (int row = first; row <= last; ++row) {
      drawTextRow(dc, row, rectangle.x, rectangle.right());
    }
    const int end = origin + (last + 1) * h;
    if (end < rectangle.bottom()) {
      dc.fillRectangle({rectangle.x, end, rectangle.w, rectangle.bottom() - end}, back_color_);
    }
  }
  dc.setForeground(back_color_);
  dc.fillRectangle(0, 0, viewport_width_, margin_.top);
  dc.fillRectangle(0, margin_.top, margin_.left, viewport_height_ - margin_.vertical());
  dc.fillRectangle(viewport_width_ - margin_.right, margin_.top, margin_.right,
                   viewport_height_ - margin_.vertical());
  dc.fillRectangle(0, viewport_height_ - margin_.bottom, viewport_width_, margin_.bottom);
  if (caret_shown_) {
    const UiRectangle caret = caretBox();
    const int x = caret.x + 3;
    const int bottom = caret.bottom() - 1;
    if (x + 2 >= 0 && x - 3 < viewport_width_) {
      dc.setForeground(cursor_color_);
      dc.drawLine(x - 1, caret.y, x - 1, bottom);
      dc.drawLine(x, caret.y, x, bottom);
      dc.drawLine(x - 3, caret.y, x + 2, caret.y);
      dc.drawLine(x - 3, bottom, x + 2, bottom);
    }
  }
}

// Both ends, in either order; whole rows between them.
void UiText::repaintRange(int a, int b) {
  if (!isCreated()) return;
  if (a > b) std::swap(a, b);
  const int top = getYOfPos(a) + pos_y_;
  const int bottom = getYOfPos(b) + pos_y_ + fontHeight();
  updateArea(0, top, viewport_width_, bottom - top);
}
