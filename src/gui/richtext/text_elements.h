// What a text shows that is no character: images, icons, rules, vertical pads and embedded
// controls. Each stands in the text as one U+F805 and is owned by the layout's element map.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/richtext/text_records.h"

class CvTextLayout;
class UiDC;
class UiIcon;
class UiImage;
class UiWindow;

// How an element is placed in its block.
inline constexpr uint32_t ELEMENT_FULL_WIDTH = 0x1;
inline constexpr uint32_t ELEMENT_FULL_HEIGHT = 0x2;
// Lets measureWidth and measureHeight ask for a size even when they are given no block.
inline constexpr uint32_t ELEMENT_ALWAYS_MEASURED = 0x4;

// Base of the elements. The measure methods decide whether there is anything to compute and pass
// on to the compute methods that a subclass supplies. The layout and block are plain pointers that
// this class never deletes, so both must stay alive while they are used here.
class CvTextPrimitive {
 public:
  CvTextPrimitive(CvTextLayout* layout, TextBlock* block) : layout_(layout), block_(block) {}
  virtual ~CvTextPrimitive() = default;
  // Not copyable, since a subclass may own a window that two copies would both delete.
  CvTextPrimitive(const CvTextPrimitive&) = delete;
  CvTextPrimitive& operator=(const CvTextPrimitive&) = delete;

  virtual bool isMeasured() const { return (flags_ & ELEMENT_ALWAYS_MEASURED) != 0; }
  virtual bool isMarginRelative() const { return false; }
  virtual bool isInline() const { return true; }
  virtual void onBlockHidden() {}
  virtual void onBlockShown() {}

  // Virtual because pictures, rules and pads work out their size instead of reading the stored
  // one. For them setWidth and setRect do not change what getWidth returns.
  virtual int getWidth() const { return width_; }
  virtual int getHeight() const { return height_; }
  void setWidth(int width) { width_ = width; }
  void setHeight(int height) { height_ = height; }
  int getX() const { return x_; }
  int getY() const { return y_; }

  // In pixels; a negative -n counts n units, kTextFullWidth is as wide as the container.
  virtual int measureWidth(const TextBlock* block, int unit);
  virtual int measureHeight(const TextBlock* block, int width, int unit);
  // The block can be null here when isMeasured is true, so an implementation has to cope with
  // that.
  virtual int computeWidth(const TextBlock* block, int unit) = 0;
  virtual int computeHeight(const TextBlock* block, int width, int unit) = 0;

  uint32_t getFlags() const { return flags_; }
  // Replaces the whole set, so a caller combines the flags it wants first.
  void setFlags(uint32_t flags) { flags_ = flags; }

  virtual void create() {}
  virtual void detach() {}
  // An override has to call this one too, or getX, getY and the stored size go stale.
  virtual void setRect(const UiRectangle& rectangle);
  virtual bool isBlockElement() const { return false; }
  virtual bool isOpaque() const = 0;
  // The rectangle is the element's own, in the device's coordinates.
  virtual void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) = 0;

  TextBlock* block() const { return block_; }
  // Rules and pads take their size from this block, so a new block changes what they report.
  void setBlock(TextBlock* block) { block_ = block; }
  CvTextLayout* layout() const { return layout_; }
  void setLayout(CvTextLayout* layout) { layout_ = layout; }

 protected:
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
  CvTextLayout* layout_;
  TextBlock* block_;
  uint32_t flags_ = 0;
};

// Its measured size is its width and height.
class CvTextSimplePrimitive : public CvTextPrimitive {
 public:
  using CvTextPrimitive::CvTextPrimitive;
  bool isMeasured() const override { return true; }
  // Skips the base's test for a block and ignores the unit. A subclass only has to override
  // getWidth and getHeight to change its measured size.
  int measureWidth(const TextBlock*, int) override { return getWidth(); }
  int measureHeight(const TextBlock*, int, int) override { return getHeight(); }
  int computeWidth(const TextBlock*, int) override { return getWidth(); }
  int computeHeight(const TextBlock*, int, int) override { return getHeight(); }
};

// Draws a picture that the layout owns.
class CvTextGraphic : public CvTextSimplePrimitive {
 public:
  CvTextGraphic(CvTextLayout* layout, TextBlock* block, UiImage* image)
      : CvTextSimplePrimitive(layout, block), image_(image) {}
  int getWidth() const override;
  int getHeight() const override;
  void create() override;
  bool isOpaque() const override;
  // Stores the opposite of its argument. The icon's paint reads it, the image's paint does not.
  virtual void setEnabled(bool on) { disabled_ = !on; }
  UiImage* image() const { return image_; }

 protected:
  // May be null: the size is then 0 and paint draws nothing.
  UiImage* image_;
  bool disabled_ = false;
};

class CvTextImage : public CvTextGraphic {
 public:
  using CvTextGraphic::CvTextGraphic;
  void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) override;
};

class CvTextIcon : public CvTextGraphic {
 public:
  // The icon is kept as a UiImage in the base and cast back by the methods, so image_ must hold
  // nothing but an icon here.
  CvTextIcon(CvTextLayout* layout, TextBlock* block, UiIcon* icon, UiIcon* overlay);
  int getHeight() const override;
  void create() override;
  bool isOpaque() const override;
  void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) override;

 private:
  // Null when the icon has no overlay; not deleted here.
  UiIcon* overlay_;
};

// A horizontal rule.
class CvTextLine : public CvTextSimplePrimitive {
 public:
  enum Look { kSolid, kGradient, kCycleGradient, kSunken };
  // With this option the requested width is a percentage of the block's width instead of pixels.
  static constexpr uint32_t kWidthPercent = 0x200;

  CvTextLine(CvTextLayout* layout, TextBlock* block, Look look, uint32_t options, int thickness,
             int width, UiColorRef color, UiColorRef second)
      : CvTextSimplePrimitive(layout, block),
        look_(look),
        options_(options),
        thickness_(thickness),
        requested_width_(width),
        color_(color),
        second_(second) {}
  // Reports the whole width of the block even for a shorter rule, which paint then aligns inside
  // the block.
  int getWidth() const override;
  int getHeight() const override { return thickness_; }
  bool isOpaque() const override { return false; }
  void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) override;

  Look look() const { return look_; }

 private:
  Look look_;
  uint32_t options_;
  int thickness_;
  // A value of 0 or less means the full width of the block.
  int requested_width_;
  // A value of 0 keeps the device's foreground for the solid and gradient looks.
  UiColorRef color_;
  // Read only for kSunken, as the colour of its upper line.
  UiColorRef second_;
};

// Blank vertical space: it takes up height and paints nothing.
class CvTextVerticalPad : public CvTextSimplePrimitive {
 public:
  CvTextVerticalPad(CvTextLayout* layout, TextBlock* block, int units)
      : CvTextSimplePrimitive(layout, block), units_(units) {}
  int getWidth() const override;
  int getHeight() const override;
  bool isOpaque() const override { return false; }
  void paint(UiDC&, const UiRectangle&, bool, uint32_t) override {}

 private:
  // Multiplied by the layout's unit height for the block; a negative product counts as height 0.
  int units_;
};

// A toolkit window in the text: a button or a check box.
class CvTextControl : public CvTextPrimitive {
 public:
  CvTextControl(CvTextLayout* layout, TextBlock* block, UiWindow* window);
  ~CvTextControl() override;
  int computeWidth(const TextBlock*, int) override;
  int computeHeight(const TextBlock*, int, int) override;
  void create() override;
  void detach() override;
  void setRect(const UiRectangle& rectangle) override;
  bool isOpaque() const override;
  void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) override;

  // Null after detach, so a caller has to check it.
  UiWindow* window() const { return window_; }

 private:
  // Owned by the element and deleted in detach or in the destructor, so nothing else may delete it
  // while it is set here.
  UiWindow* window_;
};
