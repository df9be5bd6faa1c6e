/*
 * Holds pictures as byte buffers and copies them into back-end images on render(). create() makes
 * the back end, renders and then drops the buffer unless IMAGE_KEEP is set, so later work on those
 * pixels needs that option. Scaling, mirroring, rotating and cropping build a new buffer from the
 * old size, call resize(), put the new bytes in and render. Icons also derive two masks from the
 * pixels while rendering, and the PNG classes fill the buffer from a decoded picture.
 */
#include "gui/toolkit/image.h"

#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/graphics/image_context.h"
#include "gui/toolkit/app.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels of another number of channels; a new alpha is opaque.
Bytes withChannels(const Bytes& pixels, int from, int to) {
  // The fill supplies the new alpha: two RGB pixels, 6 bytes, become 8, of which bytes 3 and 7
  // keep kGrOpaque. From 4 channels to 3 the alpha is left out.
  Bytes converted(pixels.size() / from * to, kGrOpaque);
  for (size_t i = 0; i < pixels.size() / from; ++i) {
    std::copy_n(&pixels[i * from], std::min(from, to), &converted[i * to]);
  }
  return converted;
}

// Scales by area averaging. `source` is a row of runs, each `from` cells of `cell` bytes; in the
// result each run has `to` cells.
Bytes resample(const Bytes& source, size_t cell, size_t from, size_t to) {
  // An empty source has no runs and gives an empty result, which lets scale() work without a
  // buffer.
  const size_t runs = source.size() / (cell * from);
  Bytes target;
  target.reserve(runs * to * cell);
  for (size_t run = 0; run < runs; ++run) {
    // On a scale where a source cell is `to` long, a target cell is `from` long.
    for (size_t start = 0; start < from * to; start += from) {
      for (size_t byte = 0; byte < cell; ++byte) {
        size_t sum = 0;
        for (size_t i = start / to; i * to < start + from; ++i) {
          // The overlaps for one target cell add up to `from`, hence the division below. Scaling
          // 30, 60, 90 from 3 cells to 2 gives (2*30 + 1*60) / 3 = 40 and (1*60 + 2*90) / 3 = 80.
          const size_t overlap = std::min(start + from, (i + 1) * to) - std::max(start, i * to);
          sum += overlap * source[(run * from + i) * cell + byte];
        }
        target.push_back(sum / from);
      }
    }
  }
  return target;
}

}  // namespace

UI_DEFINE_CLASS(UiImage, UiDrawable);
UI_DEFINE_CLASS(UiIcon, UiImage);
UI_DEFINE_CLASS(UiPNGImage, UiImage);
UI_DEFINE_CLASS(UiPNGIcon, UiIcon);

UiImage::UiImage(UiApp* app, std::span<const uint8_t> pixels, uint32_t options, int width,
                 int height)
    : UiDrawable(app, width, height),
      options_(options & ~IMAGE_OWNED),
      pixels_(pixels.begin(), pixels.end()) {
  if (options & IMAGE_ALPHA) own_visual_ = std::make_unique<UiVisual>(app, VISUAL_ALPHA);
  visual_ = own_visual_ ? own_visual_.get() : app->getDefaultVisual();
  // offsetOf(0, height_) is the byte count of the whole picture. Data that is too short is filled
  // up with zeros, and excess data is cut off.
  if (!pixels.empty() || (options & IMAGE_OWNED)) pixels_.resize(offsetOf(0, height_));
}

void UiImage::setOptions(uint32_t options) {
  // Read before options_ changes, because the buffer still has the old layout.
  const int old_channels = getChannels();
  options_ = options & ~IMAGE_OWNED;
  if (getChannels() != old_channels) pixels_ = withChannels(pixels_, old_channels, getChannels());
  if (back_end_) back_end_->setFlags(options_);
}

UiColor UiImage::getPixel(int x, int y) const {
  // The caller must make sure that there is a buffer and that the point lies inside it.
  const size_t at = offsetOf(x, y);
  return uiRgb(pixels_[at], pixels_[at + 1], pixels_[at + 2],
               options_ & IMAGE_ALPHA ? pixels_[at + 3] : kGrOpaque);
}

void UiImage::setPixel(int x, int y, UiColor color) {
  const size_t at = offsetOf(x, y);
  for (int channel = 0; channel < getChannels(); ++channel) {
    // Red is the lowest byte of a colour: 0x332211 is stored as 0x11, 0x22, 0x33. Without an alpha
    // channel the top byte is ignored.
    pixels_[at + channel] = color >> 8 * channel;
  }
}

GrWindowContext UiImage::createContext() {
  return GrWindowContext(back_end_ ? grContextForImage(*back_end_).release() : nullptr);
}

void UiImage::makeBackEnd() {
  constexpr uint32_t kBackEndOptions = IMAGE_NODITHER | IMAGE_ALPHA | IMAGE_OPAQUE;
  back_end_ = std::make_unique<GrImageDesc>(width_, height_, options_ & kBackEndOptions);
}

void UiImage::create() {
  if (isCreated()) return;
  if (!getApp()->isInitialized()) {
    uifatal("%s::create: trying to create image before opening display.\n", getClassName());
  }
  UiDrawable::create();
  // The back end has to exist before render(), which does nothing without one.
  makeBackEnd();
  render();
  // Assigning a new vector gives the memory back, where clear() would keep the capacity. This
  // comes after render(), which still reads the pixels.
  if (!hasOption(IMAGE_KEEP)) pixels_ = Bytes();
}

void UiImage::detach() {
  UiDrawable::detach();
  back_end_.reset();
}

void UiImage::render() {
  if (back_end_ && !pixels_.empty()) grLoadImagePixels(*back_end_, pixels_, getChannels());
}

void UiImage::resize(int width, int height) {
  // Sizes below 1 count as 1, so resizing a 1 by 1 image to 0 by 0 changes nothing.
  if (std::max(width, 1) == width_ && std::max(height, 1) == height_) return;
  UiDrawable::resize(width, height);
  if (isCreated()) makeBackEnd();
  // Only the byte count is adapted. With a new width the old bytes no longer line up as rows, so
  // scale() and rearrange() replace them right afterwards.
  if (!pixels_.empty()) pixels_.resize(offsetOf(0, height_));
}

void UiImage::scale(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  // First each row is a run of pixels; then the whole picture is one run whose cells are rows of
  // the new width. Both passes need the old size and so come before resize().
  Bytes scaled = resample(pixels_, getChannels(), width_, width);
  scaled = resample(scaled, width * getChannels(), height_, height);
  resize(width, height);
  pixels_ = std::move(scaled);
  render();
}

template <typename Source>
void UiImage::rearrange(int width, int height, Source source) {
  Bytes arranged;
  // Reads through offsetOf() with the old width, and the `source` functions use the old size too,
  // so the new buffer must be complete before resize().
  for (int y = 0; y < height && !pixels_.empty(); ++y) {
    for (int x = 0; x < width; ++x) {
      const UiPoint from = source(x, y);
      const auto pixel = pixels_.begin() + offsetOf(from.x, from.y);
      arranged.insert(arranged.end(), pixel, pixel + getChannels());
    }
  }
  resize(width, height);
  pixels_ = std::move(arranged);
  render();
}

void UiImage::mirror(bool horizontal, bool vertical) {
  rearrange(width_, height_, [&](int x, int y) {
    return UiPoint{horizontal ? width_ - 1 - x : x, vertical ? height_ - 1 - y : y};
  });
}

void UiImage::rotate(int degrees) {
  // Brings -90 to 270 and 450 to 90.
  degrees = (degrees + 360) % 360;
  if (degrees == 0) return;
  if (degrees == 90) {
    // An image of 3 by 2 becomes 2 by 3, and its new top left pixel comes from (2, 0), the old top
    // right one.
    rearrange(height_, width_, [&](int x, int y) { return UiPoint{width_ - 1 - y, x}; });
  } else if (degrees == 180) {
    mirror(true, true);
  } else if (degrees == 270) {
    rearrange(height_, width_, [&](int x, int y) { return UiPoint{y, height_ - 1 - x}; });
  } else {
    uiwarn("%s::rotate: rotation by %d degrees not implemented.\n", getClassName(), degrees);
  }
}

void UiImage::crop(int x, int y, int width, int height) {
  // The size is raised to at least 1 before the check, so an empty rectangle on the right or
  // bottom edge counts as outside.
  const UiRectangle kept{x, y, std::max(width, 1), std::max(height, 1)};
  if (!area().box().contains(kept.box())) {
    uifatal("%s::crop: rectangle outside of image.\n", getClassName());
  }
  rearrange(kept.w, kept.h, [&](int dx, int dy) { return UiPoint{x + dx, y + dy}; });
}

void UiImage::save(UiStream& stream) const {
  UiDrawable::save(stream);
  // load() reads in this same order. The flag tells it whether pixel data follows.
  stream.save(getOptions(), getChannels(), !pixels_.empty());
  if (!pixels_.empty()) savePixels(stream);
}

void UiImage::load(UiStream& stream) {
  UiDrawable::load(stream);
  int channels = 0;
  bool has_pixels = false;
  stream.load(options_, channels, has_pixels);
  options_ &= ~IMAGE_OWNED;
  pixels_.clear();
  // The channel count follows from the options, so a mismatch shows that the stream does not fit.
  if (width_ < 1 || height_ < 1 || channels != getChannels()) stream.setError(STREAM_FORMAT_ERROR);
  if (!has_pixels || !stream.ok()) return;
  loadPixels(stream);
  // A PNG that cannot be decoded leaves the buffer empty and is reported here.
  if (pixels_.empty()) stream.setError(STREAM_FORMAT_ERROR);
}

void UiImage::savePixels(UiStream& stream) const { stream.saveBytes(pixels_); }

void UiImage::loadPixels(UiStream& stream) { pixels_ = stream.loadBytes(offsetOf(0, height_)); }

void UiImage::savePng(UiStream& stream) const {
  const UiPicture picture{width_, height_,
                          withChannels(pixels_, getChannels(), UiPicture::kChannels)};
  if (!uiWritePNG(stream, picture)) stream.setError(STREAM_FORMAT_ERROR);
}

void UiImage::setPicture(std::optional<UiPicture> picture) {
  pixels_.clear();
  if (!picture) return;
  // The size is set while the buffer is empty, so resize() has no old bytes to adapt.
  resize(picture->width, picture->height);
  pixels_ = withChannels(picture->pixels, UiPicture::kChannels, getChannels());
}

UiColor UiIcon::guessTransparentColor() const {
  constexpr UiColor kWithoutPixels = uiRgb(192, 192, 192);
  if (pixels_.empty()) return kWithoutPixels;
  // Alpha is evened out so that corners differing only in alpha count as the same colour.
  const auto corner = [&](int x, int y) { return uiWithAlpha(getPixel(x, y), kGrOpaque); };
  const std::array corners = {corner(0, 0), corner(width_ - 1, 0), corner(0, height_ - 1),
                              corner(width_ - 1, height_ - 1)};
  // On a tie the first corner in the array wins, so four different corners give the top left one.
  return std::ranges::max(corners, {},
                          [&](UiColor color) { return std::ranges::count(corners, color); });
}

void UiIcon::makeBackEnd() {
  UiImage::makeBackEnd();
  // The masks are made along with the back end, so resizing a created icon renews them at the new
  // size too.
  shape_ = std::make_unique<GrBitmap>(width_, height_);
  etch_ = std::make_unique<GrBitmap>(width_, height_);
}

void UiIcon::create() {
  // UiImage::create() would treat a display that is not open as fatal.
  if (getApp()->isInitialized()) UiImage::create();
}

void UiIcon::detach() {
  UiImage::detach();
  destroy();
}

void UiIcon::destroy() {
  shape_.reset();
  etch_.reset();
  UiImage::destroy();
}

void UiIcon::render() {
  constexpr int kDarkSum = 381;  // of red, green and blue
  if (!isCreated()) return;
  if (!shape_) {
    uifatal("%s::render: trying to render icon before it has been created.\n", getClassName());
  }
  UiImage::render();
  // Without a buffer the masks stay as they are.
  if (pixels_.empty()) return;

  *shape_ = *etch_ = GrBitmap(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const UiColor color = getPixel(x, y);
      // getPixel() reports RGB pixels as opaque, so transparent_ must carry full alpha to match
      // one.
      const bool visible = hasOption(IMAGE_ALPHA)
                               ? grAlpha(color) != 0
                               : hasOption(IMAGE_OPAQUE) || color != transparent_;
      if (!visible) continue;
      shape_->set(x, y);
      // The limit is inclusive: a grey of 127 sums to 381 and is dark, a grey of 128 sums to 384
      // and is not.
      if (grRed(color) + grGreen(color) + grBlue(color) <= kDarkSum) etch_->set(x, y);
    }
  }
}

void UiIcon::adoptHandle(std::unique_ptr<GrImageDesc> back_end) {
  if (!back_end) return;
  // Dropping the old back end first keeps resize() from making a blank one that would be replaced
  // at once.
  destroy();
  UiImage::resize(back_end->width(), back_end->height());
  options_ |= IMAGE_ADOPTED;
  back_end_ = std::move(back_end);
}

UiPNGImage::UiPNGImage(UiApp* app, UiPngData data, uint32_t options) : UiImage(app, 1, 1, options) {
  setPicture(uiReadPNG(data));
}

UiPNGIcon::UiPNGIcon(UiApp* app, UiPngData data, UiColor transparent, uint32_t options)
    : UiIcon(app, {}, transparent, options | IMAGE_ALPHA, 1, 1) {
  takePicture(uiReadPNG(data));
}

void UiPNGIcon::takePicture(std::optional<UiPicture> picture) {
  setPicture(std::move(picture));
  // The colour given to the constructor survives only with IMAGE_ALPHACOLOR. A guess overrides
  // either choice and needs the pixels, so it comes last.
  if (!hasOption(IMAGE_ALPHACOLOR)) transparent_ = kUiBlack;
  if (hasOption(IMAGE_ALPHAGUESS)) transparent_ = guessTransparentColor();
}
