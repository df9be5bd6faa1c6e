// Painting walks the block tree front to back: what lies on top takes its part of the region
// first, so every pixel is painted once, and painting in tiles gives what painting at once does.
#include <algorithm>
#include <optional>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"

namespace {

UiColor firstColor(std::initializer_list<UiColor> colors) {
  for (const UiColor color : colors) {
    if (color != 0) return color;
  }
  return kUiWhite;
}

UiColor blend(UiColor from, UiColor to, int64_t offset, int64_t size) {
  if (size <= 0) return from;
  const auto channel = [&](int a, int b) {
    return static_cast<unsigned>(a +
                                 (int64_t{b} - a) * std::clamp<int64_t>(offset, 0, size) / size);
  };
  return uiRgb(channel(grRed(from), grRed(to)), channel(grGreen(from), grGreen(to)),
               channel(grBlue(from), grBlue(to)));
}

// A third less of each channel.
UiColor shadowOf(UiColor back) {
  return uiRgb(grRed(back) / 3 * 2, grGreen(back) / 3 * 2, grBlue(back) / 3 * 2);
}

}  // namespace

UiColor CvTextLayout::blockBackColor(const TextBlock& block) const {
  const bool hovered = block.is(BLOCK_HOVERED);
  return firstColor({hovered ? block.hover_back_color.value() : 0, block.back_color.value(),
                     back_color_.value()});
}

void CvTextLayout::paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t flags) {
  // A window shows the composed picture in one step; an image is painted directly.
  if (!dc.hasCapability(CAPABILITY_OFF_SCREEN) && !(flags & PAINT_PRINTING)) {
    const UiRegion area = dc.getClipRegion() * UiRegion(rectangle);
    if (area.empty()) return;
    UiOffScreen composed(dc, area.bounds());
    composed.dc().setClipRegion(area);
    paintDirectly(composed.dc(), rectangle, opaque, flags);
    composed.present();
    return;
  }
  paintDirectly(dc, rectangle, opaque, flags);
}

void CvTextLayout::paintDirectly(UiDC& dc, const UiRectangle& rectangle, bool opaque,
                                 uint32_t flags) {
  const UiRectangle content{0, 0, std::max(layout_width_, content_width_), content_height_};
  const UiRectangle part = rectangle * content;
  if (opaque) flags |= PAINT_TRANSPARENT;
  if (water_image_ || background_image_ || !opaque) flags |= PAINT_PICTURE;
  if (!part.empty()) {
    UiRegion region = dc.getClipRegion() * UiRegion(part);
    paintBlock(root_, region, dc, flags);
  }
  if (!opaque) {
    UiRegion margins = UiRegion(rectangle) - UiRegion(part);
    margins *= dc.getClipRegion();
    if (!margins.empty()) {
      const UiClipScope clip(dc, margins);
      const UiColor back = blockBackColor(root_);
      dc.setForeground(back);
      dc.setBackground(back);
      drawBackgroundImage(&root_, dc, rectangle, flags);
    }
  }
}

void CvTextLayout::drawBackgroundImage(const TextBlock* block, UiDC& dc,
                                       const UiRectangle& rectangle, uint32_t flags) {
  UiRegion rest(rectangle);
  UiImage* image = water_image_ ? water_image_ : background_image_;
  if (!(flags & PAINT_PRINTING) && image && image->isCreated()) {
    UiRectangle placed = water_rect_;
    const uint32_t constant = block ? block->flags : 0;
    if (!(constant & BLOCK_CONSTANT_X)) placed.x += scroll_.x;
    if (!(constant & BLOCK_CONSTANT_Y)) placed.y += scroll_.y;
    const UiRectangle shown = placed * rectangle;
    if (!shown.empty()) {
      dc.drawImage(shown, image, shown.x - placed.x, shown.y - placed.y);
      rest -= UiRegion(shown);
    }
  }
  rest *= dc.getClipRegion();
  if (!rest.empty()) dc.fillRegion(rest);
}

void CvTextLayout::paintBackground(const TextBlock& block, UiDC& dc, const UiRegion& region,
                                   uint32_t flags) {
  if (region.empty()) return;
  const UiClipScope clip(dc, region);
  const UiColor back = blockBackColor(block);
  if (!(flags & PAINT_TRANSPARENT) || block.parent) paintBlockColor(block, back, dc, region);
  // A picture's clear pixels show the background colour: the block's own, not whatever the text
  // of an earlier block left.
  dc.setBackground(back);
  UiRegion rest = region;
  paintPictures(block, dc, region, rest, flags);
}

// The pictures that show behind the block's text, from the bottom up: those of the blocks around
// it, unless it is opaque, the watermark, then its own. `rest` keeps the part where nothing but the
// block's colour lies yet.
void CvTextLayout::paintPictures(const TextBlock& block, UiDC& dc, const UiRegion& area,
                                 UiRegion& rest, uint32_t flags) {
  if (block.is(BLOCK_OPAQUE)) {
    paintBlockPicture(block, dc, area, rest, flags);
    return;
  }
  if (block.parent) paintPictures(*block.parent, dc, area, rest, flags);
  if (!(flags & PAINT_PRINTING) && (water_image_ || background_image_) && !rest.empty()) {
    const UiClipScope clip(dc, rest);
    rest -= paintWatermark(dc, rest, flags);
  }
  paintBlockPicture(block, dc, area, rest, flags);
}

// The block's colour, or a gradient from the gradient colour to `back`: the block's own, or that
// of the nearest block around it below the root, so that the cells of a table with a gradient
// show it as one band over the whole table.
void CvTextLayout::paintBlockColor(const TextBlock& block, UiColor back, UiDC& dc,
                                   const UiRegion& region) {
  const auto gradientOf = [](const TextBlock& at) {
    return at.is(BLOCK_HOVERED) && at.hover_gradient_color.value() ? at.hover_gradient_color.value()
                                                                   : at.gradient_color.value();
  };
  const TextBlock* source = &block;
  while (gradientOf(*source) == 0 && source->parent && source->parent->parent) {
    source = source->parent;
  }
  const UiColor gradient = gradientOf(*source);
  if (gradient == 0) {
    dc.setForeground(back);
    dc.fillRegion(region);
    return;
  }
  // One band a row or column, so that any part of the block has the colours it has whole.
  const UiRectangle r = source->rect;
  const UiRectangle bounds = region.bounds() * r;
  dc.setForeground(back);
  dc.fillRegion(region - UiRegion(r));
  if (source->is(BLOCK_VERTICAL_GRADIENT)) {
    for (int y = bounds.y; y < bounds.bottom(); ++y) {
      dc.setForeground(blend(gradient, back, y - r.y, r.h));
      dc.fillRectangle(bounds.x, y, bounds.w, 1);
    }
  } else {
    for (int x = bounds.x; x < bounds.right(); ++x) {
      dc.setForeground(blend(gradient, back, x - r.x, r.w));
      dc.fillRectangle(x, bounds.y, 1, bounds.h);
    }
  }
}

// The text's watermark, or its background picture, where it shows in the region. Answers the part
// that it covers.
UiRegion CvTextLayout::paintWatermark(UiDC& dc, const UiRegion& region, uint32_t flags) {
  UiImage* image = water_image_ ? water_image_ : background_image_;
  if (!image->isCreated()) return {};
  UiRectangle placed = water_rect_;
  if (!(flags & BLOCK_CONSTANT_X)) placed.x += scroll_.x;
  if (!(flags & BLOCK_CONSTANT_Y)) placed.y += scroll_.y;
  const UiRectangle shown = placed * region.bounds();
  if (shown.empty()) return {};
  dc.drawImage(shown, image, shown.x - placed.x, shown.y - placed.y);
  return region * UiRegion(shown);
}

// The block's own picture, in the state of the block. Where nothing but the block's colour lies
// under it (`rest`, which loses that part) it is blended over that colour, which is quick; over
// what the caller, the watermark or the pictures around it painted it is blended with what is
// there. Over a background that the caller painted, only the second way is taken.
void CvTextLayout::paintBlockPicture(const TextBlock& block, UiDC& dc, const UiRegion& region,
                                     UiRegion& rest, uint32_t flags) {
  const bool hovered = block.is(BLOCK_HOVERED);
  const TextBlockPicture* picture = block.picture.get();
  UiImage* image =
      picture ? (hovered && picture->hover ? picture->hover : picture->image) : nullptr;
  if (!image || !image->isCreated()) return;
  const uint32_t options = image->getOptions() & ~IMAGE_OWNED;
  UiRegion blended = region;
  if (!(flags & PAINT_TRANSPARENT)) {
    const UiRegion over_colour = rest * UiRegion(picture->placed);
    if (!over_colour.empty()) {
      const UiClipScope clip(dc, over_colour);
      image->setOptions(options | IMAGE_OPAQUE);
      drawBlockPicture(block, *image, dc, over_colour.bounds(), THEMED_ALL);
      blended -= over_colour;
      rest -= over_colour;
    }
  }
  blended *= UiRegion(picture->placed);
  image->setOptions(options & ~IMAGE_OPAQUE);
  if (blended.empty()) return;
  const UiClipScope clip(dc, blended);
  drawBlockPicture(block, *image, dc, blended.bounds(),
                   block.is(BLOCK_OPAQUE) ? THEMED_ALL : THEMED_ALL | THEMED_COPYSTRIPS);
}

// One pass of the block's picture within `bounds`: framed, tiled or placed once.
void CvTextLayout::drawBlockPicture(const TextBlock& block, UiImage& picture_image, UiDC& dc,
                                    const UiRectangle& bounds_in, uint32_t frame_style) {
  const TextBlockPicture* picture = block.picture.get();
  UiImage* image = &picture_image;
  const UiRectangle placed = picture->placed;
  const auto* icon = dynamic_cast<const UiIcon*>(image);
  const int state_height = icon ? icon->getStateHeight() : image->getHeight();
  int state = 0;
  if (icon && state_height * 3 <= image->getHeight()) {
    if (block.is(BLOCK_DISABLED)) {
      state = 2;
    } else if (block.is(BLOCK_HOVERED)) {
      state = 1;
    }
  }
  if (picture->placement & PICTURE_FRAME) {
    uiDrawThemedFrame(dc, placed, image, {0, state * state_height, image->getWidth(), state_height},
                      frame_style);
  } else if (picture->placement & PICTURE_TILE) {
    const int w = std::max(image->getWidth(), 1);
    const int h = std::max(state_height, 1);
    const UiRectangle bounds = bounds_in * placed;
    int start_x = placed.x;
    if (picture->placement & PICTURE_CENTER) start_x += (placed.w % w) / 2 - w;
    if (!(picture->placement & (PICTURE_LEFT | PICTURE_CENTER))) start_x += placed.w % w - w;
    int start_y = placed.y;
    if (picture->placement & PICTURE_MIDDLE) start_y += (placed.h % h) / 2 - h;
    if (!(picture->placement & (PICTURE_TOP | PICTURE_MIDDLE))) start_y += placed.h % h - h;
    for (int y = start_y; y < bounds.bottom(); y += h) {
      if (y + h <= bounds.y) continue;
      for (int x = start_x; x < bounds.right(); x += w) {
        if (x + w <= bounds.x) continue;
        const UiRectangle tile = UiRectangle{x, y, w, h} * bounds;
        if (!tile.empty()) dc.drawImage(tile, image, tile.x - x, tile.y - y + state * state_height);
      }
    }
  } else {
    const UiRectangle shown = placed * bounds_in;
    if (!shown.empty()) {
      dc.drawImage(shown, image, shown.x - placed.x, shown.y - placed.y + state * state_height);
    }
  }
}

void CvTextLayout::paintBlock(TextBlock& block, UiRegion& region, UiDC& dc, uint32_t flags) {
  if (block.is(BLOCK_CONTINUATION | BLOCK_HIDDEN) || region.empty()) return;
  const UiPoint shift{block.is(BLOCK_CONSTANT_X) ? scroll_.x : 0,
                      block.is(BLOCK_CONSTANT_Y) ? scroll_.y : 0};
  if (shift != UiPoint{}) {
    dc.translateOrigin(shift);
    region.offset(-shift.x, -shift.y);
  }
  const uint32_t own = flags | (block.flags & BLOCK_CONSTANT);
  // A block with a picture or a gradient composes: its background is painted first and every text
  // inside it is drawn over it. Without a background of the caller's or a picture, a block of a
  // plain colour paints its text with its background box instead.
  const bool composes = (own & PAINT_PICTURE) || block.picture || block.gradient_color.value() ||
                        block.hover_gradient_color.value();
  const bool opaque_text = !composes && !(own & PAINT_TRANSPARENT);
  const uint32_t inner = composes ? own | PAINT_PICTURE : own;
  // What lies on top is taken out first and painted last.
  std::vector<std::pair<TextBlock*, UiRegion>> later;
  if (block.is(BLOCK_TABLE)) {
    // A cell that spans rows covers the spacing between them too.
    for (const auto& row : block.children) {
      if (!row->is(BLOCK_ROW) || row->is(BLOCK_HIDDEN)) continue;
      for (const auto& cell : row->children) {
        if (!cell->is(BLOCK_ROW_SPAN) || cell->is(BLOCK_CONTINUATION | BLOCK_HIDDEN)) continue;
        UiRegion part = region * UiRegion(cell->rect);
        region -= part;
        later.emplace_back(cell.get(), std::move(part));
      }
    }
  }
  for (const auto& owned : block.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_HIDDEN | BLOCK_INLINE)) continue;
    if (child.is(BLOCK_CONSTANT)) {
      const UiRectangle moved = child.rect.moved(
          {child.is(BLOCK_CONSTANT_X) ? scroll_.x : 0, child.is(BLOCK_CONSTANT_Y) ? scroll_.y : 0});
      UiRegion part = region * UiRegion(moved);
      region -= part;
      later.emplace_back(&child, std::move(part));
    } else if (child.is(BLOCK_ROW_SPAN) && !child.is(BLOCK_CONTINUATION)) {
      UiRegion part = region * UiRegion(child.rect);
      region -= part;
      later.emplace_back(&child, std::move(part));
    } else if (child.is(BLOCK_CONTINUATION) && child.spanning && child.spanning->parent != &block) {
      // The cell of an earlier row that spans down to here shows in its place.
      UiRegion part = region * UiRegion(child.rect);
      region -= part;
      later.emplace_back(child.spanning, std::move(part));
    }
  }
  for (const auto& owned : block.children) {
    TextBlock& child = *owned;
    if (child.is(BLOCK_HIDDEN | BLOCK_INLINE | BLOCK_CONTINUATION | BLOCK_CONSTANT)) continue;
    if (child.is(BLOCK_ROW_SPAN)) continue;
    UiRegion part = region * UiRegion(child.rect);
    if (part.empty()) continue;
    region -= part;
    const UiClipScope clip(dc, part);
    paintBlock(child, part, dc, inner);
  }
  if (!region.empty()) {
    if (!opaque_text) paintBackground(block, dc, region, own);
    const UiClipScope clip(dc, region);
    UiRegion covered;
    int line = block.first_line;
    for (const auto& child : block.children) {
      if (child->is(BLOCK_INLINE | BLOCK_CONTINUATION)) continue;
      if (child->first_line > line) {
        covered +=
            paintLines(block, line, std::min(child->first_line, block.end_line), dc, region, inner);
      }
      line = std::max(line, child->end_line);
    }
    if (line < block.end_line)
      covered += paintLines(block, line, block.end_line, dc, region, inner);
    if (opaque_text) {
      dc.setForeground(blockBackColor(block));
      dc.fillRegion(region - covered);
    }
  }
  for (auto& [child, part] : later) {
    if (part.empty()) continue;
    const UiClipScope clip(dc, part);
    paintBlock(*child, part, dc, inner);
  }
  if (shift != UiPoint{}) {
    dc.translateOrigin({-shift.x, -shift.y});
    region.offset(shift.x, shift.y);
  }
}

namespace {

// The innermost link box that shows a position. Children stand in the order of their text.
const TextBlock* boxAt(const TextBlock& block, int position) {
  const auto after = std::upper_bound(block.children.begin(), block.children.end(), position,
                                      [](int at, const auto& child) { return at < child->start; });
  for (auto it = after; it != block.children.begin();) {
    const TextBlock& child = **--it;
    if (child.is(BLOCK_CONTINUATION)) continue;
    if (child.is(BLOCK_INLINE) && position < child.end) return boxAt(child, position);
    break;
  }
  return &block;
}

}  // namespace

UiRegion CvTextLayout::paintLines(const TextBlock& block, int first, int end, UiDC& dc,
                                  const UiRegion& region, uint32_t flags) {
  const bool opaque = !(flags & (PAINT_TRANSPARENT | PAINT_PICTURE));
  const UiRectangle bounds = region.bounds();
  UiRegion covered;
  for (int l = std::max(first, 0); l < end && l < std::ssize(lines_); ++l) {
    const TextLine& line = lines_[l];
    const int top = line.bottom - line.height;
    if (top >= bounds.bottom()) break;
    if (line.bottom <= bounds.y) continue;
    if (paging_) {
      const int page_bottom = paging_->rectangle.bottom();
      if (line.bottom > page_bottom && top >= paging_->rectangle.y) {
        paging_->carry = std::min(paging_->carry, top - page_bottom);
        continue;
      }
    }
    std::optional<int> line_start;
    int drawn_to = 0;
    for (int r = line.first_run; r <= line.last_run; ++r) {
      const TextRun& run = runs_[r];
      const TextBlock& owner = *boxAt(block, run.start);
      if (opaque && line_start && run.x > drawn_to) {
        // The gap before a run takes the colour that the run's text stands on.
        dc.setForeground(textBackColor(owner, styleFor(run.start)));
        dc.fillRectangle(drawn_to, top, run.x - drawn_to, line.height);
      }
      int run_end = 0;
      if (run.flags & RUN_ELEMENT) {
        run_end = paintElementRun(block, owner, run, line, dc, bounds, opaque);
      } else {
        run_end = paintTextRun(owner, run, line, dc, opaque);
      }
      if (!line_start) line_start = run.x;
      drawn_to = std::max(drawn_to, run_end);
    }
    if (opaque && line_start && drawn_to > *line_start) {
      covered += UiRegion(UiRectangle{*line_start, top, drawn_to - *line_start, line.height});
    }
    if (!(flags & PAINT_PRINTING) && hasSelection()) paintLineSelection(line, top, dc);
  }
  return covered;
}

// An element's run: the element in its own box, unless a block that shares the line paints it.
// In opaque painting its column of the line takes the colour that text there would stand on.
// Answers where the run ends.
int CvTextLayout::paintElementRun(const TextBlock& block, const TextBlock& owner,
                                  const TextRun& run, const TextLine& line, UiDC& dc,
                                  const UiRectangle& bounds, bool opaque) {
  const auto found = elements_.find(run.start);
  if (found == elements_.end()) return run.x + std::max(run.width, 0);
  CvTextPrimitive& element = *found->second;
  const TextBlock* element_block = element.block();
  if (element_block && element_block != &block && element_block != &owner &&
      !element_block->is(BLOCK_INLINE)) {
    // An element of a block that shares the line is painted by that block.
    bool inside = false;
    for (const TextBlock* up = element_block; up; up = up->parent) inside |= up == &block;
    if (!inside) return run.x + std::max(run.width, 0);
  }
  int w = element.getWidth() > 0 ? element.getWidth() : run.width;
  // A rule as wide as its block measures nothing in the line.
  if (run.width < 0 || w <= 0) w = std::max(std::max(layout_width_, content_width_) - run.x, 0);
  const int h = element.getHeight() > 0 ? element.getHeight() : run.height;
  const int baseline = line.bottom - line.height + line.ascent;
  const UiRectangle at{run.x, baseline - h, w, h};
  if ((at * bounds).empty()) return at.right();
  if (opaque) {
    // An element may blend with what lies under it, so its whole column is filled first.
    dc.setForeground(textBackColor(owner, styleFor(run.start)));
    dc.fillRectangle(run.x, line.bottom - line.height, w, line.height);
  }
  const bool hovered = owner.is(BLOCK_HOVERED);
  // Rules draw in the text's colours, whatever painted last.
  dc.setForeground(firstColor({hovered ? owner.hover_text_color.value() : 0,
                               owner.text_color.value(), text_color_.value()}));
  dc.setBackground(blockBackColor(owner));
  const UiPoint origin = dc.getOrigin();
  const UiRegion clip = dc.getClipRegion();
  element.paint(dc, at, element.isOpaque(), owner.flags | block.flags);
  dc.setOrigin(origin);
  dc.setClipRegion(clip);
  return at.right();
}

UiColor CvTextLayout::textBackColor(const TextBlock& owner, const TextStyle& style) const {
  const bool hovered = owner.is(BLOCK_HOVERED);
  return firstColor({hovered ? style.hover_back_color.value() : 0,
                     hovered ? owner.hover_back_color.value() : 0, style.back_color.value(),
                     owner.back_color.value(), back_color_.value()});
}

// A run of text, in stretches of one style. Answers where it ends.
int CvTextLayout::paintTextRun(const TextBlock& owner, const TextRun& run, const TextLine& line,
                               UiDC& dc, bool opaque) {
  const bool hovered = owner.is(BLOCK_HOVERED);
  const int top = line.bottom - line.height;
  const int baseline = top + line.ascent;
  int end_x = run.x;
  for (int start = run.start; start < run.end;) {
    auto next = styles_.upper_bound(start);
    const int stop = next == styles_.end() ? run.end : std::min(run.end, next->first);
    const TextStyle& style = styleFor(start);
    UiFont* font = fontFor(style);
    if (!font) break;
    if (!font->isCreated()) font->create();
    const int x = run.x + (start == run.start ? 0 : textWidth(run.start, start));
    const int width = font->getTextWidth(text_.data() + start, stop - start);
    const UiColor text_color = firstColor(
        {hovered ? style.hover_text_color.value() : 0, hovered ? owner.hover_text_color.value() : 0,
         style.text_color.value(), owner.text_color.value(), text_color_.value()});
    const UiColor back = textBackColor(owner, style);
    dc.setTextFont(font);
    dc.setBackground(back);
    const bool shadow = (style.flags & STYLE_SHADOW) != 0;
    if (opaque) {
      // The text's own box is filled as it is drawn; the line's height above and below it, here.
      // A shadow falls outside that box, so under a shadow the whole column is filled first.
      const int box_top = baseline - font->getFontAscent();
      const int box_bottom = shadow ? box_top : box_top + font->getFontHeight();
      dc.setForeground(back);
      if (box_top > top) dc.fillRectangle(x, top, width, box_top - top);
      if (line.bottom > box_bottom)
        dc.fillRectangle(x, box_bottom, width, line.bottom - box_bottom);
    }
    if (shadow) {
      dc.setForeground(shadowOf(blockBackColor(owner)));
      dc.drawText(x + 1, baseline + 1, text_.data() + start, stop - start);
    }
    dc.setForeground(text_color);
    if (opaque && !shadow) {
      dc.drawImageText(x, baseline, text_.data() + start, stop - start);
    } else {
      dc.drawText(x, baseline, text_.data() + start, stop - start);
    }
    if (style.flags & STYLE_UNDERLINE && (!(style.flags & STYLE_FLAT_LINK) || hovered)) {
      dc.fillRectangle(x, baseline + 1, width, 1);
    }
    end_x = x + width;
    start = stop;
  }
  return end_x;
}

// The selection within the line, inverted over what is painted.
void CvTextLayout::paintLineSelection(const TextLine& line, int top, UiDC& dc) {
  const int from = std::min(selection_start_, selection_end_);
  const int to = std::max(selection_start_, selection_end_);
  for (int r = line.first_run; r <= line.last_run; ++r) {
    const TextRun& run = runs_[r];
    if (run.end <= from || run.start >= to || run.end <= run.start) continue;
    const int x1 = run.x + (from > run.start ? textWidth(run.start, from) : 0);
    const int x2 = run.x + (to < run.end ? textWidth(run.start, to) : std::max(run.width, 0));
    if (x2 <= x1) continue;
    const UiFunction saved = dc.getFunction();
    dc.setFunction(BLT_INVERT);
    dc.fillRectangle(x1, top, x2 - x1, line.height);
    dc.setFunction(saved);
  }
}
