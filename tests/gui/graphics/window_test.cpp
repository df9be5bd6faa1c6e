#include "gui/graphics/window.h"

#include <gmock/gmock.h>

#include <random>

#include "gui/graphics/exposure.h"
#include "gui/graphics/screen.h"
#include "support/screen/test_screen.h"

namespace {

using testing::ElementsAre;
using enum GrEventType;

// Each window paints itself in its own colour, with a mark at its corner.
class Windows : public testing::Test {
 protected:
  Windows() {
    screen_.Start(320, 200, 24);
    grSetEventCallback([this](const GrInputEvent& event) { Handle(event); });
    Repaint();
  }

  GrWindowNode& Add(GrWindowNode& parent, const GrRect& rect) {
    GrWindowNode& window = nodes_.emplace_back();
    colors_[&window] = nodes_.size() * 0x2F5B93 & kGrWhite;
    grCreateWindow(window, parent, rect.left, rect.top, rect.width(), rect.height(), nullptr);
    grShowWindow(window);
    return window;
  }

  void Handle(const GrInputEvent& event) {
    types_.push_back(event.type);
    if (event.type != kExpose) return;
    const GrWindowContext context = grGetWindowContext(*event.window);
    context->setClipRegion(GrRegion(event.rect));
    context->setForeground(colors_[event.window]);
    context->fillRect(event.rect);
    // Marks all over it that move with its content.
    const GrPoint at = offsets_[event.window];
    context->setForeground(kGrBlack);
    for (int x = (at.x % 37 + 37) % 37 - 37; x < event.window->rect.width(); x += 37) {
      for (int y = (at.y % 29 + 29) % 29 - 29; y < event.window->rect.height(); y += 29) {
        context->drawLine(x, y, x + 20, y + 10);
      }
    }
  }

  // The window's whole content moves.
  void Scroll(GrWindowNode& window, GrPoint by) {
    offsets_[&window] = offsets_[&window] + by;
    grScrollWindow(window, {0, 0, window.rect.width(), window.rect.height()}, by.x, by.y);
  }

  std::vector<std::pair<GrWindowNode*, GrRect>> Repaint() {
    std::vector<std::pair<GrWindowNode*, GrRect>> exposures;
    for (GrInputEvent event; grGetExposeEvent(&event); Handle(event)) {
      exposures.emplace_back(event.window, event.rect);
    }
    return exposures;
  }

  support::TestScreen screen_;
  GrWindowNode& root_ = *grGetRootNode();
  std::deque<GrWindowNode> nodes_;
  std::map<GrWindowNode*, GrColor> colors_{{&root_, grRgb(200, 200, 200)}};
  std::vector<GrEventType> types_;
  std::map<GrWindowNode*, GrPoint> offsets_;
};

TEST_F(Windows, OnlyWhatAChangeUncoversIsExposed) {
  using Exposure = std::pair<GrWindowNode*, GrRect>;
  GrWindowNode& lower = Add(root_, {10, 10, 60, 60});
  GrWindowNode& upper = Add(root_, {40, 40, 90, 90});
  Repaint();
  grRaiseWindow(upper);
  EXPECT_FALSE(grGetExposeEvent(nullptr));
  grRaiseWindow(lower);
  EXPECT_THAT(Repaint(), ElementsAre(Exposure(&lower, {30, 30, 50, 50})));
  grHideWindow(lower);
  EXPECT_THAT(Repaint(),
              ElementsAre(Exposure(&root_, {10, 10, 60, 60}), Exposure(&upper, {0, 0, 20, 20})));

  colors_[&upper] = kGrWhite;
  grExposeRegion(upper, GrRegion(GrRect{30, 30, 31, 31}));
  EXPECT_EQ(screen_.ColorAt(70, 70), kGrWhite);
  EXPECT_NE(screen_.ColorAt(71, 70), kGrWhite);
}

TEST_F(Windows, AScrollMovesPixelsAndExposesWhatItCannotMove) {
  using Exposure = std::pair<GrWindowNode*, GrRect>;
  GrWindowNode& window = Add(root_, {10, 10, 210, 110});
  GrWindowNode& cover = Add(root_, {150, 20, 250, 60});
  grSetWindowShadow(cover, true);
  Repaint();
  EXPECT_EQ(screen_.ColorAt(10 + 37 + 4, 10 + 29 + 2), kGrBlack);

  // Up by 10: the band at the bottom is new, and so is the strip above the cover, whose pixels
  // would come from under it. What the shadow falls on is painted darkened, as the cover's.
  Scroll(window, {0, -10});
  EXPECT_EQ(screen_.ColorAt(10 + 37 + 4, 10 + 19 + 2), kGrBlack);
  EXPECT_NE(screen_.ColorAt(10 + 37 + 4, 10 + 29 + 2), kGrBlack);
  EXPECT_THAT(Repaint(), ElementsAre(Exposure(&window, {140, 0, 200, 10}), Exposure(&cover, {}),
                                     Exposure(&window, {0, 90, 200, 100})));
  const platform::Picture scrolled = screen_.Capture();
  grInvalidateRegion(GrRegion(grScreenRect()));
  Repaint();
  EXPECT_TRUE(screen_.Capture() == scrolled);

  // What was still to be repainted moves along, and is repainted where it lands: a strip at the
  // top, the band uncovered on the left, and what comes from under the cover.
  grExposeRect(window, {0, 0, 200, 5});
  Scroll(window, {30, 20});
  EXPECT_THAT(Repaint(), ElementsAre(Exposure(&window, {0, 0, 200, 75}), Exposure(&cover, {}),
                                     Exposure(&window, {0, 75, 30, 100})));
  const platform::Picture moved = screen_.Capture();
  grInvalidateRegion(GrRegion(grScreenRect()));
  Repaint();
  EXPECT_TRUE(screen_.Capture() == moved);
  // The window on top was left alone, and nothing is left to do.
  EXPECT_FALSE(grGetExposeEvent(nullptr));
}

TEST_F(Windows, ChangesAreReported) {
  types_.clear();
  GrWindowNode& window = Add(root_, {10, 10, 5, 60});
  EXPECT_EQ(grWindowAt(10, 10, false), &root_);
  grMoveWindow(window, 10, 10);
  grMoveWindow(window, 20, 10);
  grHideWindow(window);
  grDestroyWindow(window);
  EXPECT_THAT(types_, ElementsAre(kCreate, kConfigure, kShow, kConfigure, kHide, kDestroy));
  EXPECT_EQ(root_.first_child, nullptr);
  EXPECT_EQ(grWindowAt(320, 0, false), nullptr);
}

TEST_F(Windows, AShadowDarkensWhatLiesUnderIt) {
  GrWindowNode& menu = Add(root_, {50, 50, 100, 100});
  grSetWindowShadow(menu, true);
  Repaint();
  EXPECT_EQ(screen_.ColorAt(104, 104), grRgb(167, 167, 167));
  EXPECT_EQ(screen_.ColorAt(102, 54), grRgb(200, 200, 200));
  EXPECT_EQ(grWindowAt(104, 104, true), &menu);
  EXPECT_EQ(grWindowAt(104, 104, false), &root_);

  colors_[&root_] = kGrWhite;
  grInvalidateWindowOwn(root_);
  Repaint();
  EXPECT_EQ(screen_.ColorAt(104, 104), grRgb(214, 214, 214));
}

TEST_F(Windows, RepaintingTheExposuresEqualsRepaintingEverything) {
  std::mt19937 random(7);
  const auto pick = [&](int limit) { return static_cast<int>(random() % limit); };
  for (int i = 0; i < 10; ++i) {
    Add(i < 5 ? root_ : nodes_[pick(i)], GrRect::fromSize(pick(80), pick(60), 70, 60));
  }
  for (int step = 0; step < 1500; ++step) {
    GrWindowNode& window = nodes_[pick(nodes_.size())];
    GrRegion shape(GrRect{0, 0, pick(120), pick(100)});
    shape.subtractRect(GrRect::fromSize(1 + pick(60), 1 + pick(60), 20, 20));
    // clang-format off
    const int change = pick(11);
    switch (change) {
      case 0: grHideWindow(window); break;
      case 1: grRaiseWindow(window); break;
      case 2: grLowerWindow(window); break;
      case 3: grMoveWindow(window, pick(120) - 20, pick(100) - 20); break;
      case 4: grSetWindowRegion(window, shape); break;
      case 5: grSetWindowShadow(window, pick(3) != 0); break;
      case 6: colors_[&window] = pick(kGrWhite); grInvalidateWindowOwn(window); break;
      case 7: case 8: Scroll(window, {pick(41) - 20, pick(3) == 0 ? 0 : pick(41) - 20}); break;
      default: grShowWindow(window); break;
    }
    // clang-format on
    // A wrong scroll leaves wrong pixels that may pass for valid ones: check at once.
    if (pick(3) != 0 && change != 7 && change != 8) continue;
    Repaint();
    const platform::Picture incremental = screen_.Capture();
    grCreateWindowContext(GrRegion(grScreenRect()), {})->fillRect(grScreenRect());
    grInvalidateRegion(GrRegion(grScreenRect()));
    Repaint();
    ASSERT_TRUE(screen_.Capture() == incremental) << "step " << step;
  }
  screen_.Screenshot("windows");
}

}  // namespace
