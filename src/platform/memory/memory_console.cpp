/*
 * Writes the captured picture to a PNG file through libpng's simplified interface.
 */
#include "platform/memory/memory_console.h"

#include <png.h>

#include <stdexcept>

namespace platform::memory {

void MemoryConsole::SavePng(const std::string& path) {
  const Picture picture = video().Capture();
  std::vector<uint8_t> rgb;
  for (const uint32_t pixel : picture.pixels) {
    // Takes bits 16 to 23 first, so the pixel 0x00112233 becomes the bytes 0x11, 0x22, 0x33; the
    // top byte is dropped.
    for (const int shift : {16, 8, 0}) rgb.push_back(pixel >> shift & 0xFF);
  }
  png_image image{.version = PNG_IMAGE_VERSION,
                  .width = static_cast<png_uint_32>(picture.width),
                  .height = static_cast<png_uint_32>(picture.height),
                  .format = PNG_FORMAT_RGB};
  // A row stride of 0 tells libpng that the rows follow each other without padding.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot save " + path + ": " + image.message);
  }
}

}  // namespace platform::memory
