// What lies under a point, the selection and its text, and the keyboard focus among links.
#include <algorithm>
#include <cstdlib>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/window.h"

namespace {

// The rect of an inline box that wraps over lines also covers text outside the box, so a hit in
// the rect must be confirmed by a run that starts within the box's text range.
bool inlineBoxContains(const TextBlock& box, const std::vector<TextRun>& runs,
                       const std::vector<TextLine>& lines, int x, int y) {
  if (!box.rect.contains({x, y})) return false;
  for (int l = box.first_line; l < box.end_line && l < std::ssize(lines); ++l) {
    const TextLine& line = lines[l];
    if (y < line.bottom - line.height || y >= line.bottom) continue;
    for (int r = line.first_run; r <= line.last_run; ++r) {
      const TextRun& run = runs[r];
      // A run without width counts as one pixel wide, so it can still be hit.
      if (run.start >= box.start && run.start < box.end && x >= run.x &&
          x < run.x + std::max(run.width, 1)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Descends to the innermost block under the point, and returns the block it was given if no child
// matches. The first matching child wins; siblings after it are not tried.
TextBlock* CvTextLayout::blockAtIn(TextBlock& block, int x, int y) {
  // Constant children are tested before the others, so they win where both cover the point.
  for (const auto& child : block.children) {
    if (!child->is(BLOCK_CONSTANT) || child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) continue;
    // This reverses the shift made in invalidateBlock, on the constant axes only. With scroll_.y
    // at -100, a point at 30 is looked up at 130. The converted point is passed down, because the
    // child's descendants share its coordinates.
    const int cx = child->is(BLOCK_CONSTANT_X) ? x - scroll_.x : x;
    const int cy = child->is(BLOCK_CONSTANT_Y) ? y - scroll_.y : y;
    if (child->rect.contains({cx, cy})) return blockAtIn(*child, cx, cy);
  }
  for (const auto& child : block.children) {
    if (child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION | BLOCK_CONSTANT)) continue;
    if (child->is(BLOCK_INLINE) ? inlineBoxContains(*child, runs_, lines_, x, y)
                                : child->rect.contains({x, y})) {
      return blockAtIn(*child, x, y);
    }
  }
  return &block;
}

// The root's own rect is not tested, so a point outside everything yields the root and the result
// is not null.
TextBlock* CvTextLayout::blockAt(int x, int y) { return blockAtIn(root_, x, y); }

// Turns a point into a text position in three steps: the enclosing block that is not inline, then
// its line, then the run and character. A block without lines gives 0.
int CvTextLayout::positionAt(int x, int y) {
  TextBlock* block = blockAt(x, y);
  while (block->is(BLOCK_INLINE) && block->parent) block = block->parent;
  const int first = std::max(block->first_line, 0);
  const int end = std::min<int>(block->end_line, static_cast<int>(lines_.size()));
  if (first >= end) return 0;
  const TextLine* line = nullptr;
  for (int l = first; l < end; ++l) {
    // The first line ending below y is taken, so a point above the block's text falls on its first
    // line. A point below the last line gives the end of that line's last run.
    if (lines_[l].bottom > y) {
      line = &lines_[l];
      break;
    }
  }
  if (!line) return runs_[lines_[end - 1].last_run].end;
  for (int r = line->first_run; r <= line->last_run; ++r) {
    const TextRun& run = runs_[r];
    // Runs wholly to the left are passed over. A point left of the line therefore lands at the
    // start of its first run, and one past the right end at the end of the last run.
    if (run.x + std::max(run.width, 0) <= x) continue;
    // An element has no positions inside it, so the nearer side decides: one at 100 with width 40
    // gives its start for x 119 and its end for x 120.
    if (run.flags & RUN_ELEMENT)
      return x < run.x + std::max(run.width, 0) / 2 ? run.start : run.end;
    for (int at = run.start; at < run.end; ++at) {
      // Finds the character whose right edge lies beyond x. For a run at 50 with characters 10
      // wide, x 67 passes the first edge at 60 and stops at the second, at 70, giving run.start +
      // 1.
      if (run.x + textWidth(run.start, at + 1) > x) return at;
    }
    // Reached when the run is wider than its measured text and x lies in the surplus.
    return run.end;
  }
  return runs_[line->last_run].end;
}

// Inline boxes are climbed out of, so the range is that of the whole enclosing block. A point
// outside all children gives the range of the document.
std::pair<int, int> CvTextLayout::blockRangeAt(int x, int y) {
  TextBlock* block = blockAt(x, y);
  while (block->is(BLOCK_INLINE) && block->parent) block = block->parent;
  return {block->start, block->end};
}

// Starts an empty selection and sets the anchor that extendSelectionTo measures from, so it must
// come first in a drag.
void CvTextLayout::selectAt(int x, int y) {
  selection_start_ = selection_end_ = selection_anchor_ = positionAt(x, y);
  if (owner_) owner_->update();
}

// The anchor stays put while the other end follows the point, and min and max keep start at or
// before end. With the anchor at 40, position 25 selects 25 to 40, and position 60 then selects 40
// to 60.
void CvTextLayout::extendSelectionTo(int x, int y) {
  const int position = positionAt(x, y);
  selection_start_ = std::min(selection_anchor_, position);
  selection_end_ = std::max(selection_anchor_, position);
  if (owner_) owner_->update();
}

// The anchor goes to the start of the block, so a later extension is measured from there.
void CvTextLayout::selectBlockAt(int x, int y) {
  const auto [start, end] = blockRangeAt(x, y);
  selection_start_ = selection_anchor_ = start;
  selection_end_ = end;
  if (owner_) owner_->update();
}

// The unit here is a whole run, with no search for word boundaries inside it. Where there is no
// run the range is empty, and selectWordAt then leaves an empty selection at 0.
std::pair<int, int> CvTextLayout::wordAt(int x, int y) {
  const int run = runAt(x, y);
  if (run < 0) return {0, 0};
  return {runs_[run].start, runs_[run].end};
}

void CvTextLayout::selectWordAt(int x, int y) {
  const auto [start, end] = wordAt(x, y);
  selection_start_ = selection_anchor_ = start;
  selection_end_ = end;
  if (owner_) owner_->update();
}

// ---- The text of a range.

void CvTextLayout::collectRuns(int first_line, int end_line, int start, int end,
                               std::u16string& out) const {
  for (int l = std::max(first_line, 0); l < end_line && l < std::ssize(lines_); ++l) {
    for (int r = lines_[l].first_run; r <= lines_[l].last_run; ++r) {
      const TextRun& run = runs_[r];
      // A tab is no part of the run's own text, so it is added in front of a run that begins
      // within the range.
      if (run.flags & RUN_AFTER_TAB && run.start >= start && run.start < end) out += u'\t';
      // A run is clipped to the range: for a run from 10 to 20 and a range from 15 to 30, the text
      // from 15 to 20 is taken. Elements contribute no characters.
      const int from = std::max(run.start, start);
      const int to = std::min(run.end, end);
      if (!(run.flags & RUN_ELEMENT) && from < to) {
        out.append(text_, static_cast<size_t>(from), static_cast<size_t>(to - from));
      }
      // The break counts as sitting at run.end, so it is added only if that position falls in the
      // range.
      if (run.flags & RUN_HARD_BREAK && run.end >= start && run.end < end) out += u'\n';
    }
  }
}

void CvTextLayout::collectText(const TextBlock& block, int start, int end,
                               std::u16string& out) const {
  if (block.is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) return;
  if (block.is(BLOCK_TABLE | BLOCK_PARAGRAPH_BOX) && !out.empty() && out.back() != u'\n')
    out += u'\n';
  int line = block.first_line;
  // A row's lines belong to its cells, so collecting them here as well would repeat the text.
  const bool speaks = !block.is(BLOCK_ROW);
  for (const auto& child : block.children) {
    // Inline boxes share the lines of this block. Skipping them without advancing line leaves
    // their text to collectRuns.
    if (child->is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
    if (speaks && child->first_line > line)
      collectRuns(line, std::min(child->first_line, block.end_line), start, end, out);
    collectText(*child, start, end, out);
    // The maximum keeps line from going back when a child ends above an earlier sibling, which
    // would collect lines twice.
    line = std::max(line, child->end_line);
  }
  if (speaks && line < block.end_line) collectRuns(line, block.end_line, start, end, out);
  if (block.is(BLOCK_CELL) && block.parent) out += u' ';
  if (block.is(BLOCK_PARAGRAPH | BLOCK_ROW | BLOCK_PARAGRAPH_BOX)) out += u'\n';
}

// Spaces and newlines are trimmed from both ends, whether they are separators from collectText or
// characters of the document. Tabs at the ends stay, and an empty range gives an empty string.
UiString CvTextLayout::textOf(int start, int end) {
  std::u16string out;
  collectText(root_, start, end, out);
  const auto blank = [](char16_t unit) { return unit == u'\n' || unit == u' '; };
  size_t from = 0;
  while (from < out.size() && blank(out[from])) ++from;
  size_t to = out.size();
  while (to > from && blank(out[to - 1])) --to;
  return UiString(std::u16string_view(out).substr(from, to - from));
}

UiString CvTextLayout::wholeText() { return textOf(root_.start, root_.end); }

UiString CvTextLayout::selectedText() { return textOf(selection_start_, selection_end_); }

// ---- Points and positions.

int CvTextLayout::lineOfRun(int run) const {
  const auto found =
      std::lower_bound(lines_.begin(), lines_.end(), run,
                       [](const TextLine& line, int r) { return line.last_run < r; });
  if (found == lines_.end() || found->first_run > run) return -1;
  return static_cast<int>(found - lines_.begin());
}

// Gives the left edge of the run that holds the position, or 0, 0 if no run on a line does. Bit 1
// of mode skips the run's trimmed part; bit 2 asks for the baseline in place of the top.
void CvTextLayout::positionToPoint(int position, int& x, int& y, int mode) const {
  x = y = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const TextRun& run = runs_[r];
    if (position < run.start || position > run.end) continue;
    const int l = lineOfRun(static_cast<int>(r));
    if (l < 0) continue;
    x = run.x + (mode & 1 ? std::max(run.trimmed, 0) : 0);
    const TextLine& line = lines_[l];
    // A line with bottom 60, height 20 and ascent 15 has its baseline at 55 and its top at 40.
    const int baseline = line.bottom - line.height + line.ascent;
    y = mode & 2 ? baseline : baseline - line.ascent;
    return;
  }
}

// The search goes on after a line that matches in height but not in x, because lines of
// neighbouring cells can share the same height. Runs without width are not found, and gaps between
// runs give -1.
int CvTextLayout::runAt(int x, int y) const {
  if (y <= 0) return -1;
  for (const TextLine& line : lines_) {
    if (y <= line.bottom - line.height || y > line.bottom) continue;
    for (int r = line.first_run; r <= line.last_run; ++r) {
      const TextRun& run = runs_[r];
      if (x >= run.x && x < run.x + std::max(run.width, 0)) return r;
    }
  }
  return -1;
}

const TextStyle* CvTextLayout::styleAt(int x, int y) const {
  const int run = runAt(x, y);
  if (run < 0 || styles_.empty()) return nullptr;
  return &styleFor(runs_[run].start);
}

// styles_ is keyed by the position where a style begins. With styles at 0, 12 and 30, a run
// starting at 12 gives 30. The last style, or a run index out of range, gives -1.
int CvTextLayout::nextStyleBoundary(int run) const {
  if (run < 0 || run >= std::ssize(runs_)) return -1;
  const auto next = styles_.upper_bound(runs_[run].start);
  return next == styles_.end() ? -1 : next->first;
}

// The block's style must have all the bits. The climb then goes on while the parent carries the
// same link, so nested blocks of one link resolve to the outermost. It stops below the root, and
// the style returned is that of the block it ends on.
const TextStyle* CvTextLayout::outerLinkStyle(TextBlock* block, uint32_t bits, TextBlock** found) {
  const TextStyle* style = block->effectiveStyle();
  if (!style || (style->flags & bits) != bits) return nullptr;
  while (block->parent && block->parent->parent) {
    const TextStyle* up = block->parent->effectiveStyle();
    if (!up || !(up->flags & STYLE_LINK) || up->link != style->link) break;
    block = block->parent;
  }
  if (found) *found = block;
  return block->effectiveStyle();
}

// An x of -1 clears the hover. The result tells whether a link is under the point; for a link in
// plain text it is true although no block is hovered.
bool CvTextLayout::setHoverPoint(int x, int y) {
  if (x == -1) {
    setHoverBlock(nullptr);
    return false;
  }
  TextBlock* block = blockAt(x, y);
  if (block && block->parent) {
    if (block->is(BLOCK_DISABLED)) {
      setHoverBlock(nullptr);
      return false;
    }
    TextBlock* outer = nullptr;
    // The outermost block of the link is hovered, not the innermost under the point, so moving
    // about inside one link does not change hovered_.
    if (outerLinkStyle(block, STYLE_LINK | STYLE_FLAT_LINK, &outer)) {
      setHoverBlock(outer);
      return true;
    }
  }
  setHoverBlock(nullptr);
  const TextStyle* style = styleAt(x, y);
  return style && style->flags & STYLE_LINK;
}

// Looks in the same order as setHoverPoint, a block's link before a text link, but leaves the
// hover state alone.
const TextStyle* CvTextLayout::linkAt(int x, int y) {
  TextBlock* block = blockAt(x, y);
  if (block->is(BLOCK_DISABLED)) return nullptr;
  if (const TextStyle* style = outerLinkStyle(block, STYLE_LINK | STYLE_FLAT_LINK, nullptr)) {
    return style;
  }
  const TextStyle* style = styleAt(x, y);
  return style && style->flags & STYLE_LINK ? style : nullptr;
}

const TextTooltip* CvTextLayout::tooltipAt(int x, int y) {
  TextBlock* block = blockAt(x, y);
  if (block->is(BLOCK_DISABLED)) return nullptr;
  // outerLinkStyle may end on an outer block whose style has no tooltip, so the pointer is checked
  // before the text's style is tried.
  if (const TextStyle* style = outerLinkStyle(block, STYLE_TOOLTIP, nullptr);
      style && style->tooltip) {
    return style->tooltip;
  }
  const TextStyle* style = styleAt(x, y);
  return style && style->flags & STYLE_TOOLTIP ? style->tooltip : nullptr;
}

TextBlock* CvTextLayout::linkBlockAt(int x, int y) {
  TextBlock* block = blockAt(x, y);
  TextBlock* outer = nullptr;
  // The loop runs on after a match, so the outermost marked block wins. It reads the style set on
  // each block itself, not the effective one.
  for (TextBlock* up = block; up && up->parent; up = up->parent) {
    const TextStyle* style = up->style.get();
    if (style && style->flags & STYLE_IN_LINK) outer = up;
  }
  if (outer) return outer;
  const TextStyle* style = styleAt(x, y);
  // The document itself is no link's block.
  return style && style->flags & STYLE_IN_LINK && block->parent ? block : nullptr;
}

// ---- Hover and focus.

void CvTextLayout::hoverTree(TextBlock& block, bool on) {
  if (block.is(BLOCK_CONTINUATION)) return;
  if (on) {
    // A block that is already marked is not marked or repainted again, but its children are still
    // visited.
    if (!block.is(BLOCK_HOVERED)) {
      block.flags |= BLOCK_HOVERED;
      if (const TextAnchor* link = linkOf(block.id)) {
        for (int id = link->first_id; id < link->end_id; ++id) {
          TextBlock* piece = findBlock(id);
          if (piece && !piece->is(BLOCK_HOVERED)) {
            setBlockFlags(*piece, BLOCK_HOVERED, true, true);
            invalidateBlock(*piece);
          }
        }
      }
    }
  } else if (block.is(BLOCK_HOVERED)) {
    block.flags &= ~BLOCK_HOVERED;
    invalidateBlock(block);
  }
  for (const auto& child : block.children) hoverTree(*child, on);
}

// Asking for the current block or for a continuation changes nothing. Null clears the hover.
TextBlock* CvTextLayout::setHoverBlock(TextBlock* block) {
  if (block == hovered_) return hovered_;
  if (block && block->is(BLOCK_CONTINUATION)) return hovered_;
  if (hovered_) {
    // The old hover is cleared from the parent, to reach pieces of the link that are siblings.
    // This must precede marking the new block, which may lie under the same parent and would lose
    // its flag.
    TextBlock& off = hovered_->parent ? *hovered_->parent : *hovered_;
    hoverTree(off, false);
    invalidateBlock(off);
  }
  hovered_ = block;
  if (block) {
    // Set only for a real block, so it outlasts a cleared hover and focusLink can come back to it.
    last_pointed_ = block;
    hoverTree(*block, true);
    invalidateBlock(*block);
  }
  return hovered_;
}

// Clears from the root because pieces of a hovered link need not share a parent. last_pointed_ is
// kept.
void CvTextLayout::clearHover() {
  hoverTree(root_, false);
  hovered_ = nullptr;
  invalidate(root_.rect);
}

const TextAnchor* CvTextLayout::linkOf(int id) const {
  // Links are opened in document order, so their first ids rise.
  if (links_.size() < 2 || id <= 0) return nullptr;
  // Entry 0 is left out of the search. The link before the first one starting after id is the only
  // candidate, and end_id decides: with links over ids 5 to 7 and 12, id 6 finds the first, while
  // id 9 finds none.
  const auto after =
      std::upper_bound(links_.begin() + 1, links_.end(), id,
                       [](int at, const TextAnchor& link) { return at < link.first_id; });
  if (after == links_.begin() + 1) return nullptr;
  const TextAnchor& link = *std::prev(after);
  return link.first_id >= 0 && id < link.end_id ? &link : nullptr;
}

// A link split over several blocks is measured as one rectangle around its pieces that are not
// empty. Without such pieces the block's own rect is used, and false means that this is empty too.
bool CvTextLayout::linkRect(const TextBlock* block, UiRectangle& rectangle) {
  if (!block) return false;
  if (const TextAnchor* link = linkOf(block->id)) {
    bool any = false;
    for (int id = link->first_id; id < link->end_id; ++id) {
      const TextBlock* piece = findBlock(id);
      if (!piece || piece->rect.empty()) continue;
      rectangle = any ? rectangle + piece->rect : piece->rect;
      any = true;
    }
    if (any) return true;
  }
  rectangle = block->rect;
  return !block->rect.empty();
}

// Kind 2 returns to the block hovered last, kind 0 goes to the next link, and other kinds go to
// the previous one. Without links the current hover is returned unchanged.
TextBlock* CvTextLayout::focusLink(int kind) {
  if (!hasLinks()) return hovered_;
  if (kind == 2) {
    TextBlock* again = last_pointed_;
    setHoverBlock(again);
    return again;
  }
  const int count = static_cast<int>(links_.size());
  int current = -1;
  if (hovered_) {
    for (int i = 1; i < count; ++i) {
      // The last link starting at or before the hovered block is kept, so stepping also works from
      // a block that lies between two links.
      if (links_[i].first_id >= 0 && links_[i].first_id <= hovered_->id) current = i;
    }
  }
  const auto usable = [&](int i) {
    return links_[i].first_id >= 0 && links_[i].end_id > links_[i].first_id &&
           findBlock(links_[i].first_id) != nullptr;
  };
  int next = -1;
  if (kind == 0) {
    // Without a current link the search starts at the first entry, or at the last when going back.
    // Running off either end clears the hover, so the next call starts again from that default.
    for (int i = current < 0 ? 1 : current + 1; i < count; ++i) {
      if (usable(i)) {
        next = i;
        break;
      }
    }
  } else {
    for (int i = current < 0 ? count - 1 : current - 1; i >= 1; --i) {
      if (usable(i)) {
        next = i;
        break;
      }
    }
  }
  if (next < 0) {
    setHoverBlock(nullptr);
    return nullptr;
  }
  TextBlock* block = findBlock(links_[next].first_id);
  setHoverBlock(block);
  for (int id = links_[next].first_id + 1; id < links_[next].end_id; ++id) {
    TextBlock* piece = findBlock(id);
    if (piece && piece->parent == block->parent && !piece->is(BLOCK_CONTINUATION)) {
      setBlockFlags(*piece, BLOCK_HOVERED, true, true);
      invalidateBlock(*piece);
    }
  }
  return block;
}

// Directions are bits: 1 up, 2 left, 4 right, 8 down. Each pass accepts a smaller overlap across
// the direction of travel, so a well aligned link wins over a nearer one that is out of line. The
// result is null if nothing lies that way.
TextBlock* CvTextLayout::nearestLink(TextBlock* from, int direction, int minimum_overlap) {
  UiRectangle reference;
  if (!from || !linkRect(from, reference)) return nullptr;
  const auto centre = [](const UiRectangle& r) { return UiPoint{r.x + r.w / 2, r.y + r.h / 2}; };
  const auto edge = [&](const UiRectangle& r, int d, bool own) {
    UiPoint p = centre(r);
    // The distance runs between facing sides. Going right, it is taken from the reference's right
    // edge to the candidate's left edge.
    const int side = own ? d : (d == 1 ? 8 : d == 8 ? 1 : d == 2 ? 4 : 2);
    if (side == 1) p.y = r.y;
    if (side == 8) p.y = r.bottom();
    if (side == 2) p.x = r.x;
    if (side == 4) p.x = r.right();
    return p;
  };
  const UiPoint rc = centre(reference);
  for (int minimum = minimum_overlap; minimum >= 0; --minimum) {
    TextBlock* best = nullptr;
    int64_t best_distance = INT64_MAX;
    int64_t best_squared = INT64_MAX;
    int best_class = -1;
    const TextAnchor* own = linkOf(from->id);
    for (size_t i = 1; i < links_.size(); ++i) {
      const TextAnchor& link = links_[i];
      if (link.first_id < 0 || &link == own) continue;
      TextBlock* block = findBlock(link.first_id);
      UiRectangle candidate;
      if (!block || block->is(BLOCK_HIDDEN) || !linkRect(block, candidate)) continue;
      const UiPoint cc = centre(candidate);
      int bits = 0;
      if (cc == rc || candidate.overlaps(reference)) {
        // Overlapping links lie in no clear direction. The value 16 matches none of the four
        // direction bits, so they are passed over.
        bits = 16;
      } else {
        // Both the centre and the outer edge must lie further out, so a large link around the same
        // area does not count. A diagonal candidate can get two bits.
        if (cc.x < rc.x && candidate.x < reference.x) bits |= 2;
        if (cc.x > rc.x && candidate.right() > reference.right()) bits |= 4;
        if (cc.y < rc.y && candidate.y < reference.y) bits |= 1;
        if (cc.y > rc.y && candidate.bottom() > reference.bottom()) bits |= 8;
      }
      if (!(bits & direction)) continue;
      const UiPoint a = edge(reference, direction, true);
      const UiPoint b = edge(candidate, direction, false);
      const int64_t dx = int64_t{b.x} - a.x;
      const int64_t dy = int64_t{b.y} - a.y;
      const int64_t distance = direction & 6 ? std::llabs(dx) : std::llabs(dy);
      const int64_t squared = dx * dx + dy * dy;
      const bool vertical_extents = direction & 6;
      const int a1 = vertical_extents ? reference.y : reference.x;
      const int a2 = vertical_extents ? reference.bottom() : reference.right();
      const int b1 = vertical_extents ? candidate.y : candidate.x;
      const int b2 = vertical_extents ? candidate.bottom() : candidate.right();
      // The extents across the direction are graded. Against 10 to 30, an equal extent is 3, 15 to
      // 25 is 2 because one contains the other, 20 to 40 is 1, and 30 to 50, which only touches,
      // is 0.
      const int overlap = a1 == b1 && a2 == b2                               ? 3
                          : (a1 <= b1 && b2 <= a2) || (b1 <= a1 && a2 <= b2) ? 2
                          : a1 < b2 && b1 < a2                               ? 1
                                                                             : 0;
      if (overlap < minimum) continue;
      bool better = distance < best_distance;
      // At equal distance an exactly aligned candidate is preferred. The straight-line distance
      // breaks ties only in the last pass, where candidates without any overlap are admitted.
      if (distance == best_distance) {
        if (overlap == 3 && best_class != 3) better = true;
        if (minimum == 0 && squared < best_squared) better = true;
      }
      if (better) {
        best = block;
        best_distance = distance;
        best_squared = squared;
        best_class = overlap;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// Takes up to count steps and stops early at the last link that can be reached. The hover is set
// once at the end, so links passed on the way are neither marked nor repainted. With nothing
// hovered there is no starting point and the result is null.
TextBlock* CvTextLayout::moveFocus(int direction, int count) {
  TextBlock* block = hovered_;
  for (int i = 0; i < count; ++i) {
    TextBlock* next = nearestLink(block, direction, 2);
    if (!next) break;
    block = next;
  }
  if (block != hovered_) setHoverBlock(block);
  return block;
}

// ---- Named blocks.

bool CvTextLayout::disable(const UiString& name) {
  TextBlock* block = namedBlock(name);
  if (!block || block->is(BLOCK_DISABLED)) return false;
  // The flag goes to the whole subtree because blockAt returns the innermost block, and
  // setHoverPoint, linkAt and tooltipAt test only that one.
  setBlockFlags(*block, BLOCK_DISABLED, true, true);
  invalidateBlock(*block);
  return true;
}

bool CvTextLayout::enable(const UiString& name) {
  TextBlock* block = namedBlock(name);
  if (!block || !block->is(BLOCK_DISABLED)) return false;
  // Clears the flag in the whole subtree, including nested blocks that were disabled by their own
  // names.
  setBlockFlags(*block, BLOCK_DISABLED, false, true);
  invalidateBlock(*block);
  return true;
}

bool CvTextLayout::hide(const UiString& name) {
  TextBlock* block = namedBlock(name);
  if (!block || block->is(BLOCK_HIDDEN)) return false;
  // The flag on this block is enough: the walks for hit testing and text stop at a hidden block
  // and do not reach its children. Nothing is laid out or repainted here.
  block->flags |= BLOCK_HIDDEN;
  return true;
}

bool CvTextLayout::show(const UiString& name) {
  TextBlock* block = namedBlock(name);
  if (!block || !block->is(BLOCK_HIDDEN)) return false;
  // Nested blocks that were hidden by their own names keep their flags and stay hidden.
  block->flags &= ~BLOCK_HIDDEN;
  return true;
}
