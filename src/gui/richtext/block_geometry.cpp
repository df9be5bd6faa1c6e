// The tree walks that finish a layout pass: spare height of cells, vertical and horizontal
// alignment, parents that cover their children, and the places of the blocks' pictures.
#include <algorithm>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/image.h"

// Blocks with BLOCK_CONSTANT keep their rect without the scroll offset, so scroll_ is added before
// the area is marked. For a block that is not constant itself, the nearest constant ancestor is
// marked as well, because the block is drawn inside it. The root is left out of that climb.
void CvTextLayout::invalidateBlock(const TextBlock& block) {
  if (block.is(BLOCK_CONSTANT)) {
    invalidate(block.rect.moved(scroll_));
    return;
  }
  invalidate(block.rect);
  for (const TextBlock* up = block.parent; up && up->parent; up = up->parent) {
    if (up->is(BLOCK_CONSTANT)) {
      invalidate(up->rect.moved(scroll_));
      break;
    }
  }
}

// Sets or clears all the given bits at once. The recursive form reaches hidden and continuation
// blocks too. Nothing is repainted here; callers invalidate for themselves.
void CvTextLayout::setBlockFlags(TextBlock& block, uint32_t bits, bool on, bool recursive) {
  block.flags = on ? block.flags | bits : block.flags & ~bits;
  if (!recursive) return;
  for (const auto& child : block.children) setBlockFlags(*child, bits, on, true);
}

// Moves the descendants but not the block itself, and leaves lines and runs alone. A caller that
// shifts a block must move its rect and its text separately, as alignHorizontally does. Placed
// pictures travel with their blocks.
void CvTextLayout::offsetBlocks(TextBlock& block, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (const auto& child : block.children) {
    child->rect = child->rect.moved({dx, dy});
    if (child->picture) child->picture->placed = child->picture->placed.moved({dx, dy});
    offsetBlocks(*child, dx, dy);
  }
}

// An available height of 0 means the block's own height. Raising content_height to the available
// height afterwards makes a second call with the same height do nothing, so the content is not
// pushed down twice.
void CvTextLayout::alignVertically(TextBlock& block, int available) {
  if (available == 0) available = block.rect.h;
  const uint32_t valign = block.box & STYLE_VALIGN_MASK;
  if (block.content_height < available && block.is(BLOCK_CELL) &&
      (valign == STYLE_VALIGN_MIDDLE || valign == STYLE_VALIGN_BOTTOM) &&
      block.end_line > block.first_line) {
    // With 100 available and content of 40, middle gives a shift of 30 and bottom one of 60.
    const int d = valign == STYLE_VALIGN_MIDDLE ? (available - block.content_height) / 2
                                                : available - block.content_height;
    // Only the bottom of a line is stored, and its top is derived from height, so this one field
    // moves the whole line.
    for (int l = block.first_line; l < block.end_line; ++l) lines_[l].bottom += d;
    offsetBlocks(block, 0, d);
    block.content_height = available;
  }
  if (block.is(BLOCK_DIV) && (valign == STYLE_VALIGN_MIDDLE || valign == STYLE_VALIGN_BOTTOM)) {
    for (const auto& child : block.children) {
      int tallest = child->rect.h;
      for (const auto& other : block.children) {
        if (other->rect.x == child->rect.x) tallest = std::max(tallest, other->rect.h);
      }
      const int difference = tallest - child->rect.h;
      if (difference <= 0) continue;
      moveBlockContent(*child, valign == STYLE_VALIGN_MIDDLE ? difference / 2 : difference);
    }
  }
  // Children come after the block's own shift, so nested cells align inside rects that are already
  // in their final place.
  for (const auto& child : block.children) {
    if (!child->is(BLOCK_CONTINUATION | BLOCK_HIDDEN | BLOCK_INLINE)) alignVertically(*child, 0);
  }
}

// Moves nested tables inside centred or right-aligned cells. The walk goes from the outside in, so
// a moved table has carried its cells along before their own tables are looked at.
void CvTextLayout::alignHorizontally(TextBlock& block) {
  const uint32_t align = block.box & STYLE_ALIGN_MASK;
  if (block.is(BLOCK_CELL) && (align == STYLE_ALIGN_CENTER || align == STYLE_ALIGN_RIGHT)) {
    const int64_t margin = 2 * int64_t{block.padding} * unitWidth(&block);
    for (const auto& child : block.children) {
      if (!child->is(BLOCK_TABLE) || child->is(BLOCK_HIDDEN)) continue;
      // A cell of 400 with a table of 200 and a margin of 20 leaves 180: centred tables move by
      // 90, right-aligned ones by 180. A table wider than the room stays where it is.
      int64_t d = block.rect.w - child->rect.w - margin;
      if (align == STYLE_ALIGN_CENTER) d /= 2;
      if (d <= 0) continue;
      const int dx = static_cast<int>(std::min<int64_t>(d, INT_MAX));
      // offsetBlocks leaves out the table's own rect and the runs, so each is moved here by the
      // same amount.
      child->rect.x += dx;
      const int first = std::max(child->first_run, 0);
      for (int r = first; r < child->end_run && r < std::ssize(runs_); ++r) runs_[r].x += dx;
      offsetBlocks(*child, dx, 0);
    }
  }
  for (const auto& child : block.children) {
    if (!child->is(BLOCK_CONTINUATION | BLOCK_INLINE)) alignHorizontally(*child);
  }
}

// Shares spare height among children whose height is a percentage, then among the rows of each,
// and recurses into the grown cells. A spare of 0 means whatever the cell has left over its
// content.
void CvTextLayout::distributeHeights(TextBlock& cell, int spare) {
  if (!cell.is(BLOCK_CELL)) return;
  int64_t total = 0;
  for (const auto& child : cell.children) {
    if (child->is(BLOCK_HEIGHT_PERCENT) && !child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) {
      total += std::max(child->height, 0);
    }
  }
  // This also keeps total from being a zero divisor below.
  if (total == 0) return;
  int64_t room = spare != 0 ? spare : int64_t{cell.rect.h} - cell.content_height;
  // Percentages that sum to less than 100 claim only that part. With room 200 and children of 30
  // and 20, total is 50, the room becomes 100, and the shares before caps are 60 and 40.
  if (total <= 99) room = room * total / 100;
  if (room <= 0) return;
  std::vector<std::pair<TextBlock*, int64_t>> shares;
  int64_t handed = 0;
  for (const auto& child : cell.children) {
    if (!child->is(BLOCK_HEIGHT_PERCENT) || child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) continue;
    const int64_t percent = std::max(child->height, 0);
    // A child may not grow past its percentage of the cell: 30 percent of a cell of 400 is 120, so
    // a child already 80 high takes at most 40.
    const int64_t cap = std::max<int64_t>(0, int64_t{cell.rect.h} * percent / 100 - child->rect.h);
    const int64_t share = std::min(room * percent / total, cap);
    shares.emplace_back(child.get(), share);
    handed += share;
  }
  // What the truncation left is handed out a pixel at a time, while the caps allow.
  for (int64_t left = room - handed; left > 0;) {
    int64_t given = 0;
    for (auto& [child, share] : shares) {
      if (left == 0) break;
      // The same cap as in the first pass; it still holds because no child's rect has changed yet.
      const int64_t cap = std::max<int64_t>(
          0, int64_t{cell.rect.h} * std::max(child->height, 0) / 100 - child->rect.h);
      if (share < cap) {
        ++share;
        --left;
        ++given;
      }
    }
    if (given == 0) break;  // a pass that hands out nothing ends it
  }
  int64_t moved = 0;
  for (auto& [child, share] : shares) {
    // Children below one that grew must go down even if they gain nothing, so this comes before
    // the test of the share.
    if (moved != 0) moveBlockContent(*child, static_cast<int>(moved));
    if (share <= 0) continue;
    // The share goes to the rows of the nested table.
    std::vector<TextBlock*> rows;
    int64_t row_percents = 0;
    int64_t row_heights = 0;
    for (const auto& row : child->children) {
      if (!row->is(BLOCK_ROW) || row->is(BLOCK_HIDDEN)) continue;
      rows.push_back(row.get());
      if (row->is(BLOCK_HEIGHT_PERCENT)) row_percents += std::max(row->height, 0);
      row_heights += row->rect.h;
    }
    std::vector<int64_t> parts(rows.size());
    int64_t given = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      // If rows carry percentages, only those rows grow, each up to its part of the table's new
      // height. A table of 100 with a share of 40 and two 50 percent rows of 70 and 30 gives them
      // 0 and 20.
      if (row_percents > 0) {
        if (!rows[r]->is(BLOCK_HEIGHT_PERCENT)) continue;
        const int64_t p = std::max(rows[r]->height, 0);
        const int64_t cap =
            std::max<int64_t>(0, p * (child->rect.h + share) / row_percents - rows[r]->rect.h);
        parts[r] = std::min(share * p / row_percents, cap);
      } else if (row_heights > 0) {
        parts[r] = share * rows[r]->rect.h / row_heights;
      }
      given += parts[r];
    }
    // Pixels lost to rounding go to the first rows: a share of 10 over three rows of 30 gives 3
    // each, then 4, 3 and 3. Percentage rows keep to their caps and get none.
    for (size_t r = 0; r < rows.size() && given < share && row_percents == 0; ++r, ++given)
      ++parts[r];
    int64_t below = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      TextBlock& row = *rows[r];
      if (below != 0) moveBlockContent(row, static_cast<int>(below));
      const int part = static_cast<int>(parts[r]);
      if (part > 0) {
        row.rect.h += part;
        for (const auto& grown : row.children) {
          TextBlock* target = grown.get();
          // A continuation stands in for a cell from another row, so the growth goes to the
          // spanning cell itself.
          if (target->is(BLOCK_CONTINUATION) && target->spanning) target = target->spanning;
          // The order matters: the caps in distributeHeights use the new height, and alignment
          // must see the content height after nested tables have grown.
          target->rect.h += part;
          distributeHeights(*target, part);
          alignVertically(*target, 0);
        }
      }
      below += part;
    }
    // The growth actually placed in rows is added, not the share, since row caps can leave part of
    // it unused.
    child->rect.h = static_cast<int>(child->rect.h + below);
    cell.content_height = static_cast<int>(cell.content_height + below);
    moved += below;
  }
}

// Works from the leaves up, so a child has reached its full size before its parent is compared
// with it. Hidden and continuation blocks do not stretch anything.
void CvTextLayout::growParents(TextBlock& block) {
  for (const auto& child : block.children) {
    if (child->is(BLOCK_HIDDEN | BLOCK_CONTINUATION)) continue;
    growParents(*child);
    // A cell that spans rows reaches into the rows below its own.
    if (child->rect.empty() || (child->is(BLOCK_ROW_SPAN) && block.is(BLOCK_ROW))) continue;
    const UiRectangle united = block.rect + child->rect;
    if (united == block.rect) continue;
    for (TextBlock* up = &block; up; up = up->parent) up->rect = up->rect + child->rect;
  }
}

// Derives picture places from the final rects. offsetBlocks keeps them in step with later moves,
// but a rect that grows afterwards is not followed, so this belongs after growParents.
void CvTextLayout::placeBackgroundImages(TextBlock& block) {
  if (TextBlockPicture* picture = block.picture.get();
      picture && (picture->image || picture->hover)) {
    // The hover image supplies the size only when there is no normal image.
    const UiImage* image = picture->image ? picture->image : picture->hover;
    if (picture->placement & (PICTURE_TILE | PICTURE_FRAME)) {
      picture->placed = block.rect;
    } else {
      const int w = image->getWidth();
      int h = w;
      if (image->getHeight() != image->getWidth()) {
        const auto* icon = dynamic_cast<const UiIcon*>(image);
        h = icon ? icon->getStateHeight() : image->getHeight();
      }
      const UiRectangle& r = block.rect;
      // With neither left nor centre set, the picture goes to the right edge; likewise the bottom
      // is the vertical default. In a block at 10 that is 100 wide, a centred picture of 40 starts
      // at 10 + 50 - 20 = 40.
      const int x = picture->placement & PICTURE_LEFT     ? r.x
                    : picture->placement & PICTURE_CENTER ? r.x + r.w / 2 - w / 2
                                                          : r.right() - w;
      const int y = picture->placement & PICTURE_TOP      ? r.y
                    : picture->placement & PICTURE_MIDDLE ? r.y + r.h / 2 - h / 2
                                                          : r.bottom() - h;
      picture->placed = {x, y, w, h};
    }
  }
  for (const auto& child : block.children) placeBackgroundImages(*child);
}
