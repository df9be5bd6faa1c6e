// The editor's text: the gap buffer, the edits and their notifications, lines, words, brackets,
// search, re-indentation and streams. text_layout.cpp makes rows of it, text_input.cpp edits it.
#include <array>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/editor/break_text.h"
#include "gui/editor/text.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"

// ---- The gap buffer.

void UiText::moveGap(int pos) {
  // Slides the gap to pos by moving only the units between its old and its new place; its size
  // stays the same. With the gap at 5 to 9 and pos 2, units 2 to 4 move to 6 to 8 and the gap
  // becomes 2 to 6.
  const int gap = gapSize();
  if (pos < gap_start_) {
    // Source and target may overlap, so the copy runs from the back when the units move up and
    // from the front when they move down. The other way round, units would be overwritten before
    // they had been read.
    std::copy_backward(buffer_.begin() + pos, buffer_.begin() + gap_start_,
                       buffer_.begin() + gap_end_);
  } else if (pos > gap_start_) {
    std::copy(buffer_.begin() + gap_end_, buffer_.begin() + pos + gap,
              buffer_.begin() + gap_start_);
  }
  gap_start_ = pos;
  gap_end_ = pos + gap;
}

// Leaves a gap larger than n without moving gap_start_. A gap of exactly n units grows too, so
// replace still has a gap when it is done. An edit that removes more than it adds gives a negative
// n and returns at once.
void UiText::sizeGap(int n) {
  if (n < gapSize()) return;
  const int after = static_cast<int>(buffer_.size()) - gap_end_;
  // The new buffer holds gap_start_ units, then n + kGrowth of gap, then the tail. For 6 units of
  // text with the gap at 4 and n 10, that is 4, 10 + kGrowth and 2.
  std::vector<char16_t> grown(length_ + n + kGrowth);
  std::copy(buffer_.begin(), buffer_.begin() + gap_start_, grown.begin());
  std::copy(buffer_.end() - after, buffer_.end(), grown.end() - after);
  buffer_ = std::move(grown);
  gap_end_ = gap_start_ + n + kGrowth;
}

// Moves the gap behind the text, so that the text is one run from the start of the buffer. The
// cast is there because this shifts storage only: positions and characters read the same before
// and after.
void UiText::squeezeGap() const { const_cast<UiText*>(this)->moveGap(length_); }

// The view points into buffer_, so it holds only until the next edit or gap move. Take it anew
// after either.
std::u16string_view UiText::contiguous() const {
  squeezeGap();
  return {buffer_.data(), static_cast<size_t>(length_)};
}

UiString UiText::getText() const { return UiString(contiguous()); }

// Appends the range to text, except that n 0 empties text instead; a caller that wants the range
// alone passes an empty string. It reads through getChar, so the gap stays where it is.
void UiText::extractText(UiString& text, int pos, int n) const {
  if (n == 0) {
    text = UiString();
    return;
  }
  pos = validPos(pos);
  n = std::clamp(n, 0, length_ - pos);
  std::u16string part;
  part.reserve(n);
  for (int i = pos; i < pos + n; ++i) part += getChar(i);
  text += UiString(part);
}

// Replaces the whole text and puts the gap behind it. Marks, scroll position and top row go back
// to 0 before recalc, because the old ones may lie beyond the new text. The cursor then goes to
// the end, without a notification.
void UiText::setText(const UiString& text) {
  int n = text.length();
  if (n < 0) uifatal("%s::setText: bad argument range.\n", getClassName());
  if (limit_length) n = std::min(n, std::max(max_length, 0));
  buffer_.assign(n + kGrowth, 0);
  std::copy_n(text.text(), n, buffer_.begin());
  gap_start_ = n;
  gap_end_ = n + kGrowth;
  length_ = n;
  sel_start_ = sel_end_ = anchor_ = cursor_ = 0;
  pref_col_ = -1;
  pos_x_ = pos_y_ = 0;
  toppos_ = keeppos_ = toprow_ = 0;
  horizontal_->setPosition(0);
  vertical_->setPosition(0);
  recalc();
  updateArea();
  setCursorPos(length_);
}

// The checked way into replace. The target hears SEL_REPLACED while the old text is still there
// and SEL_CHANGED once the new text is in. The result is the count that was really put in, which
// the length limit can make smaller than the length of text.
int UiText::replaceText(int pos, int m, const UiString& text, bool notify) {
  const int n = text.length();
  if (n < 0 || m < 0 || pos < 0 || pos + m > length_) {
    uifatal("%s::replaceText: bad argument range.\n", getClassName());
  }
  if (notify && target_) {
    UiTextChange change{pos, m, n};
    this->notify(SEL_REPLACED, &change);
  }
  const int inserted = replace(pos, m, text.text(), n);
  if (notify && target_) this->notify(SEL_CHANGED, uiToData(cursor_));
  return inserted;
}

// Does the edit itself: hides the caret, trims n to the limit, swaps the units, carries the marks
// along and lets the rows catch up. With max_length 10, length_ 8 and m 2, at most 4 new units go
// in.
int UiText::replace(int pos, int m, const char16_t* text, int n) {
  showCaret(false);
  // The limit counts the text that stays: insertion before the end must not pass it either.
  if (limit_length) n = std::max(0, std::min(n, max_length - (length_ - m)));
  // Taken while the old text is still in place; endRowChange gets it back with the net growth once
  // the text and the marks are new.
  const RowChange rows = beginRowChange(pos, m);
  // Only the net growth has to fit, because the m replaced units stand right behind the gap after
  // moveGap and the new text may run over them. Widening gap_end_ by m then gives up what is left
  // of them.
  sizeGap(n - m);
  moveGap(pos);
  std::copy_n(text, n, buffer_.begin() + pos);
  gap_end_ += m;
  gap_start_ += n;
  length_ += n - m;
  // Marks before pos stay, marks behind the replaced range shift by the growth, and marks inside
  // it go to the end of the new text. For pos 4, m 3, n 5: 9 becomes 11, and both 4 and 5 become
  // 9. A cursor at the insertion point therefore ends up after what was typed.
  const auto follow = [&](int& mark) {
    if (mark >= pos + m) {
      mark += n - m;
    } else if (mark >= pos) {
      mark = pos + n;
    }
  };
  follow(sel_start_);
  follow(sel_end_);
  follow(anchor_);
  follow(cursor_);
  pref_col_ = -1;
  endRowChange(rows, n - m);
  showCaret(hasFocus());
  return n;
}

// ---- Lines.

int UiText::countLines(int start, int end) const {
  // Counts the newlines from start up to end. An end beyond the text adds one for the last line:
  // for "a\nb", an end of 3 gives 1 and an end of 4 gives 2.
  start = validPos(start);
  int count = 0;
  for (int pos = start; pos < end; ++pos) {
    if (pos >= length_) return count + 1;
    if (getChar(pos) == u'\n') ++count;
  }
  return count;
}

int UiText::lineStart(int pos) const {
  pos = validPos(pos);
  while (pos > 0 && getChar(pos - 1) != u'\n') --pos;
  return pos;
}

// The result is the position of the newline itself, or length_ on the last line, so the newline is
// not part of the line.
int UiText::lineEnd(int pos) const {
  pos = validPos(pos);
  while (pos < length_ && getChar(pos) != u'\n') ++pos;
  return pos;
}

// Each step goes just past the next newline, and the last line stops at length_. In "ab\ncd", one
// step from 1 gives 3 and one step from 4 gives 5.
int UiText::nextLine(int pos, int n) const {
  pos = validPos(pos);
  for (; n > 0 && pos < length_; --n) pos = std::min(lineEnd(pos) + 1, length_);
  return pos;
}

// With n below 1 the position comes back as it is, not moved to its line's start. Otherwise the
// result is the start of the line n above, or 0.
int UiText::prevLine(int pos, int n) const {
  if (n < 1) return validPos(pos);
  pos = lineStart(pos);
  for (; n > 0 && pos > 0; --n) pos = lineStart(pos - 1);
  return pos;
}

// ---- Words, from the application's word-break iterator over the whole text.

namespace {

// The iterator belongs to the application, so each word method sets it on this text anew before
// use. Null means there is none, and each caller then has its own plain answer.
icu::BreakIterator* wordsOver(UiApp& app, std::u16string_view text) {
  icu::BreakIterator* words = app.getWordIterator();
  if (words) uiSetBreakText(*words, text);
  return words;
}

bool isWordCharacter(char16_t unit) { return u_isalpha(unit) || u_isdigit(unit); }

}  // namespace

// Asking for the boundary before pos + 1 lets pos itself count when it is one. In "ab cd", both 3
// and 4 give 3.
int UiText::wordStart(int pos) const {
  icu::BreakIterator* words = wordsOver(*getApp(), contiguous());
  if (!words) return validPos(pos);
  if (pos < 1) return 0;
  const int found = words->preceding(std::min(pos + 1, length_));
  return found == icu::BreakIterator::DONE ? length_ : found;
}

// The first boundary strictly after pos, and blanks form pieces of their own: in "ab cd", 0 gives
// 2 and 2 gives 3. Without an iterator a word is one unit long.
int UiText::wordEnd(int pos) const {
  icu::BreakIterator* words = wordsOver(*getApp(), contiguous());
  if (!words) return std::min(validPos(pos) + 1, length_);
  if (pos >= length_) return length_;
  const int found = words->following(std::max(pos, 0));
  return found == icu::BreakIterator::DONE ? length_ : found;
}

int UiText::wordLeft(int pos) const {
  icu::BreakIterator* words = wordsOver(*getApp(), contiguous());
  if (!words) return validPos(pos);
  if (pos > length_) pos = length_ - 1;
  if (pos < 1) return 0;
  int found = words->preceding(pos);
  while (found > 0 && !isWordCharacter(getChar(found - 1))) found = words->previous();
  return std::max(found, 0);
}

// Goes on from boundary to boundary until one has a letter or digit behind it, so blanks and
// punctuation are skipped. In "foo bar", 0 first finds 3, a blank, and then 4. The test for
// length_ comes before getChar, as no unit stands there.
int UiText::wordRight(int pos) const {
  icu::BreakIterator* words = wordsOver(*getApp(), contiguous());
  if (!words) return validPos(pos);
  if (pos >= length_) return length_;
  int found = words->following(std::max(pos, 0));
  while (found != icu::BreakIterator::DONE && found < length_ && !isWordCharacter(getChar(found))) {
    found = words->next();
  }
  return found == icu::BreakIterator::DONE ? length_ : found;
}

// ---- Brackets.

int UiText::matchForward(int pos, int end, char16_t open, char16_t close, int level) const {
  // level is the number of closing brackets still to be met. In "(a(b)c)" from 1 with level 1, the
  // bracket at 2 raises it to 2, the one at 4 lowers it to 1 and the one at 6 is returned. A
  // higher first level reaches the pairs further out.
  for (; pos < std::min(end, length_); ++pos) {
    const char16_t unit = getChar(pos);
    if (unit == close) {
      if (level <= 1) return pos;
      --level;
    } else if (unit == open) {
      ++level;
    }
  }
  return -1;
}

// The mirror of matchForward: beg itself is still looked at, and closing brackets raise the level.
int UiText::matchBackward(int pos, int beg, char16_t open, char16_t close, int level) const {
  for (pos = std::min(pos, length_ - 1); pos >= std::max(beg, 0); --pos) {
    const char16_t unit = getChar(pos);
    if (unit == open) {
      if (level <= 1) return pos;
      --level;
    } else if (unit == close) {
      ++level;
    }
  }
  return -1;
}

// The place of ch in one string gives its partner in the other, so both must keep the same order.
// The search begins beside pos, since the bracket there is ch itself. Any other character gives
// -1.
int UiText::findMatching(int pos, int beg, int end, char16_t ch, int level) const {
  static constexpr std::u16string_view kOpen = u"([{", kClose = u")]}";
  if (const size_t k = kOpen.find(ch); k != kOpen.npos) {
    return matchForward(pos + 1, end, kOpen[k], kClose[k], level);
  }
  if (const size_t k = kClose.find(ch); k != kClose.npos) {
    return matchBackward(pos - 1, beg, kOpen[k], kClose[k], level);
  }
  return -1;
}

// ---- Search.

// Boyer-Moore-Horspool over collation elements, compared at the asked strength: ignorable
// elements on either side are passed over, so a soft hyphen or an accent does not hide a match.
int UiText::findText(const UiString& text, int start, uint32_t flags) const {
  if (text.empty()) return -1;
  auto* rules = dynamic_cast<icu::RuleBasedCollator*>(getApp()->getCollator());
  if (!rules) return -1;
  start = validPos(start);
  // The collator is shared: its strength is given back afterwards.
  struct StrengthScope {
    icu::Collator& collator;
    icu::Collator::ECollationStrength saved = collator.getStrength();
    ~StrengthScope() { collator.setStrength(saved); }
  } scope{*rules};
  // Set before any element is read, because strengthOrder masks by the collator's current
  // strength. PRIMARY compares base letters only, so it passes over accents as well as case.
  rules->setStrength(flags & TEXT_SEARCH_IGNORE_CASE ? icu::Collator::PRIMARY
                                                     : icu::Collator::IDENTICAL);
  const int m = text.length();
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern(false, text.text(), m);
  const std::unique_ptr<icu::CollationElementIterator> pattern_elements(
      rules->createCollationElementIterator(pattern));
  std::vector<int32_t> elements;
  // shift[k] tells how far the end of a pattern element with low byte k lies from the pattern's
  // end; bytes that do not occur keep the full length m. Elements that share a low byte share the
  // smallest distance, which keeps the jump short.
  std::array<int, 256> shift;
  shift.fill(m);
  for (int32_t element;
       pattern_elements &&
       (element = pattern_elements->next(status)) != icu::CollationElementIterator::NULLORDER &&
       U_SUCCESS(status);) {
    element = pattern_elements->strengthOrder(element);
    elements.push_back(element);
    int& entry = shift[element & 0xFF];
    entry = std::min(entry, m - pattern_elements->getOffset());
  }
  if (!pattern_elements || U_FAILURE(status)) return -1;

  const std::u16string_view whole = contiguous();
  // Both ICU strings borrow their characters instead of copying them, so the text must not change
  // and the gap must not move while the iterator is in use.
  const icu::UnicodeString rest(false, whole.data() + start, length_ - start);
  const std::unique_ptr<icu::CollationElementIterator> iterator(
      rules->createCollationElementIterator(rest));
  if (!iterator) return -1;
  // b is where a candidate ends, counted from start. Each round compares backwards from b, and a
  // full match returns the position that the iterator has come back to.
  for (int b = m; length_ - start >= b;) {
    iterator->setOffset(b, status);
    if (U_FAILURE(status)) return -1;
    size_t unmatched = elements.size();
    for (;;) {
      while (unmatched > 0 && elements[unmatched - 1] == 0) --unmatched;
      if (unmatched == 0) return start + iterator->getOffset();
      int32_t element = 0;
      do {
        element = iterator->previous(status);
        if (element == icu::CollationElementIterator::NULLORDER || U_FAILURE(status)) break;
        element = iterator->strengthOrder(element);
      } while (element == 0);
      if (U_FAILURE(status)) return -1;
      // The text ran out at its front before the pattern did, so the candidate's end moves on by
      // one.
      if (element == icu::CollationElementIterator::NULLORDER) {
        ++b;
        break;
      }
      if (element != elements[unmatched - 1]) {
        // The jump depends on the text element that did not fit; b + 1 as the lower bound makes
        // sure that each round gets further.
        b = std::max(b + 1, iterator->getOffset() + shift[element & 0xFF]);
        break;
      }
      --unmatched;
    }
  }
  return -1;
}

// ---- Re-indentation.

int UiText::shiftText(int start, int end, int amount, bool notify) {
  // Builds the new lines aside and puts them in with one replaceText, so the target sees one
  // change. Returns the length of the new text. start should be a line's start, since the blanks
  // from there on are measured as its indent.
  start = validPos(start);
  end = validPos(end);
  std::u16string shifted;
  for (int line = start; line < end;) {
    int pos = line;
    int indent = 0;
    for (; pos < end; ++pos) {
      const char16_t unit = getChar(pos);
      if (unit == u' ') {
        ++indent;
      } else if (unit == u'\t') {
        // A tab reaches to the next multiple of tab_columns_. With 8, a blank and a tab make 8
        // columns; shifting by 1 gives 9, written as a tab and a blank, and by -1 gives 7 blanks.
        indent += tab_columns_ - indent % tab_columns_;
      } else {
        break;
      }
    }
    const int stop = std::min(lineEnd(pos), end);
    // A line of blanks alone fails this test and comes out empty.
    if (pos < stop) {
      const int columns = std::max(0, indent + amount);
      if (hasOption(TEXT_NO_TABS)) {
        shifted.append(columns, u' ');
      } else {
        shifted.append(columns / tab_columns_, u'\t');
        shifted.append(columns % tab_columns_, u' ');
      }
      for (int i = pos; i < stop; ++i) shifted += getChar(i);
    }
    if (stop < end) shifted += u'\n';
    line = stop + 1;
  }
  replaceText(start, end - start, shifted, notify);
  return static_cast<int>(shifted.size());
}

// ---- Streams.

void UiText::save(UiStream& stream) const {
  UiScrollArea::save(stream);
  stream.save(length_);
  const std::u16string_view text = contiguous();
  for (const char16_t unit : text) stream.save(static_cast<uint16_t>(unit));
  // The starts of the rows in view, from the top one, for readers that keep them.
  const std::vector<int32_t> visible = visibleRowStarts();
  // The count written is one less than the number of starts that follow: three starts are written
  // as 2 and three values. load refuses a negative count, so the list needs at least one entry.
  stream.save(static_cast<int32_t>(visible.size() - 1));
  stream.saveArray(std::span<const int32_t>(visible));
  stream.save(wrap_columns_, tab_columns_, margin_.top, margin_.bottom, margin_.left,
              margin_.right);
  stream << delimiters_;
  stream.save(font_, text_color_, sel_back_color_, sel_text_color_, cursor_color_, help_, tip_,
              match_time_);
}

void UiText::load(UiStream& stream) {
  UiScrollArea::load(stream);
  int32_t length = 0;
  stream.load(length);
  std::u16string text;
  // The units are taken one at a time, so a length greater than the stream holds stops at the
  // stream's end instead of claiming the memory first.
  for (int32_t i = 0; i < length && stream.ok(); ++i) {
    uint16_t unit = 0;
    stream.load(unit);
    text += static_cast<char16_t>(unit);
  }
  buffer_.assign(text.size() + kGrowth, 0);
  std::copy(text.begin(), text.end(), buffer_.begin());
  length_ = static_cast<int>(text.size());
  gap_start_ = length_;
  gap_end_ = length_ + kGrowth;
  // The rows in view are laid out anew from the text.
  int32_t visible = 0;
  stream.load(visible);
  if (visible < 0) stream.setError(STREAM_FORMAT_ERROR);
  // The starts are read and dropped only to reach the fields behind them; the bound includes
  // visible because save wrote one more than the count.
  for (int32_t i = 0; i <= visible && stream.ok(); ++i) {
    int32_t start = 0;
    stream.load(start);
  }
  stream.load(wrap_columns_, tab_columns_, margin_.top, margin_.bottom, margin_.left,
              margin_.right);
  stream >> delimiters_;
  stream.load(font_, text_color_, sel_back_color_, sel_text_color_, cursor_color_, help_, tip_,
              match_time_);
  if (!font_) font_ = getApp()->getNormalFont();
  // Column arithmetic divides by tab_columns_, so a stored 0 must not get through.
  wrap_columns_ = std::max(wrap_columns_, 1);
  tab_columns_ = std::max(tab_columns_, 1);
  toppos_ = keeppos_ = 0;
  remeasure_ = true;
}
