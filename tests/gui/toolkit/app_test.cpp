/*
 * Drives the application from outside and checks what its handlers receive and what its loops
 * return. The loop tests send timers, chores, signals and input to a MessageLog, then either
 * advance time with Wait or enter a real loop whose steps were queued beforehand with WhenIdle.
 * The steps run in order, and a step that enters a loop itself lets the next one run inside it.
 * The start-up tests build applications from command lines and stored settings, sometimes several
 * in a row over one store, and read back the resulting mode, fonts and colours.
 */
#include <csignal>

#include "gui/base/report.h"
#include "gui/base/settings.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"
#include "probe.h"

namespace {

using support::Key;
using support::MessageLog;
using support::TestUi;
using testing::ElementsAre;

class Loop : public testing::Test {
 protected:
  UiShell* ShownShell(UiWindow* owner, const UiRectangle& bounds) {
    auto* shell = new UiShell(owner, 0, bounds);
    shell->create();
    shell->show();
    shell->setFocus();
    return shell;
  }

  // Declared first because app is initialised from it; it is also destroyed last, after the log.
  TestUi ui;
  UiApp* app = ui.app();
  MessageLog log;
};

TEST_F(Loop, TimersFireByTimeThenNewestFirstAndChoresInOrder) {
  app->addTimeout(30, &log, 1);
  app->addTimeout(10, &log, 2);
  app->addTimeout(10, &log, 3);
  app->removeTimeout(app->addTimeout(5, &log, 4));
  app->addChore(&log, 5);
  app->addChore(&log, 6);
  // 29 is one short of the timer set for 30. Chores 5 and 6 come first, then the two timers for
  // 10, with the later-added 3 before 2. One more unit releases 1.
  ui.Wait(29);
  EXPECT_THAT(Ids(log.Take()), ElementsAre(5, 6, 3, 2));
  ui.Wait(1);
  EXPECT_THAT(Ids(log.Take()), ElementsAre(1));
}

TEST_F(Loop, ATimerSetByAHandlerForNowFiresAndAFiredOneIsGone) {
  UiTimer first;
  log.answer = [&](const UiMessage& message) {
    // The new timer is due at once, so it must fire within the same Wait(10). The id check keeps
    // timer 2 from setting yet another one.
    if (message.type() == SEL_TIMEOUT && message.id() == 1) app->addTimeout(0, &log, 2);
    return 0;
  };
  first = app->addTimeout(10, &log, 1);
  ui.Wait(10);
  EXPECT_THAT(Ids(log.Take({SEL_TIMEOUT})), ElementsAre(1, 2));

  // Removing it afterwards is a mistake that is reported, and changes nothing.
  const UiTimer later = app->addTimeout(20, &log, 3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app->removeTimeout(first));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " UiAppCore::removeTimeout timer not found!\r\n");
  EXPECT_TRUE(app->hasTimeout(later));
  ui.Wait(20);
  EXPECT_THAT(Ids(log.Take({SEL_TIMEOUT})), ElementsAre(3));
}

TEST_F(Loop, SuspensionHoldsOnlyEarlierTimers) {
  app->addTimeout(10, &log, 1);
  const UiTimer withdrawn = app->addTimeout(10, &log, 2);
  app->suspendEvents();
  app->addTimeout(20, &log, 3);
  app->removeTimeout(withdrawn);
  ui.Wait(30);
  // Timer 1 was due at 10 and timer 3 at 20, yet 3 is logged first: 1 was parked by the suspension
  // and has to wait for this call. Timer 2 was removed while parked.
  app->resumeEvents();
  ui.RunToIdle();
  EXPECT_THAT(Ids(log.Take()), ElementsAre(3, 1));
}

TEST_F(Loop, WaitsForATimerWhoseHandlerStopsItWithoutSayingSo) {
  int turns = 0;
  // Answers 0 even to the timeout in which it calls stop, so run() has to notice the stop by
  // itself and not through the handler's answer.
  log.answer = [&](const UiMessage& message) {
    if (message.type() == SEL_TIMEOUT) app->stop(5);
    turns += message.type() == SEL_UPDATE;
    return 0;
  };
  new Probe(ui.shell(), {0, 0, 10, 10}, &log);
  ui.Show();
  turns = 0;
  app->addTimeout(30'000, &log, 0);
  EXPECT_EQ(app->run(), 5);
  EXPECT_EQ(turns, 0) << "an idle application must not poll its windows";
}

TEST_F(Loop, SignalArrivesAsAMessage) {
  log.answer = [&](const UiMessage& message) {
    app->stop(message.integer());
    return 1;
  };
  app->addSignal(SIGUSR1, &log, 0);
  // Has no target because the log stops the loop on any message it gets, and here that must be the
  // signal.
  app->addTimeout(10'000, nullptr, 0);
  ui.WhenIdle([] { std::raise(SIGUSR1); });
  EXPECT_EQ(app->run(), SIGUSR1);
}

TEST_F(Loop, StoppingEndsTheInnerLoopsWithZero) {
  ui.Show();
  UiShell* dialog = ShownShell(ui.shell(), {10, 10, 50, 50});
  std::vector<int> codes;
  // The nesting grows to run, dialog, popup. Stopping the dialog with 2 ends the popup inside it
  // with 0, and as the inner call returns first, the codes begin 0, 2. Back in run, the fourth
  // step opens a plain modal loop; stop(5) ends that with 0 and run itself with 5.
  ui.WhenIdle([&] { codes.push_back(app->runModalWhileShown(dialog)); });
  ui.WhenIdle([&] { codes.push_back(app->runPopup(ui.shell())); });
  ui.WhenIdle([&] { app->stopModalFor(dialog, 2); });
  ui.WhenIdle([&] { codes.push_back(app->runModal()); });
  ui.WhenIdle([&] { app->stop(5); });
  codes.push_back(app->run());
  EXPECT_THAT(codes, ElementsAre(0, 2, 0, 5));
}

TEST_F(Loop, RunningADialogAgainFromItsOwnLoopReusesThatLoop) {
  ui.Show();
  UiShell* dialog = ShownShell(ui.shell(), {10, 10, 50, 50});
  std::vector<int> codes;
  // Executes inside the loop started further down for the same dialog. A separate nested loop
  // would be cut short with 0, like the popup in the test above; sharing one loop gives both calls
  // the 3.
  ui.WhenIdle([&] {
    EXPECT_EQ(app->getModality(), LOOP_MODAL);
    codes.push_back(app->runModalWhileShown(dialog));
  });
  ui.WhenIdle([&] { app->stopModalFor(dialog, 3); });
  codes.push_back(app->runModalWhileShown(dialog));
  EXPECT_THAT(codes, ElementsAre(3, 3));
  EXPECT_EQ(app->getModalWindow(), nullptr);
}

TEST_F(Loop, ModalLoopKeepsInputFromOtherWindows) {
  auto* behind = new Probe(ui.shell(), {0, 0, 50, 50}, &log, 1);
  ui.Show();
  UiShell* dialog = ShownShell(ui.shell(), {600, 400, 50, 50});
  dialog->setTarget(&log);
  dialog->setMessage(2);
  // The click behind the dialog is swallowed and costs the one beep counted below. The click on
  // the dialog and the key both arrive with id 2, and hiding the dialog ends the loop.
  ui.WhenIdle([&] {
    ui.Click(*behind);
    ui.Click(*dialog);
    ui.Press(Key::kA);
    dialog->hide();
  });
  app->runModalWhileShown(dialog);
  EXPECT_THAT(Ids(log.Take({SEL_LEFTBUTTONPRESS, SEL_KEYPRESS})), ElementsAre(2, 2));
  EXPECT_EQ(ui.console().beep_count(), 1);
  EXPECT_EQ(app->getFocusWindow(), ui.shell());
}

TEST_F(Loop, SurvivesAnExceptionAndTheDeletionOfItsWindow) {
  ui.Show();
  UiShell* dialog = ShownShell(ui.shell(), {10, 10, 50, 50});
  ui.WhenIdle([] { throw std::runtime_error("from a handler"); });
  EXPECT_THROW(app->runModalWhileShown(dialog), std::runtime_error);
  EXPECT_EQ(app->getModalWindow(), nullptr);

  // Deletes the window while its own loop is running, which ends the loop with 0. The pointer is
  // dangling afterwards, so nothing may use it after the call below.
  ui.WhenIdle([&] { delete dialog; });
  EXPECT_EQ(app->runModalWhileShown(dialog), 0);
}

TEST_F(Loop, DeletedWindowTakesItsTimersAndChoresAlsoWhileParked) {
  auto* doomed = new Probe(ui.shell(), {0, 0, 10, 10}, &log, 9);
  // These two timers and the chore 4 are parked by the suspension; timer 5 and chore 6 are added
  // after it. Deleting the window has to clear both sets, so all five removals below report a
  // missing entry.
  const std::vector<UiTimer> parked_timers = {app->addTimeout(1, doomed, 1),
                                              app->addTimeout(5, doomed, 2)};
  app->addTimeout(7, &log, 3);
  const UiChore parked_chore = app->addChore(doomed, 4);
  app->suspendEvents();
  const UiTimer live_timer = app->addTimeout(0, doomed, 5);
  const UiChore live_chore = app->addChore(doomed, 6);
  app->addChore(&log, 7);
  delete doomed;

  testing::internal::CaptureStderr();
  for (const UiTimer timer : parked_timers) app->removeTimeout(timer);
  app->removeTimeout(live_timer);
  app->removeChore(parked_chore);
  app->removeChore(live_chore);
  const std::string timer_gone = " UiAppCore::removeTimeout timer not found!\r\n";
  const std::string chore_gone = " UiAppCore::removeChore chore not found!\r\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            timer_gone + timer_gone + timer_gone + chore_gone + chore_gone);
  app->resumeEvents();
  ui.Wait(10);
  EXPECT_THAT(Ids(log.Take()), ElementsAre(7, 3));
}

TEST_F(Loop, KeysWithNeitherFocusNorActiveWindowGoNowhere) {
  ui.Show();
  UiShell* dialog = ShownShell(ui.shell(), {10, 10, 50, 50});
  ui.WhenIdle([&] {
    // Suspending and resuming leaves no window with the focus. Clearing the active window as well
    // leaves the key without a receiver, and the loop must still go on to the hide.
    app->suspendEvents();
    app->resumeEvents();
    ASSERT_EQ(app->getFocusWindow(), nullptr);
    app->setActiveWindow(nullptr);
    ui.Press(Key::kA);
    dialog->hide();
  });
  app->runModalWhileShown(dialog);
  EXPECT_EQ(app->getActiveWindow(), app->getRootWindow());
}

TEST_F(Loop, ActiveWindowIsTheShownOneNearestTheModalLoop) {
  ui.Show();
  UiShell* owner = ShownShell(ui.shell(), {0, 0, 50, 50});
  UiShell* dialog = ShownShell(owner, {10, 10, 30, 30});
  std::vector<UiWindow*> seen;
  ui.WhenIdle([&] {
    seen.push_back(app->getActiveWindow(true));
    dialog->hide();
    seen.push_back(app->getActiveWindow(true));
    owner->hide();
    seen.push_back(app->getActiveWindow(true));
    app->stopModalFor(dialog, 0);
  });
  app->runModalWhileShown(dialog);
  EXPECT_THAT(seen, ElementsAre(dialog, owner, ui.shell()));
  // A hidden window can be chosen, but the root is reported in its place. The choice is
  // remembered, so showing the owner is enough to make it the answer.
  app->setActiveWindow(owner);
  EXPECT_EQ(app->getActiveWindow(true), app->getRootWindow());
  owner->show();
  EXPECT_EQ(app->getActiveWindow(true), owner);
}

TEST_F(Loop, DragTypesAreNamedOnceUntilTheTableIsFull) {
  const UiDragType first = app->registerDragType(u"image/png");
  EXPECT_EQ(app->registerDragType(u"image/png"), first);
  EXPECT_EQ(app->getDragTypeName(first), u"image/png");
  EXPECT_EQ(app->getDragTypeName(kUiStringType), u"*** STRING ***");
  UiDragType last = first;
  for (int i = 0; last != 0; ++i) last = app->registerDragType(UiString().format(u"x/%d", i));
  // x/0 gets the number after first, so number 127 belongs to x/(126 - first). If first were 10,
  // x/0 would be 11 and 127 would be x/116.
  EXPECT_EQ(app->getDragTypeName(127), u"x/" + UiString::fromInt(126 - first));
  EXPECT_EQ(app->getDragTypeName(128), u"");
  EXPECT_EQ(app->registerDragType(u"image/png"), first);
}

TEST_F(Loop, WaitCursorNestsAndIsRestoredByItsToken) {
  app->beginWaitCursor(2);
  // WAIT_SAVE hides the cursor whatever its depth and returns a token. Passing the token to
  // beginWaitCursor brings both levels back in one call.
  const int32_t token = app->endWaitCursor(WAIT_SAVE);
  EXPECT_FALSE(app->isWaitCursorShown());
  app->beginWaitCursor(token);
  app->endWaitCursor(WAIT_SUSPEND);
  // Undoes the suspension without adding a level, so the next end still returns 2. That leaves one
  // level, and the last end hides the cursor.
  app->beginWaitCursor(-1);
  EXPECT_EQ(app->endWaitCursor(), 2);
  EXPECT_TRUE(app->isWaitCursorShown());
  app->endWaitCursor();
  EXPECT_FALSE(app->isWaitCursorShown());
}

TEST_F(Loop, FatalReportComesOnTheTextScreen) {
  ui.Show();
  // Leaves a marker on stderr when the picture is in text mode. The pattern below wants the marker
  // before the message, so a report printed with graphics still up fails the test.
  ui.console().WatchPicture([&] {
    if (ui.console().video().CurrentMode() == platform::kTextMode) std::fputs("[text]\n", stderr);
  });
  EXPECT_DEATH(uifatal("%s: broken\n", "UiWindow"), "\\[text\\]\nUiWindow: broken\n");
}

TEST(ClassRecords, MakeEveryClassByName) {
  for (const char* name : {"UiApp", "UiWindow", "UiComposite", "UiShell", "UiPopup", "UiFont",
                           "UiIcon", "UiPNGImage", "UiPNGCursor", "UiVisual"}) {
    const std::unique_ptr<UiObject> object(UiMetaClass::getMetaClassFromName(name)->makeInstance());
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->getClassName(), name);
  }
}

constexpr UiColor kThemeBase = uiRgb(250, 240, 230);

class CreamTheme : public UiTheme {
  std::optional<UiColor> getColor(UiThemeColor which) const override {
    return which == THEME_COLOR_BASE ? std::optional(kThemeBase) : std::nullopt;
  }
};

// Keeps its entries in a store that outlives the application.
class LastingRegistry : public UiRegistry {
 public:
  explicit LastingRegistry(UiSettings& store) : store_(store) {}
  bool read() override { return Copy(store_, *this); }
  bool write() override {
    // Emptied first so that entries dropped from the registry don't linger in the store.
    store_.clear();
    return Copy(*this, store_);
  }

 private:
  // Walks the sections and their entries and carries each value over as text. The cast relies on
  // the data of a section being a dictionary. Entries already in the target stay unless
  // overwritten, so this merges and does not replace.
  static bool Copy(const UiSettings& from, UiSettings& to) {
    for (const UiDictEntry& section : from.entries()) {
      for (const UiDictEntry& entry : static_cast<UiDict*>(section.data.get())->entries()) {
        to.writeStringEntry(section.key, entry.key, from.readStringEntry(section.key, entry.key));
      }
    }
    return true;
  }

  UiSettings& store_;
};

// The store belongs to the fixture while each TestUi lives in a test body, so settings survive
// from run to run within one test, and the next test starts with an empty store.
class StartUp : public testing::Test {
 protected:
  support::TestUiOptions Options(std::vector<std::string> arguments = {}) {
    return {.arguments = std::move(arguments),
            .parts = {.make_theme = [](UiApp*) { return std::make_unique<CreamTheme>(); }},
            .make_registry = [this] { return std::make_unique<LastingRegistry>(store); }};
  }

  UiSettings store;
};

TEST_F(StartUp, TakesItsOwnOptionsAndFallsBackOnAModeThatWorks) {
  const support::TestScreen screen;
  std::vector<std::string> words = {"program", "/mount:x", "-video",    "800x600x32", "-fn",
                                    "arial",   "12",       "-defaults", "last"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  int argc = argv.size();
  UiApp app;
  // Takes out the options it knows together with their values and lowers argc; the other words
  // keep their order.
  app.init(argc, argv.data());
  EXPECT_THAT(std::vector<std::string>(argv.begin(), argv.begin() + argc),
              ElementsAre("program", "/mount:x", "last"));
  EXPECT_EQ(app.getDisplayMode(), (UiDisplayMode{640, 480, 8}));
  const UiFontDesc& bold = app.getStockFont(STOCK_MENU_BOLD_FONT)->getFontDesc();
  EXPECT_EQ(std::tuple(bold.face, bold.size, bold.weight), std::tuple(u"arial", 120, 700));
}

TEST_F(StartUp, ThemeChoiceModeAndColorCountFromTheCommandLine) {
  store.writeUnsignedEntry(kUiSettingsSection, u"maxcolors", 77);
  // With -theme, 1 forces the theme on and 2 forces it off, while 0 lets the depth decide: off at
  // 8 bits, on at 16. The stored 77 colours hold unless -maxcolors replaces them, as the 3 does in
  // the second case.
  const struct {
    std::string video;
    std::vector<std::string> arguments;
    bool themed;
    UiDisplayMode mode;
    uint32_t max_colors;
  } cases[] = {
      {"640x480x8", {"-theme", "1"}, true, {640, 480, 8}, 77},
      {"640x480x8", {"-theme", "0", "-maxcolors", "3"}, false, {640, 480, 8}, 3},
      {"800x600x16", {"-theme", "0"}, true, {800, 600, 16}, 77},
      {"800x600x16", {"-theme", "2"}, false, {800, 600, 16}, 77},
      {"1024x768x16@75", {}, true, {1024, 768, 16, 75}, 77},
  };
  for (const auto& [video, arguments, themed, mode, max_colors] : cases) {
    support::TestUiOptions options = Options(arguments);
    options.video = video;
    TestUi ui(std::move(options));
    EXPECT_EQ(ui.app()->isThemed(), themed) << video << " " << arguments.size();
    EXPECT_EQ(ui.app()->getDisplayMode(), mode) << video;
    EXPECT_EQ(ui.app()->getRootWindow()->getVisual()->getMaxColors(), max_colors) << video;
  }
}

TEST_F(StartUp, BadOptionEndsTheProgram) {
  // Each case runs in a child process that must exit with code 1. The mode lacks its depth, 2
  // colours is one below the 3 accepted in the test above, and -theme has no value after it.
  EXPECT_EXIT(TestUi({.video = "1024x768"}), testing::ExitedWithCode(1),
              "UiApp::init: expected video mode");
  EXPECT_EXIT(TestUi({.arguments = {"-maxcolors", "2"}}), testing::ExitedWithCode(1),
              "UiApp::init: expected number of colors > 2");
  EXPECT_EXIT(TestUi({.arguments = {"-theme"}}), testing::ExitedWithCode(1),
              "UiApp:init: missing argument for -theme");
}

TEST_F(StartUp, SettingsOverrideDefaultsAndOutliveTheRun) {
  store.writeColorEntry(kUiSettingsSection, u"basecolor", uiRgb(100, 100, 100));
  store.writeStringEntry(kUiSettingsSection, u"normalfont", u"[serif] 110 400 1");
  store.writeIntEntry(kUiSettingsSection, u"clickspeed", 250);
  {
    TestUi ui(Options());
    EXPECT_EQ(ui.app()->getShadowColor().value(), uiRgb(66, 66, 66));
    EXPECT_EQ(ui.app()->getStockFont(STOCK_BOLD_FONT)->getFontDesc().face, u"serif");
    EXPECT_EQ(ui.app()->getClickSpeed(), 250);
    ui.app()->setPreference(UiPreference::kMenuPause, 7);
  }
  { const TestUi ui(Options({"-fn", "passing"})); }
  // The run just before took its font from the command line. That must not reach the store, so the
  // face is serif again, while the menu pause set in the first run is kept.
  TestUi ui(Options());
  EXPECT_EQ(ui.app()->getMenuPause(), 7);
  EXPECT_EQ(ui.app()->getNormalFont()->getFontDesc().face, u"serif");
  EXPECT_EQ(ui.app()->getBaseColor().value(), uiRgb(100, 100, 100));
  EXPECT_FALSE(store.existingEntry(kUiSettingsSection, u"shadowcolor"));
}

TEST_F(StartUp, WindowsFollowStockColorsAcrossVideoModes) {
  TestUi ui(Options());
  auto* probe = new Probe(ui.shell(), {0, 0, 50, 50});
  probe->setFlag(FLAG_BUFFERED);
  ui.Show();
  EXPECT_EQ(ui.ColorAt(*probe, {9, 9}), kThemeBase);
  ui.app()->setStockColor(STOCK_BASE_COLOR, uiRgb(1, 2, 3));
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*probe, {9, 9}), uiRgb(1, 2, 3));

  // 4 and 8 bits switch the theme off and 24 switches it on again. Returning to the theme also
  // replaces the colour set by hand above, which is why the last check expects kThemeBase.
  for (const UiDisplayMode mode : {UiDisplayMode{640, 480, 4}, {640, 480, 8}, {1024, 768, 24}}) {
    ASSERT_TRUE(ui.app()->setVideoMode(mode));
    EXPECT_EQ(ui.app()->isThemed(), mode.depth > 8);
    EXPECT_EQ(ui.app()->getRootWindow()->getWidth(), mode.width);
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
  EXPECT_FALSE(ui.app()->setVideoMode({123, 45, 24}));
  EXPECT_EQ(ui.app()->getDisplayMode().width, 1024);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*probe, {9, 9}), kThemeBase);
}

}  // namespace
