/*
 * Drives top-level windows, a dialog box and a main window on an 800 by 600 screen and checks
 * their sizes, placement and closing. Windows are made on a TestUi's application, created, then
 * shown or run, and their bounds are compared with exact rectangles. The calls that block,
 * execute() and run(), need their input queued with WhenIdle beforehand, because the steps run
 * inside the loop that they start. A close is refused through a MessageLog set as target, which
 * answers nonzero to SEL_CLOSE. Windows are deleted by hand while their TestUi still lives.
 */
#include "gui/desktop/top_window.h"

#include <gmock/gmock.h>

#include "gui/widgets/button.h"
#include "gui/widgets/frame.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;

TEST(TopWindow, PacksItsChildrenAndPlacesItselfOnTheScreen) {
  support::TestUi ui;
  auto* window = new UiTopWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {}, {}, 4, 0);
  new UiFrame(window, LAYOUT_SIDE_LEFT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 30, 20});
  new UiFrame(window, LAYOUT_SIDE_LEFT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 40, 20});
  // The two fixed widths with one horizontal spacing between them: 30 + 4 + 40 = 74.
  EXPECT_EQ(window->getDefaultWidth(), 74);
  window->resize(10, 10);
  EXPECT_EQ(window->getWidth(), 10);  // before creation anything goes
  window->create();
  window->resize(10, 10);
  EXPECT_EQ(window->bounds().w, UiTopWindow::kMinimumWidth);
  EXPECT_EQ(window->bounds().h, UiTopWindow::kMinimumHeight);

  window->resize(200, 100);
  // PLACEMENT_SCREEN centres the window: x is (800 - 200) / 2 = 300 and y is (600 - 100) / 2 =
  // 250.
  window->show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  EXPECT_EQ(window->bounds(), (UiRectangle{300, 250, 200, 100}));
  // The width of 1000 is cut to the screen's 800, which forces x to 0; y stays, since 500 + 50 is
  // still within 600.
  window->position(700, 500, 1000, 50);
  window->place(PLACEMENT_KEEP);
  EXPECT_EQ(window->bounds(), (UiRectangle{0, 500, 800, 50}));  // pulled onto the screen

  window->maximize();
  EXPECT_EQ(window->bounds(), (UiRectangle{0, 0, 800, 600}));
  EXPECT_EQ(window->getPlacement().state, UiTopWindowPlacement::kMaximized);
  window->restore();
  EXPECT_EQ(window->bounds(), (UiRectangle{0, 500, 800, 50}));
  window->minimize();
  EXPECT_FALSE(window->shown());
  window->restore();
  EXPECT_TRUE(window->shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  delete window;
}

// The uniform width is taken over every child, the uniform height over the shown ones only; a
// hidden child at the end of the list still costs the one before it its spacing.
TEST(TopWindow, GivesItsChildrenUniformSizes) {
  support::TestUi ui;
  auto* window = new UiTopWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {}, {}, 4, 6);
  auto* left =
      new UiFrame(window, LAYOUT_SIDE_LEFT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 30, 20});
  auto* right =
      new UiFrame(window, LAYOUT_SIDE_LEFT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 40, 25});
  auto* hidden =
      new UiFrame(window, LAYOUT_SIDE_LEFT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 90, 70});
  hidden->hide();
  EXPECT_EQ(window->getDefaultWidth(), 30 + 4 + 40 + 4);
  // The tallest shown child decides, so the hidden one's 70 does not count.
  EXPECT_EQ(window->getDefaultHeight(200), 25);

  left->setLayoutHints(LAYOUT_SIDE_TOP | LAYOUT_FIX_HEIGHT);
  // Without LAYOUT_FIX_HEIGHT the 25 given to this frame no longer holds, which leaves the left
  // frame's 20 as the uniform height.
  right->setLayoutHints(LAYOUT_SIDE_TOP);
  hidden->setLayoutHints(LAYOUT_SIDE_TOP | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  window->setPackingHints(PACK_UNIFORM_WIDTH | PACK_UNIFORM_HEIGHT);
  EXPECT_EQ(window->getPackingHints(), PACK_UNIFORM_WIDTH | PACK_UNIFORM_HEIGHT);
  window->create();
  window->position(10, 10, 300, 200);
  window->layout();
  EXPECT_EQ(left->bounds(), (UiRectangle{0, 0, 90, 20}));
  // The width of 90 comes from the hidden child, and y is the left frame's height plus the
  // vertical spacing, 20 + 6 = 26.
  EXPECT_EQ(right->bounds(), (UiRectangle{0, 26, 90, 20}));
  delete window;
}

TEST(TopWindow, KeepsAStoredPlacementForTheNextShow) {
  support::TestUi ui;
  auto* window = new UiTopWindow(ui.app(), u"Окно", nullptr, nullptr, DECOR_ALL, {5, 6, 70, 80});
  // A placement of kNone is ignored, bounds included.
  window->setPlacement({UiTopWindowPlacement::kNone, {1, 2, 3, 4}}, false);
  EXPECT_EQ(window->bounds(), (UiRectangle{5, 6, 70, 80}));
  window->setPlacement({UiTopWindowPlacement::kNormal, {100, 110, 120, 130}}, false);
  EXPECT_EQ(window->bounds(), (UiRectangle{100, 110, 120, 130}));
  // The bounds stored with kMaximized are those to restore to: show() maximizes in spite of
  // PLACEMENT_OWNER, and restore() then returns to them.
  window->setPlacement({UiTopWindowPlacement::kMaximized, {100, 110, 120, 130}}, false);
  window->create();
  window->show(PLACEMENT_OWNER);
  EXPECT_TRUE(window->isMaximized());
  window->restore();
  EXPECT_EQ(window->bounds(), (UiRectangle{100, 110, 120, 130}));
  delete window;
}

class Dialog : public testing::Test {
 protected:
  Dialog() {
    dialog = new UiDialogBox(ui.app(), u"Вопрос", nullptr, nullptr, DECOR_ALL, {0, 0, 240, 120},
                             UiPadding::all(8));
    ok = new UiButton(dialog, u"О&К", nullptr, dialog, UiDialogBox::ID_ACCEPT,
                      FRAME_RAISED | FRAME_THICK | BUTTON_DEFAULT | BUTTON_INITIAL |
                          LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT);
  }
  // Runs before the members are destroyed, so the dialog goes while the application exists. The
  // button is the dialog's child and is not deleted here.
  ~Dialog() override { delete dialog; }

  support::MessageLog log;
  support::TestUi ui;
  UiDialogBox* dialog = nullptr;
  UiButton* ok = nullptr;
};

TEST_F(Dialog, EscapeCancelsAndOkAccepts) {
  ui.WhenIdle([&] {
    EXPECT_TRUE(dialog->shown());
    // Centred on the screen: (800 - 240) / 2 = 280 and (600 - 120) / 2 = 240.
    EXPECT_EQ(dialog->bounds(), (UiRectangle{280, 240, 240, 120}));
    ui.Screenshot("dialog");
    ui.Press(Key::kEscape);
  });
  EXPECT_EQ(dialog->execute(), 0);
  // execute() leaves the window destroyed on the screen side but the object usable, so it can be
  // executed again below.
  EXPECT_FALSE(dialog->isCreated());

  // A target that keeps the dialog open against Escape; Return then presses OK.
  dialog->setTarget(&log);
  log.answer = [](const UiMessage& message) -> UiResult { return message.type() == SEL_CLOSE; };
  ui.WhenIdle([&] { ui.Press(Key::kEscape); });
  // A separate step, so that the Escape of the first one has been dealt with before the dialog is
  // checked.
  ui.WhenIdle([&] {
    EXPECT_TRUE(dialog->shown());
    ui.Press(Key::kEnter);
  });
  EXPECT_EQ(dialog->execute(PLACEMENT_SCREEN), 1);
}

TEST(MainWindow, ClosingEndsTheApplicationUnlessTheTargetKeepsIt) {
  support::TestUi ui;
  support::MessageLog log;
  auto* main =
      new UiMainWindow(ui.app(), u"Главное окно", nullptr, nullptr, DECOR_ALL, {0, 0, 300, 200});
  main->create();
  main->show();
  EXPECT_EQ(ui.app()->getActiveWindow(false), main);
  main->setTarget(&log);
  log.answer = [](const UiMessage& message) -> UiResult { return message.type() == SEL_CLOSE; };
  main->handle(nullptr, uiSelector(SEL_CLOSE));
  EXPECT_TRUE(main->shown());
  main->setTarget(nullptr);
  // With no target to refuse it, the close ends run() with 0.
  ui.WhenIdle([&] { main->handle(nullptr, uiSelector(SEL_CLOSE)); });
  EXPECT_EQ(ui.app()->run(), 0);
  delete main;
  // Compares addresses only: the application must have dropped its active window when that was
  // deleted.
  EXPECT_NE(ui.app()->getActiveWindow(false), main);
}

}  // namespace
