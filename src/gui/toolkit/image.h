// Off-screen pictures: a buffer of RGB or RGBA bytes, and the back-end image it is rendered into.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/png.h"
#include "gui/graphics/image.h"
#include "gui/toolkit/resource.h"

inline constexpr uint32_t IMAGE_KEEP = 0x1;   // create() keeps the buffer
inline constexpr uint32_t IMAGE_OWNED = 0x2;  // there is a buffer; asks the constructor for zeros
inline constexpr uint32_t IMAGE_NODITHER = GrImageDesc::kNoDither;
inline constexpr uint32_t IMAGE_ALPHA = GrImageDesc::kAlpha;
// With IMAGE_ALPHA: blended over the device's background colour, not over what is there.
inline constexpr uint32_t IMAGE_OPAQUE = GrImageDesc::kOverBackground;
inline constexpr uint32_t IMAGE_ALPHACOLOR = 0x20;     // a PNG icon keeps its transparent colour
inline constexpr uint32_t IMAGE_ALPHAGUESS = 0x100;    // a PNG icon takes it from its corners
inline constexpr uint32_t IMAGE_THREE_STATES = 0x200;  // normal, shaded and sunken, stacked
inline constexpr uint32_t IMAGE_ADOPTED = 0x400;

class UiImage : public UiDrawable {
  UI_CLASS(UiImage);

 public:
  // Copies `pixels`, rows from the top, which may be empty.
  UiImage(UiApp* app, std::span<const uint8_t> pixels, uint32_t options, int width, int height);
  // An image to paint into.
  UiImage(UiApp* app, int width, int height, uint32_t options = 0)
      : UiImage(app, {}, options, width, height) {}

  uint32_t getOptions() const { return options_ | (pixels_.empty() ? 0 : IMAGE_OWNED); }
  bool hasOption(uint32_t option) const { return (getOptions() & option) != 0; }
  // Converts the buffer when IMAGE_ALPHA changes. The back end takes over only IMAGE_OPAQUE and
  // IMAGE_NODITHER.
  void setOptions(uint32_t options);
  int getChannels() const { return options_ & IMAGE_ALPHA ? 4 : 3; }

  // Empty after create(), unless the image has IMAGE_KEEP. Changes show after render().
  std::span<uint8_t> pixels() { return pixels_; }
  UiColor getPixel(int x, int y) const;
  void setPixel(int x, int y, UiColor color);

  bool isCreated() const override { return back_end_ != nullptr; }
  GrImageDesc* backEnd() const { return back_end_.get(); }
  GrWindowContext createContext() override;
  void create() override;
  void detach() override;
  void destroy() override { back_end_.reset(); }
  // Copies the buffer to the back end.
  virtual void render();

  // Leaves the content undefined.
  void resize(int width, int height) override;
  // These work on the buffer and render it; without one they only change the size.
  void scale(int width, int height);
  void mirror(bool horizontal, bool vertical);
  // Counter-clockwise, by a multiple of 90.
  void rotate(int degrees);
  void crop(int x, int y, int width, int height);

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;
  virtual void savePixels(UiStream& stream) const;
  virtual void loadPixels(UiStream& stream);

 protected:
  UiImage() = default;

  // Makes a blank back end of the current size.
  virtual void makeBackEnd();
  void savePng(UiStream& stream) const;
  // Takes over size and pixels. Without a picture, there is no buffer afterwards.
  void setPicture(std::optional<UiPicture> picture);

  uint32_t options_ = IMAGE_ALPHA;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<GrImageDesc> back_end_;

 private:
  size_t offsetOf(int x, int y) const { return (size_t{1} * y * width_ + x) * getChannels(); }
  // Replaces the picture by one whose pixel (x, y) comes from the point source(x, y) of this one.
  template <typename Source>
  void rearrange(int width, int height, Source source);

  std::unique_ptr<UiVisual> own_visual_;
};

// An image with the masks for drawing it transparent, shaded and etched.
class UiIcon : public UiImage {
  UI_CLASS(UiIcon);

 public:
  UiIcon(UiApp* app, std::span<const uint8_t> pixels, UiColor transparent, uint32_t options,
         int width, int height)
      : UiImage(app, pixels, options, width, height), transparent_(transparent) {}

  int getStateHeight() const { return hasOption(IMAGE_THREE_STATES) ? height_ / 3 : height_; }
  // The colour that most corners have.
  UiColor guessTransparentColor() const;

  // The pixels that are not transparent, and the dark ones. Null for an adopted back end.
  const GrBitmap* shapeMask() const { return shape_.get(); }
  const GrBitmap* etchMask() const { return etch_.get(); }

  // Does nothing before the display is open.
  void create() override;
  void detach() override;
  void destroy() override;
  void render() override;
  void adoptHandle(std::unique_ptr<GrImageDesc> back_end);

 protected:
  UiIcon() = default;
  void makeBackEnd() override;

  UiColor transparent_ = kUiBlack;

 private:
  std::unique_ptr<GrBitmap> shape_;
  std::unique_ptr<GrBitmap> etch_;
};

// Data that cannot be decoded leaves a picture of one pixel without a buffer.
class UiPNGImage : public UiImage {
  UI_CLASS(UiPNGImage);

 public:
  // Has IMAGE_ALPHA only when `options` says so.
  UiPNGImage(UiApp* app, UiPngData data, uint32_t options = 0);

  void savePixels(UiStream& stream) const override { savePng(stream); }
  void loadPixels(UiStream& stream) override { setPicture(uiReadPNG(stream)); }

 private:
  UiPNGImage() = default;
};

class UiPNGIcon : public UiIcon {
  UI_CLASS(UiPNGIcon);

 public:
  // Always has IMAGE_ALPHA.
  UiPNGIcon(UiApp* app, UiPngData data, UiColor transparent = kUiBlack, uint32_t options = 0);

  void savePixels(UiStream& stream) const override { savePng(stream); }
  void loadPixels(UiStream& stream) override { takePicture(uiReadPNG(stream)); }

 private:
  UiPNGIcon() = default;
  void takePicture(std::optional<UiPicture> picture);
};
