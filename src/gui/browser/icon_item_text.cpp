/*
 * Measures, breaks and paints the text of a cell through renderers that share one interface. The
 * plain renderer turns its text into ranges of characters with their widths; height and drawing
 * read these ranges, and new text throws them away, so it must be laid out again before it shows.
 * The progress renderer breaks lines the same way but paints a box. The rich renderer hands its
 * work to a text layout and remembers the width last used.
 */
#include "gui/browser/icon_item_text.h"

#include <algorithm>

#include <unicode/brkiter.h>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"

namespace {

constexpr char16_t kEllipsis[] = u"...";
constexpr int kEllipsisLength = 3;

int lineHeight(const UiFont* font) { return font ? font->getFontHeight() : 0; }

int textWidth(const UiFont* font, const char16_t* text, int length) {
  return font && length > 0 ? font->getTextWidth(text, length) : 0;
}

}  // namespace

// Searches by halves. With characters of 10 pixels, a length of 8, a width of 50 and dots of 12,
// 38 pixels are left: 4 characters are too wide, 2 fit, 3 fit, so it answers 3 with a fitted width
// of 30. A width below 0 after the dots gives 0 characters.
int CvIconItemText::fitChars(const UiFont* font, const char16_t* text, int length, int width,
                             bool ellipsis, int* fitted_width) {
  if (ellipsis) width -= textWidth(font, kEllipsis, kEllipsisLength);
  // The longest prefix whose width is within `width`: widths grow with the length.
  int low = 0;
  int high = std::max(length, 0);
  while (low < high) {
    // Rounded up, so that with `high` one above `low` the middle is `high` and the range still
    // shrinks.
    int middle = (low + high + 1) / 2;
    if (textWidth(font, text, middle) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  // Keep a surrogate pair whole.
  if (low > 0 && low < length && text[low - 1] >= 0xD800 && text[low - 1] < 0xDC00) --low;
  if (fitted_width) *fitted_width = textWidth(font, text, low);
  return low;
}

// ---- Plain text.

void CvIconItemTextSimple::setText(const UiString& text) {
  text_ = text;
  // The old lines would point into the old text.
  lines_.clear();
  state_ = 0;
}

// Takes one line per turn: finds where it may end, drops its trailing blanks, then cuts, keeps or
// splits it. A `max_lines` of 0 sets no limit, as `count` is at least 1 when compared.
int CvIconItemTextSimple::layout(const UiFont* font, int width, int max_lines, bool single_line) {
  lines_.clear();
  state_ = kLaidOut;
  const char16_t* chars = text_.text();
  const int length = text_.length();
  const int blank = textWidth(font, u" ", 1);
  const int ellipsis = textWidth(font, kEllipsis, kEllipsisLength);
  UiApp* app = font ? font->getApp() : nullptr;
  icu::BreakIterator* breaks = app ? app->getLineBreakIterator() : nullptr;
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\n'; };
  int widest = 0;
  int count = 0;
  int pos = 0;
  while (pos < length) {
    // Where the line would end by the break rules.
    int candidate = length;
    if (max_lines > 1 && breaks) {
      const int rest = length - pos;
      const icu::UnicodeString view(false, chars + pos, rest);
      breaks->setText(view);
      int from = 0;
      int acc = 0;
      for (bool first = true;; first = false) {
        const int to = breaks->next();
        if (to == icu::BreakIterator::DONE || to <= from || to > rest) break;
        const char16_t* segment = chars + pos + from;
        const int size = to - from;
        if (segment[size - 1] == u'\n') {
          if (first) {
            candidate = pos + to;
            break;
          }
          // Blanks before a line feed do not count for the fit: with 30 pixels used, a width of 50
          // and characters of 10, "ab \n" still goes on this line, while "abc\n" moves to the
          // next.
          int kept = size;
          while (kept > 0 && isBlank(segment[kept - 1])) --kept;
          candidate =
              width > 1 && acc + textWidth(font, segment, kept) > width ? pos + from : pos + to;
          break;
        }
        acc += textWidth(font, segment, size);
        // One trailing space may hang over the edge. With characters of 10 pixels, "abcd " and "e
        // " add up to 70 but use 60, so they share a line of 60 and are parted at 50.
        const int used = acc - (segment[size - 1] == u' ' ? blank : 0);
        if (width > 1 && !first && used > width) {
          candidate = pos + from;
          break;
        }
        if (to == rest) break;
        from = to;
      }
      breaks->setText(icu::UnicodeString());
    }
    int end = candidate;
    while (end > pos && isBlank(chars[end - 1])) --end;
    ++count;
    const int w = textWidth(font, chars + pos, end - pos);
    const int before = pos;
    int line_width = 0;
    if ((single_line || count == max_lines) && (w > width || end < length)) {
      int fitted = 0;
      // Fitted from the whole rest of the text, so the cut may fall inside a word: "hello world"
      // at 10 pixels a character, a width of 50 and dots of 12 becomes "hel", 42 pixels wide with
      // its dots.
      const int prefix = fitChars(font, chars + pos, length - pos, width, true, &fitted);
      lines_.push_back({pos, pos + prefix, fitted});
      state_ |= kCut;
      // Unless `single_line` is set, the turns go on from the cut, so lines_ also holds the rest
      // of the text for a draw of all lines, and lineCount includes it.
      pos += prefix;
      line_width = prefix > 0 ? fitted + ellipsis : width;
    } else if (w <= width) {
      lines_.push_back({pos, end, w});
      pos = candidate;
      line_width = w;
    } else {
      int fitted = 0;
      const int prefix = fitChars(font, chars + pos, end - pos, width, false, &fitted);
      lines_.push_back({pos, pos + prefix, fitted});
      pos += prefix;
      line_width = fitted;
    }
    widest = std::max(widest, line_width);
    // Not even one character fits: the rest cannot be laid out any better.
    if (single_line || pos == before) break;
  }
  return widest;
}

int CvIconItemTextSimple::heightForWidth(const UiFont* font, int width) const {
  if (state_ & kLaidOut) return height(font);
  // Not laid out since the text was set: as the text would be for the width.
  CvIconItemTextSimple copy;
  copy.text_ = text_;
  copy.layout(font, std::max(width, 0), 0, false);
  return copy.height(font);
}

int CvIconItemTextSimple::height(const UiFont* font) const {
  return lineCount() * lineHeight(font);
}

int CvIconItemTextSimple::width(const UiFont* font) const {
  return textWidth(font, text_.text(), text_.length());
}

void CvIconItemTextSimple::draw(UiDC& dc, const UiFont* font, const UiRectangle& rect,
                                bool all_lines, bool opaque_text, bool underline, int style) {
  if (!font) return;
  dc.setTextFont(font);
  const int ascent = font->getFontAscent();
  const int height = font->getFontHeight();
  const int ellipsis = textWidth(font, kEllipsis, kEllipsisLength);
  auto text = [&](int x, int y, const char16_t* chars, int count) {
    if (count <= 0) return;
    if (opaque_text) {
      dc.drawImageText(x, y, chars, count);
    } else {
      dc.drawText(x, y, chars, count);
    }
  };
  // Starts as the whole rectangle; what the text covers is taken out, and the remainder is filled
  // at the end without touching the characters already drawn.
  UiRegion background(rect);
  int baseline = rect.y + ascent;
  int number = 0;
  for (const Line& line : lines_) {
    ++number;
    const int start = std::clamp(line.start, 0, text_.length());
    const int end = std::clamp(line.end, start, text_.length());
    int x = rect.x;
    int lw = line.width;
    const bool dots = !all_lines && cut() && (style == 1 || style == 2 || number == 2);
    if (dots) {
      // The box and the underline reach under the dots as well. A dotted line stays at the left
      // edge even in style 3, where a line of 60 in a cell of 100 starts 20 further right.
      lw += ellipsis;
    } else if (style == 3) {
      x += (rect.w - lw) / 2;
    }
    if (!opaque_text) {
      // The text goes on without a background of its own: its box is painted first, or it would
      // keep whatever was under the cell.
      const UiColor foreground = dc.getForeground();
      dc.fillRectangle({x, baseline - ascent, lw, height}, dc.getBackground());
      dc.setForeground(foreground);
    }
    if (dots) text(x + line.width, baseline, kEllipsis, kEllipsisLength);
    text(x, baseline, text_.text() + start, end - start);
    if (underline) {
      dc.drawLine(x, baseline + 1, x + lw, baseline + 1);
      // Taken out on its own, since with a font of little descent the underline can fall below the
      // box of its line.
      if (!opaque_text) background -= UiRegion(UiRectangle{x, baseline + 1, lw, 1});
    }
    if (!opaque_text) background -= UiRegion(UiRectangle{x, baseline - ascent, lw, height});
    if (!all_lines && number == 2) break;
    baseline += height;
  }
  if (!opaque_text) {
    dc.setForeground(dc.getBackground());
    dc.fillRegion(background);
  }
}

// ---- Progress.

int CvIconItemProgress::width(const UiFont* font) const {
  // Adds what layout takes off again: a text of 80 pixels asks for 100, is then laid out for 80
  // and stays on one line.
  return CvIconItemTextSimple::width(font) + kReserved;
}

int CvIconItemProgress::layout(const UiFont* font, int width, int lines, bool single_line) {
  return CvIconItemTextSimple::layout(font, width - kReserved, lines, single_line);
}

void CvIconItemProgress::draw(UiDC& dc, const UiFont* /*font*/, const UiRectangle& rect,
                              bool /*all_lines*/, bool /*opaque_text*/, bool /*underline*/,
                              int /*style*/) {
  dc.setForeground(UiColor(0xFF000000));
  dc.fillRectangle(rect);
}

// ---- Rich text.

CvIconItemFormatted::CvIconItemFormatted(UiWindow* owner)
    : layout_(Processor::MakeRef<CvTextLayout>(owner, 0)) {}

CvIconItemFormatted::~CvIconItemFormatted() = default;

void CvIconItemFormatted::setText(const UiString& text) {
  text_ = text;
  layout_->parseMarkup(text);
  // No layout holds for the new text. Both layout and draw ask for a width of at least 1, so -1
  // never matches theirs.
  laid_width_ = -1;
}

void CvIconItemFormatted::useFont(const UiFont* font) const {
  if (font && layout_->getFont() != font) {
    layout_->setFont(const_cast<UiFont*>(font));
    laid_width_ = -1;
  }
}

void CvIconItemFormatted::layoutFor(int width) const {
  if (width == laid_width_) return;
  layout_->layout(width, 0, true);
  laid_width_ = width;
}

int CvIconItemFormatted::heightForWidth(const UiFont* font, int width) const {
  useFont(font);
  return layout_->heightForWidth(width);
}

int CvIconItemFormatted::height(const UiFont* /*font*/) const {
  return layout_->getContentHeight();
}

// Replaces the layout of the cell: height and lineCount then answer for the unbounded one, until
// layout or draw lays the text out for a real width.
int CvIconItemFormatted::width(const UiFont* font) const {
  useFont(font);
  // As wide as the text wants on one line: laid out for a width that nothing fills.
  layoutFor(kTextUnbounded);
  return layout_->getContentWidth();
}

int CvIconItemFormatted::layout(const UiFont* font, int width, int, bool) {
  useFont(font);
  layoutFor(std::max(width, 1));
  return layout_->getContentWidth();
}

void CvIconItemFormatted::draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool,
                               bool transparent, bool, int) {
  useFont(font);
  const UiRegion clip = dc.getClipRegion();
  const UiPoint origin = dc.getOrigin();
  dc.setOrigin(origin + UiPoint{rect.x, rect.y});
  layout_->setBackColor(dc.getBackground());
  layout_->setTextColor(dc.getForeground());
  // Covers a first draw that comes before createResources.
  if (!layout_->isCreated()) layout_->create();
  layoutFor(std::max(rect.w, 1));
  // The layout names it the other way round: set, it leaves the background as it is.
  layout_->paint(dc, {0, 0, rect.w, rect.h}, transparent, 0);
  dc.setOrigin(origin);
  dc.setClipRegion(clip);
}

bool CvIconItemFormatted::isEmpty() const { return text_.empty(); }

int CvIconItemFormatted::lineCount() const { return static_cast<int>(layout_->lines().size()); }

void CvIconItemFormatted::createResources() {
  if (!layout_->isCreated()) layout_->create();
}
