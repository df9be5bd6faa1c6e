// The help window of the built program on a virtual screen: F1 opens it at the main page's topic,
// whose banner is one horizontal gradient from #1D49A1 at its left edge to #3A74E8 at its right.
// The screen is read as X gives it to any client, by tools that we did not write.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

constexpr uint32_t kLeft = 0x1D49A1;
constexpr uint32_t kRight = 0x3A74E8;

int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

// A colour of the band from kLeft to kRight, give or take a step of rounding.
bool OnTheBand(uint32_t pixel) {
  const int red = Channel(pixel, 16);
  if (red < Channel(kLeft, 16) || red > Channel(kRight, 16)) return false;
  const double along =
      double(red - Channel(kLeft, 16)) / (Channel(kRight, 16) - Channel(kLeft, 16));
  for (const int shift : {8, 0}) {
    const double expected =
        Channel(kLeft, shift) + along * (Channel(kRight, shift) - Channel(kLeft, shift));
    if (std::abs(Channel(pixel, shift) - expected) > 3) return false;
  }
  return true;
}

struct Band {
  int y = 0;
  int x = 0;
  int length = 0;
};

// The longest run of band colours in any row.
Band LongestBand(const xsession::RootPicture& picture) {
  Band best;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width();) {
      int end = x;
      while (end < picture.width() && OnTheBand(picture.At(end, y))) ++end;
      if (end - x > best.length) best = {y, x, end - x};
      x = end + 1;
    }
  }
  return best;
}

TEST(HelpBanner, ShadesFromDarkBlueAtItsLeftToLightBlueAtItsRight) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const std::filesystem::path disk = xsession::BlankDisk(folder.path());
  const xsession::VirtualScreen screen;
  // In true colour, where the screen holds every colour of the band as it was worked out.
  xsession::Run run(
      {program.string(), "--report-idle", "--disk", disk.string(), "-video", "800x600x24"}, "help");
  run.Step("F1", "help shown", "banner");

  const xsession::RootPicture picture;
  const Band band = LongestBand(picture);
  // The banner spans the page of the help window, beside its contents.
  ASSERT_GT(band.length, 300) << "no banner on the screen";
  EXPECT_EQ(picture.At(band.x, band.y), kLeft);
  // Its right end lies under the page's scroll bar, less than two steps from the last colour.
  const uint32_t right = picture.At(band.x + band.length - 1, band.y);
  EXPECT_GE(Channel(right, 16), Channel(kRight, 16) - 2) << std::hex << right;
  // Lighter from left to right, in every channel, and all the way down the band's rows above
  // its title.
  for (int x = band.x + 1; x < band.x + band.length; ++x) {
    for (const int shift : {16, 8, 0}) {
      ASSERT_GE(Channel(picture.At(x, band.y), shift), Channel(picture.At(x - 1, band.y), shift))
          << "at " << x;
    }
    EXPECT_EQ(picture.At(x, band.y + 4), picture.At(x, band.y)) << "at " << x;
  }

  // The close button in the help window's title bar, at the right of the program's window.
  run.Click(784, 24, "help none");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
