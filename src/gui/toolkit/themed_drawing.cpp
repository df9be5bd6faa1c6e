#include "gui/toolkit/themed_drawing.h"

#include <algorithm>
#include <optional>

namespace {

bool needsDithering(const UiDC& dc) {
  constexpr int kDeepestDithered = 16;
  return dc.getVisual()->getDepth() <= kDeepestDithered;
}

// The colour `step` of `steps` on the way from one to the other.
UiColor between(UiColor from, UiColor to, int step, int steps) {
  const auto level = [&](auto channel) {
    return channel(from) + (channel(to) - channel(from)) * step / steps;
  };
  return uiRgb(level(grRed), level(grGreen), level(grBlue));
}

// One drawing of a nine-part frame.
class FramePainter {
 public:
  FramePainter(UiDC& dc, const UiRectangle& target, UiImage& image, const UiRectangle& source,
               UiPoint corner, uint32_t mode)
      : dc_(dc), target_(target), image_(&image), source_(source), corner_(corner), mode_(mode) {
    if (image.hasOption(IMAGE_ALPHA) && !has(THEMED_COPYSTRIPS)) flatten();
  }

  void paint() {
    const UiPaintDevice reader = UiPaintDevice::forDrawable(*image_);
    for (const uint32_t row : {THEMED_TOP, kMiddle, THEMED_BOTTOM}) {
      for (const uint32_t column : {THEMED_LEFT, kMiddle, THEMED_RIGHT}) {
        const uint32_t parts = row | column;
        if (has(parts ? parts : THEMED_CENTER)) paintPart(reader, row, column);
      }
    }
  }

 private:
  static constexpr uint32_t kMiddle = 0;

  // A third of the target along one axis, and where its pixels start in the source.
  struct Band {
    int start;
    int size;
    int source;
  };

  static Band bandOf(uint32_t part, Band whole, int source_size, int corner) {
    if (part == kMiddle)
      return {whole.start + corner, whole.size - 2 * corner, whole.source + corner};
    if (part == THEMED_TOP || part == THEMED_LEFT) return {whole.start, corner, whole.source};
    return {whole.start + whole.size - corner, corner, whole.source + source_size - corner};
  }

  bool has(uint32_t bits) const { return (mode_ & bits) == bits; }

  // Lays the source over the background colour, so that its pixels can be read as plain colours.
  void flatten() {
    flattened_.emplace(dc_.getApp(), source_.w, source_.h, IMAGE_ALPHA);
    UiPaintDevice flat = UiPaintDevice::forDrawable(*flattened_);
    flat.setBackground(dc_.getBackground());
    flat.drawImageBlended(flattened_->area(), image_, source_.x, source_.y, {});
    image_ = &*flattened_;
    source_ = flattened_->area();
  }

  void paintPart(const UiDC& reader, uint32_t row, uint32_t column) {
    const Band x = bandOf(column, {target_.x, target_.w, source_.x}, source_.w, corner_.x);
    const Band y = bandOf(row, {target_.y, target_.h, source_.y}, source_.h, corner_.y);
    const UiRectangle part{x.start, y.start, x.size, y.size};
    const UiPoint from{x.source, y.source};
    if (part.empty()) return;
    if (row != kMiddle && column != kMiddle) return copy(part, from);
    if (row == kMiddle && column == kMiddle)
      return fillCenter(part, reader.readPixel(from.x, from.y));

    const bool upright = row == kMiddle;
    if (has(THEMED_COPYSTRIPS)) {
      repeatStrip(part, from, upright);
    } else {
      stretchPixels(reader, part, from, upright);
    }
  }

  void copy(const UiRectangle& part, UiPoint from) {
    if (flattened_) {
      dc_.drawImageBlended(part, image_, from.x, from.y, kUiBlendCopy);
    } else if (image_->hasOption(IMAGE_ALPHA)) {
      dc_.drawImageBlended(part, image_, from.x, from.y, {.over_destination = true});
    } else {
      dc_.drawImage(part, image_, from.x, from.y);
    }
  }

  static UiRectangle lineOf(const UiRectangle& part, int index, bool upright) {
    return upright ? UiRectangle{part.x + index, part.y, 1, part.h}
                   : UiRectangle{part.x, part.y + index, part.w, 1};
  }

  void repeatStrip(const UiRectangle& edge, UiPoint from, bool upright) {
    for (int i = 0; i < (upright ? edge.h : edge.w); ++i) copy(lineOf(edge, i, !upright), from);
  }

  // Each line along the edge averages the source's middle pixel and the next one.
  void stretchPixels(const UiDC& reader, const UiRectangle& edge, UiPoint from, bool upright) {
    const UiPoint across = upright ? UiPoint{1, 0} : UiPoint{0, 1};
    for (int i = 0; i < (upright ? edge.w : edge.h); ++i, from = from + across) {
      UiPoint next = from + UiPoint{across.y, across.x};
      if (!source_.contains(next)) next = from;
      const UiColor color =
          between(reader.readPixel(from.x, from.y), reader.readPixel(next.x, next.y), 1, 2);
      dc_.fillRectangle(lineOf(edge, i, upright), color);
    }
  }

  void fillCenter(const UiRectangle& center, UiColor color) {
    const UiFillStyle style = dc_.getFillStyle();
    if (has(THEMED_COPYSTRIPS) && image_->hasOption(IMAGE_ALPHA)) dc_.setFillStyle(FILL_BLENDED);
    dc_.fillRectangle(center, color);
    dc_.setFillStyle(style);
  }

  UiDC& dc_;
  const UiRectangle target_;
  UiImage* image_;
  UiRectangle source_;
  const UiPoint corner_;  // the size of each
  const uint32_t mode_;
  std::optional<UiImage> flattened_;
};

void fillBands(UiDC& dc, const UiRectangle& rectangle, UiGradient direction) {
  constexpr int kMostBands = 255;
  const bool downwards = direction == UiGradient::kTopToBottom;
  const int length = downwards ? rectangle.h : rectangle.w;
  const int bands = std::min(length, kMostBands);
  const UiColor from = dc.getForeground();
  for (int i = 0; i < bands; ++i) {
    const int start = length * i / bands;
    const int size = length * (i + 1) / bands - start;
    dc.fillRectangle(downwards ? UiRectangle{rectangle.x, rectangle.y + start, rectangle.w, size}
                               : UiRectangle{rectangle.x + start, rectangle.y, size, rectangle.h},
                     between(from, dc.getBackground(), i, bands));
  }
}

// Draws a source of one column as lines of its colours.
void stretchColumn(UiDC& dc, const UiRectangle& band, UiImage& image, UiPoint from) {
  const UiPaintDevice reader = UiPaintDevice::forDrawable(image);
  const UiColor foreground = dc.getForeground();
  for (int row = 0; row < band.h; ++row) {
    dc.fillRectangle({band.x, band.y + row, band.w, 1}, reader.readPixel(from.x, from.y + row));
  }
  dc.setForeground(foreground);
}

}  // namespace

UiOffScreen::UiOffScreen(UiDC& target, const UiRectangle& rectangle)
    : target_(target),
      rectangle_(rectangle),
      image_(target.getApp(), rectangle.w, rectangle.h, IMAGE_ALPHA),
      dc_(UiPaintDevice::forDrawable(image_)) {
  dc_.setOrigin(-rectangle.origin());
  dc_.setForeground(target.getForeground());
  dc_.setBackground(target.getBackground());
}

void uiDrawThemedFrame(UiDC& dc, const UiRectangle& target, UiImage* image,
                       const UiRectangle& source, uint32_t mode) {
  const UiPoint corner{std::min({source.w, image->getWidth(), target.w}) / 2,
                       std::min({source.h, image->getHeight(), target.h}) / 2};
  if (mode == 0 || corner.x < 1 || corner.y < 1) return;

  if ((mode & THEMED_BUFFERED) && needsDithering(dc)) {
    UiOffScreen buffer(dc, target);
    if (mode & THEMED_COPYSTRIPS) buffer.copyFromTarget();
    FramePainter(buffer.dc(), target, *image, source, corner, mode).paint();
    buffer.present();
  } else {
    const UiColor foreground = dc.getForeground();
    FramePainter(dc, target, *image, source, corner, mode).paint();
    dc.setForeground(foreground);
  }
}

void uiFillGradient(UiDC& dc, const UiRectangle& rectangle, UiGradient direction) {
  if (!needsDithering(dc)) return fillBands(dc, rectangle, direction);
  UiOffScreen buffer(dc, rectangle);
  fillBands(buffer.dc(), rectangle, direction);
  buffer.present();
}

void uiTileImage(UiDC& dc, const UiRectangle& target, UiImage* image, const UiRectangle& source) {
  for (int y = target.y; y < target.bottom(); y += image->getHeight()) {
    if (source.w < 2) {
      stretchColumn(dc, {target.x, y, target.w, source.h}, *image, source.origin());
      continue;
    }
    for (int x = target.x; x < target.right(); x += source.w) {
      const int width = std::min(source.w, target.right() - x);
      dc.drawImage({x, y, width, source.h}, image, source.x, source.y);
    }
  }
}
