/*
 * Checks the PNG reader and writer against independent programs, so that a mistake shared by both
 * cannot hide. Files made by pnmtopng must decode to known RGBA bytes, and files written here must
 * satisfy pngcheck and pngtopam. The three tools have to be installed where the tests run.
 */
#include "gui/base/png.h"

#include "gui/base/stream.h"
#include "support/command.h"

namespace {

using support::OutputOf;

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Three by two pixels each.
const std::string kColors = "P3 3 2 255  255 0 0  0 255 0  0 0 255  1 2 3  4 5 6  255 0 0\n";
const std::vector<uint8_t> kColorPixels = {255, 0, 0, 255, 0, 255, 0, 255, 0,   0, 255, 255,
                                           1,   2, 3, 255, 4, 5,   6, 255, 255, 0, 0,   255};

std::vector<uint8_t> Greys(std::initializer_list<uint8_t> levels) {
  std::vector<uint8_t> pixels;
  for (const uint8_t level : levels) pixels.insert(pixels.end(), {level, level, level, 255});
  return pixels;
}

TEST(Png, EveryVariantDecodesToRgba) {
  std::vector<uint8_t> keyed = kColorPixels;
  // Bytes 3 and 23 are the alpha of the first and last pixels, the two red ones that the
  // transparent colour matches.
  keyed[3] = keyed[23] = 0;
  // In a P1 bitmap 1 means black, so 0 decodes to 255. Samples of 16 bits keep their high byte
  // without rounding: 4661 is 0x1235 and gives 0x12, and 1 gives 0.
  const std::tuple<support::Command, std::string, std::vector<uint8_t>> cases[] = {
      {{"pnmtopng"}, kColors, kColorPixels},
      {{"pnmtopng", "-force", "-interlace"}, kColors, kColorPixels},
      {{"pnmtopng", "-transparent", "=rgb:ff/00/00"}, kColors, keyed},
      {{"pnmtopng"}, "P1 3 2  0 1 0 1 1 0\n", Greys({255, 0, 255, 0, 0, 255})},
      {{"pnmtopng", "-force"},
       "P2 3 2 65535  0 258 4661 32897 65535 1\n",
       Greys({0, 1, 0x12, 0x80, 255, 0})},
  };
  for (const auto& [command, source, pixels] : cases) {
    const std::optional<UiPicture> picture = uiReadPNG(BytesOf(OutputOf(command, source)));
    ASSERT_TRUE(picture) << source;
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->pixels, pixels) << source;
  }
}

TEST(Png, DataCutAnywhereIsRefused) {
  const std::vector<uint8_t> whole = BytesOf(OutputOf({"pnmtopng"}, kColors));
  // Starts with no data at all and stops one byte short of the whole file, which would be
  // accepted.
  for (size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(uiReadPNG(std::vector(whole.begin(), whole.begin() + size))) << size;
  }
}

TEST(Png, OtherProgramsReadWhatIsWritten) {
  UiPicture picture{3, 2, kColorPixels};
  // Makes the second pixel partly transparent, so a writer that drops alpha is noticed.
  picture.pixels[7] = 100;
  UiMemoryStream stream;
  stream.open(STREAM_SAVE);
  ASSERT_TRUE(uiWritePNG(stream, picture));
  const std::vector<uint8_t> bytes = stream.takeBuffer();
  const std::string png(bytes.begin(), bytes.end());
  EXPECT_TRUE(support::CommandSucceeds({"pngcheck"}, png));
  // The tool puts a text header before the raw pixels, so the end of its output is compared.
  EXPECT_THAT(OutputOf({"pngtopam", "-alphapam"}, png),
              testing::EndsWith(std::string(picture.pixels.begin(), picture.pixels.end())));

  // Room for all but the last byte: a write that is cut short must be reported as a failure.
  std::vector<uint8_t> short_buffer(bytes.size() - 1);
  UiMemoryStream full;
  full.open(short_buffer, STREAM_SAVE);
  EXPECT_FALSE(uiWritePNG(full, picture));
  // Three bytes cannot fill 3 x 2 pixels, which need 24.
  EXPECT_FALSE(uiWritePNG(stream, UiPicture{3, 2, {1, 2, 3}}));
}

}  // namespace
