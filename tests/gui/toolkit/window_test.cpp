/*
 * Drives toolkit windows through a TestUi and checks painting, scrolling, focus, input, data
 * exchange, stored geometry and popups. Windows are built under the shell, then shown, moved,
 * clicked or typed at, and the outcome is read from screen pixels, window state or a MessageLog
 * that stands as their target. The number given to a Probe after its log is the message id by
 * which Ids() tells the probes apart. Painting and scrolling tests take window flags as a
 * parameter, so one script must hold with and without a back buffer. Tests that run a popup
 * through Open() queue their input with WhenIdle() first, because Open() does not return until the
 * popup has closed.
 */
#include <random>

#include "gui/toolkit/popup.h"
#include "gui/toolkit/window_settings.h"
#include "probe.h"

namespace {

using support::Key;
using support::MessageLog;
using support::TestUi;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr UiColor kRed = uiRgb(255, 0, 0);
constexpr UiColor kGreen = uiRgb(0, 255, 0);

// The parameter is the set of flags for the panel; the probes on it take over just the
// FLAG_BUFFERED bit.
class WindowPainting : public testing::TestWithParam<uint32_t> {};

TEST_P(WindowPainting, ScreenFollowsRandomChanges) {
  TestUi ui;
  auto* panel = new Probe(ui.shell(), {10, 10, 350, 250});
  panel->setFlag(GetParam());
  std::vector<Probe*> probes;
  for (int i = 0; i < 6; ++i) {
    // Neighbours are shifted by 20 and 15 pixels but measure 80 x 60, so they overlap and each
    // change uncovers or hides part of another. The sixth probe sits inside the first, which adds
    // a nested window that moves, hides and finally goes with its parent.
    probes.push_back(new Probe(i == 5 ? probes[0] : panel, {20 * i, 15 * i, 80, 60}));
    probes.back()->setFlag(GetParam() & FLAG_BUFFERED);
  }
  ui.Show();

  // The seed is fixed, so a failing step number leads to the same state when the test is run
  // again.
  std::mt19937 random(1);
  // Gives 0 to limit - 1, so the limit must be above zero.
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  for (int step = 0; step < 40; ++step) {
    Probe* probe = probes[below(probes.size())];
    // Forty steps over five kinds of change give each kind eight turns, on probes picked at
    // random.
    switch (step % 5) {
      case 0:
        // The range is -20 to 279 across and -20 to 179 down, so a probe can hang over the panel's
        // left or top edge and must be clipped there.
        probe->move(below(300) - 20, below(200) - 20);
        break;
      case 1:
        // Sizes run from 2 x 1 to 121 x 120. They never reach zero, and the larger ones cover
        // several neighbours.
        probe->position(below(300), below(200), 2 + below(120), 1 + below(120));
        break;
      case 2:
        ui.app()->command(probe, ID_TOGGLESHOWN);
        break;
      case 3:
        probe->resize(2 + below(120), 1 + below(120));
        break;
      default:
        probe->setBackColor(uiRgb(below(256), below(256), below(256)));
    }
    // Checked after each step and not just at the end, since a later repaint could cover up a
    // stale area left by an earlier step.
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << "step " << step;
  }
  // Takes away a window that has a child, probes[5]. The vector keeps its old pointers, so nothing
  // may go through probes from here on.
  delete probes[0];
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

INSTANTIATE_TEST_SUITE_P(, WindowPainting,
                         testing::Values(0, FLAG_BUFFERED, FLAG_WINDOWLESS_CHILDREN,
                                         FLAG_WINDOWLESS_CHILDREN | FLAG_BUFFERED));

TEST(Window, EarlierWindowlessChildIsOnTopForPaintAndPointer) {
  TestUi ui;
  MessageLog log;
  ui.shell()->setFlag(FLAG_WINDOWLESS_CHILDREN);
  // The two squares share the area from (30, 30) to (60, 60). Point (40, 40) lies in both and
  // shows which is on top; (70, 70) lies in the second alone.
  auto* first = new Probe(ui.shell(), {10, 10, 50, 50}, &log, 1);
  auto* second = new Probe(ui.shell(), {30, 30, 50, 50}, &log, 2);
  first->setBackColor(kRed);
  second->setBackColor(kGreen);
  ui.Show();

  // A windowless child gets no platform window of its own, which is why colours and clicks below
  // are addressed to the shell.
  EXPECT_FALSE(first->isCreated());
  EXPECT_EQ(ui.ColorAt(*ui.shell(), {40, 40}), kRed);
  EXPECT_EQ(ui.ColorAt(*ui.shell(), {70, 70}), kGreen);
  ui.Click(*ui.shell(), {40, 40});
  ui.Click(*ui.shell(), {70, 70});
  EXPECT_THAT(Ids(log.Take({SEL_LEFTBUTTONPRESS})), ElementsAre(1, 2));
}

TEST(Window, BufferedWindowRepaintsOnlyWhenItsLookChanges) {
  TestUi ui;
  auto* buffered = new Probe(ui.shell(), {0, 0, 100, 100});
  auto* cover = new Probe(ui.shell(), {20, 20, 30, 30});
  buffered->setFlag(FLAG_BUFFERED);
  cover->hide();
  ui.Show();
  // Showing the window paints it, so the count starts again here and covers just what the cover
  // causes.
  buffered->paints = 0;
  cover->show();
  ui.RunToIdle();
  cover->hide();
  ui.RunToIdle();
  EXPECT_EQ(buffered->paints, 0);
  // A change of the window's own look does reach its painting code. The count is read with no idle
  // run in between.
  buffered->update();
  EXPECT_EQ(buffered->paints, 1);
}

// Paints marks all over that follow its content's offset, and counts the pixels it paints.
class Scroller : public UiComposite {
 public:
  Scroller(UiComposite* parent, const UiRectangle& bounds) : UiComposite(parent, 0, bounds) {
    setFlag(FLAG_SHOWN);
  }

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override {
    // Adds up the areas handed in, so a pixel that is painted twice counts twice.
    painted += rectangle.w * rectangle.h;
    dc.fillRectangle(rectangle, kGreen);
    dc.setForeground(kUiBlack);
    // The remainder of a negative number is negative in C++, hence the second step. An offset of
    // -7 gives 16, then a start at -7; an offset of 0 starts at -23. Starting between -23 and -1
    // makes sure that marks cut by the left edge are drawn too. The rows below work alike with 17.
    for (int x = (offset.x % 23 + 23) % 23 - 23; x < width_; x += 23) {
      for (int y = (offset.y % 17 + 17) % 17 - 17; y < height_; y += 17) {
        dc.drawLine(x, y, x + 12, y + 6);
      }
    }
    // Comes after the marks, so that the spot lies on top of them wherever it is.
    dc.fillRectangle(spotArea(), kRed);
  }

  // A change of look that waits to be painted.
  void MoveSpot(UiPoint to) {
    // The area is marked twice: once where the spot still is, so that it gets erased, and once
    // where it will be. Both calls depend on the value of spot at that moment.
    updateArea(spotArea());
    spot = to;
    updateArea(spotArea());
  }
  // Turns the spot's place in the content into window coordinates. The initial (-100, -100) keeps
  // it out of sight until the offset exceeds 92 both ways.
  UiRectangle spotArea() const { return {spot.x + offset.x, spot.y + offset.y, 8, 8}; }

  void Scroll(const UiRectangle& rectangle, int dx, int dy) {
    // The offset changes before scroll() is called, so whatever gets painted as a result already
    // uses the new position. Clearing the count here makes it belong to this scroll alone.
    offset = offset + UiPoint{dx, dy};
    painted = 0;
    scroll(rectangle, dx, dy);
  }

  // The sum of the scrolls so far, also of those that moved just a part of the window.
  UiPoint offset;
  UiPoint spot{-100, -100};  // in the content
  int painted = 0;
};

class WindowScrolling : public testing::TestWithParam<uint32_t> {};

TEST_P(WindowScrolling, MovesPixelsAndPaintsOnlyWhatItUncovers) {
  TestUi ui;
  auto* window = new Scroller(ui.shell(), {10, 10, 200, 150});
  window->setFlag(GetParam());
  // In window coordinates the cover hides columns 140 to 199 of rows 90 to 149, a square of 60 x
  // 60 in the bottom right corner.
  auto* cover = new Probe(ui.shell(), {150, 100, 100, 100});
  cover->setBackColor(kRed);
  ui.Show();
  // With no offset a mark runs from (23, 17) to (35, 23), and its middle is (29, 20).
  ASSERT_EQ(ui.ColorAt(*window, {23 + 6, 17 + 3}), kUiBlack);

  window->Scroll(window->area(), 0, -12);
  ui.RunToIdle();
  // The band at the bottom beside the cover, and what would have come from under the cover, which
  // a back buffer still holds.
  const bool buffered = GetParam() & FLAG_BUFFERED;
  // Twelve rows open at the bottom, 140 pixels wide beside the cover: 1680. Without a back buffer
  // the rows 78 to 89 above the cover would need pixels that were hidden, another 60 * 12 = 720,
  // so 2400 in all.
  EXPECT_EQ(window->painted, 140 * 12 + (buffered ? 0 : 60 * 12));
  // The mark went up by 12, from row 17 to row 5, without being drawn again.
  EXPECT_EQ(ui.ColorAt(*window, {23 + 6, 5 + 3}), kUiBlack);
  EXPECT_EQ(ui.ColorAt(*cover, {10, 10}), kRed);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Diagonally, with a repaint still pending that must move along; then a part of the window.
  window->updateArea(0, 0, 200, 3);
  window->Scroll(window->area(), -7, 5);
  ui.RunToIdle();
  // An upper limit, not an exact count. The three pending rows move down by five, which makes a
  // strip of up to 8 rows at the top; the bands opened at the side and around the cover come on
  // top. That is 1600 + 1015 + 250 = 2865 pixels, less than a tenth of the window's 30000.
  EXPECT_LE(window->painted, 200 * 8 + 7 * 145 + 50 * 5);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // This part ends at column 120 and row 80, clear of the cover, so the count is the same with and
  // without a back buffer: nine columns of 60 rows.
  window->Scroll({20, 20, 100, 60}, 9, 0);
  ui.RunToIdle();
  EXPECT_EQ(window->painted, 9 * 60);
  // A part that scrolls while the rest stays is not what a full repaint shows; put it back.
  window->Scroll({20, 20, 100, 60}, -9, 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("window-scrolled");

  // A windowless child would move with the pixels: the area is painted anew instead.
  window->setFlag(FLAG_PAINTS_CHILDREN);
  auto* child = new Probe(window, {50, 50, 20, 20});
  child->setFlag(FLAG_WINDOWLESS);
  ui.Show();
  window->Scroll(window->area(), 0, 4);
  ui.RunToIdle();
  // The full area counts, including the square under the cover.
  EXPECT_EQ(window->painted, 200 * 150);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_P(WindowScrolling, ScreenFollowsScrollsAmongOtherWindows) {
  TestUi ui;
  auto* window = new Scroller(ui.shell(), {30, 20, 220, 180});
  window->setFlag(GetParam());
  std::vector<Probe*> probes;
  for (int i = 0; i < 4; ++i) {
    // The two branches have different pointer types; the cast to the common base lets the
    // conditional compile. The last probe becomes a child of the scrolled window, the others are
    // its siblings and may cover it.
    UiComposite* parent = i == 3 ? static_cast<UiComposite*>(window) : ui.shell();
    probes.push_back(new Probe(parent, {40 * i, 30 * i, 90, 70}));
    probes.back()->setBackColor(uiRgb(60 * i, 255 - 60 * i, 128));
  }
  ui.Show();

  std::mt19937 random(3);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  for (int step = 0; step < 60; ++step) {
    Probe* probe = probes[below(probes.size())];
    switch (step % 4) {
      case 0:
        probe->move(below(300) - 20, below(200) - 20);
        break;
      case 1:
        ui.app()->command(probe, ID_TOGGLESHOWN);
        break;
      case 2:
        // Subtracting the offset turns a point of the window into one of the content, so the spot
        // lands in sight however far the window has scrolled.
        window->MoveSpot(UiPoint{below(200), below(160)} - window->offset);
        // Going on into the scroll leaves the spot's repaint pending while the pixels move, so the
        // marked areas must move along.
        [[fallthrough]];
      default:
        // Both distances range from -30 to 30, and about every third scroll is purely sideways.
        window->Scroll(window->area(), below(61) - 30, below(3) == 0 ? 0 : below(61) - 30);
    }
    // Half of the time a second scroll follows at once, before the areas opened by the first have
    // been brought up to date by this test.
    if (below(2) == 0) window->Scroll(window->area(), below(21) - 10, below(21) - 10);
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(, WindowScrolling, testing::Values(0, FLAG_BUFFERED));

TEST(Window, ReparentedWindowLeavesNoTrace) {
  TestUi ui;
  auto* left = new Probe(ui.shell(), {0, 0, 100, 100});
  auto* right = new Probe(ui.shell(), {200, 0, 100, 100});
  auto* child = new Probe(left, {10, 10, 30, 30});
  child->setBackColor(kRed);
  ui.Show();
  // The child keeps its position of (10, 10) under the new parent, so (20, 20) in the right window
  // is inside it.
  child->reparent(right);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  EXPECT_EQ(ui.ColorAt(*right, {20, 20}), kRed);
  // The right window is now the child's parent, so this would close a loop in the tree. The death
  // test runs the call in a process of its own, and the windows here stay as they are.
  EXPECT_DEATH(right->reparent(child), "new parent is child of window");
}

TEST(Window, CrossingsClicksAndGrabs) {
  TestUi ui;
  MessageLog log;
  auto* outer = new Probe(ui.shell(), {0, 0, 100, 100}, &log, 1);
  auto* inner = new Probe(outer, {10, 10, 50, 50}, &log, 2);
  auto* other = new Probe(ui.shell(), {200, 0, 100, 100}, &log, 3);
  ui.Show();
  ui.MoveTo(*inner);
  // Entering goes from the outside in, so the parent hears of the pointer before its child.
  EXPECT_THAT(Ids(log.Take({SEL_ENTER})), ElementsAre(1, 2));
  ui.MoveTo(*other);
  // Leaving goes the other way: inner, then outer, and only then is the new window entered.
  EXPECT_THAT(Ids(log.Take({SEL_ENTER, SEL_LEAVE})), ElementsAre(2, 1, 3));
  EXPECT_TRUE(other->isUnderCursor());

  // A reference to the application's own record, so the checks below see the values of the latest
  // event without fetching it again.
  const UiEvent& event = ui.app()->getEventRecord();
  ui.Click(*other);
  ui.Wait(200);
  ui.Click(*other);
  EXPECT_EQ(event.clickCount, 2);
  // A pause of 200 still made a double click; after 500 the count starts again at one.
  ui.Wait(500);
  // The button stays down from here, and the window under the pointer keeps the grab through the
  // moves below.
  ui.ButtonDown();
  EXPECT_EQ(event.clickCount, 1);

  log.Take();
  ui.MoveTo(*inner);
  ui.MoveTo(*outer, {2, 2});
  EXPECT_TRUE(event.movedFar);
  // The moves still go to the window that was pressed, in its own coordinates: it starts at x =
  // 200, so the pointer at x = 2 is at 2 - 200 = -198.
  EXPECT_EQ(event.windowPoint(), (UiPoint{-198, 2}));
  ui.ButtonUp();
  // Both messages belong to the grabbing window. The pointer passed over inner and outer, but
  // neither was told.
  EXPECT_THAT(Ids(log.Take({SEL_ENTER, SEL_LEAVE, SEL_LEFTBUTTONRELEASE})), ElementsAre(3, 3));
  EXPECT_FALSE(other->grabbed());
}

// A window that notes the keyboard layouts that it is told about.
class LayoutWatcher : public UiWindow {
  UI_CLASS(LayoutWatcher);

 public:
  explicit LayoutWatcher(UiComposite* parent) : UiWindow(parent) {}
  UiResult onKeymap(const UiMessage& message) {
    // A message without data is kept as a question mark, so the number of entries still equals the
    // number of messages.
    layouts.push_back(message.data ? message.as<UiString>() : UiString(u"?"));
    return 1;
  }
  std::vector<UiString> layouts;

 private:
  LayoutWatcher() = default;
};
UI_DEFINE_CLASS(LayoutWatcher, UiWindow, on<&LayoutWatcher::onKeymap>(SEL_KEYMAP));

TEST(Window, KeysSayWhetherAModifierFollowsAnotherKey) {
  TestUi ui;
  MessageLog log;
  std::vector<std::pair<UiMessageType, bool>> seen;
  log.answer = [&](const UiMessage& message) {
    if (message.type() == SEL_KEYPRESS || message.type() == SEL_KEYRELEASE) {
      // The state holds many bits; comparing with zero reduces it to whether this one is set.
      seen.emplace_back(message.type(), (message.event().state & STATE_MODIFIERKEY) != 0);
    }
    return 0;
  };
  auto* probe = new Probe(ui.shell(), {0, 0, 50, 50}, &log);
  auto* watcher = new LayoutWatcher(ui.shell());
  ui.Show();
  probe->setFocus();
  ui.RunToIdle();
  ui.Click(*probe);
  // A down, Shift down, Shift up, A up.
  ui.Press({Key::kA, Key::kLeftShift});
  // Both Shift events come while A is held and directly after another key event, so they carry the
  // flag. The events of A itself do not.
  EXPECT_THAT(seen, ElementsAre(std::pair(SEL_KEYPRESS, false), std::pair(SEL_KEYPRESS, true),
                                std::pair(SEL_KEYRELEASE, true), std::pair(SEL_KEYRELEASE, false)));
  // After a release, or a click, Shift is a key like any other.
  seen.clear();
  ui.Press(Key::kLeftShift);
  ui.Click(*probe);
  ui.Press(Key::kLeftShift);
  // Shift going down follows a release or a click and carries no flag; Shift coming up follows its
  // own press and does.
  EXPECT_THAT(seen, ElementsAre(std::pair(SEL_KEYPRESS, false), std::pair(SEL_KEYRELEASE, true),
                                std::pair(SEL_KEYPRESS, false), std::pair(SEL_KEYRELEASE, true)));

  // A switch of the keyboard layout reaches every window, with a bell.
  const int beeps = ui.console().beep_count();
  ui.Press({Key::kLeftControl, Key::kLeftShift});
  ui.Press({Key::kLeftControl, Key::kLeftShift});
  EXPECT_EQ(ui.console().beep_count(), beeps + 2);
  ASSERT_THAT(watcher->layouts, SizeIs(2));
  // Two presses make two switches, and the layouts must differ, or the second switch would have
  // changed nothing.
  EXPECT_NE(watcher->layouts[0], watcher->layouts[1]);
}

TEST(Window, TabWalksTheFocusAndWrapsAround) {
  TestUi ui;
  auto* group = new Probe(ui.shell(), {0, 0, 100, 100});
  auto* first = new Probe(group, {0, 0, 10, 10});
  (new Probe(group, {20, 0, 10, 10}))->disable();
  auto* second = new Probe(group, {40, 0, 10, 10});
  auto* third = new Probe(ui.shell(), {200, 0, 10, 10});
  ui.Show();
  // The focus is checked before Tab is pressed, so the first round tests where Show() put it. The
  // disabled probe between first and second is passed over, and the fourth round proves the wrap.
  for (UiWindow* expected : {first, second, third, first}) {
    EXPECT_EQ(ui.shell()->getKeyFocusWindow(), expected);
    ui.Press(Key::kTab);
  }
  // The loop's last Tab moved the focus on to second. Going back twice leads to first and then,
  // around the start, to third.
  ui.Press({Key::kLeftShift, Key::kTab});
  ui.Press({Key::kLeftShift, Key::kTab});
  EXPECT_TRUE(third->hasFocus());
  EXPECT_FALSE(first->hasFocus());
}

TEST(Window, InitialAndDefaultWindowsAreOnePerShell) {
  TestUi ui;
  auto* first = new Probe(ui.shell(), {0, 0, 10, 10});
  auto* second = new Probe(ui.shell(), {20, 0, 10, 10});
  auto* group = new Probe(ui.shell(), {40, 0, 30, 30});
  auto* inner = new Probe(group, {0, 0, 10, 10});
  UiWindow* shell = ui.shell();
  EXPECT_EQ(shell->findInitialFocus(), first) << "the earliest that can take the focus";
  inner->setInitial();
  EXPECT_EQ(shell->findInitialFocus(), inner);
  // The mark moves from one window to another, even though the two have different parents.
  second->setInitial();
  EXPECT_FALSE(inner->isInitial());
  EXPECT_EQ(shell->findInitialFocus(), second);
  // With no window marked, the search falls back to the earliest one that can take the focus.
  second->setInitial(false);
  EXPECT_EQ(shell->findInitialFocus(), first);

  EXPECT_EQ(shell->findDefault(), nullptr);
  inner->setDefault(DEFAULT_ON);
  first->setDefault(DEFAULT_ON);
  EXPECT_FALSE(inner->isDefault());
  EXPECT_EQ(shell->findDefault(), first);
  // DEFAULT_REPAINT does not make the window the default; the first one keeps that role.
  second->setDefault(DEFAULT_REPAINT);
  EXPECT_EQ(shell->findDefault(), first);
  first->setDefault(DEFAULT_OFF);
  // Unlike the initial focus, the default has no fallback: once it is switched off there is none.
  EXPECT_EQ(shell->findDefault(), nullptr);
}

TEST(Window, ReturnReachesTheDefaultButtonAndHotKeysTheirWindow) {
  TestUi ui;
  MessageLog typed, pressed;
  // Both logs claim every message as handled. The default button still gets Return although the
  // focused field would have accepted it.
  typed.answer = pressed.answer = [](const UiMessage&) { return 1; };
  auto* field = new Probe(ui.shell(), {0, 0, 10, 10}, &typed);
  auto* button = new Probe(ui.shell(), {20, 0, 10, 10}, &pressed);
  button->setDefault();
  ui.Show();
  ui.Press(Key::kEnter);
  EXPECT_THAT(pressed.Take({SEL_KEYPRESS}), SizeIs(1));
  // With this flag the focused field keeps Return for itself, and neither the press nor the
  // release gets to the button.
  field->setFlag(FLAG_CONSUMES_RETURN);
  ui.Press(Key::kEnter);
  EXPECT_THAT(pressed.Take({SEL_KEYPRESS, SEL_KEYRELEASE}), IsEmpty());

  // The field must stop claiming keys, or they would end there and never come to the accelerator
  // table.
  typed.answer = nullptr;
  ui.shell()->getAccelTable()->addAccelerator(uihotkeyfromlabel(u"&Файл"), &pressed,
                                              uiSelector(SEL_COMMAND, 7));
  // On the Russian layout Ф lies on the A key. A alone must not fire the hot key, so a single
  // command is expected for the two presses.
  ui.Press(Key::kA);
  ui.Press({Key::kLeftAlt, Key::kA});
  EXPECT_THAT(Ids(pressed.Take({SEL_COMMAND})), ElementsAre(7));
}

TEST(Window, DeletingTheWindowInUseLeavesNothingBehind) {
  TestUi ui;
  MessageLog log;
  auto* doomed = new Probe(ui.shell(), {0, 0, 100, 100}, &log);
  ui.Show();
  const UiDragType types[] = {kUiStringType};
  // The window is tied in as many ways as possible before it goes: it owns the selection, has a
  // timeout running, lies under the pointer and holds the pressed button.
  doomed->acquireSelection(types);
  ui.app()->setActiveWindow(ui.shell());
  ui.app()->addTimeout(10, doomed, 0);
  ui.MoveTo(*doomed);
  ui.ButtonDown();
  // Deletes the shell along with its child. From here on the test may go only through ui and the
  // application, not through doomed or the shell.
  ui.app()->command(ui.shell(), ID_DELETE);

  // Each of these events would have gone to the deleted window: the release to the grab, the key
  // to the focus, the move to the window last entered. The wait of 20 outlasts the timeout of 10.
  ui.ButtonUp();
  ui.Press(Key::kA);
  ui.MoveTo(150, 150);
  ui.Wait(20);
  EXPECT_EQ(ui.app()->getSelectionWindow(), nullptr);
  EXPECT_EQ(ui.app()->getActiveWindow(), ui.app()->getRootWindow());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Window, DeletedTargetIsFatal) {
  TestUi ui;
  // The temporary target dies at the end of this statement, so the window is left with a pointer
  // to a deleted object on purpose.
  auto* window = new Probe(ui.shell(), {}, std::make_unique<UiObject>().get());
  EXPECT_DEATH(window->forceRefresh(), "references a deleted target");
}

TEST(Window, ChangeDrivenWindowsAskOnlyAfterAChange) {
  TestUi ui;
  MessageLog log;
  int asked = 0;
  log.answer = [&](const UiMessage& message) {
    // The comparison counts as 0 or 1, so only update requests are added.
    asked += message.type() == SEL_UPDATE;
    return 0;
  };
  auto* panel = new Probe(ui.shell(), {0, 0, 50, 50});
  panel->enableChangeUpdates();
  auto* leaf = new UiWindow(panel);
  leaf->setTarget(&log);
  leaf->enableChangeUpdates();
  ui.Show();
  // Showing the windows asks once without any change having been announced.
  EXPECT_EQ(asked, 1);
  // The change is announced to the panel, yet it is the leaf inside it that asks. The first
  // updateAll() uses the change up, so the second one asks nothing and the total is 2.
  ui.app()->send(panel, SEL_CHANGED, ID_PENDING_CHANGES, uiToData(4));
  ui.app()->updateAll();
  ui.app()->updateAll();
  EXPECT_EQ(asked, 2);
}

TEST(Window, ClipboardAndDragHandDataOver) {
  TestUi ui;
  MessageLog source_log, target_log;
  auto* source = new Probe(ui.shell(), {0, 0, 50, 50}, &source_log);
  auto* target = new Probe(ui.shell(), {100, 0, 50, 50}, &target_log);
  ui.Show();
  // The text is handed over on demand: owning the clipboard or a drag stores nothing, and the
  // source supplies the data when a request arrives.
  source_log.answer = [&](const UiMessage& message) {
    if (message.type() == SEL_CLIPBOARD_REQUEST || message.type() == SEL_DND_REQUEST) {
      source->setDNDText(ORIGIN_CLIPBOARD, message.event().dragType, u"Архив");
    }
    return 0;
  };
  const UiDragType types[] = {ui.app()->registerDragType(kUiTextTypeName)};
  // Nobody owns the clipboard yet, so there is no value at all, which is not the same as an empty
  // text.
  EXPECT_EQ(target->getDNDText(ORIGIN_CLIPBOARD, types[0]), std::nullopt);
  source->acquireClipboard(types);
  EXPECT_EQ(target->getDNDText(ORIGIN_CLIPBOARD, types[0]), u"Архив");
  target->acquireClipboard(types);
  EXPECT_THAT(source_log.Take({SEL_CLIPBOARD_LOST}), SizeIs(1));

  std::optional<UiString> dropped;
  target_log.answer = [&](const UiMessage& message) {
    // The target has to accept during the motion; didAccept() reports that answer to the source
    // before the drop.
    if (message.type() == SEL_DND_MOTION) target->acceptDrop();
    if (message.type() == SEL_DND_DROP) dropped = target->getDNDText(ORIGIN_DRAG, types[0]);
    return 0;
  };
  source->beginDrag(types);
  // The drag is steered in root coordinates, since source and target have different origins.
  const UiPoint over = target->translateToRoot({5, 5});
  source->handleDrag(over.x, over.y, DRAG_MOVE);
  EXPECT_EQ(source->didAccept(), DRAG_MOVE);
  source->endDrag();
  EXPECT_EQ(dropped, u"Архив");
}

TEST(Window, ContextHelpClimbsToTheFirstTopic) {
  TestUi ui;
  auto* panel = new Probe(ui.shell(), {5, 6, 50, 50});
  auto* child = new Probe(panel, {1, 1, 10, 10});
  ui.shell()->registerButton(1, panel, 77);
  ui.Show();
  ui.app()->command(child, ID_CONTEXT_HELP);
  ASSERT_THAT(ui.requests, SizeIs(1));
  EXPECT_EQ(ui.requests[0].context_topic, 77);
  // Both the topic and the position come from the panel, the window where the search ended, and
  // not from the child that was asked.
  EXPECT_EQ(ui.requests[0].position, panel->translateToRoot({}));
}

// The key names the named windows from the top-level window down, whatever lies between.
TEST(Window, SettingsKeysJoinTheNamedLevelsBelowTheTopWindow) {
  TestUi ui;
  ui.shell()->setName(u"Main");
  auto* split = new Probe(ui.shell(), {0, 0, 200, 200});
  auto* unnamed = new Probe(split, {0, 0, 100, 100});
  auto* list = new Probe(unnamed, {0, 0, 50, 50});
  list->setName(u"list");
  EXPECT_EQ(UiWindowSettings(*list).key(), u"Main.list");
  split->setName(u"split");
  EXPECT_EQ(UiWindowSettings(*list).key(), u"Main.split.list");
  ui.shell()->setName(u"");
  // A top window with an empty name drops out together with its dot.
  EXPECT_EQ(UiWindowSettings(*list).key(), u"split.list");
  // The window itself needs a name; named windows above it are not enough.
  EXPECT_FALSE(UiWindowSettings(*unnamed).valid());
}

TEST(Window, NamedWindowKeepsItsGeometry) {
  TestUi ui;
  ui.shell()->setName(u"Main");
  auto* frame = new Probe(ui.shell(), {0, 0, 200, 200});
  auto* list = new Probe(frame, {7, 8, 90, 60});
  list->setName(u"list");
  EXPECT_EQ(UiWindowSettings(*list).key(), u"Main.list");
  EXPECT_FALSE(UiWindowSettings(*frame).valid());
  ui.Show();
  // Only the platform window goes, and the geometry is stored under Main.list on the way. The
  // object lives on, so its bounds can still be compared below.
  list->destroy();

  // Starts with empty bounds, so a match can come only from the stored values. The name has to be
  // set before create(), because it forms the key that is looked up.
  auto* again = new Probe(frame, {});
  again->setName(u"list");
  again->create();
  EXPECT_EQ(again->bounds(), list->bounds());
}

TEST(Window, NegativeSizeInTheSettingsIsTakenAsNone) {
  TestUi ui;
  ui.shell()->setName(u"Main");
  ui.Show();
  auto* list = new Probe(ui.shell(), {5, 5, 40, 30});
  list->setName(u"list");
  UiWindowSettings settings(*list);
  // Written before create(), which reads them. A negative width or height becomes 0, while the
  // position, for which nothing was written, stays at (5, 5).
  settings.writeInt(u"Width", -70000);
  settings.writeInt(u"Height", -1);
  list->create();
  EXPECT_EQ(list->bounds(), (UiRectangle{5, 5, 0, 0}));
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

class Popup : public testing::Test {
 protected:
  // The members are initialised in the order of their declaration before this body runs. TestUi
  // must stay first, since both windows are made in its shell.
  Popup() {
    ui.Show();
    popup->create();
  }
  bool Open() {
    // The popup asks for columns 790 to 889 and must be moved left to fit on the screen.
    popup->openAt(nullptr, 790, 20, 100, 14);
    return ui.app()->runPopup(popup) == 0;
  }

  TestUi ui;
  MessageLog log;
  Probe* below = new Probe(ui.shell(), {0, 0, 50, 50}, &log, 1);
  UiPopup* popup = new UiPopup(ui.shell());
};

TEST_F(Popup, SharesRoomAndStaysOnTheScreen) {
  for (int i = 0; i < 4; ++i) (new Probe(popup, {}))->setLayoutHints(LAYOUT_FILL_Y);
  // The fixture created the popup while it was still empty; the children added since need this
  // second call.
  popup->create();
  popup->openAt(nullptr, 790, 20, 100, 14);
  std::vector<int> heights;
  for (UiWindow* child : popup->children()) heights.push_back(child->getHeight());
  // The borders take 2 + 2 of the 14 rows, which leaves 10 for four children. That is 2.5 each,
  // and the carried half makes every second one a pixel taller.
  EXPECT_THAT(heights, ElementsAre(2, 3, 2, 3));
  // Moved left from 790 to 700, so that 700 + 100 ends at column 800; the size is kept.
  EXPECT_EQ(popup->bounds(), (UiRectangle{700, 20, 100, 14}));
}

TEST_F(Popup, ClickOutsideClosesItAndActsOnWhatIsThere) {
  // Runs inside the popup's own event loop. The popup holds the pointer only while it is outside,
  // where it has to notice the click that closes it.
  ui.WhenIdle([&] {
    ui.MoveTo(*popup);
    EXPECT_FALSE(popup->grabbed());
    ui.MoveTo(*below);
    EXPECT_TRUE(popup->grabbed());
    ui.Click(*below);
  });
  EXPECT_TRUE(Open());
  EXPECT_THAT(Ids(log.Take({SEL_LEFTBUTTONPRESS})), ElementsAre(1));
}

TEST_F(Popup, AnyOtherClickOutsideAsksForTheContextThere) {
  for (const support::MouseButton button :
       {support::MouseButton::kRight, support::MouseButton::kMiddle}) {
    ui.WhenIdle([&] { ui.Click(*below, button); });
    EXPECT_TRUE(Open());
    // One press per round arrives, whichever button was used. All three kinds are asked for, so an
    // extra message of another kind would show.
    EXPECT_THAT(Ids(log.Take({SEL_RIGHTBUTTONPRESS, SEL_MIDDLEBUTTONPRESS, SEL_LEFTBUTTONPRESS})),
                ElementsAre(1));
    EXPECT_FALSE(popup->shown());
  }
}

TEST_F(Popup, ClickOutsideDoesNotGetPastAModalDialog) {
  auto* dialog = new UiShell(ui.shell(), 0, {600, 400, 50, 50});
  // The popup still closes on the click, as Open() returns, but the window under the pointer is
  // shut off by the dialog.
  ui.app()->beginModalFor(dialog);
  ui.WhenIdle([&] { ui.Click(*below); });
  EXPECT_TRUE(Open());
  EXPECT_THAT(log.Take({SEL_LEFTBUTTONPRESS}), IsEmpty());
}

TEST_F(Popup, TheReleaseOfThePressThatOpenedItClosesItOnlyAfterADrag) {
  for (const bool drag : {false, true}) {
    ui.MoveTo(*below);
    // The button is down before the popup opens, so the release belongs to a press that the popup
    // never saw.
    ui.ButtonDown();
    ui.WhenIdle([&] {
      if (drag) ui.MoveTo(*below, {2, 2});
      ui.ButtonUp();
      EXPECT_EQ(popup->shown(), !drag) << drag;
      // Without a drag the popup is still open here and has to be closed by hand, or Open() would
      // wait forever.
      ui.app()->command(popup, ID_UNPOST);
    });
    EXPECT_TRUE(Open());
  }
}

TEST_F(Popup, LettersAreHotKeysAndEscapeCloses) {
  popup->setAccelTable(std::make_unique<UiAccelTable>());
  // Registered with Alt, yet inside the popup the bare letter is enough. With Control it does not
  // count, so just one command arrives.
  popup->getAccelTable()->addAccelerator(uiHotKey('a', STATE_ALT), &log,
                                         uiSelector(SEL_COMMAND, 9));
  ui.WhenIdle([&] {
    ui.Press(Key::kA);
    ui.Press({Key::kLeftControl, Key::kA});
    ui.Press(Key::kEscape);
  });
  EXPECT_TRUE(Open());
  EXPECT_THAT(Ids(log.Take({SEL_COMMAND})), ElementsAre(9));
  EXPECT_FALSE(popup->grabbed() || popup->grabbedKeyboard());
}

// A leaf that asks for a size of its own.
class Sized : public UiWindow {
 public:
  Sized(UiComposite* parent, int width, int height, uint32_t options = 0)
      : UiWindow(parent, options, {0, 0, width, height}), width_(width), height_(height) {
    setFlag(FLAG_SHOWN);
  }
  // Reports the size given at construction, whatever size a layout has assigned since.
  int getDefaultWidth() override { return width_; }
  int getDefaultHeight(int) override { return height_; }

 private:
  int width_, height_;
};

TEST_F(Popup, SizesItselfFromWhatItShows) {
  const auto size = [](const UiWindow& window) {
    return std::pair(window.getWidth(), window.getHeight());
  };
  // Stacked, within a border of two pixels.
  new Sized(popup, 30, 10);
  new Sized(popup, 50, 12);
  (new Sized(popup, 90, 90))->hide();
  popup->create();
  // Asked for 0 x 1, the popup takes its own size: the widest child is 50, plus 4 for the border,
  // and the heights are 10 + 12 + 4. The hidden child of 90 x 90 does not count.
  popup->openAt(nullptr, 10, 10, 0, 1);
  EXPECT_EQ(size(*popup), std::pair(54, 26));
  popup->dismiss();
  popup->setAutoSize(true);
  // With automatic size even a usable request of 300 x 300 gives way to the content.
  popup->openAt(nullptr, 10, 10, 300, 300);
  EXPECT_EQ(size(*popup), std::pair(54, 26));
  popup->dismiss();

  auto* row = new UiPopup(ui.shell(), FRAME_RAISED | FRAME_THICK | POPUP_ROW_LAYOUT |
                                          PACK_UNIFORM_WIDTH | POPUP_AUTO_SIZE);
  std::vector<UiWindow*> cells = {new Sized(row, 30, 10), new Sized(row, 50, 12),
                                  new Sized(row, 7, 3, LAYOUT_FIX_WIDTH)};
  row->create();
  row->openAt(nullptr, 10, 10, 0, 0);
  // Each of the three cells gets room for the widest, 50, even the one with a fixed width. That
  // one stays 7 wide itself, but like the others it is stretched to the row's height of 12.
  EXPECT_EQ(size(*row), std::pair(3 * 50 + 4, 16));
  std::vector<std::pair<int, int>> sizes;
  for (const UiWindow* cell : cells) sizes.push_back(size(*cell));
  EXPECT_THAT(sizes, ElementsAre(std::pair(50, 12), std::pair(50, 12), std::pair(7, 12)));
  row->dismiss();

  auto* empty = new UiPopup(ui.shell(), FRAME_RAISED | FRAME_THICK | POPUP_AUTO_SIZE);
  (new Sized(empty, 20, 20))->hide();
  empty->create();
  empty->openAt(nullptr, 10, 10, 0, 0);
  // With nothing visible inside, only the two pixels of border on each side remain.
  EXPECT_EQ(size(*empty), std::pair(4, 4));
  empty->dismiss();
}

}  // namespace
