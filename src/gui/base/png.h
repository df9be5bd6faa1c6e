// PNG pictures to pixels and back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class UiStream;

// The bytes of a PNG file.
using UiPngData = std::span<const uint8_t>;

// Rows from the top; red, green, blue and straight alpha for each pixel.
struct UiPicture {
  static constexpr int kChannels = 4;

  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Nothing for data that is damaged, cut short or absurdly large.
std::optional<UiPicture> uiReadPNG(UiStream& stream);
std::optional<UiPicture> uiReadPNG(UiPngData data);
bool uiWritePNG(UiStream& stream, const UiPicture& picture);
