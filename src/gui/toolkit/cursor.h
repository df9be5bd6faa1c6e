// Pointer shapes, of at most 32 by 32 pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/base/png.h"
#include "gui/toolkit/resource.h"

class GrCursor;

// The built-in pictures, which suit any screen.
enum class UiCursorShape : uint8_t {
  kNone,
  kDefault,
  kArrow,
  kText,
  kHourglass,
  kCross,
  kVerticalArrows,
  kHorizontalArrows,
  kMove,
  kProhibited,
  kRisingArrows,
  kFallingArrows,
  kBusy,
};

// The application's stock cursors.
enum UiStockCursor {
  CURSOR_ARROW,
  CURSOR_HAND,
  CURSOR_TEXT,
  CURSOR_COLUMN_SPLITTER,
  CURSOR_ROW_SPLITTER,
  CURSOR_CROSS_SPLITTER,
  CURSOR_BOXED_ARROW,
  CURSOR_CLOSED_HAND,
  CURSOR_RESIZE_VERTICAL,
  CURSOR_RESIZE_HORIZONTAL,
  CURSOR_RESIZE_FALLING,  // from the top left to the bottom right
  CURSOR_RESIZE_RISING,
  CURSOR_DRAG_REFUSED,
  CURSOR_DRAG_COPY,
  CURSOR_DRAG_MOVE,
  CURSOR_DRAG_LINK,
  CURSOR_MOVE,
  CURSOR_CORNER_TOP_RIGHT,
  CURSOR_CORNER_TOP_LEFT,
  CURSOR_CORNER_BOTTOM_RIGHT,
  CURSOR_CORNER_BOTTOM_LEFT,
  CURSOR_ROTATE,
  CURSOR_BUSY_ARROW,
  CURSOR_WAIT,  // the wait cursor that the application starts with
  CURSOR_COUNT,
};

class UiCursor : public UiId {
  UI_CLASS(UiCursor);

 public:
  explicit UiCursor(UiApp* app = nullptr, UiCursorShape shape = UiCursorShape::kArrow);
  // Copies rows of whole bytes, the least significant bit leftmost. Set source bits are black.
  UiCursor(UiApp* app, std::span<const uint8_t> source, std::span<const uint8_t> mask, int width,
           int height, UiPoint hot_spot);
  ~UiCursor() override;

  static std::unique_ptr<UiCursor> makeStock(UiApp* app, UiStockCursor which);

  bool isCreated() const override { return back_end_ != nullptr; }
  // Does nothing before the display is open.
  void create() override;
  void detach() override { destroy(); }
  void destroy() override;
  // Creates the cursor and gives the pointer its shape.
  void makeCurrent();

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  virtual std::unique_ptr<GrCursor> makeBackEnd() const;
  void requireSize(int width, int height) const;

  UiPoint hot_spot_{-1, -1};

 private:
  size_t bitsSize() const { return (width_ + size_t{7}) / 8 * height_; }

  UiCursorShape shape_ = UiCursorShape::kNone;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> mask_;
  std::unique_ptr<GrCursor> back_end_;
};

// Full colour with alpha; on a screen of 16 colours it shows the fallback shape.
class UiPNGCursor : public UiCursor {
  UI_CLASS(UiPNGCursor);

 public:
  UiPNGCursor(UiApp* app, UiPngData data, UiCursorShape fallback, UiPoint hot_spot);

 private:
  UiPNGCursor() = default;
  std::unique_ptr<GrCursor> makeBackEnd() const override;

  std::optional<UiPicture> picture_;
};
