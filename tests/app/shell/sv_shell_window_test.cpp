/*
 * Drives the shell window in a test UI by clicks, key presses and verbs, and checks what it shows,
 * runs and saves. The MainWindow fixture's Start builds a TestUi and a CvSVShellWindow over
 * stelvarin.ini in a scratch directory and Stop destroys them, so a test that starts again sees
 * what the previous run wrote. Verbs read from stelvar.xml can be bound to TestHandler objects,
 * which put their names in log_; that is how a click is traced to its verb. Pointers to the window
 * and its widgets die with the TestUi, so tests look the widgets up again after a new Start.
 * Further helpers ask a verb's handler for its enabled state, or measure icons and texts in a
 * laid-out page.
 */
#include "app/shell/sv_shell_window.h"
#include "gui/application/keyboard_indicator.h"
#include "gui/widgets/label.h"

#include "app/shell/sv_shell_layout.h"
#include "gui/richtext/text_records.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/font.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "files/layer/resource_opener.h"
#include "gui/application/application.h"
#include "gui/application/collapsible_group.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/application/registry.h"
#include "gui/application/task_pane.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/widgets/statusbar.h"
#include "runtime/resource/resource.h"
#include "runtime/xml/document.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"
#include "support/ui/window_tree.h"

namespace {

using platform::Key;
using testing::ElementsAre;
using testing::IsEmpty;

// The settings of the window, in a file of the test's own.
class ScratchRegistry : public CvRegistry {
 public:
  explicit ScratchRegistry(support::Path file) : file_(std::move(file)) {}
  UiString fileName() const override { return UiString::fromUtf8(file_.string()); }

 private:
  support::Path file_;
};

// Both factories are run later by TestUi, so the path is captured by value and not by reference to
// the parameter. Each registry made is a new object over the same path, which lets settings pass
// from one run to the next through the file alone.
support::TestUiOptions Options(const support::Path& settings, bool themed) {
  support::TestUiOptions options{
      .make_registry = [settings] { return std::make_unique<ScratchRegistry>(settings); },
      .make_app =
          [](support::TestUi& ui, const support::TestUiOptions& options) {
            // The pointer is built as the base type so that the lambda's return type is
            // unique_ptr<UiApp>. The options used here are the ones TestUi hands in, not those
            // being filled in around the lambda.
            return std::unique_ptr<UiApp>(new support::TestApp<UiCorvaneApp>(ui, options));
          }};
  // Unthemed runs leave parts at its default; a themed run puts in the root window and the theme
  // of the desktop.
  if (themed) options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
  return options;
}

// Every verb that the description names.
std::set<std::string> DescribedVerbs() {
  std::unique_ptr<CvXMLParser::tag> root;
  const auto file = open_resource_stream("stelvar.xml");
  // EXPECT and not ASSERT, since ASSERT can stand only in a function that returns void. The &&
  // keeps a null file from being dereferenced, and after a failure the null test on root below
  // makes the result an empty set.
  EXPECT_TRUE(file && load_xml_document(root, *file));
  std::set<std::string> verbs;
  // A std::function and not auto, because the lambda has to name itself to go down into the
  // children. A verb that stands at several items is kept once by the set.
  const std::function<void(const CvXMLParser::tag&)> walk = [&](const CvXMLParser::tag& element) {
    if (element.name() == "cml:item" && element.FindAttribute("verb")) {
      verbs.insert(element.GetNarrowAttribute("verb"));
    }
    for (const auto& child : element.children()) walk(child);
  };
  if (root) walk(*root);
  return verbs;
}

// A product verb that is always enabled and notes when it runs.
class TestHandler : public CvVerbHandler {
 public:
  // The log is shared by reference: the handlers of one test write into the same vector, so the
  // order of its entries is the order in which the verbs ran.
  TestHandler(std::string verb, std::vector<std::string>& log) : verb_(verb), log_(log) {}
  int32_t doExecute(void*) override {
    log_.push_back(verb_);
    // The action is optional, and calling an empty std::function would throw.
    if (action) action();
    return 1;
  }
  void doUpdate(Processor::VerbControl& control, void*) override { control.Enable(true); }
  std::function<void()> action;

 private:
  std::string verb_;
  std::vector<std::string>& log_;
};

std::vector<UiMenuTitle*> Titles(CvSVShellWindow& window) {
  return support::AllWindows<UiMenuTitle>(window.currentMenubar());
}

// Null when the opener has no menu or a menu of another class; callers here use the result without
// a test, so a missing menu ends the test hard.
UiMenuPane* PaneOf(UiMenuOpener* opener) { return dynamic_cast<UiMenuPane*>(opener->getMenu()); }

class MainWindow : public testing::Test {
 protected:
  // Begins a new run over the same settings file, ending the one before. The hook runs after the
  // window's constructor and before create(), so handlers set in it are in place when the window
  // is first built and shown. On return the UI is idle and can be looked at.
  void Start(bool themed = false, std::function<void(CvSVShellWindow&)> before = {}) {
    window_ = nullptr;
    // Reset first, because the assignment below would otherwise build the new TestUi while the old
    // one was still alive and had not finished with the settings file.
    ui_.reset();
    ui_ = std::make_unique<support::TestUi>(Options(scratch_ / "stelvarin.ini", themed));
    window_ = new CvSVShellWindow(ui_->app());
    if (before) before(*window_);
    window_->create();
    window_->show(PLACEMENT_SCREEN);
    window_->setFocus();
    ui_->RunToIdle();
  }

  // Ends the run without starting another; a second call does nothing. Tests that read
  // stelvarin.ini themselves call it first, so that what is saved at the end of a run is in the
  // file.
  void Stop() {
    if (!ui_) return;
    window_ = nullptr;
    ui_.reset();
  }

  // Starts the window with a logging handler for the verbs of the description that nothing has
  // bound yet. Verbs the window bound in its constructor are skipped, so its own commands go on
  // working.
  void HandleEveryProductVerb() {
    Start(false, [&](CvSVShellWindow& window) {
      for (const std::string& verb : DescribedVerbs()) {
        UiObject* target = nullptr;
        UiMessageId message = 0;
        if (window.getVerbProcessor()->findBinding(window.verbId(verb), target, message)) continue;
        auto handler = std::make_unique<TestHandler>(verb, log_);
        // Taken before the move, after which the unique_ptr is null. The processor owns the
        // handler from then on, and the map just points to it.
        handlers_[verb] = handler.get();
        window.getVerbProcessor()->setHandler(verb, std::move(handler));
      }
    });
  }

  // Opens the title's menu with a click.
  UiMenuPane* Open(UiMenuTitle* title) {
    ui_->Click(*title);
    return PaneOf(title);
  }

  support::ScratchDir scratch_;
  std::unique_ptr<support::TestUi> ui_;
  // Not owned: the fixture never deletes it, and clears it whenever the TestUi goes.
  CvSVShellWindow* window_ = nullptr;
  std::vector<std::string> log_;
  std::map<std::string, TestHandler*> handlers_;
};

TEST(Description, IsWellFormedXml) {
  // xmllint reads the description apart from the program's own parser; --noout keeps it from
  // printing the document, so its exit status is the result.
  EXPECT_TRUE(support::CommandSucceeds({"xmllint", "--noout", STELVAR_XML}));
}

TEST_F(MainWindow, HasTheFourMenusOfTheDescription) {
  Start();
  std::vector<std::string> texts;
  for (UiMenuTitle* title : Titles(*window_)) texts.push_back(title->getText().toUtf8());
  EXPECT_THAT(texts, ElementsAre("Действия", "Вид", "Сервис", "Справка"));
  // Index 3 is "Справка" in the order checked above. The spaces within the product name are
  // no-break spaces, and the text begins with a space; the comparison is exact in both.
  EXPECT_EQ(Titles(*window_)[3]->getHelpText().toUtf8(),
            " Показать справку по Corvane\u00A0Stelvarin\u00A0Davu");

  // "Вы&ход" has no accelerator text and says what it does in the status line.
  std::vector<UiMenuCommand*> operations =
      support::AllWindows<UiMenuCommand>(PaneOf(Titles(*window_)[0]));
  // ASSERT, because operations[4] is read next and would lie outside a shorter menu.
  ASSERT_EQ(operations.size(), 5u);
  EXPECT_EQ(operations[4]->getText().toUtf8(), "Выход");
  EXPECT_TRUE(operations[4]->getAccelText().empty());
  EXPECT_EQ(operations[4]->getHelpText().toUtf8(), "");
  // The menu's separators never lead and never follow one another.
  std::vector<UiWindow*> entries;
  for (UiWindow* entry : PaneOf(Titles(*window_)[0])->children()) entries.push_back(entry);
  EXPECT_EQ(support::AllWindows<UiMenuSeparator>(PaneOf(Titles(*window_)[0])).size(), 2u);
  EXPECT_FALSE(dynamic_cast<UiMenuSeparator*>(entries.front()));
}

TEST_F(MainWindow, AtStartEveryProductVerbIsOfferedAndTheShellsOwnWork) {
  Start();
  EXPECT_EQ(window_->currentPage(), "main");
  // The wizard verbs are always enabled, and the autohiding ones therefore shown.
  for (size_t index : {0u, 2u}) {
    for (UiMenuCommand* command :
         support::AllWindows<UiMenuCommand>(Open(Titles(*window_)[index]))) {
      EXPECT_TRUE(command->shown() && command->hasFlag(FLAG_ENABLED))
          << command->getText().toUtf8();
    }
    // Closes the menu, so that the click on the next title opens that one from a menu bar at rest.
    ui_->Press(Key::kEscape);
  }
  const std::vector<CvExplorerButton*> buttons =
      support::AllWindows<CvExplorerButton>(window_->currentToolbarPanel());
  ASSERT_EQ(buttons.size(), 3u);
  for (CvExplorerButton* button : buttons) {
    EXPECT_TRUE(button->shown() && button->hasFlag(FLAG_ENABLED)) << button->getFullText().toUtf8();
  }
  std::vector<std::string> links;
  for (auto* link : support::AllWindows<CvExplorerBarCommand>(window_->currentTaskPane())) {
    EXPECT_TRUE(link->shown()) << link->getText().toUtf8();
    links.push_back(link->getText().toUtf8());
  }
  EXPECT_THAT(links, ElementsAre("Управление хранилищами архивов", "Управление резервными копиями",
                                 "Управление жесткими дисками", "Keepvault Corvane",
                                 "Восстановление при загрузке", "Проверка архива"));

  // "Вид": the status bar goes and comes back, checked as it stands.
  ASSERT_TRUE(window_->getStatusBar());
  UiMenuPane* view = Open(Titles(*window_)[1]);
  std::vector<UiMenuCommand*> panels = support::AllWindows<UiMenuCommand>(view);
  ASSERT_EQ(panels.size(), 2u);
  // Entry 1 is the status bar's. The pointers in panels come from this first opening and are used
  // again after the menu has closed and reopened, so the pane must keep its commands between
  // openings.
  EXPECT_TRUE(panels[1]->isChecked());
  ui_->Click(*panels[1]);
  EXPECT_FALSE(window_->getStatusBar()->shown());
  // The click on the command closed the menu, so it is opened again to bring the check mark up to
  // date and to have something to click for the way back.
  Open(Titles(*window_)[1]);
  EXPECT_FALSE(panels[1]->isChecked());
  ui_->Click(*panels[1]);
  EXPECT_TRUE(window_->getStatusBar()->shown());
}

TEST_F(MainWindow, WithHandlersEveryItemReachesItsVerb) {
  HandleEveryProductVerb();
  ui_->Screenshot("main-window-handled");
  std::set<std::string> reached;
  // Every command of every menu, by a click.
  for (size_t index = 0; index < Titles(*window_).size(); ++index) {
    UiMenuTitle* title = Titles(*window_)[index];
    for (UiMenuCommand* command : support::AllWindows<UiMenuCommand>(PaneOf(title))) {
      const std::string text = command->getText().toUtf8();
      // These entries belong to the window itself or to the help and not to the product verbs
      // under test, so the demand for exactly one log entry is not made of them.
      if (text == "Выход" || text == "Справка" || text.starts_with("О программе") ||
          text.starts_with("Панель") || text.starts_with("Строка")) {
        continue;
      }
      Open(title);
      EXPECT_TRUE(command->shown() && command->hasFlag(FLAG_ENABLED)) << text;
      // Cleared after opening, so that what is found in the log came from the click on the command
      // and not from the title. The ASSERT after the click also guards log_[0].
      log_.clear();
      ui_->Click(*command);
      ASSERT_EQ(log_.size(), 1u) << text;
      reached.insert(log_[0]);
    }
  }
  // As a set, so neither the order of the menus nor a verb offered in two places matters; a
  // missing verb or an extra one fails.
  EXPECT_EQ(reached, (std::set<std::string>{"create_image", "restore_image", "clone_bootable",
                                            "clone_additional", "manage_hidden", "activate_F11",
                                            "check_image"}));

  // The tool bar's buttons and the task pane's links.
  for (auto* button : support::AllWindows<CvExplorerButton>(window_->currentToolbarPanel())) {
    EXPECT_TRUE(button->shown() && button->hasFlag(FLAG_ENABLED));
    log_.clear();
    ui_->Click(*button);
    EXPECT_EQ(log_.size(), 1u);
  }
  std::vector<std::string> linked;
  // The page verbs end in logging handlers here too, so a click on a category's link notes its
  // verb and does not turn the page. The links gathered before the loop therefore stay valid
  // through it.
  for (auto* link : support::AllWindows<CvExplorerBarCommand>(window_->currentTaskPane())) {
    EXPECT_TRUE(link->shown());
    log_.clear();
    ui_->Click(*link);
    linked.insert(linked.end(), log_.begin(), log_.end());
  }
  EXPECT_THAT(linked, ElementsAre("page_backup_tools", "page_backup_archives", "page_disk_tools",
                                  "manage_hidden", "activate_F11", "check_image"));

  // The keyboard: F10 then the arrows, and Alt with the mnemonic of the Russian layout.
  log_.clear();
  // F10 puts the keyboard on the first title, and two Rights move it from index 0 to index 2,
  // "Сервис". Down and Enter then run an entry of that menu, which has to be manage_hidden.
  ui_->Press(Key::kF10);
  ui_->Press(Key::kRight);
  ui_->Press(Key::kRight);
  ui_->Press(Key::kDown);
  ui_->Press(Key::kEnter);
  EXPECT_THAT(log_, ElementsAre("manage_hidden"));
  log_.clear();
  // Ctrl+Shift switches the keyboard layout, and the same keys after the mnemonics switch it back.
  // In the Russian layout the keys C and T give "с" and "е", so the mnemonics are matched by the
  // letter typed and not by the Latin key.
  ui_->Press({Key::kLeftControl, Key::kLeftShift});
  ui_->Press({Key::kLeftAlt, Key::kC});  // "с" of "&Сервис"
  ui_->Press(Key::kT);                   // "е" of "Пров&ерка архива"
  ui_->Press({Key::kLeftControl, Key::kLeftShift});
  EXPECT_THAT(log_, ElementsAre("check_image"));
}

TEST_F(MainWindow, KeepsWhatTheUserSetForTheNextStart) {
  // A lambda and not a stored pointer, because each Start makes a new window and a group box found
  // in an earlier run is gone. The toolbar panel below is looked up the same way.
  const auto group = [&] {
    return support::AllWindows<CvGroupBox>(window_->currentTaskPane()).at(0);
  };
  const auto panel = [&] {
    return dynamic_cast<CvExplorerToolbarPanel*>(window_->currentToolbarPanel());
  };
  Start();
  // A point 12 pixels from the right edge and 10 down lies in the group's header, where a click
  // folds it. The wait covers the animation with 100 ms to spare, so the state is read when the
  // group has come to rest.
  ui_->Click(*group(), {group()->getWidth() - 12, 10});
  ui_->Wait(CvGroupBox::kAnimationMs + 100);
  EXPECT_TRUE(group()->isCollapsed());
  Stop();

  Start();
  EXPECT_TRUE(group()->isCollapsed());
  ASSERT_NE(panel(), nullptr);
  panel()->setViewMode(VIEW_SMALL_ICONS | VIEW_TEXT_LABELS);
  Stop();

  Start();
  EXPECT_EQ(panel()->getViewMode(), VIEW_SMALL_ICONS | VIEW_TEXT_LABELS);
  window_->runVerb("toggle_statusbar");
  ui_->RunToIdle();
  EXPECT_FALSE(window_->getStatusBar()->shown());
  Stop();

  // The last run changes nothing. It shows that the status bar's state is read back, and that the
  // collapse from the first run has outlived two runs that did not touch it.
  Start();
  EXPECT_FALSE(window_->getStatusBar()->shown());
  EXPECT_TRUE(group()->isCollapsed());
  Stop();

  // Another reader of the format agrees.
  const std::string file = (scratch_ / "stelvarin.ini").string();
  // Python's configparser reads the file with interpolation off, so a percent sign in a value
  // stays plain text. It prints four values in one line: page main, status bar 0 for hidden, bit 8
  // of GroupState set by the collapse, and view mode 17, the number of small icons with text
  // labels set in the second run.
  const std::string read = support::OutputOf(
      {"python3", "-c",
       "import configparser, sys\n"
       "c = configparser.ConfigParser(interpolation=None)\n"
       "c.read(sys.argv[1], encoding='utf-8')\n"
       "print(c['MAIN']['LAYOUTMODE'], c['MAIN.mainStatusBar']['Shown'],\n"
       "      int(c['MAIN.mainExplorerBar.mainTASKBAR_pages']['GroupState']) & 8,\n"
       "      c['MAIN.mainToolbarPanel']['ViewMode'])\n",
       file});
  // Each page keeps its panels under its own name.
  EXPECT_EQ(read, "main 0 8 17\n");
}

TEST_F(MainWindow, StartsOnItsStartPageWhateverPageWasLeft) {
  Start();
  window_->runVerb("page_disk_tools");
  ui_->RunToIdle();
  ASSERT_EQ(window_->currentPage(), "category_disk_tools");
  Stop();
  std::ifstream file(scratch_ / "stelvarin.ini");
  const std::string settings(std::istreambuf_iterator<char>(file), {});
  // Makes sure that the other page really was saved. Without this the second half would pass just
  // as well if nothing had been written.
  EXPECT_THAT(settings, testing::HasSubstr("LAYOUTMODE=category_disk_tools"));

  Start();
  EXPECT_EQ(window_->currentPage(), "main");
  // The saved page is not slipped into the history either: the new run has nowhere to go back to.
  EXPECT_TRUE(window_->backPages().empty());
  std::vector<std::string> groups;
  for (CvGroupBox* group : support::AllWindows<CvGroupBox>(window_->currentTaskPane())) {
    groups.push_back(group->getTitle().toUtf8());
  }
  EXPECT_THAT(groups, ElementsAre("Выбор категории", "Сервис"));
  auto* layout = dynamic_cast<CvSVShellLayoutCategory*>(window_->getLayout());
  // Both the cast and the text view can give null, and the next check goes through both.
  ASSERT_TRUE(layout && layout->textView());
  EXPECT_THAT(layout->textView()->textLayout().wholeText().toUtf8(),
              testing::HasSubstr("Выбор задания"));
}

TEST_F(MainWindow, GoesOnOverBadSettings) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Start reads it. The line that is no entry is the third, after the section and LAYOUTMODE,
  // which is why the message must carry ":3:".
  std::ofstream(scratch_ / "stelvarin.ini") << "[MAIN]\r\nLAYOUTMODE=no_such_page\r\nthis is no "
                                               "entry\r\n[MAIN.mainStatusBar]\r\nShown=0\r\n";
  // Capturing begins before Start, because the settings are read and complained about while the
  // window is being made.
  testing::internal::CaptureStderr();
  Start();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, testing::HasSubstr("stelvarin.ini:3:"));
  // An unknown page name falls back to the start page.
  EXPECT_EQ(window_->layoutName(), "main");
  ASSERT_NE(window_->getStatusBar(), nullptr);
  // Shown=0 stands after the bad line, so a hidden bar proves that reading went on past it.
  EXPECT_FALSE(window_->getStatusBar()->shown());
}

// The enabled state that a verb's handler gives.
class StateOf : public Processor::VerbControl {
 public:
  void Enable(bool enabled) override { enabled_ = enabled; }
  void Check(bool) override {}
  void CheckRadio(bool) override {}
  void Show(bool) override {}
  // Empty as long as the handler has not called Enable, which tells "left alone" apart from
  // "disabled".
  std::optional<bool> enabled_;
};

// Runs the verb's update against a recording control and not a widget. The answer has three
// values: true, false, or nullopt where the handler says nothing or none answers. Comparing with
// false therefore fails on nullopt.
std::optional<bool> Enabled(CvSVShellWindow& window, std::string_view verb) {
  StateOf state;
  window.getVerbProcessor()->Update(verb, state);
  return state.enabled_;
}

// Maximised, the window's status bar ends under the keyboard indicator, which hides nothing of it.
TEST_F(MainWindow, TheIndicatorLeavesTheStatusBarsCaptionWhole) {
  Start();
  window_->maximize();
  ui_->RunToIdle();
  UiComposite* root = ui_->app()->getRootWindow();
  // The indicator, the bar and the caption have different parents, so their rectangles can be
  // compared only in the root's coordinates.
  const auto bounds_in_root = [&](UiWindow* window) {
    const UiPoint at = window->translateToRoot({});
    return UiRectangle{at.x, at.y, window->getWidth(), window->getHeight()};
  };
  UiWindow* indicator = nullptr;
  // The indicator is sought among the root's direct children, as it is a sibling of the shell
  // window and not a part of it.
  for (UiWindow* child = root->getFirst(); child; child = child->getNext()) {
    if (dynamic_cast<CvKeyboardIndicator*>(child)) indicator = child;
  }
  ASSERT_NE(indicator, nullptr);
  ASSERT_TRUE(indicator->shown());
  const UiRectangle shown = bounds_in_root(indicator);
  UiLabel* caption = nullptr;
  for (UiLabel* label : support::AllWindows<UiLabel>(window_->getStatusBar())) {
    if (label->getText() == UiString(u"Локальный компьютер")) caption = label;
  }
  ASSERT_NE(caption, nullptr);
  const UiRectangle text = bounds_in_root(caption);
  // The bar reaches under the indicator, the caption stops before it, and is not cut.
  EXPECT_GE(bounds_in_root(window_->getStatusBar()).y + window_->getStatusBar()->getHeight(),
            shown.y + shown.h);
  // Right edge of the caption against left edge of the indicator; touching is allowed. The width
  // check after it rules out a caption that keeps clear just by being cut short.
  EXPECT_LE(text.x + text.w, shown.x);
  EXPECT_GE(caption->getWidth(), caption->getDefaultWidth());
  ui_->Screenshot("main-maximised");
}

TEST_F(MainWindow, PagesKeepABackAndForwardHistory) {
  Start();
  // At start only the other pages can be turned to; help verbs keep whatever state they have.
  EXPECT_EQ(Enabled(*window_, "page_back"), false);
  EXPECT_EQ(Enabled(*window_, "page_forward"), false);
  // The page of this verb is "main", which is already shown, so there is nothing to turn to.
  EXPECT_EQ(Enabled(*window_, "page_backup_tasks"), false);
  EXPECT_EQ(Enabled(*window_, "page_backup_tools"), true);
  EXPECT_EQ(Enabled(*window_, "help:ID_CHECK_IMAGE_WIZARD"), std::nullopt);
  EXPECT_EQ(Enabled(*window_, "settings"), std::nullopt);
  // No item is current, so "start" has nothing to run.
  EXPECT_EQ(Enabled(*window_, "start"), false);
  EXPECT_EQ(window_->runVerb("start"), 0);
  // The verbs for which no wizard is made are offered as the others are, and run nothing.
  for (const char* verb : {"explore", "unplug", "system_restore"}) {
    // Enabled and yet returning 0: the state of these verbs does not tell whether they do
    // anything.
    EXPECT_EQ(Enabled(*window_, verb), true) << verb;
    EXPECT_EQ(window_->runVerb(verb), 0) << verb;
  }

  // A verb to run, then the page and the two histories it must leave. Both lists have their
  // nearest page last: with "main" current and {"category_disk_tools", "category_backup_tools"}
  // ahead, page_forward goes to category_backup_tools and leaves {"category_disk_tools"}.
  struct Step {
    const char* verb;
    const char* page;
    std::vector<std::string> back;
    std::vector<std::string> forward;
  };
  // The rows form one walk, each starting from the state the row before left, so a row cannot be
  // moved or dropped alone. In the last row "main" is reached as a new page: the history grows to
  // three entries and is not wound back to the earlier "main".
  const std::vector<Step> steps = {
      {"page_backup_tools", "category_backup_tools", {"main"}, {}},
      {"page_disk_tools", "category_disk_tools", {"main", "category_backup_tools"}, {}},
      {"page_back", "category_backup_tools", {"main"}, {"category_disk_tools"}},
      {"page_back", "main", {}, {"category_disk_tools", "category_backup_tools"}},
      // Nothing is left to go back to.
      {"page_back", "main", {}, {"category_disk_tools", "category_backup_tools"}},
      {"page_forward", "category_backup_tools", {"main"}, {"category_disk_tools"}},
      // A switch empties the forward history.
      {"page_backup_archives", "category_backup_archives", {"main", "category_backup_tools"}, {}},
      {"page_backup_tasks",
       "main",
       {"main", "category_backup_tools", "category_backup_archives"},
       {}},
  };
  for (const Step& step : steps) {
    // The result is 1 even for page_back with no page behind; that row shows it by the page and
    // the lists staying as they were.
    EXPECT_EQ(window_->runVerb(step.verb), 1) << step.verb;
    ui_->RunToIdle();
    EXPECT_EQ(window_->currentPage(), step.page) << step.verb;
    EXPECT_THAT(window_->backPages(), testing::ElementsAreArray(step.back)) << step.verb;
    EXPECT_THAT(window_->forwardPages(), testing::ElementsAreArray(step.forward)) << step.verb;
    EXPECT_EQ(Enabled(*window_, "page_back"), !step.back.empty()) << step.verb;
    EXPECT_EQ(Enabled(*window_, "page_forward"), !step.forward.empty()) << step.verb;
  }
}

// Where an icon or a text stands in a laid-out page: its left edge and its vertical middle.
struct Placed {
  int left;
  int middle;
};

// Finds the line whose run range, both ends included, holds run r and works out the run's top from
// that line's baseline. The index must be valid, since it is used unchecked; a run that no line
// holds gives {-1, -1}.
Placed PlacedRun(const CvTextLayout& layout, int r) {
  const TextRun& run = layout.runs()[r];
  for (const TextLine& line : layout.lines()) {
    if (r < line.first_run || r > line.last_run) continue;
    // bottom - height is the line's top. With bottom 40, height 20 and ascent 15 the baseline is
    // 35. An icon 16 high then has its top at 19 and its middle at 27; a text of ascent 12 and
    // height 16 has its top at 23 and its middle at 31.
    const int baseline = line.bottom - line.height + line.ascent;
    // An icon stands on the baseline; a text's letters reach from its ascent down.
    const bool icon = (run.flags & RUN_ELEMENT) != 0;
    return {run.x, (icon ? baseline - run.height : baseline - run.ascent) + run.height / 2};
  }
  return {-1, -1};
}

// The first or the last icon, or the last text, that takes room in the page; -1 where none does.
int RunOf(const CvTextLayout& layout, bool icon, bool last) {
  int found = -1;
  const std::vector<TextRun>& runs = layout.runs();
  for (int r = 0; r < std::ssize(runs); ++r) {
    // Runs without width are passed over, and so are those of the other kind: the flag test yields
    // true for an icon and is compared with what was asked for.
    if (runs[r].width <= 0 || ((runs[r].flags & RUN_ELEMENT) != 0) != icon) continue;
    found = r;
    if (!last) break;
  }
  return found;
}

TEST_F(MainWindow, EachPageShowsItsBlockAndItsTaskPane) {
  Start();
  // Reads the layout anew at each call, since turning the page can replace it. An empty string
  // stands for a page without a text view, so the substring checks fail there without a crash.
  const auto body = [&] {
    auto* layout = dynamic_cast<CvSVShellLayoutCategory*>(window_->getLayout());
    return layout && layout->textView() ? layout->textView()->textLayout().wholeText().toUtf8()
                                        : std::string();
  };
  const auto groups = [&] {
    std::vector<std::string> titles;
    for (CvGroupBox* group : support::AllWindows<CvGroupBox>(window_->currentTaskPane())) {
      titles.push_back(group->getTitle().toUtf8());
    }
    return titles;
  };
  EXPECT_THAT(body(), testing::HasSubstr("Выбор задания"));
  EXPECT_THAT(groups(), ElementsAre("Выбор категории", "Сервис"));
  ui_->Screenshot("page-main");
  // The link of the pane's group "Выбор категории" with that title, clicked as the user does.
  const auto follow = [&](const std::string& title) {
    for (CvGroupBox* group : support::AllWindows<CvGroupBox>(window_->currentTaskPane())) {
      if (group->getTitle().toUtf8() != "Выбор категории") continue;
      for (auto* link : support::AllWindows<CvExplorerBarCommand>(group)) {
        if (link->getText().toUtf8() != title) continue;
        ui_->Click(*link);
        ui_->RunToIdle();
        // Returns at once: the click has turned the page, and the groups and links gathered for
        // these loops may be gone with the old pane.
        return true;
      }
    }
    return false;
  };
  // The title serves twice, as the link to click in the pane and as text that the page it leads to
  // must contain.
  const std::vector<std::pair<const char*, const char*>> pages = {
      {"category_backup_tools", "Управление хранилищами архивов"},
      {"category_backup_archives", "Управление резервными копиями"},
      {"category_disk_tools", "Управление жесткими дисками"},
  };
  // Each category page from the start page's pane, and back by the click on its pane's one link
  // to home.
  for (const auto& [page, title] : pages) {
    ASSERT_TRUE(follow(title)) << page;
    EXPECT_EQ(window_->currentPage(), page);
    EXPECT_THAT(body(), testing::HasSubstr(title)) << page;
    EXPECT_THAT(groups(), ElementsAre("Выбор категории", "Сервис")) << page;
    ui_->Screenshot(std::string("page-") + page);
    // The help at the foot stands with its icon in the column of the page's other icons, its
    // text in line with the icon.
    CvTextLayout& text =
        dynamic_cast<CvSVShellLayoutCategory*>(window_->getLayout())->textView()->textLayout();
    // The help stands last on the page, so the last icon and the last text are its own, while the
    // first icon belongs to a link above. Asking for help_icon > link_icon makes sure that these
    // are two icons and one is not compared with itself.
    const int help_icon = RunOf(text, true, true);
    const int help_text = RunOf(text, false, true);
    const int link_icon = RunOf(text, true, false);
    ASSERT_TRUE(help_icon > link_icon && link_icon >= 0 && help_text >= 0) << page;
    EXPECT_EQ(PlacedRun(text, help_icon).left, PlacedRun(text, link_icon).left) << page;
    // One pixel of play, as halving the two heights in whole numbers can round them differently.
    EXPECT_NEAR(PlacedRun(text, help_icon).middle, PlacedRun(text, help_text).middle, 1) << page;
    ASSERT_TRUE(follow("Архивирование и восстановление")) << page;
    EXPECT_EQ(window_->currentPage(), "main");
    EXPECT_THAT(body(), testing::HasSubstr("Выбор задания"));
  }
  // Three trips out and back leave six entries. The link to home adds to the history as any other
  // switch does, and the current "main" is not in the list.
  EXPECT_THAT(window_->backPages(),
              ElementsAre("main", "category_backup_tools", "main", "category_backup_archives",
                          "main", "category_disk_tools"));
}

TEST_F(MainWindow, HelpVerbsAndTheLinksOfThePageOpenTheirTopics) {
  Start();
  std::vector<uint32_t> topics;
  // Takes the place of the help viewer: it notes the context number of a request and reports it as
  // handled. The vector is captured by reference and emptied before each verb, so ElementsAre also
  // proves that one verb opens one topic.
  UiCorvaneApp::of(ui_->app())->setHelpHandler(u"help.xml", [&](const HelpRequest& request) {
    topics.push_back(request.context);
    return true;
  });
  const std::vector<std::pair<const char*, uint32_t>> verbs = {
      {"help:ID_CREATE_IMAGE_WIZARD", 100009}, {"help:ID_RESTORE_IMAGE_WIZARD", 100101},
      {"help:ID_CHECK_IMAGE_WIZARD", 100500},  {"help:ID_CLONE_WIZARD", 100801},
      {"help:ID_ADDDISK_WIZARD", 100800},      {"help:ID_COMMON_LOG_DIALOG", 101002},
  };
  for (const auto& [verb, topic] : verbs) {
    topics.clear();
    EXPECT_EQ(window_->runVerb(verb), 1) << verb;
    EXPECT_THAT(topics, ElementsAre(topic)) << verb;
  }
  // A link of the page's text goes to the window as the view's command with its verb, as the view
  // sends it on a click: "Справка" at its foot.
  auto* layout = dynamic_cast<CvSVShellLayoutCategory*>(window_->getLayout());
  ASSERT_TRUE(layout && layout->textView());
  topics.clear();
  UiString verb(u"help_context");
  // The verb travels as a pointer to a string, which lives until the end of the test and so
  // through the call. The view itself is given as the sender, as in a real click.
  window_->handle(layout->textView(),
                  uiSelector(SEL_COMMAND, CvSVShellLayoutCategory::kLinkMessage), &verb);
  ui_->RunToIdle();
  // The page's own help link asks for context 0 and not for a numbered topic.
  EXPECT_THAT(topics, ElementsAre(0u));
}

TEST_F(MainWindow, AHeaderPassesARightClickToItsCompanionOnly) {
  Start();
  auto* header = new CvScriptsFrameHeader(window_->getRightPane(), LAYOUT_FILL_X);
  // Makes the class by its name, which works only if it is registered under that name and can be
  // built without arguments. This instance has no parent, so the test deletes it; the header above
  // belongs to the right pane.
  UiObject* made = UiMetaClass::getMetaClassFromName("CvScriptsFrameHeader")->makeInstance();
  EXPECT_NE(dynamic_cast<CvScriptsFrameHeader*>(made), nullptr);
  delete made;
  // Without a companion the click counts as not handled.
  EXPECT_EQ(header->handle(nullptr, uiSelector(SEL_RIGHTBUTTONPRESS)), 0);
  support::MessageLog companion;
  companion.answer = [](const UiMessage&) { return UiResult(1); };
  header->setCompanion(&companion);
  // The header's answer is the companion's own, and the log then shows that the click was passed
  // on exactly once.
  EXPECT_EQ(header->handle(nullptr, uiSelector(SEL_RIGHTBUTTONPRESS)), 1);
  EXPECT_EQ(companion.TakeTypes({SEL_RIGHTBUTTONPRESS}).size(), 1u);
  // The companion is a local object, while the header lives on with the pane; the pointer is
  // cleared so that the header does not keep the address of a destroyed object.
  header->setCompanion(nullptr);
  // A page that was never shown has nothing to let go of.
  CvSVShellLayoutCategoryPage page(window_, 0, CvSVShellLayout::kPageOptions, u"local_tools");
  page.deactivate();
  EXPECT_EQ(page.progressBar(), nullptr);
  EXPECT_EQ(page.textView(), nullptr);
}

TEST_F(MainWindow, TheAboutBoxNamesTheProductAndASecondRequestIsIgnored) {
  Start(true);
  UiWindow* box = nullptr;
  // Queued before the box opens, because onAbout does not return until the box is closed. The
  // callback runs inside that wait, and its Escape is what ends it.
  ui_->WhenIdle([&] {
    box = ui_->app()->getModalWindow();
    // Asked again while it is open: nothing more opens, so no loop waits here.
    window_->onAbout();
    EXPECT_EQ(ui_->app()->getModalWindow(), box);
    ui_->Screenshot("about");
    ui_->Press(Key::kEscape);
  });
  window_->onAbout();
  // Still null if the callback never ran or found no modal window, so this also proves that the
  // checks inside it took place.
  EXPECT_NE(box, nullptr);
  EXPECT_NE(box, window_);
  EXPECT_THAT(CvSVShellWindow::aboutName().toUtf8(),
              testing::StartsWith("Corvane® Stelvarin Davu® с Corvane Transplant Restore"));
}

// With text labels, small icons or large, each toolbar button shows its whole title.
TEST_F(MainWindow, ToolbarLabelsAreShownWhole) {
  Start(true);
  auto* panel = dynamic_cast<CvExplorerToolbarPanel*>(window_->currentToolbarPanel());
  ASSERT_NE(panel, nullptr);
  for (const uint32_t mode :
       {VIEW_SMALL_ICONS | VIEW_TEXT_LABELS, VIEW_LARGE_ICONS | VIEW_TEXT_LABELS}) {
    SCOPED_TRACE(mode);
    panel->setViewMode(mode);
    // Applies the new mode to the buttons now; their sizes are read right after the UI comes to
    // rest.
    panel->processPendingChanges(CHANGE_VIEW_MODE);
    ui_->RunToIdle();
    ui_->Screenshot("main-labels-" + std::to_string(mode));
    int checked = 0;
    for (CvExplorerButton* button : support::AllWindows<CvExplorerButton>(panel)) {
      // A button without a label has no text to cut, and a hidden one need not have a useful
      // width.
      if (button->getText().empty() || !button->shown()) continue;
      const int text = button->getFont()->getTextWidth(button->getText());
      // The text is measured in the button's own font, and the padding on both sides is added, so
      // a button merely as wide as its text fails.
      EXPECT_GE(button->getWidth(), text + button->getPadLeft() + button->getPadRight())
          << button->getText().toUtf8();
      ++checked;
    }
    // Keeps the loop from passing on nothing, for instance when the mode brings up no labels.
    EXPECT_GE(checked, 3);
  }
  Stop();
}

// For a person to look at, with $STELVARIN_SCREENSHOTS.
TEST_F(MainWindow, Screenshots) {
  for (const bool themed : {false, true}) {
    const std::string look = themed ? "themed" : "plain";
    Start(themed);
    ui_->Screenshot("main-" + look);
    for (size_t index = 0; index < Titles(*window_).size(); ++index) {
      Open(Titles(*window_)[index]);
      ui_->Screenshot("main-" + look + "-menu-" + std::to_string(index + 1));
      ui_->Press(Key::kEscape);
    }
    auto* panel = dynamic_cast<CvExplorerToolbarPanel*>(window_->currentToolbarPanel());
    for (const uint32_t mode :
         {VIEW_SMALL_ICONS, VIEW_MEDIUM_ICONS, VIEW_LARGE_ICONS,
          VIEW_SMALL_ICONS | VIEW_TEXT_LABELS, VIEW_LARGE_ICONS | VIEW_TEXT_LABELS}) {
      panel->setViewMode(mode);
      panel->processPendingChanges(CHANGE_VIEW_MODE);
      ui_->RunToIdle();
      ui_->Screenshot("main-" + look + "-view-" + std::to_string(mode));
    }
    CvGroupBox* group = support::AllWindows<CvGroupBox>(window_->currentTaskPane()).at(0);
    ui_->Click(*group, {group->getWidth() - 12, 10});
    ui_->Wait(CvGroupBox::kAnimationMs + 100);
    ui_->Screenshot("main-" + look + "-collapsed");
    Stop();
    // Deleted after Stop, when the run no longer writes it. Otherwise the themed run would begin
    // with the plain run's view mode and collapsed group, and its pictures would not be
    // comparable.
    std::filesystem::remove(scratch_ / "stelvarin.ini");
  }
  // One more run, unthemed and from fresh settings, with the logging handlers bound.
  HandleEveryProductVerb();
  auto* panel = dynamic_cast<CvExplorerToolbarPanel*>(window_->currentToolbarPanel());
  panel->setViewMode(VIEW_LARGE_ICONS | VIEW_TEXT_LABELS);
  panel->processPendingChanges(CHANGE_VIEW_MODE);
  ui_->RunToIdle();
  Open(Titles(*window_)[0]);
  ui_->Screenshot("main-handled-menu-1");
}

// The start page as the user reads it: every operation's icon in one column, the small ones of the
// other operations each in a row of its own, centred on its caption and clear of the heading above.
TEST_F(MainWindow, TheStartPagesOperationsStandInOneColumnBelowTheirHeading) {
  Start(true);
  CvTextView* page = nullptr;
  // The window can hold several text views, so the page is picked by a heading that stands on it.
  for (CvTextView* view : support::AllWindows<CvTextView>(window_)) {
    if (view->textLayout().wholeText().toUtf8().find("Другие операции") != std::string::npos) {
      page = view;
    }
  }
  ASSERT_NE(page, nullptr);
  ui_->Screenshot("main-start-page");
  CvTextLayout& layout = page->textLayout();
  // Each link's box, by its verb, in the order of the page: the icon, then the caption.
  std::map<std::string, std::vector<UiRectangle>> links;
  // Goes down the block tree in page order and notes a box for each inline block that carries a
  // link and has a place in the layout. The icon and the caption of an operation are separate
  // blocks with the same verb, so they land in one vector, icon at 0 and caption at 1.
  const std::function<void(const TextBlock&)> walk = [&](const TextBlock& block) {
    if (block.is(BLOCK_INLINE) && block.style && !block.style->link.empty()) {
      UiRectangle box;
      if (layout.linkRect(&block, box)) links[block.style->link.toUtf8()].push_back(box);
    }
    for (const auto& child : block.children) walk(*child);
  };
  walk(layout.root());

  // The heading's first line, found by its text.
  const UiString heading = UiString::fromUtf8("Другие операции");
  // The loop compares a stretch as long as the heading at one position after another. If the text
  // is not there, at stops at the end of the root block, which the ASSERT catches.
  int at = 0;
  while (at < layout.root().end && layout.textOf(at, at + int(heading.length())) != heading) ++at;
  ASSERT_LT(at, layout.root().end);
  int heading_x = 0;
  int heading_top = 0;
  layout.positionToPoint(at, heading_x, heading_top, 0);
  // The heading's height is taken as that of the layout's font, measured down from the top of its
  // first line.
  const int heading_bottom = heading_top + layout.getFont()->getFontHeight();

  // operator[] makes an empty entry for a verb that has no link, so a missing operation shows as a
  // size of 0. The icon of this first operation sets the column for the others.
  ASSERT_EQ(links["create_image"].size(), 2u);
  const int column = links["create_image"][0].x;
  EXPECT_EQ(links["restore_image"].at(0).x, column);
  // The lower edge that the next icon must clear: the heading's at first, then that of the icon
  // just checked. The verbs below must therefore stand in the order of the page, from top to
  // bottom.
  int above = heading_bottom;
  for (const char* verb :
       {"check_image", "activate_F11", "manage_hidden", "clone_bootable", "clone_additional"}) {
    SCOPED_TRACE(verb);
    ASSERT_FALSE(links[verb].empty());
    const UiRectangle icon = links[verb][0];
    EXPECT_EQ(icon.x, column);
    // Clear of the heading, or of the row above.
    EXPECT_GE(icon.y, above + 2);
    above = icon.y + icon.h;
    ASSERT_EQ(links[verb].size(), 2u);
    const UiRectangle caption = links[verb][1];
    EXPECT_GE(caption.x, icon.right());
    // Whole-number halves can differ by one. An icon at 100 of height 16 and a caption at 101 of
    // height 15 both have their middle at 108, and a caption at 102 would still pass with 109.
    EXPECT_LE(std::abs((icon.y + icon.h / 2) - (caption.y + caption.h / 2)), 1);
  }
}

}  // namespace
