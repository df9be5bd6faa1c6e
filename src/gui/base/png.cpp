// libpng reports errors by a long jump, so the functions that arm it own nothing with a destructor.
#include "gui/base/png.h"

#include <png.h>

#include "gui/base/stream.h"
#include "runtime/base/scope_exit.h"

namespace {

// This is 67,108,864 pixels, or 256 MiB at four bytes each; a picture of 8192 by 8192 just passes.
constexpr uint64_t kMostPixels = 1 << 26;
constexpr int kBitsPerSample = 8;

// libpng requires that its error handler not return. The jump lands at the setjmp in decode or
// encode, which must be armed before a call that can fail.
[[noreturn]] void onError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

UiStream& streamOf(png_structp png) { return *static_cast<UiStream*>(png_get_io_ptr(png)); }

void readBytes(png_structp png, png_bytep bytes, size_t count) {
  streamOf(png).loadBytes({bytes, count});
  if (!streamOf(png).ok()) png_error(png, "the data is cut short");
}

void writeBytes(png_structp png, png_bytep bytes, size_t count) {
  streamOf(png).saveBytes({bytes, count});
  if (!streamOf(png).ok()) png_error(png, "the stream is full");
}

// With a null in its place, libpng would fall back on its own flush, which treats the stream
// pointer as a FILE.
void flushNothing(png_structp /*png*/) {}

size_t rowSize(const UiPicture& picture) { return size_t{UiPicture::kChannels} * picture.width; }

bool decode(png_structp png, png_infop info, UiPicture& picture) {
  // A libpng error further down comes back here with a nonzero value. The pixels belong to the
  // caller's picture, so its ordinary return frees them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  // Adds alpha only to pixels that still lack it after the expansion, so that each takes four
  // bytes.
  png_set_filler(png, kGrOpaque, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  if (uint64_t{1} * picture.width * picture.height > kMostPixels) return false;
  // After the update this is the size of a converted row; with a larger one, png_read_row would
  // write past its place in the buffer.
  if (png_get_rowbytes(png, info) != rowSize(picture)) return false;
  picture.pixels.resize(rowSize(picture) * picture.height);
  // An interlaced picture takes seven passes over the same rows, each filling in more pixels, so
  // the buffer must persist between them.
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < picture.height; ++y) {
      png_read_row(png, &picture.pixels[y * rowSize(picture)], nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

bool encode(png_structp png, png_infop info, const UiPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, picture.width, picture.height, kBitsPerSample, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, &picture.pixels[y * rowSize(picture)]);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::optional<UiPicture> uiReadPNG(UiStream& stream) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  const ScopeExit destroy([&] { png_destroy_read_struct(&png, &info, nullptr); });
  // One test covers both structures: png_create_info_struct gives null for a null `png`, and the
  // destroy call accepts null as well.
  if (!info) return std::nullopt;

  png_set_read_fn(png, &stream, readBytes);
  UiPicture picture;
  if (!decode(png, info, picture)) return std::nullopt;
  return picture;
}

std::optional<UiPicture> uiReadPNG(UiPngData data) {
  UiMemoryStream stream;
  stream.openForLoading(data);
  return uiReadPNG(stream);
}

bool uiWritePNG(UiStream& stream, const UiPicture& picture) {
  // encode takes the address of each row unchecked, so the buffer must match the dimensions before
  // it starts.
  if (picture.pixels.size() != rowSize(picture) * picture.height) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  const ScopeExit destroy([&] { png_destroy_write_struct(&png, &info); });
  if (!info) return false;

  png_set_write_fn(png, &stream, writeBytes, flushNothing);
  return encode(png, info, picture);
}
