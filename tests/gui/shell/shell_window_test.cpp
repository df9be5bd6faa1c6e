/*
 * Drives a shell window built from an XML description and checks the result by walking the live
 * widget tree. The description goes through a memory stream into buildContents(), which runs again
 * after each layout switch, so one constant feeds the menus, the tool bar and the task pane.
 * Keyword splitting and item reading are tested first without a window. The window tests make a
 * TestUi, then the window, and set up text, layouts and verb handlers before create(), because
 * building reads them. Layouts and verbs report back through a shared string log, a build counter
 * and the window's current layout name.
 */
#include <gmock/gmock.h>

#include <cstdio>

#include "gui/application/application.h"
#include "gui/application/collapsible_group.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/application/task_pane.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/shell/xml_shell_window.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/statusbar.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"
#include "support/ui/window_tree.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The entries are chosen for their edge cases: a leading separator, a doubled one, a title given
// as child elements, a standard entry used twice and one with an unknown name. &#9; is a tab once
// parsed, so the first title carries label, accelerator and help in one attribute. The verb "one"
// occurs in the menu, the tool bar and the task pane, each time with different attributes, so a
// lookup has to start from the right parent.
constexpr char kDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns:cml="urn:test">
  <cml:menu name="bar">
    <cml:menu name="first" title="&amp;Первое">
      <separator/>
      <cml:item verb="one" title="Один&#9;F2&#9;из заголовка" help="Помощь" tip="Совет"/>
      <separator/>
      <separator/>
      <cml:item verb="two">
        <title type="large">Большой</title>
        <title type="small">Два</title>
      </cml:item>
      <cml:menu name="more" title="Ещё">
        <cml:item verb="three" title="Три" flags="autohide , no_browser"/>
      </cml:menu>
      <cml:item standard="toolbar"/>
      <cml:item standard="toolbar"/>
      <cml:item standard="iconview"/>
      <cml:item standard="unknown"/>
    </cml:menu>
  </cml:menu>
  <cml:menu name="popup">
    <cml:item verb="go" title="Пуск" flags="default"/>
  </cml:menu>
  <cml:toolbar name="bars">
    <cml:item verb="lost" title="Без панели"/>
    <cml:toolbar name="tools" title="Сервис">
      <cml:item verb="one" title="Один" desc="Подсказка" help="Строка">
        <cml:icon type="small" href="s.png"/>
      </cml:item>
      <separator/>
      <cml:item verb="two" title="Два" flags="text_always"/>
    </cml:toolbar>
  </cml:toolbar>
  <cml:taskbar name="page_taskbar">
    <cml:taskbar name="tasks" title="Задачи">
      <cml:item verb="one" title="Один" help="Строка"/>
      <separator/>
      <cml:item verb="two" title="Два"/>
    </cml:taskbar>
  </cml:taskbar>
</resource>
)";

using support::CorvaneOptions;

// The stream is built over the caller's characters. Callers pass the static description or the
// window's own member, both of which outlive the reading.
std::unique_ptr<rio_file> Stream(std::string_view text) {
  return NewMemoryFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// A page of its own, which counts its switches.
class CountingLayout : public CvShellLayoutBase {
 public:
  // The log is held by reference and written to even from the destructor, so it must be declared
  // outside the window and outlive every layout.
  CountingLayout(CvShellWindow* owner, std::vector<std::string>& log, std::string name)
      : CvShellLayoutBase(owner, kDefaultValue), log_(log), name_(std::move(name)) {}
  ~CountingLayout() override { log_.push_back("delete " + name_); }
  void activate() override { log_.push_back("activate " + name_); }
  void deactivate() override { log_.push_back("deactivate " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// A window that builds from the test's description, the task pane of its layout's page.
class TestWindow : public CvXMLShellWindow {
 public:
  explicit TestWindow(UiApp* app, uint32_t options = SHELL_LEFT_PANE | SHELL_RIGHT_PANE |
                                                     SHELL_STATUS_BAR | DECOR_ALL)
      : CvXMLShellWindow(app, u"Окно", options, {0, 0, 600, 400}) {}

  // Counts before it parses, so a description that fails still counts as a build. A document that
  // is false ends the build before any bar is made.
  void buildContents() override {
    ++builds;
    const auto stream = Stream(description);
    CvXMLDocument document = openDescription(stream.get());
    if (!document) return;
    buildDefaultMenu(document, "popup");
    buildMenubar(document, "bar");
    buildToolbars(document, "bars");
    buildTaskbar(document, "page_taskbar");
  }

  // Replace it before create(); a later change only shows at the next build.
  std::string description = kDescription;
  int builds = 0;
};

// Runs a callback and reports the command as handled. It enables its widgets unconditionally, so a
// link bound to it can be clicked.
class Verb : public CvVerbHandler {
 public:
  explicit Verb(std::function<void()> run) : run_(std::move(run)) {}
  int32_t doExecute(void*) override {
    run_();
    return 1;
  }
  void doUpdate(Processor::VerbControl& control, void*) override { control.Enable(true); }

 private:
  std::function<void()> run_;
};

TEST(Keywords, AreSplitAtCommasWithoutBlanks) {
  // Each known word adds its own bit: these two give 8 and 2, together 10, and the blanks round
  // the comma do not count. A word missing from the table adds nothing, so "sometimes" gives 0
  // just as an empty string does.
  EXPECT_EQ(parseKeywords("autohide , no_browser", kShellItemKeywords), 10u);
  EXPECT_EQ(parseKeywords("default,text_always", kShellItemKeywords), 5u);
  EXPECT_EQ(parseKeywords("sometimes", kShellItemKeywords), 0u);
  EXPECT_EQ(parseKeywords("", kShellItemKeywords), 0u);
  // The position is carried from call to call: each call resumes behind the last comma, and at the
  // end of the text the token is empty.
  size_t position = 0;
  EXPECT_EQ(nextToken("a,b", position, ','), "a");
  EXPECT_EQ(nextToken("a,b", position, ','), "b");
  EXPECT_EQ(nextToken("a,b", position, ','), "");
}

TEST(Items, TakeTheSmallTitleAndLetLargerIconsFallBackOnSmaller) {
  const auto stream = Stream(kDescription);
  std::unique_ptr<CvXMLTag> root;
  ASSERT_TRUE(load_xml_document(root, *stream));
  const CvXMLTag* menu =
      findTag(findTag(root.get(), "cml:menu", "name", u"bar"), "cml:menu", "name", u"first");
  // This item has no title attribute, and its large title comes first, so getting "Два" shows that
  // the choice goes by type and not by order.
  const ShellItemDesc two = readItem(findTag(menu, "cml:item", "verb", u"two"));
  EXPECT_EQ(two.title.toUtf8(), "Два");
  const CvXMLTag* bar =
      findTag(findTag(root.get(), "cml:toolbar", "name", u"bars"), "cml:toolbar", "name", u"tools");
  const ShellItemDesc one = readItem(findTag(bar, "cml:item", "verb", u"one"));
  EXPECT_EQ(one.icons[ShellItemDesc::kSmall], "s.png");
  // Only the small icon is given. Medium and large take it over, while the extra size stays empty
  // and does not fall back.
  EXPECT_EQ(one.icons[ShellItemDesc::kMedium], "s.png");
  EXPECT_EQ(one.icons[ShellItemDesc::kLarge], "s.png");
  EXPECT_EQ(one.icons[ShellItemDesc::kExtra], "");
  EXPECT_EQ(one.flags, 0u);
}

TEST(ShellWindow, BuildsMenusAsTheDescriptionSays) {
  support::TestUi ui(CorvaneOptions());
  auto* window = new TestWindow(ui.app());
  window->create();
  window->show(PLACEMENT_SCREEN);
  ui.RunToIdle();

  const std::vector<UiMenuTitle*> titles =
      support::AllWindows<UiMenuTitle>(window->currentMenubar());
  ASSERT_EQ(titles.size(), 1u);
  auto* pane = dynamic_cast<UiMenuPane*>(titles[0]->getMenu());
  std::vector<std::string> entries;
  // Cascades get a ">" so that a submenu cannot pass for a command with the same text. The
  // "iconview" and "unknown" entries add nothing to the list here.
  for (UiWindow* entry : pane->children()) {
    if (dynamic_cast<UiMenuSeparator*>(entry)) entries.push_back("-");
    if (auto* command = dynamic_cast<UiMenuCommand*>(entry)) {
      entries.push_back(command->getText().toUtf8());
    } else if (auto* cascade = dynamic_cast<UiMenuCascade*>(entry)) {
      entries.push_back(cascade->getText().toUtf8() + ">");
    }
  }
  // No separator leads, two in a row make one; the standard entry opens one shared pane.
  // A menu takes the first title child, whatever its type.
  EXPECT_THAT(entries, ElementsAre("Один", "-", "Большой", "Ещё>", "Панели инструментов>",
                                   "Панели инструментов>"));
  const std::vector<UiMenuCascade*> cascades = support::AllWindows<UiMenuCascade>(pane);
  // Index 0 is the submenu "Ещё"; 1 and 2 are the two uses of the standard tool bar entry.
  EXPECT_EQ(cascades[1]->getMenu(), window->getToolbarsPane());
  EXPECT_EQ(cascades[2]->getMenu(), window->getToolbarsPane());

  const std::vector<UiMenuCommand*> commands = support::AllWindows<UiMenuCommand>(pane);
  // The help attribute replaces the title's third part; the tip prefers "tip".
  EXPECT_EQ(commands[0]->getAccelText().toUtf8(), "F2");
  EXPECT_EQ(commands[0]->getHelpText().toUtf8(), "Помощь");
  EXPECT_EQ(commands[0]->getTipText().toUtf8(), "Совет");
  EXPECT_TRUE(commands[0]->hasFlag(FLAG_CHANGE_UPDATES));
  // "no_browser" asks in every update pass; "autohide" hides it while disabled.
  auto* three =
      support::AllWindows<UiMenuCommand>(dynamic_cast<UiMenuPane*>(cascades[0]->getMenu()))[0];
  EXPECT_FALSE(three->hasFlag(FLAG_CHANGE_UPDATES));
  EXPECT_TRUE(three->hasOption(MENU_HIDE_DISABLED));

  const std::vector<UiMenuCommand*> popup =
      support::AllWindows<UiMenuCommand>(window->getDefaultMenu());
  ASSERT_EQ(popup.size(), 1u);
  EXPECT_TRUE(popup[0]->hasOption(MENU_DEFAULT));

  // One tool bar of two buttons and a separator; the item outside a bar is passed over.
  const std::vector<CvExplorerToolbar*> bars =
      support::AllWindows<CvExplorerToolbar>(window->currentToolbarPanel());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->getTitle().toUtf8(), "Сервис");
  EXPECT_EQ(bars[0]->getName().toUtf8(), "tools");
  const std::vector<CvExplorerButton*> buttons = support::AllWindows<CvExplorerButton>(bars[0]);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(support::AllWindows<UiVerticalSeparator>(bars[0]).size(), 1u);
  EXPECT_EQ(buttons[0]->getTipText().toUtf8(), "Подсказка");
  EXPECT_EQ(buttons[0]->getHelpText().toUtf8(), "Строка");
  EXPECT_TRUE(buttons[1]->getLabelStyle() & 0x40);

  // The task pane's group has its two links and no separator.
  CvGroupBox* group = window->findTaskGroup("tasks");
  ASSERT_NE(group, nullptr);
  // The group is looked up by its bare name from the description, but its widget name carries a
  // prefix.
  EXPECT_EQ(group->getName().toUtf8(), "TASKBAR_tasks");
  EXPECT_EQ(support::AllWindows<CvExplorerBarCommand>(group).size(), 2u);
  EXPECT_EQ(support::AllWindows<UiSeparator>(group).size(), 0u);
}

TEST(ShellWindow, ADescriptionThatDoesNotParseBuildsNoBars) {
  support::TestUi ui(CorvaneOptions());
  auto* window = new TestWindow(ui.app());
  window->description = "<resource>\n  <cml:menu name=\"bar\">\n</resource>";
  // Capturing starts before create(), since the parse and its message happen inside it.
  testing::internal::CaptureStderr();
  window->create();
  const std::string said = testing::internal::GetCapturedStderr();
  // The mismatched closing tag stands on the third line of the text. The match stops before the
  // column number, so the test does not depend on it.
  EXPECT_THAT(said, testing::StartsWith("Filed to read resource from line 3 column"));
  EXPECT_EQ(window->currentMenubar(), nullptr);
  EXPECT_EQ(window->currentToolbarPanel(), nullptr);
  // The panels that do not come from the description are there all the same.
  EXPECT_NE(window->getStatusBar(), nullptr);
}

TEST(ShellWindow, SwitchesLayoutsFromItsOwnLinksInTheNextTurn) {
  support::TestUi ui(CorvaneOptions());
  std::vector<std::string> log;
  auto* window = new TestWindow(ui.app());
  // The first registered layout takes over, and only then does the default one go.
  auto* first = new CountingLayout(window, log, "first");
  auto* second = new CountingLayout(window, log, "second");
  EXPECT_EQ(window->addLayout("first", first), 0);
  EXPECT_EQ(window->addLayout("second", second), 1);
  // Registering the second layout activates nothing: the log still holds the one entry from the
  // first.
  EXPECT_THAT(log, ElementsAre("activate first"));
  EXPECT_EQ(window->layoutName(), "first");

  // The link of "one" switches to the other layout, which deletes the link that was clicked.
  window->getVerbProcessor()->setHandler(
      "one", std::make_unique<Verb>([&] {
        // The current name is read when the verb runs, so the same handler toggles back and forth.
        window->setLayoutByName(window->layoutName() == "first" ? "second" : "first");
      }));
  window->create();
  window->show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  // The count so far is the baseline, so the builds made while opening do not matter below.
  const int builds = window->builds;
  for (int click = 0; click < 10; ++click) {
    // Group and link are looked up anew in each pass, because the previous click has replaced
    // them. Starting from "first", click 0 leads to "second" and click 9 back to "first", which is
    // ten builds in all.
    CvGroupBox* group = window->findTaskGroup("tasks");
    ASSERT_NE(group, nullptr);
    CvExplorerBarCommand* link = support::AllWindows<CvExplorerBarCommand>(group)[0];
    ASSERT_TRUE(link->shown());
    ui.Click(*link);
    EXPECT_EQ(window->layoutName(), click % 2 == 0 ? "second" : "first");
  }
  EXPECT_EQ(window->builds, builds + 10);
  // Each panel is named for its layout.
  EXPECT_EQ(window->getStatusBar()->getName().toUtf8(), "firstStatusBar");
  // A switch to the layout that is current builds nothing.
  window->setLayoutByName("first");
  window->setLayoutByName("unknown");
  // Switches take effect in a later turn, so the loop must run dry before the count can show that
  // neither call built anything.
  ui.RunToIdle();
  EXPECT_EQ(window->builds, builds + 10);
  // Clearing leaves only what destruction logs. The window owns both layouts and deletes each
  // once, without a "deactivate", in an order the test leaves open.
  log.clear();
  delete window;
  EXPECT_THAT(log, testing::UnorderedElementsAre("delete first", "delete second"));
}

TEST(ShellWindow, WithoutAStatusBarItsVerbLeavesTheCommandAlone) {
  support::TestUi ui(CorvaneOptions());
  auto* window = new TestWindow(ui.app(), SHELL_LEFT_PANE | SHELL_RIGHT_PANE | DECOR_ALL);
  window->create();
  EXPECT_EQ(window->getStatusBar(), nullptr);
  support::MessageLog widget;
  CvVerbProcessorCore* core = window->getVerbProcessor()->getCore();
  const Processor::VerbId id = window->verbId("toggle_statusbar");
  // The update is reported as handled, yet the widget receives no message, neither to enable nor
  // to disable it. The command below returns 0, which means not handled.
  EXPECT_EQ(core->handle(&widget, uiSelector(SEL_UPDATE, id)), 1);
  EXPECT_THAT(widget.Take(), IsEmpty());
  EXPECT_EQ(core->handle(&widget, uiSelector(SEL_COMMAND, id)), 0);
  // The verbs of the outside world are taken and do nothing.
  for (const char* verb : {"web_support", "web_product", "user_manual"}) {
    EXPECT_EQ(window->runVerb(verb), 1) << verb;
  }
  delete window;
}

}  // namespace
