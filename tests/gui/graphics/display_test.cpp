/*
 * Drives mode setting on an emulated video adapter and checks the result from both sides: what the
 * graphics calls report and what the adapter holds. Each test alters the adapter's traits before
 * the call that should notice them, so the order of statements matters. A failed mode change still
 * counts as a change of state, because the arguments come back with the mode that is really set.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "gui/graphics/event_queue.h"
#include "gui/graphics/graphics.h"
#include "gui/graphics/screen.h"
#include "gui/graphics/window.h"
#include "support/screen/test_screen.h"

namespace {

using platform::Crtc;

class Display : public testing::Test {
 protected:
  // The result, and the mode that the arguments report.
  static std::array<int, 4> SetMode(int width, int height, int depth, int refresh = 0) {
    const bool result = grSetVideoMode(width, height, depth, refresh);
    return {result, width, height, depth};
  }

  support::TestScreen screen_;
  platform::VideoAdapter& video_ = screen_.console().video();
};

TEST_F(Display, StartsOnceAndOnlyInAModeThatTheAdapterHas) {
  EXPECT_FALSE(grInit(800, 600, 32, 0));
  video_.traits().vbe_major_version = 1;
  EXPECT_FALSE(grInit(800, 600, 16, 0));
  EXPECT_TRUE(grInit(640, 480, 4, 0));
  EXPECT_FALSE(grInit(640, 480, 4, 0));
  grShutdown();
  EXPECT_EQ(video_.CurrentMode(), platform::kTextMode);
}

TEST_F(Display, AModeChangeExposesEverythingAndFallsBack) {
  screen_.Start(800, 600, 16);
  screen_.TakeEvents();
  int root_changes = 0;
  grSetEventCallback([&](const GrInputEvent&) { ++root_changes; });
  EXPECT_EQ(SetMode(1024, 768, 8), (std::array{1, 1024, 768, 8}));
  EXPECT_EQ(grQueryPointer().position, (GrPoint{512, 384}));
  EXPECT_EQ(screen_.TakeEvents().at(0).rect, (GrRect{0, 0, 1024, 768}));

  // The refused mode leaves 1024 by 768 in force, yet an expose event is waiting afterwards, while
  // the callback has counted just the one successful change.
  EXPECT_EQ(SetMode(800, 600, 32), (std::array{0, 800, 600, 32}));
  EXPECT_EQ(video_.CurrentMode(), 0x105);
  EXPECT_TRUE(grGetExposeEvent(nullptr));
  EXPECT_EQ(root_changes, 1);

  const auto stale = grGetWindowContext(*grGetRootNode());
  // Refusing both the mode in force and the wanted one leaves 640 by 480 in 4 bits to fall back
  // on.
  video_.traits().refused_modes = {0x105, 0x114};
  EXPECT_EQ(SetMode(800, 600, 16), (std::array{0, 640, 480, 4}));
  EXPECT_EQ(grGetRootNode()->rect, (GrRect{0, 0, 640, 480}));
  // The context dates from before the screen shrank, so this fill reaches past the new edges and
  // must be cut to them.
  stale->fillRect({0, 0, 1024, 768});
}

// The figures are those that the `gtf` program prints.
TEST_F(Display, ARefreshRateSetsTheStandardTiming) {
  screen_.Start();
  EXPECT_EQ(video_.CurrentCrtc(), std::nullopt);
  SetMode(1024, 768, 16, 75);
  // The clock follows from the totals: 1360 * 802 * 75 is about 81.8 million.
  EXPECT_EQ(video_.CurrentCrtc(), (Crtc{1360, 1080, 1192, 802, 769, 772, 81'800'000, 7500}));
  SetMode(640, 480, 16, 60);
  EXPECT_EQ(video_.CurrentCrtc(), (Crtc{800, 656, 720, 497, 481, 484, 23'860'000, 6000}));
  video_.traits().accepts_crtc = false;
  EXPECT_TRUE(SetMode(800, 600, 16, 85)[0]);
  EXPECT_EQ(video_.CurrentCrtc(), std::nullopt);
}

TEST_F(Display, TheMonitorLimitsTheRefreshRates) {
  EXPECT_FALSE(grReadEdid());
  EXPECT_FALSE(grRefreshSupported(800, 600, 60));
  platform::Edid& edid = video_.traits().edid.emplace();
  std::ranges::copy(std::array{0, 0, 0, 0xFD, 0, 50, 90, 30, 61}, edid.begin() + 90);
  EXPECT_FALSE(grReadEdid());
  // Makes the bytes sum to 0 modulo 256, without which the block was refused just above.
  edid.back() = -std::accumulate(edid.begin(), edid.end(), 0);
  EXPECT_TRUE(grReadEdid());
  EXPECT_TRUE(grRefreshSupported(1024, 768, 75));
  EXPECT_FALSE(grRefreshSupported(1024, 768, 85));
  EXPECT_FALSE(grRefreshSupported(640, 480, 90));
  EXPECT_FALSE(grRefreshSupported(640, 480, 0));
}

}  // namespace
