// Runs, their widths, and the lines they are filled into.
#include <unicode/brkiter.h>

#include <algorithm>

#include "gui/editor/break_text.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"

namespace {

// The piece lambda in makeRuns takes these units off the end of a run only, so one in the middle
// of a run stays in it. The range check includes both of its ends.
bool isUnprinted(char16_t unit) {
  return unit == kTextHardBreak || unit == u'\u200B' || unit == kTextSoftBreak ||
         (unit >= u'\uF801' && unit <= u'\uF808');
}

// A width as the line filler counts it: an element as wide as its container counts nothing.
int counted(int width) { return std::max(width, 0); }

}  // namespace

// Each entry of styles_ holds from its key up to the next key: with keys 0 and 10, position 9 gets
// the first style and position 10 the second. A position before the first key gets the first
// style, and an empty map gives one shared plain style, so callers need no check.
const TextStyle& CvTextLayout::styleFor(int position) const {
  static const TextStyle kPlain;
  auto it = styles_.upper_bound(position);
  if (it == styles_.begin()) return styles_.empty() ? kPlain : it->second;
  return std::prev(it)->second;
}

// Cuts the text into runs at the places where a line may break and appends them to runs_ without
// any widths; measureRuns gives those. runRange searches runs_ by start, so stretches of text have
// to be added in ascending order.
void CvTextLayout::makeRuns(int start, int end) {
  start = std::clamp(start, 0, textLength());
  end = std::clamp(end, start, textLength());
  // One line for the stretch, even an empty one, and append adds one for each hard break.
  ++estimated_lines_;
  if (start == end || !app_) return;
  icu::BreakIterator* breaks = app_->getLineBreakIterator();
  if (!breaks) return;
  // The iterator reads the units in place: they stay put until the runs are made.
  const std::u16string_view view(text_.data() + start, static_cast<size_t>(end - start));
  uiSetBreakText(*breaks, view);

  // A tab gets no run of its own. It is remembered here, possibly across pieces, and marks the
  // next run appended, which fillLines then moves to a tab stop.
  bool after_tab = false;
  const auto append = [&](int a, int b, uint16_t flags) {
    TextRun run;
    run.start = a;
    run.end = b;
    run.flags = flags;
    if (after_tab) run.flags |= RUN_AFTER_TAB;
    after_tab = false;
    // The style of the run's first unit decides for the whole run.
    if (styleFor(a).flags & STYLE_NOWRAP) run.flags |= RUN_NO_BREAK;
    if (run.flags & RUN_HARD_BREAK) ++estimated_lines_;
    runs_.push_back(run);
  };
  const auto piece = [&](int a, int b) {
    uint16_t flags = 0;
    // The hard break leaves the text and lives on as a flag. A break standing alone gives an empty
    // run with that flag, which is what keeps a blank line in the layout.
    if (b > a && text_[b - 1] == kTextHardBreak) {
      flags |= RUN_HARD_BREAK;
      --b;
    }
    bool tab = false;
    if (b > a && text_[b - 1] == u'\t') {
      tab = true;
      --b;
    }
    // Every placeholder is a run of its own.
    for (int at = a; at < b; ++at) {
      if (text_[at] != kTextElement) continue;
      if (at > a) append(a, at, 0);
      // A hard break right after the last placeholder goes to the element's run. The flags are
      // then cleared, or an empty run would follow and break the line a second time.
      append(at, at + 1, RUN_ELEMENT | (at + 1 == b ? flags : 0));
      a = at + 1;
      if (a == b) flags = 0;
    }
    if (a < b || flags || !tab) {
      if (b > a && text_[b - 1] == u' ') {
        flags |= RUN_GAP;
        // Where a style starts exactly at the trailing space, the word and the space become two
        // runs. Neither carries RUN_GAP, so justifying adds no room there.
        if (b - 1 > a && styles_.contains(b - 1)) {
          append(a, b - 1, 0);
          a = b - 1;
          flags &= ~RUN_GAP;
        }
      }
      while (b > a && isUnprinted(text_[b - 1])) --b;
      if (a < b || flags) append(a, b, flags);
    }
    // Set only after the runs before the tab are appended, so that the mark falls on what follows
    // it.
    if (tab) after_tab = true;
  };

  int from = 0;
  for (int to = breaks->first(); to != icu::BreakIterator::DONE; to = breaks->next()) {
    // The iterator's first boundary is 0, which would give an empty piece. Boundaries count from
    // the start of the view, so start is added to them below.
    if (to <= from) continue;
    int a = start + from;
    const int b = start + to;
    for (int at = a; at < b; ++at) {
      // A run can be moved to a tab stop only if it begins right after the tab, so a stretch is
      // cut after each inner tab. A tab at its very end is left to the piece below.
      if (text_[at] == u'\t' && at + 1 < b) {
        piece(a, at + 1);
        a = at + 1;
      }
    }
    piece(a, b);
    from = to;
  }
  if (start + from < end) piece(start + from, end);
}

// Adds up the stretches of one style: 4 to 12 with a style starting at 9 is measured as 4 to 9 and
// 9 to 12. A stretch without a font counts nothing.
int CvTextLayout::textWidth(int start, int end) {
  int width = 0;
  while (start < end) {
    auto next = styles_.upper_bound(start);
    const int stop = next == styles_.end() ? end : std::min(end, next->first);
    if (UiFont* font = fontFor(styleFor(start))) {
      width = textSaturatedAdd(width, font->getTextWidth(text_.data() + start, stop - start));
    }
    start = stop;
  }
  return width;
}

void CvTextLayout::measureRuns(int first, int end) {
  first = std::max(first, 0);
  end = std::min<int>(end, static_cast<int>(runs_.size()));
  for (int i = first; i < end; ++i) {
    TextRun& run = runs_[i];
    if (run.flags & RUN_ELEMENT) {
      run.width = run.trimmed = run.height = run.ascent = 0;
      const auto found = elements_.find(run.start);
      if (found == elements_.end()) continue;  // a placeholder of plain text shows nothing
      CvTextPrimitive& element = *found->second;
      const int width = element.measureWidth(nullptr, 1);
      // An element as wide as its container is kept as -1, which counted() turns into 0. Other
      // negative sizes are multiples of the unit: -3 with a unit of 8 gives 24 pixels.
      run.width = width == kTextFullWidth ? -1
                  : width < 0             ? static_cast<int>(std::min<int64_t>(
                                    int64_t{-width} * unitWidth(nullptr), kLargestSize * 64))
                                          : width;
      const int height = element.measureHeight(nullptr, width, 1);
      run.height = height == kTextFullWidth ? 0
                   : height < 0             ? static_cast<int>(std::min<int64_t>(
                                      int64_t{-height} * unitHeight(nullptr), kLargestSize * 64))
                                            : height;
      run.trimmed = run.width;
      // An element stands on the baseline with its whole height above it.
      run.ascent = run.height;
      continue;
    }
    run.width = textWidth(run.start, run.end);
    int trimmed_end = run.end;
    while (trimmed_end > run.start && text_[trimmed_end - 1] == u' ') --trimmed_end;
    // The trimmed width leaves out trailing spaces. It decides whether a run fits and where a line
    // ends, while the full width moves the next run along.
    run.trimmed = trimmed_end == run.end ? run.width : textWidth(run.start, trimmed_end);
    const int last = std::max(run.start, run.end - 1);
    UiFont* font = fontFor(styleFor(last));
    run.ascent = font ? font->getFontAscent() : 0;
    // An empty run at a hard break still takes the font's height, or blank lines would collapse.
    // Other empty runs have no height.
    const bool empty_line = run.start < textLength() && text_[run.start] == kTextHardBreak;
    run.height = (run.end > run.start || empty_line) && font ? font->getFontHeight() : 0;
  }
  state_ &= ~kChanged;
}

// Returns the least width, that of the widest stretch that cannot be broken, and the most, that of
// the widest line if only hard breaks end lines. Runs of 30 (25 trimmed) and 40 give 40 and 70; if
// the first is marked RUN_NO_BREAK, both are 70.
std::pair<int, int> CvTextLayout::rangeWidths(const TextBlock* block, int first, int end,
                                              std::pair<int, int> key) {
  if (block && block->is(BLOCK_CONTINUATION | BLOCK_HIDDEN)) return {0, 0};
  // The key {0, 0} means no caching. Callers add 1 to both run numbers, so a real range never has
  // that key. Entries stay until layout() clears the cache before measuring again.
  const bool cached = key != std::pair{0, 0};
  if (cached) {
    if (const auto found = width_cache_.find(key); found != width_cache_.end())
      return found->second;
  }
  first = std::max(first, 0);
  end = std::min<int>(end, static_cast<int>(runs_.size()));
  int minimum = 0;
  int maximum = 0;
  int line = 0;
  int piece = 0;  // the full width of what is glued so far
  bool glued = false;
  for (int i = first; i < end; ++i) {
    const TextRun& run = runs_[i];
    const int full = counted(run.width);
    const int trimmed = counted(run.trimmed);
    // Spaces inside a glued stretch count in full; only those at its end are left out.
    const int unbreakable = glued ? textSaturatedAdd(piece, trimmed) : trimmed;
    minimum = std::max(minimum, unbreakable);
    piece = glued ? textSaturatedAdd(piece, full) : full;
    glued = (run.flags & RUN_NO_BREAK) != 0;
    if (run.flags & RUN_HARD_BREAK) {
      maximum = std::max(maximum, textSaturatedAdd(line, trimmed));
      line = 0;
    } else {
      line = textSaturatedAdd(line, full);
    }
  }
  maximum = std::max({maximum, line, minimum});
  const std::pair result{minimum, maximum};
  if (cached) width_cache_[key] = result;
  return result;
}

// Gives the first multiple of the interval beyond x, counted from 0 and not from the line's left
// edge. With an interval of 40, 50 goes to 80, 80 to 120 and -50 to -40.
int CvTextLayout::nextTabStop(const TextStyle& style, int x) {
  if (style.tab_interval == 0) return x;
  const int64_t interval = int64_t{unitWidth(current_)} * style.tab_interval;
  if (interval <= 0) return 0;
  const int64_t next = (x >= 0 ? x / interval + 1 : -((-int64_t{x} - 1) / interval)) * interval;
  return static_cast<int>(std::clamp<int64_t>(next, INT_MIN, INT_MAX));
}

// Moves the runs of a finished line into their alignment, then returns the line's height and sets
// its ascent. At the unbounded width there is no right edge to align to, so the runs stay put.
int CvTextLayout::finishLine(int right, const TextStyle& style, int gaps, int first, int last,
                             int& ascent, TextBlock* /*block*/) {
  TextRun& end_run = runs_[last];
  if (right != kTextUnbounded) {
    const int64_t free = int64_t{right} - (int64_t{end_run.x} + counted(end_run.trimmed));
    const auto move = [&](int64_t by) {
      for (int i = first; i <= last; ++i)
        runs_[i].x = textSaturatedAdd(runs_[i].x, static_cast<int>(by));
    };
    switch (style.flags & STYLE_ALIGN_MASK) {
      case STYLE_ALIGN_CENTER:
        if (free > 0) move(free / 2);
        break;
      case STYLE_ALIGN_RIGHT:
        if (free > 0) move(free);
        break;
      case STYLE_ALIGN_JUSTIFY:
        // A line is stretched only if that adds less than 3 pixels a gap, and never before a hard
        // break.
        if (gaps > 0 && free > 0 && !(end_run.flags & RUN_HARD_BREAK) && free / gaps <= 2) {
          int64_t shift = 0;
          int64_t accumulated = 0;
          for (int i = first; i <= last; ++i) {
            runs_[i].x = textSaturatedAdd(runs_[i].x, static_cast<int>(shift));
            if (runs_[i].flags & RUN_GAP) {
              // Dividing the running total spreads the remainder: 5 free pixels over 3 gaps give
              // shifts of 1, 3 and 5, so the last run ends exactly at the edge.
              accumulated += free;
              shift = accumulated / gaps;
            }
          }
        }
        break;
      default:
        break;
    }
  }
  int height = 0;
  int text_height = 0;
  int text_ascent = 0;
  for (int i = first; i <= last; ++i) {
    const TextRun& run = runs_[i];
    if (run.flags & RUN_ELEMENT) {
      const auto found = elements_.find(run.start);
      // Elements that are not measured add nothing to the line's height.
      if (found == elements_.end() || !found->second->isMeasured()) continue;
      CvTextPrimitive& element = *found->second;
      const int computed = element.computeHeight(nullptr, element.getWidth(), 1);
      height = std::max({height, run.height,
                         std::min(std::max(element.getHeight(), computed), kLargestSize * 64)});
    } else {
      height = std::max(height, run.height);
      text_height = std::max(text_height, run.height);
      text_ascent = std::max(text_ascent, run.ascent);
    }
  }
  // The baseline leaves room for the text's descent below it. Text 16 high with an ascent of 12
  // beside an element of 40 gives 36; a line of elements alone has its full height as ascent.
  ascent = std::max(text_ascent, height - (text_height - text_ascent));
  return height;
}

// Fills lines greedily and returns the bottom of the last one. The candidate is the last run the
// line may end after; when a later run does not fit, the line ends there and filling resumes at
// the run behind it. At width 100, runs of 60, 40 and 50 make one line of two runs and one of one.
int CvTextLayout::fillLines(int& max_right, int& min_width, int left, int top, int width, int first,
                            int end, std::pair<int, int> key, TextBlock* block) {
  first = std::max(first, 0);
  end = std::min<int>(end, static_cast<int>(runs_.size()));
  if (styles_.empty() || first >= end) return top;
  const int right = width == kTextUnbounded ? kTextUnbounded : textSaturatedAdd(left, width);
  int x = left;
  int y = top;
  int candidate = -1;
  int gaps = 0;
  int line_start = first;
  const auto end_line = [&](int last, int line_gaps) {
    int ascent = 0;
    const int height = finishLine(right, styleFor(runs_[line_start].start), line_gaps, line_start,
                                  last, ascent, block);
    // y moves first because a line stores its bottom; its top is bottom less height.
    y = textSaturatedAdd(y, height);
    lines_.push_back({line_start, last, y, height, ascent});
    // Read after finishLine, which may have moved the runs.
    max_right = std::max(max_right, textSaturatedAdd(runs_[last].x, counted(runs_[last].trimmed)));
    line_start = last + 1;
    candidate = -1;
  };
  for (int i = first; i < end; ++i) {
    TextRun& run = runs_[i];
    const TextStyle& style = styleFor(run.start);
    if (i == line_start) {
      x = left;
      if (style.flags & STYLE_INDENT) {
        x = textSaturatedAdd(
            x, static_cast<int>(std::clamp<int64_t>(int64_t{unitWidth(nullptr)} * style.indent,
                                                    -kLargestSize * 64, kLargestSize * 64)));
      }
      gaps = 0;
    }
    // This has to follow the reset at the line's start and precede the fit test, since the jump
    // may push the run over the edge.
    if (run.flags & RUN_AFTER_TAB) x = nextTabStop(style, x);
    run.x = x;
    // Without a candidate the run stays and overflows, so each line takes at least one run and the
    // loop always advances. Trailing spaces may hang over the edge.
    if (candidate >= 0 && int64_t{x} + counted(run.trimmed) > right) {
      // A gap at the line's end separates nothing, so it gets no share of the free space.
      end_line(candidate, gaps - (runs_[candidate].flags & RUN_GAP ? 1 : 0));
      // The loop's increment brings i back to line_start, and the runs after the candidate are
      // placed again.
      i = line_start - 1;
      continue;
    }
    if (run.flags & RUN_HARD_BREAK) {
      end_line(i, gaps);
      continue;
    }
    // A line cannot end after a run that must not wrap; an overflow goes back to the candidate
    // before it.
    if (!(style.flags & STYLE_NOWRAP)) candidate = i;
    x = textSaturatedAdd(x, counted(run.width));
    if (run.flags & RUN_GAP) ++gaps;
  }
  if (line_start < end) end_line(end - 1, gaps);
  min_width = std::max(min_width, rangeWidths(block, first, end, key).first);
  line_count_ = static_cast<int>(lines_.size());
  return y;
}

// Gives elements their final rectangles, in viewport coordinates less the scroll. It reads the
// rectangles of blocks, so it must run after alignment and growth have settled them.
void CvTextLayout::placeLineElements(TextBlock& block, int first_line, int end_line,
                                     int& max_right) {
  for (int l = first_line; l < end_line; ++l) {
    TextLine& line = lines_[l];
    const int from = runs_[line.first_run].start;
    const int to = runs_[line.last_run].end;
    for (auto it = elements_.lower_bound(from); it != elements_.end() && it->first < to; ++it) {
      CvTextPrimitive& element = *it->second;
      TextRun* run = nullptr;
      for (int r = line.first_run; r <= line.last_run; ++r) {
        if (runs_[r].start == it->first) run = &runs_[r];
      }
      if (!run) continue;
      int x = textSaturatedAdd(viewport_.x, run->x);
      int y = textSaturatedAdd(viewport_.y, line.bottom - line.height);
      TextBlock& context = element.block() ? *element.block() : block;
      if (element.getFlags() & ELEMENT_ALWAYS_MEASURED) placement_flags_ |= 0x1;
      if (!element.isMeasured()) placement_flags_ |= 0x2;
      const int unit_x = unitWidth(&context);
      const int unit_y = unitHeight(&context);
      int w = element.measureWidth(&context, unit_x);
      if (w == kTextFullWidth) {
        w = context.rect.w;
      } else if (w < 0) {
        w = static_cast<int>(std::min<int64_t>(int64_t{-w} * unit_x, kLargestSize * 64));
      }
      int h = element.measureHeight(&context, w, unit_y);
      if (h < 0) h = static_cast<int>(std::min<int64_t>(-int64_t{h} * unit_y, kLargestSize * 64));
      // For an element that is not measured, the run's place is an anchor: centred, an element 100
      // wide at x 200 starts at 150.
      if (!element.isMeasured()) {
        if ((context.box & STYLE_VALIGN_MASK) == STYLE_VALIGN_MIDDLE) y -= h / 2;
        if ((context.box & STYLE_VALIGN_MASK) == STYLE_VALIGN_BOTTOM) y -= h;
        if ((context.box & STYLE_ALIGN_MASK) == STYLE_ALIGN_CENTER) x -= w / 2;
        if ((context.box & STYLE_ALIGN_MASK) == STYLE_ALIGN_RIGHT) x -= w;
      }
      const int64_t pad_x = int64_t{context.padding} * unit_x;
      const int64_t pad_y = int64_t{context.padding} * unit_y;
      const int inner_w = static_cast<int>(std::max<int64_t>(context.rect.w - 2 * pad_x, 0));
      const int inner_h = static_cast<int>(std::max<int64_t>(context.rect.h - 2 * pad_y, 0));
      const int inner_x = static_cast<int>(context.rect.x + pad_x) + viewport_.x;
      const int inner_y = static_cast<int>(context.rect.y + pad_y) + viewport_.y;
      const uint32_t flags = element.getFlags();
      // An element too wide for the block's inside is cut to it and moved to its left edge. The
      // run moves too, in layout coordinates, so that both agree.
      if (flags & ELEMENT_FULL_WIDTH || (inner_w < w && inner_w > 0)) {
        w = inner_w;
        x = inner_x;
        run->x = inner_x - viewport_.x;
      }
      if (flags & ELEMENT_FULL_HEIGHT && inner_h > 0) {
        h = inner_h;
        y = inner_y;
      }
      // Scrolling comes last, so that it also applies to places replaced by the block's inner
      // edge.
      x -= scroll_.x;
      y -= scroll_.y;
      if (element.isMarginRelative()) {
        x += margin_left_;
        y += margin_top_;
      }
      element.setRect({x, y, w, h});
      max_right = std::max(max_right, textSaturatedAdd(x, w));
    }
  }
}

void CvTextLayout::placeElements(TextBlock& block, int& max_right) {
  if (block.is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) return;
  int line = block.first_line;
  for (const auto& child : block.children) {
    if (child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) continue;
    if (child->first_line > line)
      placeLineElements(block, line, std::min(child->first_line, block.end_line), max_right);
    placeElements(*child, max_right);
    // The maximum keeps the cursor from going back, so a child with an empty or earlier range does
    // not have lines placed twice by this block.
    line = std::max(line, child->end_line);
  }
  if (line < block.end_line) placeLineElements(block, line, block.end_line, max_right);
}
