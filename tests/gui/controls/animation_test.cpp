/*
 * Checks how an animation splits an image strip into frames and when its timer moves it on. The
 * strips are blank, since only frame counts, sizes and indexes are compared.
 */
#include <gmock/gmock.h>

#include "gui/controls/icon_animation.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/line_frames.h"
#include "support/ui/test_ui.h"

namespace {

// The caller does not delete the image; the tests pass it to an animation made with
// ANIMATION_OWNS_IMAGE.
UiImage* Strip(UiApp* app, int width, int height) {
  return new UiImage(app, width, height, IMAGE_ALPHA | IMAGE_OWNED);
}

TEST(IconAnimation, CountsItsFramesFromTheStrip) {
  const struct {
    int width;
    int height;
    // With 0 the count is worked out as width / height, at least 1: 100 / 32 gives 3 frames of 100
    // / 3 = 33 pixels.
    int frames;
    int count;
    int frame_width;
  } cases[] = {
      {384, 32, 0, 12, 32},  // square frames
      {100, 32, 0, 3, 33},   // the rest of the width is never drawn
      {16, 40, 0, 1, 16},    // higher than wide: still one frame
      {60, 10, 4, 4, 15},
  };
  for (const auto& test : cases) {
    support::TestUi ui;
    auto* animation = new CvIconAnimation(ui.shell(), ANIMATION_OWNS_IMAGE);
    animation->setImage(Strip(ui.app(), test.width, test.height), test.frames);
    EXPECT_EQ(animation->getFrameCount(), test.count) << test.width << "x" << test.height;
    EXPECT_EQ(animation->getFrameWidth(), test.frame_width);
    EXPECT_EQ(animation->isTicking(), test.count > 1);
  }
}

TEST(IconAnimation, StepsEachIntervalAndPausesWithAHiddenAncestor) {
  support::TestUi ui;
  auto* row = new UiHorizontalFrame(ui.shell());
  auto* animation = new CvIconAnimation(row, ANIMATION_OWNS_IMAGE);
  animation->setImage(Strip(ui.app(), 40, 10));
  animation->setInterval(0);
  EXPECT_EQ(animation->getInterval(), CvIconAnimation::kDefaultInterval);
  animation->show();
  ui.Show();
  ui.Wait(200);
  EXPECT_EQ(animation->getFrame(), 1);
  // The strip of 40 by 10 has four frames, so three more steps go from 1 through 2 and 3 back to
  // 0.
  ui.Wait(600);
  EXPECT_EQ(animation->getFrame(), 0);

  row->hide();
  ui.Wait(1000);
  EXPECT_FALSE(animation->isTicking());
  row->show();
  // Frame 1 after one interval shows that the index stayed at 0 while the row was hidden.
  ui.Wait(200);
  EXPECT_EQ(animation->getFrame(), 1);

  // Hidden itself, it stops until it is started again.
  animation->hide();
  animation->show();
  ui.Wait(1000);
  EXPECT_EQ(animation->getFrame(), 1);
  EXPECT_FALSE(animation->isRunning());
}

}  // namespace
