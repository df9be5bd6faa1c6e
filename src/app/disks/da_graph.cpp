/*
 * Draws the blocks of the disk map, one kind for disks and one for regions, from a set of pictures
 * that the views share. The first view to take a share decodes the pictures and the last to give
 * one back frees them. makeItem wraps a model object in a block; the block's paint composes its
 * face and texts into a cached image once, then copies that image and draws the selection stripe,
 * focus frame and check mark over it each time. A new size or colour drops the cached image; other
 * changes to its content need dropCachedImage.
 */
#include "app/disks/da_graph.h"

#include <algorithm>

#include "framework/text/format_message.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "operations/model/regions.h"
#include "pictures/disk_pictures.h"
#include "texts/disk_views.h"

UI_DEFINE_CLASS(CvDaGraphViewItem, CvBrowserViewItem);
UI_DEFINE_CLASS(CvDaGraphDiskItem, CvDaGraphViewItem);
UI_DEFINE_CLASS(CvDaGraphHolderItem, CvDaGraphViewItem);

using Processor::AutoRef;
using Processor::Query;

namespace {

struct PieceSource {
  std::span<const uint8_t> png;
  uint32_t options;
};

// The region background, the used fill and the disk background are opaque; the dot is a shape that
// takes the foreground colour.
const std::array<PieceSource, PIECE_COUNT> kPieces{{
    {pictures::disk_pictures::kGraphRegion, IMAGE_NODITHER | IMAGE_ALPHA | IMAGE_OPAQUE},
    {pictures::disk_pictures::kGraphDot, IMAGE_NODITHER | IMAGE_ALPHA | GrImageDesc::kAlphaOnly},
    {pictures::disk_pictures::kGraphError, IMAGE_NODITHER | IMAGE_ALPHA},
    {pictures::disk_pictures::kGraphCross, IMAGE_NODITHER | IMAGE_ALPHA},
    {pictures::disk_pictures::kGraphCheck, IMAGE_NODITHER | IMAGE_ALPHA},
    {pictures::disk_pictures::kGraphUsed, IMAGE_NODITHER | IMAGE_ALPHA | IMAGE_OPAQUE},
    {pictures::disk_pictures::kGraphGloss, IMAGE_NODITHER | IMAGE_ALPHA},
    {pictures::disk_pictures::kGraphDisk, IMAGE_NODITHER | IMAGE_ALPHA | IMAGE_OPAQUE},
    {pictures::disk_pictures::kGraphStripe, IMAGE_NODITHER | IMAGE_OPAQUE},
}};

// Only the GUI thread touches these. The application's image factory makes all pieces but the
// stripe, which the set decodes and owns itself.
struct PieceSet {
  // Number of views holding the set; the images are loaded while it is above zero.
  int shares = 0;
  int decodes = 0;
  UiApp* owner = nullptr;
  std::array<UiImage*, PIECE_COUNT> images{};
  std::unique_ptr<UiPNGImage> stripe;
};
PieceSet& pieceSet() {
  static PieceSet set;
  return set;
}

// Part `index` of `parts` stacked parts of a piece.
UiRectangle partOf(const UiImage* image, int index, int parts) {
  // Whole division: a piece 60 pixels high in 3 parts gives parts of 20, and part 2 starts at y
  // 40.
  const int height = image->getHeight() / parts;
  return {0, index * height, image->getWidth(), height};
}

constexpr UiBlendMode kIconBlend{.over_destination = true};
constexpr uint32_t kThemedOver = THEMED_ALL | THEMED_COPYSTRIPS;   // 0x5F
constexpr uint32_t kThemedShape = THEMED_ALL | THEMED_COPYSTRIPS;  // the dot: 0x4F of the map
constexpr int kTypeBarTop = 1;
constexpr int kTypeBarHeight = 14;
// The texts begin 6 pixels in and keep 10 from the right edge.
constexpr int kTextLeft = 6;
constexpr int kTextMargins = 16;

template <class Face>
AutoRef<Face> faceOf(const CvBrowserItem& item) {
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(&item);
  return da ? Query<Face>(da->object()) : nullptr;
}

UiString textOf(const CvBrowserItem& item, int kind, bool* found = nullptr) {
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(&item);
  Processor::String text;
  // `found` tells a column without a text from one whose text is empty; the returned string is
  // empty for both.
  const bool has = da && da->text(kind, text);
  if (found) *found = has;
  return has ? UiString(text) : UiString();
}

// The text cut to the width with a trailing "...".
UiString fitted(const UiString& text, const UiFont& font, int width) {
  return uiFitText(text, font, width).text;
}

// The letter of a partition that has a label too, which goes before the size where the caption
// does not fit; empty for any other.
UiString letterApart(const CvBrowserItem& object) {
  const auto partition = faceOf<DaProcessor::Partition>(object);
  if (!partition || UiString(partition->GetLabel()).empty() || !partition->GetLetter()) return {};
  return UiString::fromChar(partition->GetLetter()) + u":";
}

// The second line under the label alone: the letter, then the size.
UiString letterAndSize(const CvBrowserItem& object) {
  return letterApart(object) + u"  " + textOf(object, DaProcessor::kColumnSize);
}

// What a partition's block may show as its first line, fullest first: the caption, the label
// alone when the caption has a letter too (the letter then going to the line below), the letter.
std::vector<UiString> captionsOf(const CvBrowserItem& object) {
  const auto partition = faceOf<DaProcessor::Partition>(object);
  if (!partition) return {};
  // Holds three names when there are both a label and a letter, one when there is just one of
  // them, none without either. drawBlockCaption and daHolderTextWidths rely on this: with three,
  // the middle one is the label.
  std::vector<UiString> names;
  const UiString caption = daPartitionCaption(object);
  if (!caption.empty()) names.push_back(caption);
  const UiString label(partition->GetLabel());
  if (const char letter = partition->GetLetter(); letter && !label.empty()) {
    names.push_back(label);
    names.push_back(UiString::fromChar(letter) + u":");
  }
  return names;
}

UiString sizeAndType(const CvBrowserItem& object) {
  return textOf(object, DaProcessor::kColumnSize) + u"  " +
         textOf(object, DaProcessor::kColumnType);
}

}  // namespace

// ---- The base of the views.

// A view deleted without being destroyed gives its share back too: else the set kept the images
// of an application that may be gone, and the next view drew with them.
CvDaBaseGraphView::~CvDaBaseGraphView() { releasePieces(nullptr); }

void CvDaBaseGraphView::acquirePieces(UiApp* app) {
  // A view counts once however often it asks, and a call without an application takes no share.
  if (holds_pieces_ || !app) return;
  PieceSet& set = pieceSet();
  if (set.shares++ == 0) {
    ++set.decodes;
    set.owner = app;
    for (int index = 0; index < PIECE_STRIPE; ++index) {
      set.images[index] = app->getImageFromData(kPieces[index].png, kPieces[index].options);
    }
    // The stripe stays out of the loop because the set owns it; its slot in `images` is a plain
    // pointer, which is why releasePieces hands back just the others.
    set.stripe =
        std::make_unique<UiPNGImage>(app, kPieces[PIECE_STRIPE].png, kPieces[PIECE_STRIPE].options);
    set.images[PIECE_STRIPE] = set.stripe.get();
    for (UiImage* image : set.images) {
      if (image) image->create();
    }
  }
  holds_pieces_ = true;
}

void CvDaBaseGraphView::releasePieces(UiApp* /*app*/) {
  // Makes a second call harmless, such as an explicit release followed by the destructor.
  if (!holds_pieces_) return;
  holds_pieces_ = false;
  PieceSet& set = pieceSet();
  if (--set.shares > 0) return;
  for (int index = 0; index < PIECE_STRIPE; ++index) {
    // The images go back to the application that made them, not to the one in the parameter, which
    // is null when the destructor calls.
    if (set.images[index] && set.owner) set.owner->releaseResource(set.images[index]);
  }
  set.images.fill(nullptr);
  if (set.stripe) set.stripe->destroy();
  set.stripe.reset();
  set.owner = nullptr;
}

UiImage* CvDaBaseGraphView::piece(int index) {
  // Null also while no view holds a share, so drawing code has to test the piece it gets.
  return index >= 0 && index < PIECE_COUNT ? pieceSet().images[index] : nullptr;
}

std::span<const uint8_t> CvDaBaseGraphView::pieceData(int index) {
  return index >= 0 && index < PIECE_COUNT ? kPieces[index].png : std::span<const uint8_t>();
}

int CvDaBaseGraphView::decodeCount() { return pieceSet().decodes; }

CvDaGraphViewItem* CvDaBaseGraphView::makeItem(CvDaBrowser& browser, CvContainer* parent,
                                               std::unique_ptr<CvBrowserItem> object) {
  // Asked before the object moves into the block; from then on it is reached through item->item().
  const bool region = CvDaBrowser::isDiskSpace(*object);
  CvDaGraphViewItem* item = nullptr;
  if (region) {
    item = new CvDaGraphHolderItem(parent, std::move(object));
  } else {
    item = new CvDaGraphDiskItem(parent, std::move(object));
  }
  browser.refreshItem(*item->item());
  item->setIcon(browser.getIcon(*item->item(), region ? 0 : 1));
  item->setColor(browser.itemColor(*item->item()));
  return item;
}

// ---- Blocks.

CvDaGraphViewItem::~CvDaGraphViewItem() { cache_.reset(); }

CvBrowserView* CvDaGraphViewItem::view() const {
  // A block without a parent has no window to ask; the null then makes paint return without
  // drawing.
  return getParent() ? dynamic_cast<CvBrowserView*>(window()) : nullptr;
}

CvDaGraphHost* CvDaGraphViewItem::host() const {
  return getParent() ? dynamic_cast<CvDaGraphHost*>(window()) : nullptr;
}

void CvDaGraphViewItem::position(int x, int y, int w, int h) {
  // The cached image fits one size. A mere move keeps it, so moving a block costs no new
  // composition.
  if (w != getWidth() || h != getHeight()) cache_.reset();
  CvBrowserViewItem::position(x, y, w, h);
}

void CvDaGraphViewItem::setColor(UiColor color) {
  if (color == color_) return;
  color_ = color;
  if (!cache_) return;
  cache_.reset();
  update();
}

// For changes that the block does not notice itself, such as its enabled state or, for a region,
// its texts, which are part of the image. It asks for no repaint; that is left to the caller.
void CvDaGraphViewItem::dropCachedImage() { cache_.reset(); }

namespace {
// Shared by all disk blocks of the process and only raised, never lowered, so that the blocks can
// agree on one width.
int widest_disk_block = 0;
}

CvDaGraphDiskItem::CvDaGraphDiskItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
    : CvDaGraphViewItem(parent, std::move(item)) {
  // The parameter of the same name was moved from above, so the object is read through the method.
  const CvBrowserItem& object = *this->item();
  const auto disk = faceOf<DaProcessor::Disk>(object);
  if (CvDaBrowser::isEasyVolumeDisk(object)) {
    second_line_ = disk && disk->HoldsOnlyWholeDiskVolumes()
                       ? textOf(object, DaProcessor::kColumnPartitioning)
                       : UiString(texts::kDynamicDisk);
    return;
  }
  if (disk && disk->IsArchived()) first_line_ = textOf(object, DaProcessor::kColumnNumber);
  second_line_ = textOf(object, DaProcessor::kColumnSize);
}

int CvDaGraphDiskItem::widestWidth() { return widest_disk_block; }

void CvDaGraphDiskItem::setIcon(UiIcon* icon) {
  icon_ = icon;
  if (icon_) icon_->create();
}

void CvDaGraphDiskItem::measure() {
  CvDaGraphHost* owner = host();
  const UiFont* font = owner ? owner->itemFont() : nullptr;
  const int fh = font ? font->getFontHeight() : 0;
  const int ih = icon_ ? icon_->getStateHeight() : 0;
  const int iw = icon_ ? icon_->getWidth() : 0;
  const int lh = std::max(fh, ih);
  const int width = getWidth();
  const int height = getHeight();
  text_x_ = 5;
  // Centres the two rows together: with a font 13 high and an icon 16 high in a block of 60, (60 -
  // (16 + 13)) / 2 = 15.
  text_y_ = (height - (lh + fh)) / 2;
  const int first = font ? font->getTextWidth(first_line_) : 0;
  const int second = font ? font->getTextWidth(second_line_) : 0;
  const int t = first + 9;
  // The first row is the icon, a gap of 9 pixels and the first line. With an icon 16 wide, a first
  // line of 20 and a second of 60, max(29 + 16, 60) + 10 gives 70.
  measured_width_ = std::max(t + iw, second) + 10;
  widest_disk_block = std::max(widest_disk_block, measured_width_);
  if (icon_) {
    icon_w_ = static_cast<int16_t>(iw);
    icon_h_ = static_cast<int16_t>(ih);
    // Centres icon and first line as one group: at a width of 70, with the same numbers, (70 - 29
    // - 16 - 2) / 2 + 1 = 12.
    icon_x_ = static_cast<int16_t>((width - t - iw - 2) / 2 + 1);
    icon_y_ = static_cast<int16_t>((height - fh - ih - 2) / 2 + 1);
  }
  flags_ &= ~NODE_LAYOUT;
}

int CvDaGraphDiskItem::getDefaultWidth() {
  if (flags_ & NODE_LAYOUT) measure();
  // The widest block so far, not this one's own width; the answer grows when a wider block is
  // measured later.
  return widest_disk_block;
}

void CvDaGraphDiskItem::paint(UiDC& dc, const UiRectangle& /*rect*/, UiRegion& /*region*/) {
  CvDaGraphHost* owner = host();
  CvBrowserView* shown = view();
  if (!owner || !shown) return;
  const int width = getWidth();
  const int height = getHeight();
  UiImage* background = CvDaBaseGraphView::piece(PIECE_DISK);
  UiFont* font = owner->itemFont();
  const bool light = shown->isEnabled(*this);
  if (!cache_ && background && width > 0 && height > 0) {
    UiApp* app = shown->getApp();
    cache_ = std::make_unique<UiImage>(app, width, height, 0);
    ++renders_;
    UiPaintDevice da = UiPaintDevice::forDrawable(*cache_);
    {
      UiImage composed(app, width, height, IMAGE_ALPHA);
      UiPaintDevice db = UiPaintDevice::forDrawable(composed);
      // Of the three stacked parts, 0 is for an enabled disk and 2 for one that is not.
      uiDrawThemedFrame(db, {0, 0, width, height}, background, partOf(background, light ? 0 : 2, 3),
                        THEMED_ALL);
      if (icon_) {
        // The icon's own alpha over the background, undithered.
        db.drawImageBlended({icon_x_, icon_y_, icon_->getWidth(), icon_->getStateHeight()}, icon_,
                            0, 0, kIconBlend);
      }
      // The texts come after this copy, which would otherwise cover them.
      da.drawImageBlended(&composed, 0, 0, kUiBlendCopy);
    }
    if (font) {
      const int fh = font->getFontHeight();
      const int lh = std::max(fh, int{icon_h_});
      da.setTextFont(font);
      da.setForeground(kDaGraphTextColor);
      da.setBackground(owner->viewBackColor());
      // The text position is a baseline, hence the ascent. The line is centred in the icon's row:
      // a font of 13 beside an icon of 16 starts (16 - 13) / 2 = 1 pixel down.
      da.drawText(text_x_ + 9 + icon_w_, text_y_ + (lh - fh) / 2 + font->getFontAscent(),
                  first_line_);
      da.drawText(text_x_, text_y_ + 1 + lh + font->getFontAscent(), second_line_);
    }
  }
  if (cache_) dc.drawImage(cache_.get(), 0, 0);
  // From here on things are drawn on the target and not in the cache, so that a change of
  // selection, focus or check needs a repaint but no new composition.
  if (UiImage* stripe = CvDaBaseGraphView::piece(PIECE_STRIPE);
      stripe && shown->isSelected(*this)) {
    // Leaves one pixel row free below: in a block 60 high a stripe of 4 covers rows 55 to 58.
    uiDrawThemedFrame(dc, {0, height - stripe->getHeight() - 1, width, stripe->getHeight()}, stripe,
                      {0, 0, stripe->getWidth(), stripe->getHeight()}, THEMED_ALL);
  }
  if (shown->isFocus(*this)) {
    dc.setBackground(owner->viewBackColor());
    dc.setForeground(0xFF000000);
    dc.drawFocusRectangle({3, 3, width - 9, height - 9});
  }
  UiImage* mark = owner->graphBase().markImage();
  if (mark && shown->getCheckState(*this) != CvBrowser::CHECK_OFF) {
    dc.drawImage(mark, width - mark->getWidth() - 2, 2);
  }
}

UiString CvDaGraphDiskItem::tooltipText() {
  const CvBrowserItem& object = *item();
  bool has = false;
  const UiString number = textOf(object, DaProcessor::kColumnNumber, &has);
  UiString tip;
  if (has) {
    tip = UiString(Processor::format_message(Processor::String(texts::kDiskNumber),
                                             Processor::String(number.view())));
  }
  const UiString size = textOf(object, DaProcessor::kColumnSize, &has);
  if (has) tip += u"\n" + UiString(texts::kTotal) + u" " + size;
  const UiString model = textOf(object, DaProcessor::kColumnModel, &has);
  if (has) tip += u"\n" + model;
  return tip;
}

uint64_t CvDaGraphHolderItem::sizeWeight() {
  const auto region = faceOf<DaProcessor::DiskSpace>(*item());
  return region ? region->GetSectorCount() : 0;
}

std::vector<int> CvDaGraphHolderItem::textWidths() {
  CvDaGraphHost* owner = host();
  UiFont* font = owner ? owner->itemFont() : nullptr;
  return font ? daHolderTextWidths(*item(), *font) : std::vector<int>{};
}

void CvDaGraphHolderItem::paint(UiDC& dc, const UiRectangle& /*rect*/, UiRegion& /*region*/) {
  CvDaGraphHost* owner = host();
  CvBrowserView* shown = view();
  if (!owner || !shown) return;
  CvDaHolderLook look;
  look.font = owner->itemFont();
  look.mark_image = owner->graphBase().markImage();
  // The font, `light` and the colour go into the cached image and count just when it is composed;
  // the stripe, mark and focus are drawn anew at each paint.
  look.light = shown->isEnabled(*this);
  look.stripe = shown->isSelected(*this);
  look.mark = shown->getCheckState(*this) != CvBrowser::CHECK_OFF;
  look.focus = shown->isFocus(*this);
  look.color = getColor();
  if (!cache_) ++renders_;
  drawHolderBlock(*item(), dc, cache_, look, {0, 0, getWidth(), getHeight()});
}

UiString daPartitionCaption(const CvBrowserItem& object) {
  const auto partition = faceOf<DaProcessor::Partition>(object);
  if (!partition) return {};
  const UiString label(partition->GetLabel());
  const char letter = partition->GetLetter();
  // Label "Data" with letter D gives "Data (D:)", the label alone "Data", the letter alone "D:",
  // and neither an empty caption.
  if (label.empty()) {
    return letter ? UiString::fromChar(letter) + u":" : UiString();
  }
  if (!letter) return label;
  return label + u" (" + UiString::fromChar(letter) + u":)";
}

UiString CvDaGraphHolderItem::tooltipText() {
  const CvBrowserItem& object = *item();
  UiString tip = daPartitionCaption(object);
  if (!tip.empty()) tip += u"\n";
  bool has = false;
  const UiString type = textOf(object, DaProcessor::kColumnType, &has);
  if (has) tip += type + u" ";
  const UiString size = textOf(object, DaProcessor::kColumnSize, &has);
  if (has) tip += size;
  return tip;
}

std::vector<int> daHolderTextWidths(const CvBrowserItem& object, const UiFont& font) {
  const auto width = [&font](const UiString& text) { return font.getTextWidth(text); };
  const UiString size = textOf(object, DaProcessor::kColumnSize);
  if (!CvDaBrowser::isPartition(object)) {
    // A block that is no partition has one form, type over size, and so one width.
    return {std::max(width(textOf(object, DaProcessor::kColumnType)), width(size)) + kTextMargins};
  }
  // One width for each form that drawBlockCaption tries, narrowest first. A label and a letter
  // give four: letter over size, label over letter and size, caption over size, caption over size
  // and type. A label or a letter alone gives two, neither gives one.
  std::vector<int> widths;
  const std::vector<UiString> names = captionsOf(object);
  const bool apart = !letterApart(object).empty();
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    // The label alone has the letter before the size under it.
    const bool label_alone = apart && name == names.rbegin() + 1;
    widths.push_back(std::max(width(*name), width(label_alone ? letterAndSize(object) : size)) +
                     kTextMargins);
  }
  widths.push_back(
      std::max(width(names.empty() ? UiString() : names.front()), width(sizeAndType(object))) +
      kTextMargins);
  // A fuller text is never narrower than a shorter one.
  for (size_t index = 1; index < widths.size(); ++index) {
    // The label over letter and size can need more than the full caption over the bare size: 50,
    // 90, 80, 120 becomes 50, 90, 90, 120.
    widths[index] = std::max(widths[index], widths[index - 1]);
  }
  return widths;
}

int daUsedFillWidth(uint64_t sectors, uint64_t free_sectors, int width) {
  // Also keeps the unsigned difference below from wrapping when more is free than the region has.
  if (sectors == 0 || free_sectors >= sectors) return 0;
  // Six pixels of the width are left out. For 1024 sectors with 256 free in a width of 134, 128 /
  // 1024 = 0.125 pixels a sector, times 768 used sectors, gives 96.
  const double per_sector = static_cast<double>(width - 6) / static_cast<double>(sectors);
  const auto used = static_cast<int>(static_cast<double>(sectors - free_sectors) * per_sector);
  // A width below 6 makes the scale negative.
  return std::max(used, 0);
}

namespace {

// The block's face, composed with its alpha where the target keeps it: the region, the type bar,
// its gloss, the mark of a file system with errors and the bar of what is used.
void composeBlockFace(const CvBrowserItem& object, UiPaintDevice& da, const CvDaHolderLook& look,
                      int width, int height) {
  // drawHolderBlock has checked the region, dot and gloss pieces, so they are used here without a
  // test; the error and used pieces are tested below.
  UiImage* background = CvDaBaseGraphView::piece(PIECE_REGION);
  UiImage* dot = CvDaBaseGraphView::piece(PIECE_DOT);
  UiImage* gloss = CvDaBaseGraphView::piece(PIECE_GLOSS);
  UiApp* app = background->getApp();
  const int half = look.light ? 0 : 1;
  const UiRectangle bar{2, kTypeBarTop, width - 6, kTypeBarHeight};
  const bool alpha_target = da.hasCapability(CAPABILITY_TRUE_COLOR_IMAGE);
  {
    UiImage composed(app, width, height, IMAGE_ALPHA);
    UiPaintDevice db = UiPaintDevice::forDrawable(composed);
    uiDrawThemedFrame(db, {0, 0, width, height}, background, partOf(background, half, 2),
                      THEMED_ALL);
    db.setForeground(look.color);
    // Set for the fill at the end, which goes straight to the target.
    da.setForeground(look.color);
    if (alpha_target) db.fillRectangle(bar);
    uiDrawThemedFrame(db, bar, dot, {0, 0, dot->getWidth(), dot->getHeight()}, kThemedShape);
    db.setBackground(app->getBaseColor());
    uiDrawThemedFrame(db, bar, gloss, partOf(gloss, half, 2), kThemedOver);
    const auto partition = faceOf<DaProcessor::Partition>(object);
    if (UiImage* error = CvDaBaseGraphView::piece(PIECE_ERROR);
        error && partition && partition->IsDamaged()) {
      db.drawImageBlended(error, 2, (kTypeBarHeight - error->getHeight()) / 2 + 1,
                          UiBlendMode{.over_destination = true});
    }
    UiImage* used = CvDaBaseGraphView::piece(PIECE_USED);
    // With the free space unknown there is no bar at all, rather than a full or an empty one.
    if (used && partition && partition->IsFreeKnown()) {
      const int fill =
          daUsedFillWidth(partition->GetSectorCount(), partition->GetFreeSectors(), width);
      if (fill > 0) {
        uiDrawThemedFrame(db, {3, 16, fill, height - 22}, used, partOf(used, half, 2), kThemedOver);
      }
    }
    // Has to come before the fill below, since the copy replaces the whole face.
    da.drawImageBlended(&composed, 0, 0, kUiBlendCopy);
  }
  if (!alpha_target) {
    // On a target without alpha the bar was lost under the background: fill it inside the shape.
    da.fillRectangle(dot->getWidth() / 2 + 2, dot->getHeight() / 2 + 1,
                     width - 6 - dot->getWidth() + 1, 15 - dot->getHeight());
  }
}

// The first of `texts` that fits the room.
const UiString* firstFitting(const std::vector<UiString>& texts, const UiFont& font, int room) {
  for (const UiString& text : texts) {
    if (font.getTextWidth(text) <= room) return &text;
  }
  return nullptr;
}

// The block's two lines of text: a partition's caption over its size and type, or its size alone
// where the type does not fit beside it; where the caption does not fit, its label over its letter
// and size, or its letter over its size; any other block's type over its size.
void drawBlockCaption(const CvBrowserItem& object, UiPaintDevice& da, UiFont& font, int width,
                      int height) {
  const auto partition = faceOf<DaProcessor::Partition>(object);
  da.setClipRectangle({kTextLeft, 19, width - 12, height - 22});
  da.setTextFont(&font);
  da.setForeground(kDaGraphTextColor);
  const int room = width - kTextMargins;
  const int ascent = font.getFontAscent();
  // The second baseline lies one font height under the first: an ascent of 10 and a height of 13
  // give 29 and 42.
  const int line2_y = ascent + font.getFontHeight() + 19;
  const UiString dots(u"...");
  const UiString size = textOf(object, DaProcessor::kColumnSize);
  if (CvDaBrowser::isPartition(object)) {
    const std::vector<UiString> names = captionsOf(object);
    // The result points into `names`, so the vector must stay unchanged while it is used; the test
    // for the label alone compares addresses with names[1].
    const UiString* name = firstFitting(names, font, room);
    UiString first = name ? *name : fitted(daPartitionCaption(object), font, room);
    // Not even the letter fitted the room. It is drawn whole instead of a cut caption, and the
    // clip rectangle trims it.
    if (first.endsWith(dots) && partition && partition->GetLetter()) {
      first = UiString::fromChar(partition->GetLetter()) + u":";
    }
    if (!first.empty() && first != dots) da.drawText(kTextLeft, ascent + 19, first);
    // Under the label alone the letter still shows, before the size.
    const bool label_alone = name && names.size() == 3 && name == &names[1];
    const UiString sized = label_alone ? letterAndSize(object) : sizeAndType(object);
    // The type, or the letter under a label, is dropped first; the size is cut when it does not
    // fit alone either.
    const UiString second = fitted(font.getTextWidth(sized) > room ? size : sized, font, room);
    if (second != dots) da.drawText(kTextLeft, line2_y, second);
  } else {
    const UiString first = fitted(textOf(object, DaProcessor::kColumnType), font, room);
    if (first != dots) da.drawText(kTextLeft, ascent + 19, first);
    const UiString second = fitted(size, font, room);
    if (second != dots) da.drawText(kTextLeft, line2_y, second);
  }
}

}  // namespace

// The cache belongs to the caller and is taken as it is: neither its size nor the look is compared
// with the request. The caller has to reset it when the size, colour, font, enabled state or texts
// change.
void drawHolderBlock(const CvBrowserItem& object, UiDC& dc, std::unique_ptr<UiImage>& cache,
                     const CvDaHolderLook& look, const UiRectangle& rect) {
  const int width = rect.w;
  const int height = rect.h;
  UiImage* background = CvDaBaseGraphView::piece(PIECE_REGION);
  UiImage* dot = CvDaBaseGraphView::piece(PIECE_DOT);
  UiImage* gloss = CvDaBaseGraphView::piece(PIECE_GLOSS);
  UiApp* app = background ? background->getApp() : nullptr;
  // When one of these pieces is missing the cache stays empty, and the next call tries again.
  if (!cache && app && background && dot && gloss && width > 0 && height > 0) {
    cache = std::make_unique<UiImage>(app, width, height, 0);
    UiPaintDevice da = UiPaintDevice::forDrawable(*cache);
    composeBlockFace(object, da, look, width, height);
    if (look.font) drawBlockCaption(object, da, *look.font, width, height);
  }
  if (cache) dc.drawImage(cache.get(), rect.x, rect.y);
  if (UiImage* stripe = CvDaBaseGraphView::piece(PIECE_STRIPE); stripe && look.stripe) {
    uiDrawThemedFrame(
        dc, {rect.x, rect.y + height - stripe->getHeight() - 1, width, stripe->getHeight()}, stripe,
        {0, 0, stripe->getWidth(), stripe->getHeight()}, THEMED_ALL);
  }
  if (look.focus) {
    dc.setForeground(0xFF000000);
    dc.drawFocusRectangle({rect.x + 3, rect.y + 2, width - 7, height - 7});
  }
  // Drawn last, so it lies over the stripe and the focus frame.
  if (look.mark && look.mark_image) {
    dc.drawImage(look.mark_image, rect.x + width - look.mark_image->getWidth() - 2, rect.y + 2);
  }
}
