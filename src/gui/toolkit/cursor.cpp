/*
 * Builds the pointer cursors from built-in pictures chosen by shape, from one-bit source and mask
 * rows, or from full-colour pictures with alpha. Constructors and load() gather what to draw.
 * create(), which makeCurrent() calls first, has makeBackEnd() turn that into a GrCursor;
 * destroy() drops it but keeps the data, so the cursor can be created again.
 */
#include "gui/toolkit/cursor.h"

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/graphics/cursor.h"
#include "gui/toolkit/app.h"
#include "pictures/cursors.h"

namespace {

using namespace pictures::cursors;
using Shape = UiCursorShape;

constexpr int kLargestSide = 32;
constexpr uint8_t kHalfLevel = 128;

struct Art {
  const UiPngData* picture;
  UiPoint hot_spot;
  Shape fallback = Shape::kNone;  // of a stock cursor; those without one have two colours
};

// By shape, from the first.
constexpr Art kShapes[] = {
    {&kPlainArrow, {0, 0}},
    {&kPlainArrow, {0, 0}},
    {&kPlainText, {4, 7}},
    {&kPlainHourglass, {6, 11}},
    {&kPlainCross, {8, 8}},
    {&kPlainVerticalArrows, {4, 10}},
    {&kPlainHorizontalArrows, {10, 4}},
    {&kPlainMove, {11, 11}},
    {&kPlainProhibited, {10, 9}},
    {&kPlainRisingArrows, {6, 6}},
    {&kPlainFallingArrows, {7, 6}},
    {&kPlainHourglass, {6, 11}},
};

// Rows follow the order of UiStockCursor. A row left out at the end would still compile, with a
// null picture and kNone as its fallback, and its cursor would end fatally in create().
constexpr Art kStockCursors[CURSOR_COUNT] = {
    {&kArrow, {0, 0}, Shape::kDefault},
    {&kHand, {6, 2}, Shape::kArrow},
    {&kText, {3, 10}, Shape::kText},
    {&kColumnSplitter, {13, 12}, Shape::kHorizontalArrows},
    {&kRowSplitter, {11, 11}},
    {&kCrossSplitter, {11, 11}},
    {&kBoxedArrow, {5, 5}},
    {&kClosedHand, {10, 10}, Shape::kMove},
    {&kVerticalArrows, {6, 11}, Shape::kVerticalArrows},
    {&kHorizontalArrows, {12, 8}, Shape::kHorizontalArrows},
    {&kFallingArrows, {9, 9}, Shape::kFallingArrows},
    {nullptr, {}, Shape::kRisingArrows},
    {&kProhibited, {8, 8}, Shape::kProhibited},
    {&kDragCopy, {3, 2}},
    {&kDragMove, {3, 2}},
    {&kDragLink, {3, 2}},
    {&kMove, {15, 15}},
    {&kCornerTopRight, {12, 3}},
    {&kCornerTopLeft, {3, 3}},
    {&kCornerBottomRight, {12, 12}},
    {&kCornerBottomLeft, {3, 12}},
    {&kRotate, {9, 9}},
    {&kBusyArrow, {0, 0}, Shape::kBusy},
    {&kHourglass, {6, 12}, Shape::kHourglass},
};

enum Channel { kGreen = 1, kAlpha = 3 };

// The pixels whose level in a channel is in its upper half, or else in its lower half.
GrBitmap threshold(const UiPicture& picture, Channel channel, bool upper) {
  GrBitmap bits(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t level =
          picture.pixels[(y * picture.width + x) * UiPicture::kChannels + channel];
      // A level of 128 sets the bit when `upper` is true, 127 when it is false. So dark green
      // levels become black source bits, and high alpha becomes mask bits.
      if ((level >= kHalfLevel) == upper) bits.set(x, y);
    }
  }
  return bits;
}

GrImageDesc imageOf(const UiPicture& picture, uint32_t flags) {
  GrImageDesc image(picture.width, picture.height, flags);
  grLoadImagePixels(image, picture.pixels, UiPicture::kChannels);
  return image;
}

std::unique_ptr<GrCursor> makeShape(Shape shape) {
  // kNone has no row, hence the 1 taken off: kArrow is 2 and reads row 1, kBusy is 12 and reads
  // row 11, the last. Callers must rule out kNone first.
  const Art& art = kShapes[static_cast<int>(shape) - 1];
  const UiPicture picture = uiReadPNG(*art.picture).value();
  return grCreateCursor(imageOf(picture, GrImageDesc::kNoDither), threshold(picture, kAlpha, true),
                        art.hot_spot.x, art.hot_spot.y);
}

}  // namespace

UI_DEFINE_CLASS(UiCursor, UiId);
UI_DEFINE_CLASS(UiPNGCursor, UiCursor);

UiCursor::UiCursor(UiApp* app, UiCursorShape shape) : UiId(app), shape_(shape) {}

UiCursor::UiCursor(UiApp* app, std::span<const uint8_t> source, std::span<const uint8_t> mask,
                   int width, int height, UiPoint hot_spot)
    : UiId(app),
      hot_spot_(hot_spot),
      width_(width),
      height_(height),
      source_(source.begin(), source.end()),
      mask_(mask.begin(), mask.end()) {}

UiCursor::~UiCursor() = default;

// A row without a picture gives a shape cursor, as for CURSOR_RESIZE_RISING. A picture with a
// fallback gives a full-colour cursor, as for CURSOR_HAND, and a picture alone a two-colour one,
// as for CURSOR_ROTATE.
std::unique_ptr<UiCursor> UiCursor::makeStock(UiApp* app, UiStockCursor which) {
  const Art& art = kStockCursors[which];
  if (!art.picture) return std::make_unique<UiCursor>(app, art.fallback);
  if (art.fallback != Shape::kNone) {
    return std::make_unique<UiPNGCursor>(app, *art.picture, art.fallback, art.hot_spot);
  }
  const UiPicture picture = uiReadPNG(*art.picture).value();
  return std::make_unique<UiCursor>(app, threshold(picture, kGreen, false).bits(),
                                    threshold(picture, kAlpha, true).bits(), picture.width,
                                    picture.height, art.hot_spot);
}

void UiCursor::create() {
  if (isCreated() || !getApp()->isInitialized()) return;
  back_end_ = makeBackEnd();
  if (!back_end_) uifatal("%s::create: unable to create cursor.\n", getClassName());
}

void UiCursor::destroy() { back_end_.reset(); }

void UiCursor::makeCurrent() {
  create();
  if (back_end_) grSetPointerCursor(*back_end_);
}

void UiCursor::requireSize(int width, int height) const {
  if (width > kLargestSide || height > kLargestSide) {
    uifatal("%s::create: cursor exceeds maximum size of 32x32 pixels\n", getClassName());
  }
}

std::unique_ptr<GrCursor> UiCursor::makeBackEnd() const {
  if (shape_ != Shape::kNone) return makeShape(shape_);
  // A 20 by 20 cursor needs (20 + 7) / 8 = 3 bytes a row, so 60 in each vector. The test for an
  // empty source catches a width or height of 0, where bitsSize() is 0 and the other tests pass.
  if (source_.empty() || source_.size() < bitsSize() || mask_.size() < bitsSize()) {
    uifatal("%s::create: cursor needs both source and mask.\n", getClassName());
  }
  requireSize(width_, height_);

  GrBitmap bits(width_, height_);
  GrImageDesc image(width_, height_, GrImageDesc::kNoDither);
  // One bitmap serves twice, so the source must be painted into the image before the mask replaces
  // it.
  bits.setBits(source_);
  grContextForImage(image)->drawBitmap(0, 0, bits);
  bits.setBits(mask_);
  return grCreateCursor(std::move(image), std::move(bits), hot_spot_.x, hot_spot_.y);
}

void UiCursor::save(UiStream& stream) const {
  UiId::save(stream);
  stream.save(width_, height_, hot_spot_.x, hot_spot_.y, shape_);
  // A built-in shape has no bits to write. Otherwise surplus bytes are dropped, because load()
  // works out both lengths from width and height.
  if (shape_ != Shape::kNone) return;
  stream.saveBytes(std::span(source_).first(bitsSize()));
  stream.saveBytes(std::span(mask_).first(bitsSize()));
}

void UiCursor::load(UiStream& stream) {
  UiId::load(stream);
  stream.load(width_, height_, hot_spot_.x, hot_spot_.y, shape_);
  // The shape is checked because makeShape() uses it as an index. Falling back to the arrow also
  // makes the return below skip the bits, whose length would come from the bad width and height.
  if (shape_ > Shape::kBusy || width_ < 0 || height_ < 0) {
    shape_ = Shape::kArrow;
    stream.setError(STREAM_FORMAT_ERROR);
  }
  if (shape_ != Shape::kNone) return;
  source_ = stream.loadBytes(bitsSize());
  mask_ = stream.loadBytes(bitsSize());
}

UiPNGCursor::UiPNGCursor(UiApp* app, UiPngData data, UiCursorShape fallback, UiPoint hot_spot)
    : UiCursor(app, fallback), picture_(uiReadPNG(data)) {
  // This hot spot belongs to the picture; the fallback shape uses the one in its kShapes row.
  hot_spot_ = hot_spot;
}

std::unique_ptr<GrCursor> UiPNGCursor::makeBackEnd() const {
  // The base draws the fallback shape. With kNone it would look for source bits instead, which the
  // constructor never sets, and end fatally.
  if (!getApp()->getDisplayMode().hasManyColors()) return UiCursor::makeBackEnd();
  if (!picture_) uifatal("%s::create: cursor needs source.\n", getClassName());
  requireSize(picture_->width, picture_->height);
  return grCreateCursor(imageOf(*picture_, GrImageDesc::kAlpha), std::nullopt, hot_spot_.x,
                        hot_spot_.y);
}
