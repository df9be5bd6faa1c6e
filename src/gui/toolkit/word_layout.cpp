#include "gui/toolkit/word_layout.h"

#include <unicode/brkiter.h>

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"

UiWordLayout::Word UiWordLayout::measure(const UiString& text, int start, int end) const {
  const bool ends_paragraph = text[end - 1] == u'\n';
  if (ends_paragraph) --end;
  int ink_end = end;
  while (ink_end > start && text[ink_end - 1] == u' ') --ink_end;

  const int width = font_->getTextWidth(text.text() + start, end - start);
  const int ink_width = font_->getTextWidth(text.text() + start, ink_end - start);
  return {start, end, width, width - ink_width, ends_paragraph};
}

void UiWordLayout::setText(const UiString& text) {
  words_.clear();
  paragraphs_ = 1;
  natural_width_ = widest_word_ = 0;

  icu::BreakIterator* breaks = app_->getLineBreakIterator();
  if (breaks) breaks->setText(text.unicode());
  int paragraph_width = 0;
  for (int start = 0; start < text.length();) {
    const int end = breaks ? breaks->next() : text.length();
    const Word& word = words_.emplace_back(measure(text, start, end));
    widest_word_ = std::max(widest_word_, word.width);
    paragraph_width += word.width;
    natural_width_ = std::max(natural_width_, paragraph_width);
    if (word.ends_paragraph) {
      ++paragraphs_;
      paragraph_width = 0;
    }
    start = end;
  }
}

std::vector<UiWordLayout::Line> UiWordLayout::wrap(int width) const {
  std::vector<Line> lines;
  bool line_open = false;
  int used = 0;
  for (const Word& word : words_) {
    if (!line_open || used + word.width > width) {
      lines.push_back({.start = word.start});
      used = 0;
    }
    used += word.width;
    lines.back().end = word.end;
    lines.back().width = used - word.trailing_width;
    line_open = !word.ends_paragraph;
  }
  if (!words_.empty() && !line_open) {
    const int text_end = words_.back().end + 1;
    lines.push_back({text_end, text_end});
  }
  return lines;
}

void UiWordLayout::justify(int width, Alignment alignment) {
  for (Line& line : lines_) {
    const int spare = width - line.width;
    line.x = 0;
    if (alignment == Alignment::kCenter) line.x = std::max(spare, 0) / 2;
    if (alignment == Alignment::kRight) line.x = spare;
  }
}

int UiWordLayout::getWidestLine() const {
  return lines_.empty() ? 0 : std::ranges::max(lines_, {}, &Line::width).width;
}

int UiWordLayout::getLayoutHeight() const { return lines_.size() * font_->getFontHeight(); }

int UiWordLayout::getHeightForWidth(int width) const {
  return wrap(width).size() * font_->getFontHeight();
}

int UiWordLayout::getNaturalHeight() const { return paragraphs_ * font_->getFontHeight(); }
