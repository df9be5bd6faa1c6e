#include <gmock/gmock.h>

#include <random>

#include "gui/graphics/cursor.h"
#include "gui/graphics/event_queue.h"
#include "gui/graphics/screen.h"
#include "gui/graphics/window.h"
#include "runtime/scheduler/thread.h"
#include "support/screen/test_screen.h"

namespace {

using namespace std::chrono_literals;
using platform::MouseButton;
using platform::MouseReport;
using testing::ElementsAre;
using enum GrEventType;
using Happening = std::pair<GrEventType, GrPoint>;

std::vector<Happening> TakeHappenings(support::TestScreen& screen) {
  std::vector<Happening> happenings;
  for (const auto& event : screen.TakeEvents()) happenings.emplace_back(event.type, event.pointer);
  return happenings;
}

std::unique_ptr<GrCursor> WhiteSquare(bool with_alpha) {
  GrImageDesc shape(16, 16, with_alpha ? GrImageDesc::kAlpha : GrImageDesc::kNoDither);
  grLoadImagePixels(shape, Bytes(16 * 16 * 4, 255), 4);
  GrBitmap mask(16, 16);
  mask.setBits(Bytes(32, 0x7F));
  return grCreateCursor(shape, with_alpha ? std::nullopt : std::optional(mask), 2, 3);
}

TEST(Pointer, LeavesNoTraceInAnyDepth) {
  for (const int depth : {4, 8, 16, 24}) {
    for (const bool with_alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << ", alpha " << with_alpha);
      support::TestScreen screen;
      screen.Start(320, 200, depth);
      const auto context = grCreateWindowContext(GrRegion(grScreenRect()), {});
      context->setForeground(grRgb(170, 0, 0));
      context->setBackground(grRgb(0, 0, 170));
      context->setPattern({3, 14, 15, 92, 65, 35, 89, 79}, 0, 0, false);
      context->fillRect(grScreenRect());
      const platform::Picture background = screen.Capture();

      auto cursor = WhiteSquare(with_alpha);
      grSetPointerCursor(*cursor);
      context->setFunction(kGrFunctionCopy + 1);
      std::mt19937 random(depth);
      for (int step = 0; step < 90; ++step) {
        const GrPoint corner = step / 10 % 2 == 0 ? GrPoint{} : GrPoint{300, 180};
        const GrPoint at = corner + GrPoint{int(random() % 20), int(random() % 20)};
        screen.MoveTo(at.x, at.y);
        context->fillRect(GrRect{0, 0, 9, 9}.moved(corner));  // An even number of inversions.
        ASSERT_GE(screen.ColorAt(at.x, at.y), grRgb(0, 0, 248));
      }
      cursor.reset();
      EXPECT_TRUE(screen.Capture() == background);
    }
  }
}

TEST(Pointer, CatchesUpWhenADrawingEnds) {
  support::TestScreen screen;
  screen.Start(320, 200);
  const auto cursor = WhiteSquare(false);
  grSetPointerCursor(*cursor);
  EXPECT_EQ(screen.ColorAt(160, 100), kGrBlack) << "the mouse has not started";
  screen.MoveTo(10, 10);
  {
    const GrScreenDraw drawing({});
    screen.MoveTo(50, 50);
    EXPECT_EQ(screen.ColorAt(10, 10), kGrWhite);
  }
  EXPECT_EQ(screen.ColorAt(10, 10), kGrBlack);
  EXPECT_EQ(screen.ColorAt(50, 50), kGrWhite);
}

TEST(Mouse, ButtonsFollowAMotionToTheirPlaceAndExposuresComeFirst) {
  support::TestScreen screen;
  screen.Start(320, 200);
  screen.MoveTo(1, 1);
  screen.Click(5, 6, MouseButton::kMiddle);
  screen.MoveTo(999, -4);
  EXPECT_THAT(TakeHappenings(screen),
              ElementsAre(Happening(kExpose, {}), Happening(kMotion, {5, 6}),
                          Happening(kMiddlePress, {5, 6}), Happening(kMiddleRelease, {5, 6}),
                          Happening(kMotion, {319, 0})));

  screen.KeyDown(platform::Key::kLeftShift);
  screen.TakeEvents();
  for (int i = 0; i < 65; ++i) screen.Click(319, 0);
  const auto events = screen.TakeEvents();
  ASSERT_EQ(events.size(), 127u);
  EXPECT_EQ(events[0].modifiers, GrModifier::kShift);
  EXPECT_EQ(events[0].window, grGetRootNode());
}

// Each turn of the wheel comes where the pointer is, with its notches and its sign, the buttons
// held meanwhile kept as they were.
TEST(Mouse, TheWheelComesAtThePointerWithItsNotches) {
  support::TestScreen screen;
  screen.Start(320, 200);
  screen.TakeEvents();
  screen.ButtonDown(MouseButton::kRight);
  for (const int notches : {1, -3, 0, 200}) screen.Wheel(40, 30, notches);
  std::vector<std::pair<Happening, int>> turns;
  for (const auto& event : screen.TakeEvents()) {
    if (event.type == kWheel) turns.push_back({{event.type, event.pointer}, event.wheel});
  }
  // No turn is no event; a turn beyond the driver's byte is as far as it goes.
  EXPECT_THAT(turns, ElementsAre(std::pair(Happening(kWheel, {40, 30}), 1),
                                 std::pair(Happening(kWheel, {40, 30}), -3),
                                 std::pair(Happening(kWheel, {40, 30}), 127)));
  EXPECT_EQ(grQueryPointer().buttons, uint32_t(MouseButton::kRight));
}

TEST(Mouse, AVirtualMachineReportsMovements) {
  support::TestScreen screen;
  platform::Mouse& mouse = screen.console().mouse();
  mouse.traits().virtual_machine_id = 1;
  screen.Start(640, 480);
  screen.TakeEvents();
  mouse.SendReport({MouseReport::kMoved | MouseReport::kAbsolute, 32768, 300});
  EXPECT_THAT(TakeHappenings(screen), ElementsAre(Happening(kMotion, {320, 2})));
  const uint16_t click = MouseReport::Pressed(MouseButton::kLeft) * 3;
  mouse.SendReport({uint16_t(MouseReport::kMoved | click), 7, uint16_t(-5)});
  EXPECT_THAT(TakeHappenings(screen),
              ElementsAre(Happening(kMotion, {327, 0}), Happening(kLeftPress, {327, 0}),
                          Happening(kLeftRelease, {327, 0})));
  EXPECT_EQ(grQueryPointer().buttons, 0u);
}

TEST(Mouse, WithoutOneThereIsNoPointer) {
  support::TestScreen screen;
  screen.console().mouse().traits().present = false;
  screen.Start(320, 200);
  screen.TakeEvents();
  const auto cursor = WhiteSquare(false);
  grSetPointerCursor(*cursor);
  screen.Click(160, 100);
  EXPECT_FALSE(grInputPending());
  EXPECT_EQ(screen.ColorAt(160, 100), kGrBlack);
}

TEST(EventWait, LetsWorkersAtTheDisplayAndEndsOnInputWakeUpOrTimeOut) {
  support::TestScreen screen;
  screen.Start(320, 200);
  screen.TakeEvents();
  GrInputEvent event;
  EXPECT_FALSE(grWaitEvent(event, 1ms));
  // A poll returns at once rather than on the next timer tick.
  const auto polls_start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(grWaitEvent(event, 0ms));
  EXPECT_LT(std::chrono::steady_clock::now() - polls_start, 100ms);

  bool worker_had_display = false;
  Processor::ThreadDJ worker;
  worker.Start([&] {
    grLockDisplay();
    worker_had_display = true;
    grUnlockDisplayAndWake(true);
  });
  ThreadSleep(0);
  EXPECT_FALSE(worker_had_display);
  EXPECT_FALSE(grWaitEvent(event, std::nullopt));
  EXPECT_TRUE(worker_had_display);
  worker.Join();

  worker.Start([&] { screen.console().mouse().MoveTo(3, 4); });
  ASSERT_TRUE(grWaitEvent(event, std::nullopt));
  EXPECT_EQ(event.pointer, (GrPoint{3, 4}));
}

// A worker that ends while the GUI thread only polls wakes the wait that follows the poll: the
// poll must not take the wake-up, since its caller has already looked for what it was about.
TEST(EventWait, AWakeUpThatComesBeforeAPollEndsTheNextWait) {
  support::TestScreen screen;
  screen.Start(320, 200);
  screen.TakeEvents();
  GrInputEvent event;
  grWakeUp();
  EXPECT_FALSE(grWaitEvent(event, 0ms));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(grWaitEvent(event, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the wake-up was lost";
  // Taken once, it does not end another, which runs out (to within a timer tick).
  const auto second = std::chrono::steady_clock::now();
  EXPECT_FALSE(grWaitEvent(event, 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - second, 200ms);
}

}  // namespace
