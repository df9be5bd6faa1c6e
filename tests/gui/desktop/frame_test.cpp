/*
 * Puts main windows and dialogs into the frames of a desktop root and checks how they are placed,
 * activated, dragged, minimised, closed, saved and deleted. A window's own bounds are those of its
 * content in screen coordinates; the frame lies around them, wider by a border on each side and
 * taller by the caption as well. A dialog's execute() returns only when the dialog ends, so a test
 * first queues its checks and the closing key or click with WhenIdle(), and they run inside the
 * dialog's loop. The screen is 800 x 600 until a test sets another mode.
 */
#include "gui/desktop/top_window.h"

#include <gmock/gmock.h>

#include "gui/base/settings.h"
#include "gui/desktop/mdi.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/widgets/button.h"
#include "support/ui/test_ui.h"

namespace {

using support::TestUi;

// The root made here is what gives top-level windows their frames; with default options they stand
// bare, as the shadow test at the end shows.
support::TestUiOptions desktop() { return {.parts = {.make_root = uiMakeRootWindow}}; }

// A main window shown in its frame where it stands.
UiMainWindow* ShowWindow(TestUi& ui, const UiString& title, const UiRectangle& bounds) {
  // `bounds` are the content's, and PLACEMENT_NONE leaves them as given, so the frame starts above
  // and to the left of them. The callers delete the window themselves.
  auto* window = new UiMainWindow(ui.app(), title, nullptr, nullptr, DECOR_ALL, bounds);
  window->create();
  window->show(PLACEMENT_NONE);
  return window;
}

TEST(FramedDialog, ExecutesInAFrameAndReturnsTheCodeOfItsEnd) {
  TestUi ui(desktop());
  UiDialogBox dialog(ui.app(), u"Проверка архива", nullptr, nullptr, DECOR_TITLE, {0, 0, 300, 120});
  auto* ok = new UiButton(&dialog, u"Готово", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
                          FRAME_RAISED | FRAME_THICK | LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT);
  (void)ok;
  // The frame has to be looked at from in here: it exists while the dialog runs and is gone, a
  // null pointer, once execute() has returned.
  ui.WhenIdle([&] {
    ui.Screenshot("dialog");
    ASSERT_NE(dialog.getFrame(), nullptr);
    EXPECT_TRUE(dialog.getFrame()->shown());
    // Centred on the screen, with the frame around the content.
    EXPECT_EQ(dialog.getX(), (800 - 300) / 2);
    ui.Click(*ok);
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 1);
  EXPECT_EQ(dialog.getFrame(), nullptr);

  // The second run shows that a dialog can be executed again after its frame is gone. Escape ends
  // it with 0, where the accepting button gave 1.
  ui.WhenIdle([&] { ui.Press(support::Key::kEscape); });
  EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), 0);
}

// A dialog run from a dialog: the inner one takes the keys while it is up, and the outer one has
// them back, on top and focused, when it ends.
TEST(FramedDialog, RunsADialogOfItsOwnAndTakesTheKeysBackAfterwards) {
  TestUi ui(desktop());
  UiDialogBox outer(ui.app(), u"Восстановление", nullptr, nullptr, DECOR_TITLE, {0, 0, 300, 150});
  UiDialogBox inner(&outer, u"Подтверждение", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  new UiButton(&outer, u"&Далее", nullptr, &outer, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM);
  new UiButton(&inner, u"&Да", nullptr, &inner, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM);
  // Neither 0 nor 1, so a run of the inner dialog that never came back would show in the last
  // check.
  int inner_code = -1;
  // Two loops are nested here. The first callback runs in the outer dialog's loop, and before it
  // blocks in inner.execute() it queues the second, which then runs in the inner dialog's loop.
  ui.WhenIdle([&] {
    ui.WhenIdle([&] {
      EXPECT_TRUE(inner.hasFocus());
      EXPECT_EQ(uiRootMDIClient(ui.app())->getActiveChild(), inner.getFrame());
      ui.Click(*outer.getFrame(), {20, 60});  // the outer one takes no clicks now
      EXPECT_TRUE(inner.hasFocus());
      // Enter presses the inner dialog's initial button, which accepts, so its code is 1.
      ui.Press(support::Key::kEnter);
    });
    inner_code = inner.execute();
    // Lets the activation and the focus settle on the outer dialog before they are checked and
    // Escape is pressed for it.
    ui.RunToIdle();
    EXPECT_TRUE(outer.hasFocus());
    EXPECT_EQ(uiRootMDIClient(ui.app())->getActiveChild(), outer.getFrame());
    ui.Press(support::Key::kEscape);
  });
  EXPECT_EQ(outer.execute(), 0);
  EXPECT_EQ(inner_code, 1);
}

TEST(FramedDialog, EscapeAsksTheTargetFirst) {
  TestUi ui(desktop());
  support::MessageLog log;
  UiDialogBox dialog(ui.app(), u"Удалить архив?", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  dialog.setTarget(&log);
  int refusals = 1;
  // The count goes down for SEL_CLOSE alone, because && skips the right side for other messages.
  // The first close sees 1 > 0 and is answered 1, a refusal; the second sees 0 > 0 and gets 0,
  // which lets the dialog end.
  log.answer = [&](const UiMessage& message) {
    return message.type() == SEL_CLOSE && refusals-- > 0 ? 1 : 0;
  };
  ui.WhenIdle([&] {
    ui.Press(support::Key::kEscape);  // refused: the dialog stays
    EXPECT_TRUE(dialog.shown());
    ui.Press(support::Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(), 0);
  EXPECT_THAT(log.TakeTypes({SEL_CLOSE}), testing::SizeIs(2));
}

// Relies on the order of the frame's children: the close button is the one just before the content
// window. A child put between them would break the tests that click it.
UiWindow* closeButton(UiMDIChild& frame) { return frame.contentWindow()->getPrev(); }

TEST(FramedMainWindow, ItsCloseButtonEndsTheProgramUnlessTheTargetObjects) {
  TestUi ui(desktop());
  support::MessageLog log;
  auto* window =
      new UiMainWindow(ui.app(), u"Stelvarin", nullptr, nullptr, DECOR_ALL, {0, 0, 400, 300});
  window->setTarget(&log);
  window->create();
  window->show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  EXPECT_EQ(ui.app()->getActiveWindow(), window);

  // An answer of 1 means that the target has dealt with the close itself, so the window stays.
  log.answer = [](const UiMessage& message) { return message.type() == SEL_CLOSE ? 1 : 0; };
  ui.Click(*closeButton(*window->getFrame()));
  EXPECT_TRUE(window->shown());
  EXPECT_THAT(log.TakeTypes({SEL_CLOSE}), testing::SizeIs(1));

  log.answer = nullptr;
  // With no answer set, the target no longer objects. The click is queued before run(), which then
  // returns 0 because the main window was closed.
  ui.WhenIdle([&] { ui.Click(*closeButton(*window->getFrame())); });
  EXPECT_EQ(ui.app()->run(), 0);
  // Alt+F4, which the host window's close button types, closes the window too.
  ui.WhenIdle([&] { ui.Press({support::Key::kLeftAlt, support::Key::kF4}); });
  EXPECT_EQ(ui.app()->run(), 0);
  // The client's close commands leave top-level frames alone.
  EXPECT_EQ(ui.app()->command(uiRootMDIClient(ui.app()), ID_MDI_CLOSE_ALL), 0);
  // Closing ended the two runs but did not destroy the window, which still has its frame. Deleting
  // it is what takes the frame out of the client.
  EXPECT_NE(window->getFrame(), nullptr);
  delete window;
  EXPECT_EQ(uiRootMDIClient(ui.app())->getMDIChildFirst(), nullptr);
}

TEST(FramedTopWindow, FollowsItsFrameWhenTheUserDragsAndResizesIt) {
  TestUi ui(desktop());
  auto* window = ShowWindow(ui, u"Окно", {100, 100, 300, 200});
  ui.RunToIdle();
  UiTopMDIChild* frame = window->getFrame();
  const int border = frame->getBorderWidth();
  const int caption = frame->captionHeight();
  // The frame's left edge is one border to the left of the content, its top a border and a caption
  // above it; the height gains two borders and one caption.
  EXPECT_EQ(frame->bounds(), (UiRectangle{100 - border, 100 - border - caption, 300 + 2 * border,
                                          200 + 2 * border + caption}));
  // A point halfway down the caption, below the top border: nearer the edge the press would resize
  // the frame instead of moving it.
  const UiPoint title = frame->translateToRoot({60, border + caption / 2});
  ui.Drag({title.x, title.y}, {title.x + 50, title.y + 30});
  EXPECT_EQ(window->bounds(), (UiRectangle{150, 130, 300, 200}));
  // The stored bounds and the position counted through the parents must agree after a drag, or the
  // window would believe itself elsewhere than its frame.
  EXPECT_EQ(window->translateToRoot({}), (UiPoint{150, 130}));

  // The bottom right corner, dragged far up and left, leaves the smallest content.
  const UiPoint corner = frame->translateToRoot({frame->getWidth() - 2, frame->getHeight() - 2});
  ui.Drag({corner.x, corner.y}, {10, 10});
  // The pointer ends left of and above the content's own corner at 150, 130, so the size asked for
  // is negative; 50 x 20 is where the content stops shrinking.
  EXPECT_EQ(window->getWidth(), 50);
  EXPECT_EQ(window->getHeight(), 20);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

TEST(FramedTopWindow, MinimisingHidesTheDialogsItOwnsAndRestoringBringsThemBack) {
  TestUi ui(desktop());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {50, 50, 500, 400});
  auto* dialog =
      new UiDialogBox(window, u"Ход работы", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
  // Created but not shown. It tells the dialogs that minimising hid from those that were hidden
  // already: restoring must bring back the first kind and leave this one alone.
  auto* hidden =
      new UiDialogBox(window, u"Скрытый", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
  window->create();
  dialog->create();
  hidden->create();
  window->show(PLACEMENT_NONE);
  dialog->show(PLACEMENT_OWNER);
  ui.RunToIdle();
  // 50 + 150 = 200: the dialog is centred on its owner, not on the screen, where it would stand at
  // 300.
  EXPECT_EQ(dialog->getX(), 50 + (500 - 200) / 2);

  window->minimize();
  ui.RunToIdle();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(dialog->shown());
  window->restore();
  ui.RunToIdle();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(dialog->shown());
  EXPECT_FALSE(hidden->shown());
  EXPECT_EQ(window->bounds(), (UiRectangle{50, 50, 500, 400}));
  delete window;
}

// A dialog that its owner's minimising ends stays closed when the owner comes back, and shows
// again when it is next run.
TEST(FramedDialog, EndsWhenItsOwnerIsMinimisedAndRunsAgainAfterwards) {
  TestUi ui(desktop());
  UiMainWindow* window = ShowWindow(ui, u"Окно", {50, 50, 500, 400});
  UiDialogBox dialog(window, u"Ход работы", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
  // Minimises the owner from inside the dialog's loop. The loop has to end, with the code of a
  // cancel, or execute() would wait for a dialog that nobody can see.
  ui.WhenIdle([&] { window->minimize(); });
  EXPECT_EQ(dialog.execute(), 0);
  // Unlike a dialog that was merely shown, one whose run has ended must not come back with its
  // owner: nothing would be waiting for its answer.
  window->restore();
  ui.RunToIdle();
  EXPECT_FALSE(dialog.shown());
  // Having been hidden by its owner must not stick to the dialog: the next run needs a frame
  // again, and a visible one.
  ui.WhenIdle([&] {
    ASSERT_NE(dialog.getFrame(), nullptr);
    EXPECT_TRUE(dialog.getFrame()->shown());
    ui.Press(support::Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(), 0);
  delete window;
}

TEST(FramedTopWindow, ItsWindowMenuMinimisesIt) {
  TestUi ui(desktop());
  auto* window = ShowWindow(ui, u"Окно", {100, 100, 300, 200});
  ui.RunToIdle();
  // The cast holds because desktop() makes the root with uiMakeRootWindow. The menu belongs to the
  // root and is the one that the frame opens, by key or by button.
  UiMenuPane* menu = static_cast<UiRootWindow*>(ui.app()->getRootWindow())->getWindowMenu();
  ui.Press({support::Key::kLeftAlt, support::Key::kSpace});
  ASSERT_TRUE(menu->shown());
  ui.Screenshot("window-menu");
  // Picked by its place in the menu, as is the item at index 2 further down, so a change in the
  // order of the menu has to be followed here.
  ui.Click(*menu->childAtIndex(3));  // "Свернуть"
  EXPECT_FALSE(menu->shown());
  EXPECT_TRUE(window->isMinimized());
  EXPECT_EQ(window->getPlacement().state, UiTopWindowPlacement::kMinimized);
  // The frame's first child is the button that opens the menu, and it can still be clicked while
  // the frame is minimised.
  ui.Click(*window->getFrame()->getFirst());  // the window-menu button
  ASSERT_TRUE(menu->shown());
  ui.Click(*menu->childAtIndex(2));  // "Восстановить"
  EXPECT_FALSE(window->isMinimized());
  EXPECT_EQ(window->bounds(), (UiRectangle{100, 100, 300, 200}));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

TEST(FramedTopWindow, PlacementKeepsTheFrameOnTheScreen) {
  TestUi ui(desktop());
  UiDialogBox big(ui.app(), u"Большой", nullptr, nullptr, DECOR_TITLE, {0, 0, 1000, 700});
  big.create();
  big.show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  // A content of 1000 x 700 cannot fit, so the frame is cut down to the whole screen, border and
  // caption included.
  EXPECT_EQ(big.getFrame()->bounds(), (UiRectangle{0, 0, 800, 600}));
  big.hide();

  UiDialogBox off(ui.app(), u"Сбоку", nullptr, nullptr, DECOR_TITLE, {700, 550, 200, 100});
  off.create();
  // The content would reach 700 + 200 = 900 across and 550 + 100 = 650 down. The frame is moved
  // back to the edges and not made smaller: the width below is still 200.
  off.show(PLACEMENT_KEEP);
  ui.RunToIdle();
  const UiRectangle frame = off.getFrame()->bounds();
  EXPECT_EQ(frame.right(), 800);
  EXPECT_EQ(frame.bottom(), 600);
  EXPECT_EQ(off.getWidth(), 200);
}

TEST(FramedTopWindow, AClickActivatesAFrameUnlessAModalDialogIsUp) {
  TestUi ui(desktop());
  auto* first = ShowWindow(ui, u"Первое", {50, 60, 300, 200});
  auto* second = ShowWindow(ui, u"Второе", {400, 60, 300, 200});
  ui.RunToIdle();
  UiRootMDIClient* client = uiRootMDIClient(ui.app());
  EXPECT_EQ(client->getActiveChild(), second->getFrame());
  // A spot in the caption of the active frame, taken as a sample so that the test names no fixed
  // colour. The two windows are of one size, so the same spot can be compared in both.
  const UiColor lit = ui.ColorAt(*second->getFrame(), {40, 10});
  ui.Click(*first, {10, 10});
  EXPECT_EQ(client->getActiveChild(), first->getFrame());
  EXPECT_TRUE(first->hasFocus() || ui.app()->getFocusWindow() == first);
  EXPECT_EQ(ui.ColorAt(*first->getFrame(), {40, 10}), lit);
  EXPECT_NE(ui.ColorAt(*second->getFrame(), {40, 10}), lit);

  UiDialogBox dialog(first, u"Вопрос", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  ui.WhenIdle([&] {
    EXPECT_EQ(client->getActiveChild(), dialog.getFrame());
    ui.Click(*second, {10, 10});  // refused while the dialog is up
    EXPECT_EQ(client->getActiveChild(), dialog.getFrame());
    ui.Screenshot("modal-dialog");
    ui.Press(support::Key::kEscape);
  });
  // When the modal dialog ends, the activation goes back to its owner, which had it before, and
  // not to the window that was clicked in vain.
  EXPECT_EQ(dialog.execute(), 0);
  EXPECT_EQ(client->getActiveChild(), first->getFrame());
  delete second;
  delete first;
}

TEST(FramedTopWindow, ASmallerScreenKeepsEveryFrameHalfInSight) {
  TestUi ui(desktop());
  auto* right = ShowWindow(ui, u"Справа", {650, 100, 120, 80});
  auto* full = ShowWindow(ui, u"Во весь экран", {10, 10, 200, 100});
  full->maximize();
  ui.RunToIdle();
  EXPECT_EQ(full->getFrame()->bounds(), (UiRectangle{0, 0, 800, 600}));
  // The change of mode moves the frames. In the new width of 640 the right window, whose content
  // began at 650, would be out of sight altogether.
  ASSERT_TRUE(ui.app()->setVideoMode({640, 480, 16}));
  ui.RunToIdle();
  const UiRectangle frame = right->getFrame()->bounds();
  // Half of the frame's width stays on the screen: its left edge stands that far in from the new
  // right edge, and the rest hangs over.
  EXPECT_EQ(frame.x, 640 - frame.w / 2);
  EXPECT_EQ(full->getFrame()->bounds(), (UiRectangle{0, 0, 640, 480}));
  // The content must have gone along with the frame and still start one border inside it.
  EXPECT_EQ(right->translateToRoot({}).x, frame.x + right->getFrame()->getBorderWidth());
  delete full;
  delete right;
}

TEST(FramedTopWindow, GoesWithTheApplicationWhenLeftStanding) {
  // Held by a pointer so that the whole toolkit can be destroyed while the window, its dialog and
  // their buttons still stand. Nothing is deleted by hand: the application has to free them in an
  // order that works for owner and owned alike.
  auto ui = std::make_unique<TestUi>(desktop());
  auto* window =
      new UiMainWindow(ui->app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  new UiButton(window, u"Кнопка");
  auto* dialog = new UiDialogBox(window, u"Диалог", nullptr, nullptr, DECOR_TITLE, {0, 0, 90, 60});
  new UiButton(dialog, u"Ещё");
  window->create();
  dialog->create();
  window->show(PLACEMENT_NONE);
  dialog->show(PLACEMENT_OWNER);
  ui->RunToIdle();
  ui.reset();  // under the address sanitizer: nothing is used after it is freed
}

TEST(FramedTopWindow, TheDialogsOfAWindowStayAboveItWhenItIsRaised) {
  TestUi ui(desktop());
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 400, 300});
  auto* dialog = new UiDialogBox(window, u"Ход", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
  auto* other =
      new UiMainWindow(ui.app(), u"Другое", nullptr, nullptr, DECOR_ALL, {450, 300, 300, 200});
  // The element type is spelled out because the pointers are to different classes. The order
  // matters too: `other` is shown last, so `window` is not the active one when it is clicked.
  for (UiTopWindow* each : std::initializer_list<UiTopWindow*>{window, dialog, other}) {
    each->create();
    each->show(PLACEMENT_OWNER);
  }
  ui.RunToIdle();
  // The dialog is centred on its owner and begins 100 pixels in, so this point hits the window
  // itself. Raising the window alone would bury the dialog.
  ui.Click(*window, {5, 5});
  EXPECT_EQ(uiRootMDIClient(ui.app())->getActiveChild(), window->getFrame());
  // The dialog's caption, inactive now, still shows above its window.
  EXPECT_EQ(ui.ColorAt(*dialog->getFrame(), {60, 12}), UiColor(ui.app()->getShadowColor()));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete other;
  delete window;
}

// Counts the back-end windows under `node` whose owner word names no live window.
int StaleNodes(const GrWindowNode& node) {
  // A node without an owner word is not counted as stale. The walk goes down from `node` through
  // its children and their siblings, never to the siblings of `node` itself.
  int stale = node.user_data && !UiObject::isAlive(UiApp::windowOfNode(&node)) ? 1 : 0;
  for (const GrWindowNode* child = node.first_child; child; child = child->next) {
    stale += StaleNodes(*child);
  }
  return stale;
}

int CountNodes(const GrWindowNode& node) {
  // Starts at one for the node itself: a node without children gives 1, one with two childless
  // children gives 3.
  int count = 1;
  for (const GrWindowNode* child = node.first_child; child; child = child->next) {
    count += CountNodes(*child);
  }
  return count;
}

// However a framed window goes, its frame and every back-end window of it go too, and no back-end
// window is left naming it.
TEST(FramedTopWindow, LeavesNoBackEndWindowBehindWhenDeleted) {
  TestUi ui(desktop());
  const GrWindowNode& screen = *grGetRootNode();
  UiMDIClient* client = uiRootMDIClient(ui.app());
  const int before = CountNodes(*client->node());  // its scroll bars
  UiMainWindow* shown = ShowWindow(ui, u"Окно", {100, 100, 300, 200});
  new UiButton(shown, u"Готово", nullptr, nullptr, 0, FRAME_RAISED | LAYOUT_SIDE_BOTTOM);
  auto* dialog = new UiDialogBox(shown, u"Ход", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
  dialog->create();
  dialog->show(PLACEMENT_OWNER);
  UiMainWindow* destroyed = ShowWindow(ui, u"Другое", {450, 300, 300, 200});
  ui.RunToIdle();
  // Makes sure that frames do show up in this count; without it, the equal counts at the end could
  // prove nothing.
  ASSERT_GT(CountNodes(*client->node()), before);
  // A window menu of the frame's own goes with it; the shared one stays.
  auto* own_menu = new UiMenuPane(destroyed);
  new UiMenuCommand(own_menu, u"Свернуть");
  destroyed->getFrame()->setWindowMenu(own_menu);
  own_menu->create();
  UiMenuPane* shared = static_cast<UiRootWindow*>(ui.app()->getRootWindow())->peekWindowMenu();
  ASSERT_NE(shared, nullptr);
  // One way for a window to go: its frame and back-end windows vanish while the object lives on.
  // The other way is the plain delete of `shown` below, with its frame still standing.
  destroyed->destroy();
  EXPECT_EQ(destroyed->getFrame(), nullptr);
  EXPECT_FALSE(UiObject::isAlive(own_menu));
  EXPECT_TRUE(UiObject::isAlive(shared));
  delete destroyed;
  delete shown;  // before the dialog it owns
  // Checked while the dialog still lives without its owner: its own back-end windows may remain,
  // but none may name the window just deleted.
  EXPECT_EQ(StaleNodes(screen), 0);
  // A window does not delete the dialogs it owns, so this one is still valid and is deleted here.
  delete dialog;
  ui.RunToIdle();
  EXPECT_EQ(StaleNodes(screen), 0);
  // The client is back to what it had before the first window was shown, with no active child
  // pointing at a frame that is gone.
  EXPECT_EQ(CountNodes(*client->node()), before);
  EXPECT_EQ(client->getMDIChildFirst(), nullptr);
  EXPECT_EQ(client->getActiveChild(), nullptr);
}

// Only its window closes a frame: the desktop's commands to close windows leave frames alone.
TEST(FramedTopWindow, TheDesktopsCloseCommandsLeaveFramesAlone) {
  TestUi ui(desktop());
  UiMainWindow* window = ShowWindow(ui, u"Окно", {100, 100, 300, 200});
  UiMainWindow* other = ShowWindow(ui, u"Другое", {450, 300, 300, 200});
  ui.RunToIdle();
  UiRootMDIClient* client = uiRootMDIClient(ui.app());
  // Makes a frame the active child, so that the command to close the active one has something it
  // could close. Both commands answer 0, not handled.
  client->setActiveChild(window->getFrame());
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ALL)), 0);
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ACTIVE)), 0);
  EXPECT_NE(window->getFrame(), nullptr);
  EXPECT_NE(other->getFrame(), nullptr);
  EXPECT_TRUE(window->shown() && other->shown());
  delete other;
  delete window;
}

// A shell that notes its activation.
class OwnedShell : public UiShell {
 public:
  using UiShell::UiShell;
  // Returns 0 even for the messages it notes, so to the sender they count as not handled and the
  // shell does not change what happens next.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() == SEL_SELECTED || message.type() == SEL_DESELECTED) {
      types.push_back(message.type());
    }
    return 0;
  }
  // In the order of arrival, which the test compares as well as the kinds.
  std::vector<UiMessageType> types;
};

// While a menu of a window is up, the windows it owns follow its frame's activation, and the menu
// itself taking over does not deactivate the frame.
TEST(FramedTopWindow, WhileAPopupIsUpItsOwnedWindowsFollowTheActivationOfItsFrame) {
  TestUi ui(desktop());
  UiMainWindow* window = ShowWindow(ui, u"Окно", {100, 100, 300, 200});
  UiMainWindow* other = ShowWindow(ui, u"Другое", {450, 300, 300, 200});
  auto* owned = new OwnedShell(window, 0, {0, 0, 40, 40});
  owned->create();
  ui.RunToIdle();
  UiRootMDIClient* client = uiRootMDIClient(ui.app());
  client->setActiveChild(window->getFrame());
  client->setActiveChild(other->getFrame());
  // The frame was activated and left again, but no popup was up, so the owned shell was told
  // nothing.
  EXPECT_THAT(owned->types, testing::IsEmpty());

  // Stands for a menu being up. The same two activations now reach the owned shell, as one
  // SEL_SELECTED and one SEL_DESELECTED.
  window->setShellState(true);
  client->setActiveChild(window->getFrame());
  client->setActiveChild(other->getFrame());
  EXPECT_THAT(owned->types, testing::ElementsAre(SEL_SELECTED, SEL_DESELECTED));

  client->setActiveChild(window->getFrame());
  // Activating the frame just now added a SEL_SELECTED; it is dropped so that the list shows only
  // what the next message causes.
  owned->types.clear();
  // With this flag the owned shell plays the menu. It is passed along as the window that takes
  // over, and the frame answers 0 and stays active.
  owned->setFlag(FLAG_POPUP);
  EXPECT_EQ(window->getFrame()->handle(nullptr, uiSelector(SEL_DESELECTED), owned), 0);
  EXPECT_TRUE(window->getFrame()->isActive());
  EXPECT_THAT(owned->types, testing::IsEmpty());
  window->setShellState(false);
  // The same message with the same popup, but the window no longer has a menu up: now the frame
  // does give up its activation. The flag alone does not hold it.
  EXPECT_EQ(window->getFrame()->handle(nullptr, uiSelector(SEL_DESELECTED), owned), 1);
  EXPECT_FALSE(window->getFrame()->isActive());
  delete owned;
  delete other;
  delete window;
}

TEST(FramedDialog, AButtonsHotLetterWorksWithoutAlt) {
  TestUi ui(desktop());
  UiDialogBox dialog(ui.app(), u"Заменить?", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  new UiButton(&dialog, u"&Yes", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | LAYOUT_SIDE_BOTTOM);
  // The focus starts on this button, so the letter `y` has to find the other one through the
  // dialog rather than through the focused widget.
  new UiButton(&dialog, u"&No", nullptr, &dialog, UiDialogBox::ID_CANCEL,
               FRAME_RAISED | FRAME_THICK | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM);
  ui.WhenIdle([&] { ui.Type(u"y"); });
  EXPECT_EQ(dialog.execute(), 1);
  ui.WhenIdle([&] { ui.Type(u"n"); });
  EXPECT_EQ(dialog.execute(), 0);
}

// F1 asks the focused widget first; one without help leaves it to the dialog's own topic.
TEST(FramedDialog, F1FallsBackOnTheDialogsHelpTopic) {
  TestUi ui(desktop());
  UiDialogBox dialog(ui.app(), u"Справка", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  // The topic is set on the dialog only. The button is the initial one and so is asked first, but
  // it has no help to give.
  dialog.setHelpTopic(42);
  new UiButton(&dialog, u"&Закрыть", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM);
  ui.WhenIdle([&] {
    ui.Press(support::Key::kF1);
    // Exactly one request: the button must not send one of its own before the dialog does. An
    // assertion, since the next lines read the first entry.
    ASSERT_EQ(ui.requests.size(), 1u);
    EXPECT_EQ(ui.requests[0].window, &dialog);
    EXPECT_EQ(ui.requests[0].shell_topic, 42);
    ui.Press(support::Key::kEscape);
  });
  EXPECT_EQ(dialog.execute(), 0);
}

TEST(FramedTopWindow, KeepsItsPlacementInTheSettingsAcrossRuns) {
  support::TestUiOptions options = desktop();
  options.make_registry = [] { return std::make_unique<UiRegistry>(u"Stelvarin", u"Test"); };
  TestUi ui(options);
  auto* window =
      new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {100, 100, 300, 200});
  // The name is the section under which the placement is stored, as the reads from `Main` below
  // show. It is set before create().
  window->setName(u"Main");
  window->create();
  window->show(PLACEMENT_NONE);
  // Places the frame and not the content, so 40, 50, 400, 250 are outer bounds, and these are what
  // is saved and restored further down.
  window->getFrame()->position(40, 50, 400, 250);
  window->maximize();
  ui.RunToIdle();
  window->destroy();  // writes the settings
  UiRegistry& registry = *ui.app()->getRegistry();
  EXPECT_EQ(registry.readIntEntry(u"Main", u"TopState", -1), 6);
  // The window was maximised when it was destroyed, yet the stored width is 400, that of its
  // normal state; otherwise restore() after the next start would have nothing to go back to.
  EXPECT_EQ(registry.readIntEntry(u"Main", u"Widthnormal", 0), 400);

  window->create();
  window->hide();
  // The saved placement wins over the one asked for here: the window comes up maximised although
  // PLACEMENT_OWNER was passed.
  window->show(PLACEMENT_OWNER);
  ui.RunToIdle();
  EXPECT_TRUE(window->isMaximized());
  window->restore();
  EXPECT_EQ(window->getFrame()->bounds(), (UiRectangle{40, 50, 400, 250}));

  window->minimize();
  window->saveSettings();
  EXPECT_EQ(registry.readIntEntry(u"Main", u"TopState", -1), 0);  // never starts minimised
  delete window;
}

// The window that fills the screen fills it again at the next start, though the screen has grown
// since the start that saved its placement.
TEST(FramedTopWindow, AskedToFillTheScreenItFillsTheScreenOfThisStart) {
  support::TestUiOptions options = desktop();
  options.make_registry = [] { return std::make_unique<UiRegistry>(u"Stelvarin", u"Test"); };
  TestUi ui(options);
  auto* window = new UiMainWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {0, 0, 700, 570});
  window->setName(u"Main");
  window->create();
  window->show(PLACEMENT_MAXIMIZED);
  ui.RunToIdle();
  EXPECT_EQ(window->getFrame()->bounds(), (UiRectangle{0, 0, 800, 600}));
  window->destroy();  // writes the settings
  // The mode changes while the window has no frame, so no live frame can be adjusted to it. The
  // new size has to come from the show() that follows and not from the saved 800 x 600.
  ASSERT_TRUE(ui.app()->setVideoMode({1024, 768, 24}));
  window->create();
  window->show(PLACEMENT_MAXIMIZED);
  ui.RunToIdle();
  EXPECT_EQ(window->getFrame()->bounds(), (UiRectangle{0, 0, 1024, 768}));
  delete window;
}

}  // namespace

namespace {

// The drop shadow falls from a top-level window's frame. A window standing alone on a bare root
// has no border, so it casts none: its right and bottom stay as the window under it painted them.
TEST(TopWindowShadow, FallsFromTheFrameOnlyAndNeverFromTheWindowInside) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "bare");
    // The default options make a bare root without frames, so the dialog's own bounds are then its
    // outer bounds.
    TestUi ui(framed ? desktop() : support::TestUiOptions{});
    // Under the dialog, a window of one plain colour.
    UiMainWindow* window = ShowWindow(ui, u"Окно", {100, 80, 400, 300});
    // Reaches from 180, 150 to 340, 230, well inside the window under it, so the points read to
    // its right and below it fall on that window's plain colour.
    UiDialogBox dialog(window, u"Сообщение", nullptr, nullptr, DECOR_TITLE, {180, 150, 160, 80});
    ui.WhenIdle([&] {
      const UiRectangle outer = framed ? dialog.getFrame()->bounds() : dialog.bounds();
      const int right = outer.x + outer.w;
      const int bottom = outer.y + outer.h;
      // Beside the window, under its right strip, and below it, under its bottom strip.
      const GrPoint beside{right + 2, outer.y + outer.h / 2};
      const GrPoint below{outer.x + outer.w / 2, bottom + 2};
      // Taken 20 pixels out, clear of the shadow, as the colour to compare with.
      const GrColor under = ui.ColorAt(right + 20, outer.y + outer.h / 2);
      // Two pixels out lies in the shadow: with a frame the colour must differ from the plain one,
      // without a frame it must be the same.
      EXPECT_EQ(ui.ColorAt(beside.x, beside.y) == under, !framed);
      EXPECT_EQ(ui.ColorAt(below.x, below.y) == under, !framed);
      // Past the shadow's five pixels the shell shows as it is.
      EXPECT_EQ(ui.ColorAt(right + 6, outer.y + outer.h / 2), under);
      ui.Screenshot(std::string("top_window_shadow_") + (framed ? "framed" : "bare"));
      ui.Press(support::Key::kEscape);
    });
    // PLACEMENT_NONE keeps the dialog where it was built; centring it could move the points read
    // above off the spot they were chosen for.
    dialog.execute(PLACEMENT_NONE);
    delete window;
  }
}

}  // namespace
