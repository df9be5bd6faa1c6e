// How the icon list sizes its cells and stacks its groups in each view style, places the header,
// the scroll bars, the watermark and the label editor, scrolls, fits the detail columns and paints
// what is its own: the text of an empty list, the editor's frame and the watermark.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/icon_list_edit_field.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/scrollbar.h"
#include "texts/icon_list.h"

namespace {

constexpr int kTileWidth = 196;
constexpr int kTileHeight = 52;
constexpr int kIconCell = 72;
constexpr int kMinRowHeight = 20;

int fontHeight(const UiFont* font) { return font ? font->getFontHeight() : 0; }

int textWidth(const UiFont* font, const UiString& text) {
  return font ? font->getTextWidth(text) : 0;
}

CvIconGroup* asGroup(CvTerminal* node) { return dynamic_cast<CvIconGroup*>(node); }

}  // namespace

int CvIconList::verticalScrollBarWidth() const {
  UiScrollbar* bar = verticalScrollbar();
  return bar && bar->shown() ? bar->getWidth() : 0;
}

int CvIconList::cellWidth() {
  if (size_changed_) layoutItems();
  return cell_width_;
}

int CvIconList::cellHeight() {
  if (size_changed_) layoutItems();
  return cell_height_;
}

void CvIconList::layoutItems() {
  const int available = getViewportWidth() - verticalScrollBarWidth();
  if (columns_unfitted_ && !isEmpty() && getWidth() > 1) {
    autoSizeColumns();
    fitColumns();
    columns_unfitted_ = false;
    fitted_sizes_.clear();
    for (int index = 0; header_ && index < header_->getNumItems(); ++index) {
      if (header_->column(index).width == -1) {
        fitted_sizes_[header_->column(index).id] = header_->shownItemSize(index);
      }
    }
  } else if (columns_unfitted_ && header_) {
    // Until there are items to measure, an automatic column is as wide as its header text.
    for (int index = 0; index < header_->getNumItems(); ++index) {
      if (header_->column(index).width == -1 && header_->isItemShown(index) &&
          header_->getItemSize(index) <= 0) {
        const int width = header_->itemContentWidth(index);
        header_->setItemSize(index, width);
        header_text_widths_[header_->column(index).id] = width;
      }
    }
  }
  const UiFont* font = current_style_.font;
  const std::vector<CvBrowserViewGroup*> all = groups();
  cell_width_ = 0;
  cell_height_ = 0;
  const auto tile_width = [&] {
    // Two code units, "x" and a NUL, as the width of a character.
    static constexpr char16_t kTileChar[] = {u'x', 0};
    return current_style_.tileChars != 0 && font
               ? current_style_.tileChars * font->getTextWidth(kTileChar, 2)
               : kTileWidth;
  };
  switch (view_style_) {
    case VIEW_STYLE_LIST:
      for (CvBrowserViewGroup* group : all) {
        if (CvIconGroup* icons = asGroup(group)) {
          cell_width_ = std::max(cell_width_, icons->maxItemWidth());
        }
      }
      cell_height_ = std::max(fontHeight(font), kMinRowHeight);
      break;
    case VIEW_STYLE_DETAILS:
      cell_width_ = std::max(available, header_ ? header_->getDefaultWidth() : 0);
      cell_height_ = std::max(fontHeight(font), kMinRowHeight);
      break;
    case VIEW_STYLE_ICONS:
      cell_width_ = std::max(7 * textWidth(font, u"M"), kIconCell);
      cell_height_ = kIconCell;
      break;
    case VIEW_STYLE_TILES:
      cell_width_ = tile_width();
      cell_height_ = kTileHeight;
      break;
    case VIEW_STYLE_CATEGORY:
      if (current_style_.cellsPerRow != 0) {
        cell_width_ = kTileWidth;
        if (available > 1) {
          for (CvBrowserViewGroup* group : all) {
            if (CvIconGroup* icons = asGroup(group)) {
              cell_width_ = std::max(cell_width_, icons->itemWidthFor(available));
            }
          }
        }
      } else {
        cell_width_ = tile_width();
      }
      cell_height_ = kTileHeight;
      if (available > 1) {
        for (CvBrowserViewGroup* group : all) {
          if (CvIconGroup* icons = asGroup(group)) {
            cell_height_ = std::max(cell_height_, icons->maxItemHeight(cell_width_));
          }
        }
      }
      break;
    default:  // THUMBNAILS: the items size themselves
      break;
  }
  size_changed_ = false;
  int y = view_style_ == VIEW_STYLE_DETAILS && header_ ? header_->getDefaultHeight(0) : 0;
  for (CvBrowserViewGroup* group : all) {
    CvIconGroup* icons = asGroup(group);
    const int h = icons ? icons->getDefaultHeight(available) : group->getDefaultHeight();
    group->position(0, y, available, h);
    y += h;
  }
}

void CvIconList::layout() {
  const bool suspended = root().hasFlag(CvTerminal::NODE_STATE);
  for (int pass = 0; pass < 2; ++pass) {
    const bool bar_before = vertical_->shown();
    layoutItems();
    if (suspended) break;
    CvContainerWindow::layout();
    if (vertical_->shown() == bar_before) break;
  }
  const UiFont* font = current_style_.font;
  if (view_style_ == VIEW_STYLE_DETAILS && header_) {
    const int w = std::max(header_->getDefaultWidth(), viewport_width_);
    const int hh = header_->getDefaultHeight(w);
    if (getOptions() & ICONLIST_GROUP_CHECKS) header_->setPadLeft(20);
    header_->position(pos_x_, 0, w, hh);
    header_->show();
    if (!suspended) {
      horizontal_->setLine(textWidth(font, u"W"));
      vertical_->setLine(cell_height_);
      vertical_->setPage(viewport_height_ - hh);
      vertical_->setRange(content_height_ - hh);
    }
  } else {
    if (header_) header_->hide();
    if (!suspended) {
      horizontal_->setLine(cell_width_);
      vertical_->setLine(cell_height_);
    }
  }
  if (watermark_) {
    const int w = watermark_->getWidth(), h = watermark_->getHeight();
    watermark_rect_ = {getWidth() - w, getHeight() - h, w, h};
  }
  placeEditor();
  if (scroll_to_current_) {
    if (current_) makeVisible(current_);
    scroll_to_current_ = false;
  }
  setFlag(FLAG_DIRTY, false);
}

void CvIconList::placeEditor() {
  if (!editor_) return;
  auto* node = isEditing() ? dynamic_cast<CvIconItem*>(nodeOfItem(edited_item_.get())) : nullptr;
  if (!node) {
    editor_->hide();
    return;
  }
  const UiRectangle label = node->labelRect(edited_column_);
  const UiPoint at = node->toWindow({label.x, label.y});
  const UiPadding& margins = editor_->getMargins();
  int x = at.x - margins.left;
  int y = at.y - margins.top;
  int width = label.w + margins.left + margins.right;
  int height = label.h + margins.top + margins.bottom;
  const int wanted = editor_->getDefaultWidth();
  if (view_style_ == VIEW_STYLE_LIST || view_style_ == VIEW_STYLE_DETAILS) {
    width = std::max(width, wanted);
    if (x + width > viewport_width_ - 1) width = viewport_width_ - x - 1;
  } else {
    width = std::min(width, wanted);
    height = std::min(editor_->getDefaultHeight(width), viewport_height_ - 1 - y);
    if (label.h > height) y = at.y + (label.h - height) / 2;
  }
  editor_->position(x, y, std::max(width, 1), std::max(height, 1));
  editor_->show();
  editor_->raise();
}

int CvIconList::getContentWidth() {
  if (size_changed_) layoutItems();
  if (view_style_ == VIEW_STYLE_DETAILS && header_) return header_->getDefaultWidth();
  int widest = 0;
  for (CvBrowserViewGroup* group : groups()) widest = std::max(widest, group->getWidth());
  return widest;
}

int CvIconList::getContentHeight() {
  if (size_changed_) layoutItems();
  const std::vector<CvBrowserViewGroup*> all = groups();
  return all.empty() ? 0 : all.back()->getY() + all.back()->getHeight();
}

int CvIconList::getDefaultHeight(int width) {
  int sum = 0;
  for (CvBrowserViewGroup* group : groups()) {
    CvIconGroup* icons = asGroup(group);
    sum += icons ? icons->getDefaultHeight(width) : group->getDefaultHeight();
  }
  if (view_style_ == VIEW_STYLE_DETAILS && header_) sum += header_->getDefaultHeight(width);
  return sum;
}

void CvIconList::moveContents(int x, int y) {
  const int dx = x - pos_x_, dy = y - pos_y_;
  pos_x_ = x;
  pos_y_ = y;
  int hh = 0;
  if (view_style_ == VIEW_STYLE_DETAILS && header_) {
    hh = header_->getDefaultHeight(header_->getWidth());
    header_->move(x, 0);
  }
  if (!paintsBackground()) scroll(0, hh, viewport_width_, viewport_height_, dx, dy);
  updateArea();
  if (editor_ && editor_->shown()) editor_->move(editor_->getX() + dx, editor_->getY() + dy);
}

void CvIconList::makeVisible(CvTerminal* node) {
  if (!node) return;
  UiRectangle rect;
  UiPoint at;
  if (CvIconGroup* group = asGroup(node)) {
    rect = group->headerRect();
    at = group->toWindow({rect.x, rect.y});
  } else {
    CvContainer* parent = node->getParent();
    if (parent && !parent->children().empty() && parent->children().front() == node) {
      makeVisible(parent);
    }
    rect = {0, 0, node->getWidth(), node->getHeight()};
    at = node->toWindow({0, 0});
  }
  const int x = at.x, y = at.y, w = rect.w, h = rect.h;
  const int hh = header_ && header_->shown() ? header_->getHeight() : 0;
  int px = pos_x_, py = pos_y_;
  const int vw = viewport_width_, vh = viewport_height_;
  if (view_style_ != VIEW_STYLE_DETAILS) {
    if (x > 0 && x + w >= vw) px += vw - x - w;
    if (x <= 0) px -= x;
  }
  if (y + h >= vh) py += vh - y - h;
  if (y < hh) py = pos_y_ + hh - y;
  scrollTo(px, py);
}

void CvIconList::autoSizeColumns() {
  if (!header_) return;
  const bool empty = isEmpty();
  for (int index = 0; index < header_->getNumItems(); ++index) {
    CvColumnInfo& record = header_->column(index);
    if (record.contentWidth == -1 && !empty) {
      int widest = header_->itemContentWidth(index);
      for (Position at = firstItem(); !at.end; at = nextItem(at)) {
        if (auto* item = dynamic_cast<CvIconItem*>(itemObject(at))) {
          widest = std::max(widest, item->naturalCellWidth(record.id));
        }
      }
      record.contentWidth = widest;
    }
    const int shown = header_->shownItemSize(index);
    // A column still as wide as its header text, as an empty list leaves it, counts as unsized.
    const auto waiting = header_text_widths_.find(record.id);
    const auto fitted = fitted_sizes_.find(record.id);
    const bool unsized = shown <= 0 || shown == header_->itemContentWidth(index) ||
                         (waiting != header_text_widths_.end() && waiting->second == shown) ||
                         (fitted != fitted_sizes_.end() && fitted->second == shown);
    if (record.width == -1 && unsized && record.contentWidth >= 0) {
      header_->setItemSize(index, record.contentWidth);
      if (waiting != header_text_widths_.end()) header_text_widths_.erase(waiting);
    }
  }
}

void CvIconList::refitColumns() {
  if (!header_) return;
  for (int index = 0; index < header_->getNumItems(); ++index) {
    CvColumnInfo& record = header_->column(index);
    if (record.width == -1) record.contentWidth = -1;
  }
  columns_unfitted_ = true;
  size_changed_ = true;
}

void CvIconList::fitColumns() {
  if (!header_ || header_->getNumItems() == 0) return;
  const int available = viewport_width_ - vertical_->getDefaultWidth();
  const int count = header_->getNumItems();
  std::vector<int> work(count);
  int64_t total = 0, stretch_sum = 0;
  int stretchable = 0;
  for (int index = 0; index < count; ++index) {
    const int w = header_->shownItemSize(index);
    total += w;
    if (header_->column(index).flags & COLUMN_STRETCH) {
      ++stretchable;
      stretch_sum += w;
      work[index] = w;
    } else {
      work[index] = -w;
    }
  }
  if (stretchable == 0) return;
  int64_t extra = available - total;
  if (extra != 0 && fitted_width_ != available) {
    if (total < available) {
      for (int index = 0; index < count && stretch_sum != 0; ++index) {
        if (!(header_->column(index).flags & COLUMN_STRETCH) || !header_->isItemShown(index)) {
          continue;
        }
        const int64_t w = work[index];
        const int64_t n = std::min(w + extra * w / stretch_sum, 2 * w);
        stretch_sum -= w;
        extra -= n - w;
        header_->setItemSize(index, static_cast<int>(n));
      }
    } else {
      // Shrinks in proportion; a column that would fall below its content keeps that width and
      // leaves the rest to the others.
      bool clamped = true;
      while (stretch_sum != 0 && clamped) {
        clamped = false;
        const double factor = static_cast<double>(extra) / static_cast<double>(stretch_sum);
        for (int index = 0; index < count; ++index) {
          if (work[index] <= 0) continue;
          const int w = header_->shownItemSize(index);
          const int n = w + static_cast<int>(w * factor);
          work[index] = n;
          const int content = header_->column(index).contentWidth;
          if (n <= 0 || n < content) {
            work[index] = -std::max(content, 0);
            stretch_sum -= w;
            extra -= w - std::max(content, 0);
            clamped = true;
            break;
          }
        }
      }
      for (int index = 0; index < count; ++index) {
        if (header_->isItemShown(index)) header_->setItemSize(index, std::abs(work[index]));
      }
    }
  }
  fitLastColumn();
  fitted_width_ = available;
}

void CvIconList::fitLastColumn() {
  if (!header_) return;
  int sum = 0;
  for (int index = 0; index < header_->getNumItems(); ++index) sum += header_->shownItemSize(index);
  const int rest = viewport_width_ - vertical_->getDefaultWidth() - sum;
  for (int index = header_->getNumItems() - 1; index >= 0; --index) {
    const int shown = header_->shownItemSize(index);
    const CvColumnInfo& record = header_->column(index);
    // A hidden column would take the room out of sight.
    if (!header_->isItemShown(index)) continue;
    if (shown + rest > 0 && (record.flags & COLUMN_STRETCH) &&
        record.contentWidth <= shown + rest) {
      header_->setItemSize(index, shown + rest);
      return;
    }
  }
}

void CvIconList::drawBackground(UiDC& dc, const UiRectangle& rect) {
  CvContainerWindow::drawBackground(dc, rect);
  if (isEmpty()) {
    const UiFont* font = default_style_.font;
    int y = (font ? font->getFontAscent() : 0) + 5;
    if (header_ && header_->shown()) y += header_->getHeight();
    dc.setClipRectangle(rect);
    dc.setTextFont(font);
    dc.setForeground(styleColor(CvIconListStyle::COLOR_TEXT));
    dc.setBackground(styleColor(CvIconListStyle::COLOR_BACK));
    dc.drawImageText(5, y, UiString(texts::kNoItems));
  }
  if (isEditing() && editor_ && editor_->shown()) {
    dc.setClipRectangle(rect);
    dc.setForeground(0xff000000);
    dc.drawRectangle(editor_->getX() - 1, editor_->getY() - 1, editor_->getWidth() + 1,
                     editor_->getHeight() + 1);
  }
}

bool CvIconList::paintsBackground() const {
  if (!watermark_) return false;
  UiVisual* visual = getApp() ? getApp()->getDefaultVisual() : nullptr;
  return !visual || visual->getDepth() > 15;
}

void CvIconList::fillBackground(UiDC& dc, const UiRectangle& rect) {
  if (!watermark_cache_ && watermark_) {
    if (watermark_->hasOption(IMAGE_ALPHA)) {
      watermark_blend_ =
          std::make_unique<UiImage>(getApp(), watermark_->getWidth(), watermark_->getHeight());
      UiPaintDevice blend = UiPaintDevice::forDrawable(*watermark_blend_);
      blend.setForeground(getBackColor());
      blend.fillRectangle(0, 0, watermark_->getWidth(), watermark_->getHeight());
      blend.setBackground(getBackColor());
      blend.drawImage(watermark_, 0, 0);
      watermark_cache_ = watermark_blend_.get();
    } else {
      watermark_cache_ = watermark_;
    }
  }
  dc.setForeground(getBackColor());
  if (!watermark_cache_) {
    dc.fillRectangle(rect);
    return;
  }
  UiRegion rest = dc.getClipRegion() * UiRegion(rect);
  const UiRectangle part = watermark_rect_ * rect;
  if (!part.empty()) {
    dc.drawImage(part, watermark_cache_, part.x - watermark_rect_.x, part.y - watermark_rect_.y);
    rest -= UiRegion(part);
  }
  dc.fillRegion(rest);
}
