// What the graphical disk views share: the nine graph pieces (decoded once for the process, held
// by each view while it is created), the view's mark image, the factory of blocks, and the blocks
// themselves, a disk's header and a region, each rendered once into an image of its own size that
// repaints copy. A change of size or colour throws the rendering away; selection, focus and check
// mark are drawn over the copy.
//
// Pieces, by the size that sets the layout:
//
//   region background 60 x 116  (two 58-row frames: available, other)
//   type-bar shape    9 x 9      (alpha only: drawn in the region's colour)
//   error sign        12 x 12
//   cross mark        14 x 12
//   check mark        13 x 13
//   used-space fill   9 x 30     (two 15-row bars)
//   type-bar gloss    9 x 18     (two 9-row capsules)
//   disk background   60 x 174   (three 58-row frames: available, spare, other)
//   selection stripe  60 x 4
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/disks/da_browser.h"
#include "gui/browser/browser_view.h"
#include "gui/toolkit/image.h"

class UiFont;
class UiIcon;
class UiImage;

enum CvDaGraphPiece : int {
  PIECE_REGION = 0,
  PIECE_DOT,
  PIECE_ERROR,
  PIECE_CROSS,
  PIECE_CHECK,
  PIECE_USED,
  PIECE_GLOSS,
  PIECE_DISK,
  PIECE_STRIPE,
  PIECE_COUNT,
};

// The colour of the texts of the blocks.
inline constexpr UiColor kDaGraphTextColor = 0xFF560000;

class CvDaGraphViewItem;

// A mix-in of the graphical views, beside their toolkit base.
class CvDaBaseGraphView {
 public:
  CvDaBaseGraphView() = default;
  CvDaBaseGraphView(const CvDaBaseGraphView&) = delete;
  CvDaBaseGraphView& operator=(const CvDaBaseGraphView&) = delete;
  virtual ~CvDaBaseGraphView();

  // A view holds at most one share, so twice is once.
  void acquirePieces(UiApp* app);
  void releasePieces(UiApp* app);
  // Null while no view holds the pieces.
  static UiImage* piece(int index);
  // The PNG that a piece is decoded from.
  static std::span<const uint8_t> pieceData(int index);
  // How many times the pieces were decoded in this process.
  static int decodeCount();

  UiImage* markImage() const { return mark_image_; }
  void setMarkImage(UiImage* image) { mark_image_ = image; }

  // The block of one object: a region block for a disk region, else a disk block.
  virtual CvDaGraphViewItem* makeItem(CvDaBrowser& browser, CvContainer* parent,
                                      std::unique_ptr<CvBrowserItem> object);

 private:
  UiImage* mark_image_ = nullptr;
  bool holds_pieces_ = false;
};

// What a block asks of the view that shows it.
class CvDaGraphHost {
 public:
  virtual ~CvDaGraphHost() = default;
  virtual UiFont* itemFont() = 0;
  virtual CvDaBaseGraphView& graphBase() = 0;
  virtual UiColor viewBackColor() = 0;
};

class CvDaGraphViewItem : public CvBrowserViewItem {
  UI_CLASS(CvDaGraphViewItem);

 public:
  CvDaGraphViewItem() = default;
  CvDaGraphViewItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvBrowserViewItem(parent, std::move(item)) {}
  ~CvDaGraphViewItem() override;

  // A new size drops the rendering.
  void position(int x, int y, int w, int h) override;
  virtual UiString tooltipText() { return {}; }
  // The region block answers its length in sectors.
  virtual uint64_t sizeWeight() { return 0; }
  // The widths at which the block shows ever fuller texts, narrowest first; the line gives it the
  // fullest that its room holds.
  virtual std::vector<int> textWidths() { return {}; }
  virtual void setIcon(UiIcon* /*icon*/) {}
  // A new colour drops the rendering and repaints the block.
  void setColor(UiColor color);
  UiColor getColor() const { return color_; }
  void dropCachedImage();
  UiImage* cachedImage() const { return cache_.get(); }
  // The number of times the block was rendered.
  int renderCount() const { return renders_; }

 protected:
  // The view that hosts the block, when it is a graphical one.
  CvDaGraphHost* host() const;
  CvBrowserView* view() const;
  std::unique_ptr<UiImage> cache_;
  int renders_ = 0;

 private:
  UiColor color_ = 0xFF000000;
};

class CvDaGraphDiskItem : public CvDaGraphViewItem {
  UI_CLASS(CvDaGraphDiskItem);

 public:
  CvDaGraphDiskItem() = default;
  CvDaGraphDiskItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item);

  void setIcon(UiIcon* icon) override;
  // Every disk block is as wide as the widest measured so far.
  int getDefaultWidth() override;
  void layout() override { measure(); }
  void measure();
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) override;
  UiString tooltipText() override;

  const UiString& firstLine() const { return first_line_; }
  const UiString& secondLine() const { return second_line_; }
  static int widestWidth();

 private:
  UiIcon* icon_ = nullptr;
  UiString first_line_;
  UiString second_line_;
  int text_x_ = 0;
  int text_y_ = 0;
  int measured_width_ = 80;
  int16_t icon_x_ = 0;
  int16_t icon_y_ = 0;
  int16_t icon_w_ = 0;
  int16_t icon_h_ = 0;
};

class CvDaGraphHolderItem : public CvDaGraphViewItem {
  UI_CLASS(CvDaGraphHolderItem);

 public:
  // The least width of a region block.
  static constexpr int kMinWidth = 24;

  CvDaGraphHolderItem() = default;
  CvDaGraphHolderItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvDaGraphViewItem(parent, std::move(item)) {}

  int getDefaultWidth() override { return kMinWidth; }
  uint64_t sizeWeight() override;
  std::vector<int> textWidths() override;
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) override;
  UiString tooltipText() override;
};

// What a region block shows, and where.
struct CvDaHolderLook {
  UiFont* font = nullptr;
  UiImage* mark_image = nullptr;
  bool light = true;    // available: the upper halves of the pieces
  bool stripe = false;  // selected
  bool mark = false;    // checked
  bool focus = false;
  UiColor color = 0xFF000000;
};

// Renders the block into `cache` when it is empty, then draws the copy with its stripe, focus
// frame and mark at the rectangle. The resizer draws its one block with it too.
void drawHolderBlock(const CvBrowserItem& object, UiDC& dc, std::unique_ptr<UiImage>& cache,
                     const CvDaHolderLook& look, const UiRectangle& rect);

// Width of the used-space fill of a region block `width` pixels wide; 0 for no fill.
int daUsedFillWidth(uint64_t sectors, uint64_t free_sectors, int width);

// The first caption line of a partition's block and tip: "LABEL (D:)", "D:" or the label.
UiString daPartitionCaption(const CvBrowserItem& object);

// The widths at which a region block shows ever fuller texts, narrowest first. A partition's first
// line is its caption where that fits, else its label alone, else its letter; its second line is
// its size and type where both fit, else its size. Another region shows its type over its size.
std::vector<int> daHolderTextWidths(const CvBrowserItem& object, const UiFont& font);
