/*
 * Keeps one node of a tree list, and measures, hit-tests and paints it. The links form a chain of
 * siblings under each parent, and getBelow() and getAbove() walk them depth first whether branches
 * are expanded or not. UiTreeList does the linking and the layout: it asks for width and height,
 * moves the drawing origin to the row and calls draw(), so coordinates here count from the item's
 * own corner. Icons may be shared with other code, and the ownership bits decide which of them the
 * item destroys and deletes.
 */
#include "gui/base/color.h"
#include "gui/base/stream.h"
#include "gui/lists/tree_list.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"

namespace {

constexpr int kIconGap = 8;
// The check picture stacks its frames vertically: four looks for each of the three values of
// getCheck().
constexpr int kCheckFrames = 12;
constexpr int kLooksPerCheck = 4;

// Draws with IMAGE_OPAQUE as `opaque` says, and gives the image its option back.
class OpaqueScope {
 public:
  OpaqueScope(UiImage& image, bool opaque) : image_(image), saved_(image.getOptions()) {
    image_.setOptions(opaque ? saved_ | IMAGE_OPAQUE : saved_ & ~IMAGE_OPAQUE);
  }
  // A copy would put the options back a second time.
  OpaqueScope(const OpaqueScope&) = delete;
  OpaqueScope& operator=(const OpaqueScope&) = delete;
  ~OpaqueScope() { image_.setOptions(saved_); }

 private:
  UiImage& image_;
  const uint32_t saved_;
};

void drawIconInState(UiDC& dc, const UiIcon* icon, int x, int y, const UiTreeItem& item) {
  // Disabled is tested first, so an item both disabled and selected looks sunken.
  if (!item.isEnabled()) {
    dc.drawIconSunken(icon, x, y);
  } else if (item.isSelected()) {
    dc.drawIconShaded(icon, x, y);
  } else {
    dc.drawIcon(icon, x, y);
  }
}

}  // namespace

UI_DEFINE_CLASS(UiTreeItem, UiObject);

// Child items are not deleted here; UiTreeList deletes them before their parent.
UiTreeItem::~UiTreeItem() {
  if (has(OPENICONOWNED)) delete open_icon_;
  if (has(CLOSEDICONOWNED)) delete closed_icon_;
}

// Goes to the first child, else to the next sibling of the nearest item on the way up that has
// one. UiTreeList::rowBelow() is the variant that passes over hidden children.
UiTreeItem* UiTreeItem::getBelow() const {
  if (first_) return first_;
  for (const UiTreeItem* item = this; item; item = item->parent_) {
    if (item->next_) return item->next_;
  }
  return nullptr;
}

UiTreeItem* UiTreeItem::getAbove() const {
  // The reverse of getBelow(): the deepest last descendant of the previous sibling, or the parent
  // if there is none.
  if (!prev_) return parent_;
  UiTreeItem* item = prev_;
  while (item->last_) item = item->last_;
  return item;
}

int UiTreeItem::getNumChildren() const {
  int count = 0;
  for (const UiTreeItem* child = first_; child; child = child->next_) ++count;
  return count;
}

int UiTreeItem::getCheck() const {
  // Two bits hold three values: CHECKED alone is 1, both bits together are 2, and anything without
  // CHECKED is 0.
  if (!has(CHECKED)) return 0;
  return has(UNCHECKED) ? 2 : 1;
}

void UiTreeItem::setCheck(int check) {
  // Old bits go first, or a change from 2 to 1 would leave UNCHECKED set. Values other than 0 and
  // 2 count as 1.
  state_ &= ~kCheckField;
  if (check == 2) {
    state_ |= kCheckField;
  } else {
    state_ |= check != 0 ? CHECKED : UNCHECKED;
  }
}

UiIcon* UiTreeItem::shownIcon() const {
  UiIcon* preferred = isExpanded() ? open_icon_ : closed_icon_;
  // Falls back on the other icon, so the result is null only when the item has neither.
  return preferred ? preferred : (isExpanded() ? closed_icon_ : open_icon_);
}

// Covers both icons, so the item keeps its size when it expands: 16x16 and 20x12 give 20x16.
UiPoint UiTreeItem::iconSize() const {
  UiPoint size;
  for (const UiIcon* icon : {open_icon_, closed_icon_}) {
    if (!icon) continue;
    size.x = std::max(size.x, icon->getWidth());
    size.y = std::max(size.y, icon->getStateHeight());
  }
  return size;
}

// A 16 wide icon and a 50 wide text give 16 + 8 + 50 + 4 + 4 = 82; a 13 wide check box adds 15
// more.
int UiTreeItem::getWidth(const UiTreeList& list) const {
  const int icon_width = iconSize().x;
  int width = icon_width;
  if (!label_.empty()) {
    width = (icon_width ? icon_width + kIconGap : 0) + list.getFont()->getTextWidth(label_) + 4;
  }
  if (list.hasCheckBoxes()) width += list.getCheckImage()->getWidth() + 2;
  return width + 4;
}

int UiTreeItem::getHeight(const UiTreeList& list) const {
  int height = label_.empty() ? 0 : list.getFont()->getFontHeight() + 4;
  for (const UiIcon* icon : {open_icon_, closed_icon_}) {
    if (icon) height = std::max(height, icon->getStateHeight());
  }
  // An item with neither label nor icon stays 0 high, check boxes or not, and draw() gives it no
  // box either.
  if (height != 0 && list.hasCheckBoxes()) {
    height = std::max(height, list.getCheckImage()->getHeight() / kCheckFrames);
  }
  return height;
}

// Returns 1 for the icon, 2 for the text and 0 for neither; UiTreeList::hitItem() adds 3 for the
// expand box.
int UiTreeItem::hitItem(const UiTreeList& list, int x, int y) const {
  const UiPoint icon = iconSize();
  const UiFont& font = *list.getFont();
  const int text_width = label_.empty() ? 0 : font.getTextWidth(label_) + 4;
  const int text_height = label_.empty() ? 0 : font.getFontHeight() + 4;
  const int height = std::max(text_height, icon.y);
  // A 16 wide icon covers 2 to 17, and after the gap of 8 the text starts at 26.
  const int text_x = icon.x ? icon.x + 10 : 2;
  if (x >= 2 && x < icon.x + 2 && y >= (height - icon.y) / 2 &&
      y < (height - icon.y) / 2 + icon.y) {
    return 1;
  }
  if (x >= text_x && x < text_x + text_width && y >= (height - text_height) / 2 &&
      y < (height - text_height) / 2 + text_height) {
    return 2;
  }
  return 0;
}

// Paints each part once and takes it out of rest, which is filled at the end, so nothing is
// cleared beforehand and then drawn over. The caller has to set the text font and the origin.
void UiTreeItem::draw(const UiTreeList& list, UiDC& dc, int w, int h) const {
  const UiRegion clip = dc.getClipRegion();
  UiRegion rest = UiRegion(UiRectangle{0, 0, w, h}) * clip;
  const UiIcon* icon = shownIcon();
  const UiFont& font = *list.getFont();
  const int text_height = label_.empty() ? 0 : font.getFontHeight();
  const bool focused_list = list.hasFocus();
  dc.setBackground(list.getBackColor());
  dc.setForeground(list.getBackColor());

  int x = 2;
  const bool with_check = list.hasCheckBoxes() && (!label_.empty() || icon);
  UiImage* checks = list.getCheckImage();
  if (with_check) {
    // A disabled item with check value 2 gets frame 4 * 2 + 3 = 11, the last one.
    int frame = kLooksPerCheck * getCheck();
    if (!isEnabled() || !isCheckEnabled()) {
      frame += 3;
    } else if (has(FOCUS)) {
      frame += 1;
    }
    const int frame_height = checks->getHeight() / kCheckFrames;
    const UiRectangle box{2, (h - frame_height) / 2, checks->getWidth(), frame_height};
    const OpaqueScope opaque(*checks, true);
    dc.drawImage(box, checks, 0, frame * frame_height);
    rest -= box;
    x = checks->getWidth() + 4;
  }
  if (icon) {
    const UiRectangle box{x, (h - icon->getStateHeight()) / 2, icon->getWidth(),
                          icon->getStateHeight()};
    {
      // No background is painted below the icon, so it has to bring its own. The cast is needed
      // because the options change for the length of the call.
      const OpaqueScope opaque(*const_cast<UiIcon*>(icon), true);
      drawIconInState(dc, icon, box.x, box.y, *this);
    }
    rest -= box;
    x += icon->getWidth() + kIconGap;
  }

  const UiColor shadow = uishadowcolor(list.getBackColor());
  if (!isSelected()) {
    dc.setForeground(isEnabled() ? list.getTextColor().value() : shadow);
  } else if (!isEnabled()) {
    dc.setForeground(shadow);
  } else {
    dc.setForeground(focused_list ? list.getSelTextColor() : list.getInactiveSelTextColor());
  }
  int text_width = 0;
  if (!label_.empty()) {
    text_width = font.getTextWidth(label_);
    if (isSelected()) {
      dc.setBackground(focused_list ? list.getSelBackColor() : list.getInactiveSelBackColor());
    }
    if (!icon) x += 4;
    const UiRectangle box{x - 3, 0, text_width + 5, h};
    const UiRectangle glyphs{x, (h - text_height) / 2, text_width, text_height};
    dc.drawImageText(x, glyphs.y + font.getFontAscent(), label_);
    rest -= box;
    const UiColor text_color = dc.getForeground();
    // The image text has painted its own background, so what remains is the margin around it,
    // filled by making the background colour the foreground for a moment.
    dc.setForeground(dc.getBackground());
    {
      UiRegion margin(box);
      margin -= glyphs;
      const UiClipScope scope(dc, margin);
      dc.fillRectangle(box);
    }
    dc.setForeground(text_color);
  }
  {
    const UiClipScope scope(dc, rest);
    dc.setForeground(list.getBackColor());
    dc.fillRectangle(0, 0, w, h);
  }
  dc.setClipRegion(clip);

  if (has(FOCUS) && !label_.empty()) {
    dc.setForeground(list.getTextColor());
    dc.setBackground(list.getBackColor());
    dc.drawFocusRectangle({x - 4, -1, text_width + 7, h + 2});
  }
  if (overlay_icon_) {
    const int overlay_x = 2 + (with_check ? checks->getWidth() + 2 : 0);
    // Not opaque, so that the icon beneath shows around the overlay.
    const OpaqueScope opaque(*overlay_icon_, false);
    drawIconInState(dc, overlay_icon_, overlay_x, (h - overlay_icon_->getStateHeight()) / 2, *this);
  }
}

void UiTreeItem::create() {
  if (open_icon_) open_icon_->create();
  if (closed_icon_) closed_icon_->create();
}

void UiTreeItem::detach() {
  if (open_icon_) open_icon_->detach();
  if (closed_icon_) closed_icon_->detach();
}

void UiTreeItem::destroy() {
  // A shared icon may still be in use elsewhere, so the item destroys only those it owns.
  if (open_icon_ && has(OPENICONOWNED)) open_icon_->destroy();
  if (closed_icon_ && has(CLOSEDICONOWNED)) closed_icon_->destroy();
}

void UiTreeItem::save(UiStream& stream) const {
  // load() has to read the same fields in the same order.
  stream.save(prev_, next_, parent_, first_, last_, label_, open_icon_, closed_icon_, state_);
}

void UiTreeItem::load(UiStream& stream) {
  stream.load(prev_, next_, parent_, first_, last_, label_, open_icon_, closed_icon_, state_);
}
