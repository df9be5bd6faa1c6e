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

UiText::BreakHold::BreakHold(const UiText& text) : text(text), outer(!text.lines_hold_text_) {
  if (!outer || !text.hasOption(TEXT_WORDWRAP)) return;
  icu::BreakIterator* lines = text.getApp()->getLineBreakIterator();
  if (lines) uiSetBreakText(*lines, text.contiguous());
  text.lines_hold_text_ = lines != nullptr;
}

UiText::BreakHold::~BreakHold() {
  if (outer) text.lines_hold_text_ = false;
}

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

int UiText::followingRow(int start) const {
  if (start >= length_) return -1;
  int next = 0;
  if (hasOption(TEXT_WORDWRAP)) {
    next = wrap(start);
  } else {
    next = lineEnd(start) + 1;
    if (next > length_) return -1;
  }
  if (next <= start) return -1;
  if (next < length_) return next;
  // The empty row after a final line feed.
  return getChar(length_ - 1) == u'\n' ? length_ : -1;
}

int UiText::measureRows(int start, int end, int* widest) const {
  const BreakHold hold(*this);
  int rows = 0;
  for (int row = start; row < end;) {
    ++rows;
    const int next = followingRow(row);
    if (widest) *widest = std::max(*widest, runWidth(row, next < 0 ? length_ : next));
    if (next < 0) break;
    row = next;
  }
  return rows;
}

int UiText::lastVisibleRow() const { return std::clamp(nrows_ - 1 - toprow_, 0, nvisrows_); }

void UiText::fillVisibleRows(int from) const {
  const int h = fontHeight();
  const int count = std::max(1, (height_ - margin_.vertical() + 2 * h - 1) / h);
  if (count != nvisrows_ || static_cast<int>(visrows_.size()) != count + 1) {
    nvisrows_ = count;
    visrows_.resize(count + 1);
    from = 0;
  }
  const BreakHold hold(*this);
  visrows_[0] = toppos_;
  for (int i = std::max(from, 1); i <= nvisrows_; ++i) {
    const int next = followingRow(visrows_[i - 1]);
    visrows_[i] = next < 0 ? length_ : next;
  }
}

void UiText::relayout() {
  if (!remeasure_) return;
  const int h = fontHeight();
  const int within_row = std::max(-pos_y_, 0) % h;
  keeppos_ = validPos(keeppos_);
  toppos_ = rowStart(keeppos_);
  const int caret = rowStart(std::max(cursor_, 0));
  const BreakHold hold(*this);
  int rows = 0;
  int widest = 0;
  for (int row = 0;;) {
    if (row == toppos_) toprow_ = rows;
    if (row == caret) cursorrow_ = rows;
    ++rows;
    const int next = followingRow(row);
    widest = std::max(widest, runWidth(row, next < 0 ? length_ : next));
    if (next < 0) break;
    row = next;
  }
  nrows_ = rows;
  text_width_ = widest;
  text_height_ = rows * h;
  pos_y_ = -(toprow_ * h + within_row);
  remeasure_ = false;
  fillVisibleRows();
}

int UiText::getNumRows() const {
  const_cast<UiText*>(this)->relayout();
  return nrows_;
}

int UiText::startOfRow(int row) const {
  const_cast<UiText*>(this)->relayout();
  if (row >= nrows_) return length_;
  if (row <= 0) return 0;
  const int i = row - toprow_;
  if (i >= 0 && i <= lastVisibleRow()) return visrows_[i];
  return i > 0 ? nextRow(visrows_[lastVisibleRow()], i - lastVisibleRow()) : prevRow(toppos_, -i);
}

int UiText::rowsAfter(int start, int pos) const {
  const BreakHold hold(*this);
  int rows = 0;
  for (int next = followingRow(start); next >= 0 && next <= pos; next = followingRow(next)) ++rows;
  return rows;
}

int UiText::rowOf(int pos) const {
  const_cast<UiText*>(this)->relayout();
  pos = validPos(pos);
  const int last = lastVisibleRow();
  const auto begin = visrows_.begin();
  if (pos >= toppos_) {
    const int i = static_cast<int>(std::upper_bound(begin, begin + last + 1, pos) - begin) - 1;
    if (i < last) return toprow_ + i;
  }
  // Counted from the nearest of the view and the caret.
  struct Anchor {
    int start;
    int row;
  };
  Anchor anchor = pos < toppos_ ? Anchor{toppos_, toprow_} : Anchor{visrows_[last], toprow_ + last};
  if (cursorrow_ >= 0 && cursor_ >= 0 && std::abs(cursor_ - pos) < std::abs(anchor.start - pos)) {
    anchor = {rowStart(cursor_), cursorrow_};
  }
  if (pos >= anchor.start) return anchor.row + rowsAfter(anchor.start, pos);
  return anchor.row - rowsAfter(rowStart(pos), anchor.start - 1) - 1;
}

int UiText::rowStart(int pos) const {
  pos = validPos(pos);
  if (!hasOption(TEXT_WORDWRAP)) return lineStart(pos);
  const BreakHold hold(*this);
  int start = lineStart(pos);
  for (int next = followingRow(start); next >= 0 && next <= pos; next = followingRow(start)) {
    start = next;
  }
  return start;
}

int UiText::rowEnd(int pos) const {
  if (!hasOption(TEXT_WORDWRAP)) return lineEnd(pos);
  const int next = followingRow(rowStart(pos));
  if (next < 0) return length_;
  return next > 0 && u_isspace(getChar(next - 1)) ? next - 1 : next;
}

int UiText::nextRow(int pos, int n) const {
  if (!hasOption(TEXT_WORDWRAP)) return nextLine(pos, n);
  if (n < 1) return validPos(pos);
  const BreakHold hold(*this);
  int start = rowStart(pos);
  for (int i = 0; i < n; ++i) {
    const int next = followingRow(start);
    if (next < 0) return length_;
    start = next;
  }
  return start;
}

int UiText::prevRow(int pos, int n) const {
  if (!hasOption(TEXT_WORDWRAP)) return prevLine(pos, n);
  if (n < 1) return validPos(pos);
  const BreakHold hold(*this);
  // Line by line upwards, with the rows of each.
  std::vector<int> starts;
  for (int stop = rowStart(pos), line = lineStart(stop);;) {
    starts.clear();
    for (int row = line; row >= 0 && row < stop; row = followingRow(row)) starts.push_back(row);
    if (n <= static_cast<int>(starts.size())) return starts[starts.size() - n];
    n -= static_cast<int>(starts.size());
    if (line == 0) return 0;
    stop = line;
    line = lineStart(line - 1);
  }
}

int UiText::countRows(int start, int end) const {
  if (!hasOption(TEXT_WORDWRAP)) return countLines(start, end);
  const BreakHold hold(*this);
  const int last = validPos(end);
  int count = end > length_ ? 1 : 0;
  for (int next = followingRow(rowStart(start)); next >= 0 && next <= last;
       next = followingRow(next)) {
    ++count;
  }
  return count;
}

int UiText::getCursorRow() const {
  const_cast<UiText*>(this)->relayout();
  if (cursorrow_ < 0) cursorrow_ = rowOf(cursor_);
  return cursorrow_;
}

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
  const int b = startOfRow(row);
  int e = row + 1 < rows ? startOfRow(row + 1) : length_;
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
  const_cast<UiText*>(this)->relayout();
  return {visrows_.begin(), visrows_.end()};
}

int UiText::getTopLine() const {
  const_cast<UiText*>(this)->relayout();
  return toppos_;
}

int UiText::getBottomLine() const {
  const_cast<UiText*>(this)->relayout();
  return visrows_[nvisrows_ - 1];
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
  remeasure_ = true;
}

void UiText::layout() {
  int wrap_width = wrap_columns_ * spaceWidth();
  if (!hasOption(TEXT_FIXEDWRAP)) {
    wrap_width = width_ - margin_.horizontal();
    if (!hasOption(VSCROLLBAR_NEVER)) wrap_width -= vertical_->getDefaultWidth();
  }
  wrap_width = std::max(wrap_width, 1);
  if (wrap_width != wrap_width_ && hasOption(TEXT_WORDWRAP)) remeasure_ = true;
  wrap_width_ = wrap_width;
  UiScrollArea::layout();
  fillVisibleRows();
  vertical_->setLine(fontHeight());
  horizontal_->setLine(spaceWidth());
  updateArea();
}

UiText::RowChange UiText::beginRowChange(int pos, int m) const {
  if (remeasure_) return {};
  RowChange change;
  change.tracked = true;
  change.start = hasOption(TEXT_WORDWRAP) ? prevRow(pos, 1) : lineStart(pos);
  change.end = lineEnd(pos + m) + 1;
  change.old_rows = measureRows(change.start, change.end, nullptr);
  change.top = toppos_;
  change.pos = pos;
  change.cursor = cursor_;
  return change;
}

void UiText::endRowChange(const RowChange& change, int delta) {
  if (!change.tracked) {
    recalc();
    if (width_ > 1 && height_ > 0) updateArea();
    return;
  }
  const int h = fontHeight();
  const int end = change.end + delta;
  const int rows = measureRows(change.start, end, &text_width_);
  const int gained = rows - change.old_rows;
  // The last row in view before the edit, which visrows_ still shows.
  const int last = std::min(nvisrows_ - 1, lastVisibleRow());
  nrows_ += gained;
  text_height_ = nrows_ * h;
  if (change.cursor >= change.end) {
    cursorrow_ += gained;
  } else if (change.cursor >= change.start) {
    cursorrow_ = -1;
  }

  // What of the rows in view to repaint, as rows counted from the top one.
  int from = nvisrows_ + 1;
  int to = nvisrows_ + 1;
  bool everything = false;
  if (change.start > visrows_[last]) {
    // Below the view: only the count changes.
  } else if (change.end <= change.top) {
    // Wholly above: the view moves along and shows the same text.
    toprow_ += gained;
    toppos_ += delta;
    keeppos_ = toppos_;
    for (int& start : visrows_) start += delta;
    pos_y_ -= gained * h;
  } else if (change.pos < change.top) {
    // From above into the view: the first row that only moved stays where it was on the
    // screen, if it is in view and there are rows enough above it.
    int kept = 1;
    while (kept <= last && visrows_[kept] < change.end) ++kept;
    if (kept <= last && toprow_ + gained >= 0) {
      toppos_ = prevRow(visrows_[kept] + delta, kept);
      toprow_ += gained;
      pos_y_ -= gained * h;
      from = 0;
      to = kept;
    } else if (kept > last) {
      const int within_row = -pos_y_ % h;
      toprow_ = std::min(toprow_, nrows_ - 1);
      toppos_ = nextRow(0, toprow_);
      pos_y_ = -(toprow_ * h + within_row);
      everything = true;
    } else {
      toprow_ = 0;
      toppos_ = 0;
      pos_y_ = 0;
      everything = true;
    }
    keeppos_ = toppos_;
    fillVisibleRows();
  } else {
    // In view, in row i: the rows after it follow anew. When the row above the view was
    // measured again too, the top row may now start elsewhere.
    int i = 0;
    if (change.start < toppos_) {
      // That row is the one above the top row, unless it is now the last.
      const int next = followingRow(change.start);
      toppos_ = keeppos_ = next < 0 ? change.start : next;
      if (next < 0) --toprow_;
      fillVisibleRows();
    } else {
      while (i < last && visrows_[i + 1] <= change.start) ++i;
      fillVisibleRows(i + 1);
    }
    from = i;
    to = gained == 0 ? i + rows : nvisrows_ + 1;
  }
  if (cursorrow_ < 0) cursorrow_ = rowOf(cursor_);
  if (width_ <= 1 || height_ <= 0) return;

  // The content size may have changed: the bars follow, the rows stay.
  const int viewport_width = viewport_width_;
  const int viewport_height = viewport_height_;
  const UiPoint scrolled = getPosition();
  UiScrollArea::layout();
  if (everything || viewport_width != viewport_width_ || viewport_height != viewport_height_ ||
      scrolled != getPosition()) {
    updateArea();
    return;
  }
  if (from > nvisrows_) return;
  const int top = from == 0 ? 0 : margin_.top + pos_y_ + h * (toprow_ + from);
  const int bottom = to > nvisrows_ ? viewport_height_ : margin_.top + pos_y_ + h * (toprow_ + to);
  updateArea(0, top, viewport_width_, bottom - top);
}

void UiText::moveContents(int x, int y) {
  relayout();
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
  // The rows that stay in view keep their starts; only those that come into view are found.
  const int top = std::clamp(-y / fontHeight(), 0, nrows_ - 1);
  const int shift = top - toprow_;
  if (shift > 0 && shift <= nvisrows_) {
    std::rotate(visrows_.begin(), visrows_.begin() + shift, visrows_.end());
    toppos_ = visrows_[0];
    toprow_ = top;
    fillVisibleRows(nvisrows_ + 1 - shift);
  } else if (shift < 0 && -shift <= nvisrows_) {
    std::rotate(visrows_.begin(), visrows_.end() + shift, visrows_.end());
    toppos_ = top == 0 ? 0 : prevRow(visrows_[-shift], -shift);
    toprow_ = top;
    visrows_[0] = toppos_;
    const BreakHold hold(*this);
    for (int i = 1; i < -shift; ++i) visrows_[i] = std::max(followingRow(visrows_[i - 1]), 0);
  } else if (shift != 0) {
    toppos_ = shift > 0 ? nextRow(toppos_, shift) : prevRow(toppos_, -shift);
    toprow_ = top;
    fillVisibleRows();
  }
  keeppos_ = toppos_;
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
  const int b = visrows_[row];
  int e = visrows_[row + 1];
  if (e > b && u_isspace(getChar(e - 1))) --e;
  const int y = margin_.top + pos_y_ + fontHeight() * (toprow_ + row);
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
  const int top = margin_.top + pos_y_ + fontHeight() * getCursorRow();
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
    const int rows = std::min(nvisrows_ - 1, lastVisibleRow()) + 1;
    const int origin = margin_.top + pos_y_ + h * toprow_;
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

void UiText::updateRange(int a, int b) {
  if (!isCreated()) return;
  if (a > b) std::swap(a, b);
  const int top = getYOfPos(a) + pos_y_;
  if (rowStart(a) == rowStart(b)) {
    // Within one row: from the first position to the second, or on to the right edge when the
    // second ends the row.
    const int left = getXOfPos(a) + pos_x_;
    const int right = b >= rowEnd(b) ? width_ : getXOfPos(b) + pos_x_;
    updateArea(left, top, right - left, fontHeight());
    return;
  }
  const int bottom = getYOfPos(b) + pos_y_ + fontHeight();
  updateArea(0, top, viewport_width_, bottom - top);
}
