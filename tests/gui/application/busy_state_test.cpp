/*
 * Checks how an application shows that it is at work: status records, nested busy levels, the wait
 * cursor, the progress interface and long calls on a worker. FakeDisplay logs what it is told and
 * serves both as a status listener and, through FakeDialogApp, as the busy dialog, so one record
 * can be compared on both sides. OptionsFor puts the chosen application class into the TestUi.
 * Listeners live on the stack and die before the application, so each test removes its own before
 * it ends. The tests about keyboard focus and the worker use the real UiCorvaneApp and its own
 * dialog.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <stdexcept>

#include "gui/application/application.h"
#include "gui/application/progress_base.h"
#include "gui/application/verb_processor.h"
#include "gui/desktop/top_window.h"
#include "gui/lists/text_field.h"
#include "gui/widgets/button.h"
#include "runtime/scheduler/scheduler.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using testing::ElementsAre;
using testing::IsEmpty;

// A progress display that notes what it is told.
class FakeDisplay : public CvProgressBase {
 public:
  explicit FakeDisplay(bool enabled = true) : CvProgressBase(nullptr, 0), enabled_(enabled) {}

  // Each call adds one entry, and the tests compare whole logs, so the order of the calls counts
  // as well as their values.
  void setProgress(uint32_t value) override { log.push_back("progress " + std::to_string(value)); }
  void hideProgress() override { log.push_back("hide bar"); }
  void setTitle(const UiString& text) override { log.push_back("title " + text.toUtf8()); }
  void setText(const UiString& text) override { log.push_back("text " + text.toUtf8()); }
  void recalcHost() override {}
  void createHost() override {}
  void showHost() override {
    shown = true;
    log.push_back("show");
  }
  // Leaves no entry in the log; hiding is seen through the shown flag alone.
  void hideHost() override { shown = false; }
  bool isHostShown() const override { return shown; }
  // Fixed at construction. A listener that answers false is expected to get no "show".
  bool isHostEnabled() const override { return enabled_; }
  void setHostIcon(UiIcon* /*icon*/) override {}

  std::vector<std::string> log;
  bool shown = false;

 private:
  bool enabled_;
};

// Its busy dialogs are fake displays.
class FakeDialogApp : public UiCorvaneApp {
 public:
  using UiCorvaneApp::UiCorvaneApp;
  // The display goes to the caller, and made only remembers its address. It is not cleared when
  // the dialog ends, so it does not tell whether that dialog still exists.
  CvProgressBase* createSplash() override { return made = new FakeDisplay; }
  CvProgressBase* createProgressDialog() override { return made = new FakeDisplay; }
  FakeDisplay* made = nullptr;
};

// The tests cast the application back to App, which works because TestApp<App> is built on it.
template <typename App>
support::TestUiOptions OptionsFor() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<App>(ui, options));
  }};
}

// One row: the state before, the record sent, and what each side has to log. An empty list demands
// silence and does not mean that the log goes unchecked.
struct RecordCase {
  const char* name;
  uint32_t accumulated;  // before
  uint32_t flags;
  bool listener_enabled;
  std::vector<std::string> listener;  // what the listener is told
  std::vector<std::string> dialog;    // and the busy dialog
  uint32_t accumulated_after;
};

class StatusRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(StatusRecords, ReachTheDisplaysTheFlagsChoose) {
  const RecordCase& c = GetParam();
  support::TestUi ui(OptionsFor<FakeDialogApp>());
  auto& app = static_cast<FakeDialogApp&>(*ui.app());
  FakeDisplay listener(c.listener_enabled);
  app.addStatusListener(&listener);
  app.setStatusFlags(c.accumulated);
  // Text and percentage are filled in for every row, so the flags alone decide what arrives: a row
  // without kPercent must not log "progress 40". kNoEvents is added here and masked out of the
  // result below, so the rows need not mention it.
  app.notify({.flags = c.flags | StatusRecord::kNoEvents, .percent = 40, .text = u"Копирование"});
  EXPECT_EQ(listener.log, c.listener);
  // Holds for the rows with an empty dialog log too: the dialog is made even where it is told
  // nothing.
  ASSERT_NE(app.made, nullptr);
  EXPECT_EQ(app.made->log, c.dialog);
  EXPECT_EQ(app.statusFlags() & ~StatusRecord::kNoEvents, c.accumulated_after);
  app.removeStatusListener(&listener);
}

// Without kPercent the bar is hidden, unless kKeepBar is given. The last column shows when flags
// add up. Normally the new ones replace the old: kLasted followed by kQuiet leaves kQuiet alone. A
// record with kLasted or kUnlessNoDialog that meets kNoDialog is merged instead: kNoDialog
// followed by kLasted and kKeepBar leaves all three, and the dialog stays hidden.
const RecordCase kRecordCases[] = {
    {"NothingValidHidesTheBarsAndShowsAll",
     0,
     0,
     true,
     {"hide bar", "show"},
     {"hide bar", "show"},
     0},
    {"TextAndPercent",
     0,
     StatusRecord::kText | StatusRecord::kPercent,
     true,
     {"text Копирование", "progress 40", "show"},
     {"text Копирование", "progress 40", "show"},
     StatusRecord::kText | StatusRecord::kPercent},
    {"NoDialogKeepsTheDialogHidden",
     0,
     StatusRecord::kPercent | StatusRecord::kNoDialog,
     true,
     {"progress 40", "show"},
     {"progress 40"},
     StatusRecord::kPercent | StatusRecord::kNoDialog},
    {"QuietShowsNothingBeforeThePeriodLasted",
     0,
     StatusRecord::kQuiet,
     true,
     {"hide bar"},
     {"hide bar"},
     StatusRecord::kQuiet},
    {"QuietShowsTheDialogOnceThePeriodLasted",
     StatusRecord::kLasted,
     StatusRecord::kQuiet,
     true,
     {"hide bar"},
     {"hide bar", "show"},
     StatusRecord::kQuiet},
    {"DialogOnlyLeavesTheListenersAlone",
     0,
     StatusRecord::kDialogOnly | StatusRecord::kText,
     true,
     {},
     {"text Копирование", "hide bar", "show"},
     StatusRecord::kDialogOnly | StatusRecord::kText},
    {"LastedKeepsWhatStays",
     StatusRecord::kNoDialog,
     StatusRecord::kLasted | StatusRecord::kKeepBar,
     true,
     {"show"},
     {},
     StatusRecord::kNoDialog | StatusRecord::kLasted | StatusRecord::kKeepBar},
    {"UnlessNoDialogKeepsWhatStays",
     StatusRecord::kNoDialog,
     StatusRecord::kUnlessNoDialog | StatusRecord::kKeepBar,
     true,
     {"show"},
     {},
     StatusRecord::kNoDialog | StatusRecord::kUnlessNoDialog | StatusRecord::kKeepBar},
    {"ADisabledListenerIsNotShown",
     0,
     StatusRecord::kKeepBar,
     false,
     {},
     {"show"},
     StatusRecord::kKeepBar},
};

// The name of a row becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StatusRecords, testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BusyState, NestedLevelsMakeOneDialogAndEndItOnce) {
  support::TestUi ui(OptionsFor<FakeDialogApp>());
  auto& app = static_cast<FakeDialogApp&>(*ui.app());
  FakeDisplay listener;
  app.addStatusListener(&listener);
  // beginBusy returns the level it opened, here 1 and then 2; endBusy returns the level it closed,
  // so the same numbers come back in reverse.
  EXPECT_EQ(app.beginBusy(), 1);
  FakeDisplay* dialog = app.made;
  ASSERT_NE(dialog, nullptr);
  const int second = app.beginBusy();
  EXPECT_EQ(second, 2);
  // An unchanged pointer means that the second level made no dialog of its own.
  EXPECT_EQ(app.made, dialog);
  // Set by hand, since no record has shown the listener; otherwise the check that the last endBusy
  // hides it would pass without any hiding.
  listener.shown = true;
  EXPECT_EQ(app.endBusy(0), 2);
  EXPECT_EQ(app.getBusyDialog(), dialog);
  EXPECT_EQ(app.endBusy(0), 1);
  EXPECT_EQ(app.getBusyDialog(), nullptr);
  EXPECT_FALSE(listener.shown);
  // A level asked for while the dialog may never show is refused.
  app.setStatusFlags(StatusRecord::kNoDialog);
  // Level 0 means that nothing was opened: the count stays 0 and no endBusy is owed.
  EXPECT_EQ(app.beginBusy(), 0);
  EXPECT_EQ(app.busyCount(), 0);
  app.removeStatusListener(&listener);
}

// A modal loop hides the wait cursor while it waits for the user and brings back its levels after,
// but not one that its holder ended during the loop (a folder tree of the dialog that was
// rebuilding as the dialog was made).
TEST(BusyState, AModalLoopBringsBackTheWaitCursorLevelsNotEndedInIt) {
  support::TestUi ui(OptionsFor<FakeDialogApp>());
  UiApp& app = *ui.app();
  for (const bool ended_inside : {false, true}) {
    SCOPED_TRACE(ended_inside ? "a level ended inside" : "none ended inside");
    app.beginWaitCursor(2);
    UiDialogBox box(&app, u"Вопрос", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 100});
    new UiButton(&box, u"Да", nullptr, &box, UiDialogBox::ID_ACCEPT);
    app.refresh();
    bool hidden = false;
    // Has to be registered before execute(), which returns only when the box closes. The function
    // runs inside the modal loop, notes the state of the cursor there and presses Escape to end
    // the loop.
    ui.WhenIdle([&] {
      hidden = !app.isWaitCursorShown();
      if (ended_inside) app.endWaitCursor();
      ui.Press(Key::kEscape);
    });
    box.execute(PLACEMENT_SCREEN);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(app.isWaitCursorShown());
    // Two levels were begun; one ended inside the loop leaves 1, otherwise both return. Both
    // passes share one application, so the remaining levels are ended below and the next pass
    // starts from none.
    EXPECT_EQ(app.waitCursorLevels(), ended_inside ? 1 : 2);
    while (app.waitCursorLevels() > 0) app.endWaitCursor();
  }
}

TEST(BusyState, TheProgressInterfaceGoesQuietWithTheApplication) {
  // Declared outside the block so that this reference outlives the application.
  Processor::AutoRef<Processor::Progress> progress;
  {
    support::TestUi ui(OptionsFor<FakeDialogApp>());
    auto& app = static_cast<FakeDialogApp&>(*ui.app());
    FakeDisplay listener;
    app.addStatusListener(&listener);
    progress = app.getProgress();
    // Update answers true while the application is there, and the text and percentage reach the
    // listener as an ordinary status record would.
    EXPECT_TRUE(progress->Update({.text = u"Шаг", .percentage = 10}));
    EXPECT_THAT(listener.log, ElementsAre("text Шаг", "progress 10", "show"));
    app.removeStatusListener(&listener);
  }
  // The application is gone, but the reference keeps the progress object itself alive, so the call
  // is valid and answers false.
  EXPECT_FALSE(progress->Update({.percentage = 20}));
}

// A short busy period, over before its dialog was due, and one whose dialog came up: either way the
// keys typed after it go where they went before it.
TEST(BusyState, TheKeyboardGoesBackToItsWindowWhenTheBusyPeriodEnds) {
  for (const bool dialog_shown : {false, true}) {
    SCOPED_TRACE(dialog_shown ? "the dialog came up" : "the dialog never came up");
    support::TestUi ui(OptionsFor<UiCorvaneApp>());
    auto& app = *UiCorvaneApp::of(ui.app());
    auto* field = new UiTextField(ui.shell(), 20);
    field->move(10, 10);
    ui.Show();
    ui.Click(*field);
    ui.Type(u"ab");
    ui.RunToIdle();
    app.beginBusy();
    // A record with a text brings the dialog up at once. Without it the period ends while the
    // dialog is still hidden.
    if (dialog_shown) app.notify({.flags = StatusRecord::kText, .text = u"Чтение"});
    ui.RunToIdle();
    // The dialog may be missing or merely not shown; both count as not shown, and the pointer is
    // tested first.
    EXPECT_EQ(app.getBusyDialog() && app.getBusyDialog()->isHostShown(), dialog_shown);
    app.endBusy(0);
    ui.RunToIdle();
    // Typed without another click on the field, so "abcd" appears only if the focus came back;
    // otherwise the field would still hold "ab".
    ui.Type(u"cd");
    ui.RunToIdle();
    EXPECT_EQ(field->getText().toUtf8(), "abcd");
  }
}

// ---- A long call of a verb on a worker, which asks the user and reports while it runs.

class ProductVerb : public Processor::VerbHandler {
 public:
  // Wraps a function as a verb, so that each test step can supply its own body. Execute ignores
  // its argument and passes on the function's result.
  explicit ProductVerb(std::function<int32_t()> run) : run_(std::move(run)) {}
  int32_t Execute(std::string_view) override { return run_(); }
  void Update(Processor::VerbControl& control) override { control.Enable(true); }

 private:
  std::function<int32_t()> run_;
};

TEST(WorkerCall, AsksReportsAndFailsWithoutDeadlock) {
  // A deadlock ends the test program.
  alarm(60);
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<UiCorvaneApp>(ui, options));
  }});
  auto& app = *UiCorvaneApp::of(ui.app());
  const Processor::AutoRef<CvVerbProcessor> verbs = Processor::MakeRef<CvVerbProcessor>(&app);
  // A widget of an unbound verb, which the worker's loop updates while the GUI thread runs the
  // handler under the processor's lock.
  auto* unbound =
      new UiButton(ui.shell(), u"Нет", nullptr, verbs->getCore(), verbs->GetVerbId("unbound"));
  ui.Show();
  // The test never calls beginBusy itself, so the busy dialog expected below has to come from the
  // worker call.
  app.setStatusFlags(StatusRecord::kBusyWorkers);

  // Starts at a value that differs from the expected 0, so a box that never ran is noticed.
  int dialog_code = -1;
  bool busy_dialog_shown = false;
  std::vector<std::string> steps;
  verbs->setHandler("long", std::make_unique<ProductVerb>([&]() -> int32_t {
                      // The handler waits here until the worker is done, so both may write to
                      // steps without a lock of their own. The worker's 5 becomes the result of
                      // the handler and then of the handle() call below.
                      const intptr_t result = app.runOnWorker([&] {
                        app.notify({.flags = StatusRecord::kText | StatusRecord::kPercent,
                                    .percent = 30,
                                    .text = u"Чтение"});
                        steps.push_back("reported");
                        // The box is made, run and deleted within one locked call, and its modal
                        // loop runs on the worker. The report above needs no such call.
                        app.callLocked([&] {
                          auto* box = new UiDialogBox(&app, u"Вопрос", nullptr, nullptr,
                                                      DECOR_TITLE, {0, 0, 200, 100});
                          new UiButton(box, u"Да", nullptr, box, UiDialogBox::ID_ACCEPT);
                          app.refresh();
                          ui.WhenIdle([&] { ui.Press(Key::kEscape); });
                          dialog_code = box->execute(PLACEMENT_SCREEN);
                          delete box;
                          return intptr_t{0};
                        });
                        steps.push_back("asked");
                        // Five seconds pass; the busy dialog comes up on the GUI thread.
                        app.callLocked([&] {
                          // Moves the clock of the test interface, so no real time is spent
                          // waiting.
                          ui.clock().Advance(std::chrono::seconds(5));
                          return intptr_t{0};
                        });
                        // Each look is a locked call of its own and the sleep lies outside it,
                        // which lets the GUI thread in between two looks to show the dialog. The
                        // limit on turns ends the wait if it never comes up.
                        for (int turn = 0; turn < 100000 && !busy_dialog_shown; ++turn) {
                          busy_dialog_shown = app.callLocked([&] {
                            const CvProgressBase* dialog = app.getBusyDialog();
                            return intptr_t{dialog && dialog->isHostShown()};
                          });
                          if (!busy_dialog_shown) ThreadSleep(1);
                        }
                        return intptr_t{5};
                      });
                      steps.push_back("returned");
                      return static_cast<int32_t>(result);
                    }));

  // Sent straight to the core with the unbound button as sender, while the selector names the verb
  // "long".
  EXPECT_EQ(verbs->getCore()->handle(unbound, uiSelector(SEL_COMMAND, verbs->GetVerbId("long"))),
            5);
  EXPECT_THAT(steps, ElementsAre("reported", "asked", "returned"));
  EXPECT_EQ(dialog_code, 0);
  EXPECT_TRUE(busy_dialog_shown);
  // The busy level of the worker call must be closed again by the time the handler has returned.
  EXPECT_EQ(app.busyCount(), 0);
  EXPECT_EQ(app.getBusyDialog(), nullptr);

  // Errors of the worker come back, of either kind.
  verbs->setHandler("failing", std::make_unique<ProductVerb>([&]() -> int32_t {
                      try {
                        // Thrown on the worker and caught around runOnWorker with its type and
                        // code kept: 0x70002 is logged in decimal, as "error 458754".
                        app.runOnWorker([]() -> intptr_t { throw Common::Error(0x70002, "disk"); });
                      } catch (const Common::Error& error) {
                        steps.push_back("error " + std::to_string(error.Code()));
                      }
                      try {
                        // An exception outside the Common::Error family must also arrive as its
                        // own type, or the second handler would not catch it.
                        app.runOnWorker([]() -> intptr_t { throw std::logic_error("other"); });
                      } catch (const std::logic_error&) {
                        steps.push_back("other");
                      }
                      return 1;
                    }));
  // Drops the three entries of the first verb, since the next check compares the whole list.
  steps.clear();
  verbs->Execute("failing", "");
  EXPECT_THAT(steps, ElementsAre("error " + std::to_string(0x70002), "other"));

  ui.RunToIdle();
  // The worker ran a modal loop of its own; neither its window nor its modality may remain in the
  // application afterwards.
  EXPECT_EQ(app.getModalWindow(), nullptr);
  EXPECT_EQ(app.getModality(), LOOP_PLAIN);
  alarm(0);
}

}  // namespace
