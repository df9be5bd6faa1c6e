/*
 * Checks the progress logic shared by the displays through a minimal host, which is a frame and a
 * CvProgressBase at once. The base calls the host's hooks to lay out, show or hide it, and the
 * host counts the layout requests, so a test can tell a change that needs a new layout from one
 * that does not. The tests cover a host without widgets, the progress bar and caption, the default
 * animation, and who deletes a strip that is replaced.
 */
#include <gmock/gmock.h>

#include "gui/application/progress_base.h"
#include "gui/controls/icon_animation.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/progress_bar.h"
#include "support/ui/test_ui.h"

namespace {

// A display whose hooks are counted.
class Display : public UiHorizontalFrame, public CvProgressBase {
 public:
  Display(UiComposite* parent, uint32_t options, bool with_widgets)
      : UiHorizontalFrame(parent), CvProgressBase(parent->getApp(), options) {
    // Without widgets the base's pointers to the bar, caption and busy icon are never set here,
    // which is the case the first test needs.
    if (!with_widgets) return;
    bar_ = new UiProgressBar(this);
    // The bar and the busy icon start hidden, so that a test sees the base show them when a value
    // or an animation arrives.
    bar_->hide();
    caption_ = new UiLabel(this, u"");
    busy_icon_ = new CvIconAnimation(this);
    busy_icon_->hide();
  }

  // Only counts. No layout is done, so the tests check requests and not geometry.
  void recalcHost() override { ++recalcs; }
  void createHost() override { create(); }
  void showHost() override { show(); }
  void hideHost() override { hide(); }
  bool isHostShown() const override { return shown(); }
  bool isHostEnabled() const override { return hasFlag(FLAG_ENABLED); }
  void setHostIcon(UiIcon* icon) override { last_icon = icon; }

  int recalcs = 0;
  UiIcon* last_icon = nullptr;
};

// Makes a strip of frames side by side, each 16 by 16, so 4 frames give an image 64 wide. The
// caller owns it unless a display with PROGRESS_OWNS_STRIPS takes it.
UiImage* NewStrip(UiApp* app, int frames) {
  return new UiImage(app, 16 * frames, 16, IMAGE_ALPHA | IMAGE_OWNED);
}

TEST(ProgressBase, AHostWithoutWidgetsIgnoresWhatNeedsThem) {
  support::TestUi ui;
  auto* display = new Display(ui.shell(), 0, false);
  display->setProgress(40);
  display->showProgress();
  display->hideProgress();
  display->setText(u"Копирование");
  display->setAnimation(nullptr);
  EXPECT_EQ(display->recalcs, 0);
  // With no busy icon to run it, not even the default strip is made.
  EXPECT_EQ(display->getDefaultStrip(), nullptr);
}

TEST(ProgressBase, AValueShowsTheBarAndATextGoesToTheCaption) {
  support::TestUi ui;
  auto* display = new Display(ui.shell(), 0, true);
  display->setProgress(40);
  EXPECT_TRUE(display->getProgressBar()->shown());
  EXPECT_EQ(display->getProgressBar()->getProgress(), 40u);
  display->hideProgress();
  EXPECT_FALSE(display->getProgressBar()->shown());
  display->setText(u"Копирование");
  EXPECT_EQ(display->getCaption()->getText(), UiString(u"Копирование"));
  // One request each from setProgress, hideProgress and setText.
  EXPECT_EQ(display->recalcs, 3);
  display->setIcon(nullptr);
  display->setTitle(u"Заголовок");
}

TEST(ProgressBase, MakesTheDefaultAnimationOnceAndLeavesItRunning) {
  support::TestUi ui;
  auto* display = new Display(ui.shell(), 0, true);
  display->setAnimation(nullptr);
  UiImage* strip = display->getDefaultStrip();
  ASSERT_NE(strip, nullptr);
  // Twelve frames of 32 pixels: 12 * 32 = 384.
  EXPECT_EQ(strip->getWidth(), 384);
  EXPECT_EQ(strip->getHeight(), 32);
  CvIconAnimation* icon = display->getBusyIcon();
  EXPECT_TRUE(icon->shown());
  EXPECT_EQ(icon->getImage(), strip);
  EXPECT_EQ(icon->getFrameCount(), 12);
  EXPECT_TRUE(icon->isRunning());
  const int recalcs = display->recalcs;
  display->setAnimation(nullptr);
  EXPECT_EQ(display->getDefaultStrip(), strip);
  // Asking again for the default animation while it runs keeps the same strip and requests no new
  // layout.
  EXPECT_EQ(display->recalcs, recalcs);
}

// The default strip is never the caller's; another strip goes only when the display owns it.
TEST(ProgressBase, DeletesAReplacedStripOnlyWhenItOwnsThem) {
  for (const bool owns : {false, true}) {
    support::TestUi ui;
    auto* display = new Display(ui.shell(), owns ? PROGRESS_OWNS_STRIPS : 0, true);
    display->setAnimation(nullptr);
    UiImage* first = NewStrip(ui.app(), 4);
    display->setAnimation(first, 4, 100);
    // The default strip outlives its replacement by the caller's strip, even when the display owns
    // strips.
    EXPECT_NE(display->getDefaultStrip(), nullptr);
    EXPECT_EQ(display->getBusyIcon()->getInterval(), 100);
    UiImage* second = NewStrip(ui.app(), 2);
    display->setAnimation(second, 2);
    // When the display owns strips, first is already deleted here, so the pointer may only be
    // asked about and not used.
    EXPECT_EQ(UiObject::isAlive(first), !owns);
    EXPECT_EQ(display->getBusyIcon()->getFrameCount(), 2);
    if (!owns) {
      delete first;
      // The busy icon still shows second, so the default goes back in before second is deleted.
      // When the display owns strips, second is left to it.
      display->setAnimation(nullptr);
      delete second;
    }
  }
}

}  // namespace
