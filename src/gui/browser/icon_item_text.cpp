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

// The last place at or before `limit` where a line of `text` may end.
int lineBreakBefore(const UiFont* font, const char16_t* text, int length, int limit) {
  UiApp* app = font ? font->getApp() : nullptr;
  if (icu::BreakIterator* breaks = app ? app->getLineBreakIterator() : nullptr) {
    const icu::UnicodeString line(false, text, length);
    breaks->setText(line);
    const int at = breaks->preceding(limit + 1);
    breaks->setText(icu::UnicodeString());
    return at == icu::BreakIterator::DONE ? -1 : at;
  }
  for (int i = limit; i > 0; --i) {
    if (text[i] == u' ') return i;
  }
  return -1;
}

}  // namespace

int CvIconItemText::fitChars(const UiFont* font, const char16_t* text, int length, int width,
                             bool ellipsis, int* fitted_width) {
  if (ellipsis) width -= textWidth(font, kEllipsis, kEllipsisLength);
  // The longest prefix whose width is within `width`: widths grow with the length.
  int low = 0;
  int high = std::max(length, 0);
  while (low < high) {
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
  lines_.clear();
  if (!text_.empty()) lines_.push_back({0, text_.length(), false});
}

std::vector<CvIconItemTextSimple::Line> CvIconItemTextSimple::breakLines(const UiString& text,
                                                                         const UiFont* font,
                                                                         int width, int max_lines,
                                                                         bool ellipsis) {
  std::vector<Line> lines;
  const char16_t* chars = text.text();
  int length = text.length();
  int start = 0;
  while (start < length) {
    bool last = max_lines > 0 && static_cast<int>(lines.size()) + 1 == max_lines;
    // A line break in the text ends the line.
    int end = start;
    while (end < length && chars[end] != u'\n') ++end;
    int run = end - start;
    int fitted = fitChars(font, chars + start, run, width, false);
    int taken = fitted;
    if (fitted < run) {
      // Break at the last opportunity that fits (the application's line breaks, or else after
      // a space), or inside the word when there is none.
      int space = lineBreakBefore(font, chars + start, run, fitted);
      if (space > 0 && !last) taken = space;
      if (taken == 0) taken = 1;  // one character at least, or the break would not end
    }
    int next = start + taken;
    bool more = next < length;
    if (last && more) {
      Line line{start, taken, false};
      if (ellipsis) {
        line.length = fitChars(font, chars + start, run, width, true);
        line.ellipsis = true;
      }
      lines.push_back(line);
      break;
    }
    int shown = taken;
    while (shown > 0 && chars[start + shown - 1] == u' ') --shown;
    lines.push_back({start, shown, false});
    start = next;
    while (start < length && (chars[start] == u' ' || chars[start] == u'\n')) {
      if (chars[start] == u'\n') {
        ++start;
        break;
      }
      ++start;
    }
  }
  return lines;
}

int CvIconItemTextSimple::breakFor(const UiFont* font, int width, int lines, bool ellipsis) {
  font_ = font;
  lines_ = breakLines(text_, font, std::max(width, 0), lines, ellipsis);
  int widest = 0;
  for (const Line& line : lines_) {
    int w = textWidth(font, text_.text() + line.start, line.length);
    if (line.ellipsis) w += textWidth(font, kEllipsis, kEllipsisLength);
    widest = std::max(widest, w);
  }
  return widest;
}

int CvIconItemTextSimple::heightFor(int width, const UiFont* font) const {
  if (text_.empty()) return lineHeight(font);
  auto lines = breakLines(text_, font, std::max(width, 0), 0, false);
  return static_cast<int>(std::max<size_t>(lines.size(), 1)) * lineHeight(font);
}

int CvIconItemTextSimple::fullTextHeight() const {
  return static_cast<int>(std::max<size_t>(lines_.size(), 1)) * lineHeight(font_);
}

int CvIconItemTextSimple::singleLineWidth(const UiFont* font) const {
  // A single line: breaks count as spaces.
  return textWidth(font, text_.text(), text_.length());
}

void CvIconItemTextSimple::draw(UiDC& dc, const UiFont* font, const UiRectangle& rect,
                                bool expanded, bool transparent, bool hot, int /*style*/) {
  if (!font) return;
  dc.setTextFont(font);
  std::vector<Line> shown = lines_;
  if (expanded && font_) shown = breakLines(text_, font, rect.w, 0, false);
  int height = font->getFontHeight();
  UiColor foreground = dc.getForeground();
  if (!transparent) {
    dc.setForeground(dc.getBackground());
    dc.fillRectangle(rect);
    dc.setForeground(foreground);
  }
  int y = rect.y;
  for (const Line& line : shown) {
    UiString text(std::u16string_view(text_.text() + line.start, line.length));
    if (line.ellipsis) text.append(UiString(kEllipsis));
    dc.drawText(rect.x, y + font->getFontAscent(), text);
    if (hot) {
      int w = font->getTextWidth(text);
      dc.drawLine(rect.x, y + font->getFontAscent() + 1, rect.x + w - 1,
                  y + font->getFontAscent() + 1);
    }
    y += height;
  }
}

// ---- Progress.

void CvIconItemProgress::setText(const UiString& text) {
  text_ = text;
  int value = 0;
  bool digits = !text.empty();
  for (char16_t unit : text.view()) {
    if (unit < u'0' || unit > u'9') {
      digits = false;
      break;
    }
    value = std::min(value * 10 + (unit - u'0'), 1000);
  }
  percent_ = digits ? std::min(value, 100) : 0;
}

UiString CvIconItemProgress::label() const {
  UiString text = UiString::fromUtf8(std::to_string(percent_));
  text.appendChar(u'%');
  return text;
}

int CvIconItemProgress::heightFor(int /*width*/, const UiFont* font) const {
  return lineHeight(font);
}

int CvIconItemProgress::singleLineWidth(const UiFont* font) const {
  return font ? font->getTextWidth(label()) : 0;
}

int CvIconItemProgress::breakFor(const UiFont* font, int width, int /*lines*/, bool /*ellipsis*/) {
  height_ = lineHeight(font);
  return std::max(width, 0);
}

void CvIconItemProgress::draw(UiDC& dc, const UiFont* font, const UiRectangle& rect,
                              bool /*expanded*/, bool transparent, bool /*hot*/, int /*style*/) {
  if (rect.w <= 0 || rect.h <= 0) return;
  UiColor foreground = dc.getForeground();
  UiColor background = dc.getBackground();
  if (!transparent) dc.fillRectangle(rect, background);
  dc.setForeground(foreground);
  dc.drawRectangle(rect.x, rect.y, rect.w, rect.h);
  int filled = (rect.w - 2) * percent_ / 100;
  if (filled > 0) dc.fillRectangle({rect.x + 1, rect.y + 1, filled, rect.h - 2});
  if (!font) return;
  UiString text = label();
  dc.setTextFont(font);
  int x = rect.x + (rect.w - font->getTextWidth(text)) / 2;
  int y = rect.y + (rect.h - font->getFontHeight()) / 2 + font->getFontAscent();
  // The number stays readable over the filled part and over the rest.
  UiRegion saved = dc.getClipRegion();
  dc.setClipRegion(saved *
                   UiRegion(UiRectangle{rect.x + 1 + filled, rect.y, rect.w - 1 - filled, rect.h}));
  dc.drawText(x, y, text);
  dc.setClipRegion(saved * UiRegion(UiRectangle{rect.x, rect.y, 1 + filled, rect.h}));
  dc.setForeground(background);
  dc.drawText(x, y, text);
  dc.setClipRegion(saved);
  dc.setForeground(foreground);
}

// ---- Rich text.

CvIconItemFormatted::CvIconItemFormatted(UiWindow* owner)
    : layout_(Processor::MakeRef<CvTextLayout>(owner, 0)) {}

CvIconItemFormatted::~CvIconItemFormatted() = default;

void CvIconItemFormatted::setText(const UiString& text) {
  text_ = text;
  layout_->parseMarkup(text);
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

int CvIconItemFormatted::heightFor(int width, const UiFont* font) const {
  useFont(font);
  return layout_->heightForWidth(width);
}

int CvIconItemFormatted::fullTextHeight() const { return layout_->getContentHeight(); }

int CvIconItemFormatted::singleLineWidth(const UiFont* font) const {
  useFont(font);
  // As wide as the text wants on one line: laid out for a width that nothing fills.
  layoutFor(kTextUnbounded);
  return layout_->getContentWidth();
}

int CvIconItemFormatted::breakFor(const UiFont* font, int width, int, bool) {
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
  if (!layout_->isCreated()) layout_->create();
  layoutFor(std::max(rect.w, 1));
  // The layout names it the other way round: set, it leaves the background as it is.
  layout_->paint(dc, {0, 0, rect.w, rect.h}, transparent, 0);
  dc.setOrigin(origin);
  dc.setClipRegion(clip);
}

bool CvIconItemFormatted::empty() const { return text_.empty(); }

int CvIconItemFormatted::lineCount() const { return static_cast<int>(layout_->lines().size()); }

void CvIconItemFormatted::createResources() {
  if (!layout_->isCreated()) layout_->create();
}
