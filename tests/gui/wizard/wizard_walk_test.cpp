/*
 * Walks real wizards by clicks on their Next and Back buttons and checks which pages are shown,
 * what history is left and what happens to the pages' widgets. ScriptedWizard answers the wizard's
 * questions from tables and records what it shows, while WalkFixture builds one around pages with
 * a single bound text field each. The table of walks covers moving between pages; the tests after
 * it cover kept and rebuilt pages, settings, labels, the banner and a wizard nested in another.
 * Values typed into a field live in the fixture's variables, so they outlast the page's widgets.
 */
#include <gmock/gmock.h>
#include <unicode/locid.h>

#include "gui/toolkit/window_settings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <set>

#include "gui/controls/gradient_frame.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/choose_page.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "gui/wizard/wizard_page.h"
#include "runtime/base/scope_exit.h"
#include "wizard_ui.h"

namespace {

using testing::ElementsAreArray;
using wizard_test::WizardUi;

constexpr uint32_t kButtons = WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL;

// A wizard whose steps a test scripts: leavePage answers from a table, enterPage refuses the
// indexes it is told, and every page shown is written down.
class ScriptedWizard : public CvWizardDialog {
 public:
  ScriptedWizard(UiWindow* owner, uint32_t options = kButtons)
      : CvWizardDialog(owner, u"Мастер", nullptr, nullptr, nullptr, {}, {}, 0, options,
                       {10, 10, 500, 400}) {}

  // The index is that of the page ahead, not of the one being left. An answer of 1 goes on to it,
  // 0 stays, and a negative one goes to the page of that number: with {2, {-4}}, Next on page 0
  // asks about 2 and shows 4. Page 0 cannot be named this way, since -0 is a refusal. Each answer
  // is used up once given, and an index without answers left gets 1.
  int leavePage(int index) override {
    ++leaves;
    const auto found = leave.find(index);
    if (found == leave.end() || found->second.empty()) return 1;
    const int answer = found->second.front();
    found->second.erase(found->second.begin());
    return answer;
  }
  // A refusal leaves the wizard on the page where it was, with its history untouched.
  bool enterPage(int index) override { return !refuse_enter.contains(index); }
  void onShowPage(int index) override { shown.push_back(index); }
  void onFinish() override { finished = true; }

  std::map<int, std::vector<int>> leave;  // answers in turn, then 1
  std::set<int> refuse_enter;
  std::vector<int> shown;
  int leaves = 0;
  bool finished = false;
};

// Each page holds one text field bound to a variable of its own.
struct PageSpec {
  int id;
  uint32_t flags = 0;
};

class WalkFixture {
 public:
  // The first page is already shown when this returns, so a script set on the wizard afterwards
  // governs only the later moves, and `shown` begins with that page.
  explicit WalkFixture(const std::vector<PageSpec>& pages, uint32_t options = kButtons) {
    wizard = new ScriptedWizard(ui.shell(), options);
    for (const PageSpec& spec : pages) {
      CvWizardPageRecord record;
      record.id = spec.id;
      record.flags = spec.flags;
      record.title = UiString(u"Шаг ") + UiString::fromInt(spec.id);
      record.description = u"Описание шага";
      auto* item = new CvWizardVerticalItem(nullptr, nullptr, UiString());
      // The field keeps the address of its variable. A std::map does not move its elements when
      // others are added, so the address holds while later pages are built.
      item->addSubitem(new CvWizardTextField(&values[spec.id], 20, u"Имя:", FRAME_SUNKEN));
      record.rootItem = item;
      wizard->addPage(record);
    }
    ui.Show();
    wizard->create();
    wizard->show(PLACEMENT_SCREEN);
    ui.Focus(*wizard);
    ui.Focus(*wizard);
    ui.RunToIdle();
  }
  // The wizard goes in the destructor's body, while the shell it was made on and the variables its
  // fields write to, both members, are still there.
  ~WalkFixture() {
    wizard->destroy();
    delete wizard;
  }

  void Next() { ui.Click(*wizard->nextButton()); }
  void Back() { ui.Click(*wizard->backButton()); }
  // Null when the current record has no page built, as after the wizard has run past its last
  // page. The casts hold only for pages built by this fixture, whose root item has a text field as
  // its first subitem. Ask again after each move, since a page that is not kept gets a new field.
  UiTextField* Field() {
    CvWizardPageRecord* record = wizard->currentRecord();
    if (!record || !record->page) return nullptr;
    auto* page = static_cast<CvWizardChoosePage*>(record->page);
    return static_cast<UiTextField*>(page->rootItem()->firstSubitem()->control());
  }

  WizardUi ui;
  ScriptedWizard* wizard;
  std::map<int, UiString> values;
};

// One walk: the pages, the answers scripted for them, the clicks, and the state expected after the
// last click.
struct WalkCase {
  const char* name;
  std::vector<PageSpec> pages;
  std::map<int, std::vector<int>> leave;
  std::set<int> refuse_enter;
  std::string steps;  // N and B
  std::vector<int> shown;
  int current;
  std::vector<int> history;  // most recent first
  bool finished = false;
};

class WizardWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(WizardWalk, ShowsThePagesOfTheScript) {
  const WalkCase& c = GetParam();
  WalkFixture walk(c.pages);
  // Set after the fixture has shown page 0, so `shown` starts with 0 in each walk whatever the
  // script says.
  walk.wizard->leave = c.leave;
  walk.wizard->refuse_enter = c.refuse_enter;
  for (char step : c.steps) {
    if (step == 'N') {
      walk.Next();
    } else {
      walk.Back();
    }
  }
  EXPECT_THAT(walk.wizard->shown, ElementsAreArray(c.shown));
  EXPECT_EQ(walk.wizard->getCurrent(), c.current);
  EXPECT_THAT(walk.wizard->historyIndices(), ElementsAreArray(c.history));
  EXPECT_EQ(walk.wizard->finished, c.finished);
}

// In the first walk the third Next leaves page 5 past the end; 5 is not added to the history,
// which stays 2, 0. In RefusedBackKeepsTheHistory, Back on 2 asks for 1, is refused, and must not
// take 1 off the history. In the return point walks the fourth Next asks about 4 and is sent to 1,
// which is shown a second time. The first Back then shows nothing new and leaves only 0 in the
// history, and the second Back shows 0.
const WalkCase kWalks[] = {
    {.name = "MissingIdsAreSkipped",
     .pages = {{0}, {2}, {5}},
     .steps = "NNN",
     .shown = {0, 2, 5},
     .current = kWizardPastLast,
     .history = {2, 0},
     .finished = true},
    {.name = "BackRetracesThePath",
     .pages = {{0}, {2}, {5}},
     .steps = "NNBB",
     .shown = {0, 2, 5, 2, 0},
     .current = 0,
     .history = {}},
    {.name = "LeaveRedirects",
     .pages = {{0}, {2}, {4}, {5}},
     .leave = {{2, {-4}}},
     .steps = "N",
     .shown = {0, 4},
     .current = 4,
     .history = {0}},
    {.name = "LeaveRefuses",
     .pages = {{0}, {2}},
     .leave = {{2, {0}}},
     .steps = "N",
     .shown = {0},
     .current = 0,
     .history = {}},
    {.name = "RefusedBackKeepsTheHistory",
     .pages = {{0}, {1}, {2}},
     .refuse_enter = {1},
     .steps = "NNB",
     .shown = {0, 1, 2},
     .current = 2,
     .history = {1, 0}},
    {.name = "BackOnTheFirstPageDoesNothing",
     .pages = {{0}, {1}},
     .steps = "B",
     .shown = {0},
     .current = 0,
     .history = {}},
    // A (a return point), B and C of its group, and A again: Back on A stays on A, and the next
    // Back goes to the page before the first A.
    {.name = "ReturnPointSkipsItsGroup",
     .pages = {{0}, {1, PAGE_RETURN_POINT}, {2, PAGE_IN_GROUP}, {3, PAGE_IN_GROUP}, {4}},
     .leave = {{4, {-1}}},
     .steps = "NNNNB",
     .shown = {0, 1, 2, 3, 1},
     .current = 1,
     .history = {0}},
    {.name = "ReturnPointSecondBack",
     .pages = {{0}, {1, PAGE_RETURN_POINT}, {2, PAGE_IN_GROUP}, {3, PAGE_IN_GROUP}, {4}},
     .leave = {{4, {-1}}},
     .steps = "NNNNBB",
     .shown = {0, 1, 2, 3, 1, 0},
     .current = 0,
     .history = {}},
};

// The names become parts of test names, so each has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Walks, WizardWalk, testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WizardPages, AKeptPageKeepsItsWidgetsAndStillWritesThrough) {
  WalkFixture walk(std::vector<PageSpec>{{0, PAGE_KEEP}, {1}});
  walk.ui.Click(*walk.Field());
  walk.ui.Type(u"первый");
  // Held to compare with the field found after Back: the same pointer means that the page was
  // hidden, not rebuilt.
  UiTextField* field = walk.Field();
  walk.Next();
  EXPECT_NE(walk.wizard->findPage(0)->frame, nullptr);
  EXPECT_FALSE(walk.wizard->findPage(0)->frame->shown());
  walk.Back();
  EXPECT_EQ(walk.Field(), field);
  EXPECT_EQ(walk.Field()->getText().toUtf8(), "первый");
  walk.ui.Click(*walk.Field());
  // Moves the caret behind the text, so that the next character is appended wherever the click put
  // it.
  walk.ui.Press(platform::Key::kEnd);
  walk.ui.Type(u"!");
  EXPECT_EQ(walk.values[0].toUtf8(), "первый!");
}

TEST(WizardPages, APagesFrameReadsNothingFromTheSettings) {
  WalkFixture walk(std::vector<PageSpec>{{0, PAGE_KEEP}, {1}});
  UiPacker* frame = walk.wizard->findPage(0)->frame;
  ASSERT_NE(frame, nullptr);
  EXPECT_STREQ(frame->getClassName(), "UiPagePacker");
  // Sizes stored under the frame's name stay in the settings.
  frame->setName(u"page");
  // Made after the frame is renamed, so that the values written below stand under the name the
  // frame would look up.
  UiWindowSettings settings(*frame);
  ASSERT_TRUE(settings.valid());
  settings.writeInt(u"Width", 7);
  settings.writeInt(u"Shown", 0);
  // The stored width of 7 and the stored hidden state both differ from the frame's own, so either
  // one would show if it were read.
  const int width = frame->getWidth();
  EXPECT_FALSE(frame->loadSettings());
  EXPECT_EQ(frame->getWidth(), width);
  EXPECT_TRUE(frame->shown());
}

TEST(WizardPages, APagesFrameIsNamedByItsIndexInPlainDigitsInEveryLocale) {
  // The name heads the settings of the page's windows, and a section of the settings file takes
  // letters, digits and a few signs only: a grouped "10 000" was written and never read back.
  UErrorCode status = U_ZERO_ERROR;
  // `before` is taken when the guard is made, so this has to come ahead of setDefault. The locale
  // belongs to the whole process, and the guard puts it back even when an ASSERT leaves the test
  // early.
  const ScopeExit restore(
      [&, before = icu::Locale::getDefault()] { icu::Locale::setDefault(before, status); });
  icu::Locale::setDefault("ru_RU", status);
  // If the locale wrote 10000 without a separator, the check of the frame's name would pass
  // without proving anything.
  ASSERT_NE(UiString::fromInt(10000).toUtf8(), "10000") << "the locale groups no digits";
  WalkFixture walk(std::vector<PageSpec>{{10000}});
  ASSERT_NE(walk.wizard->findPage(10000), nullptr);
  UiPacker* frame = walk.wizard->findPage(10000)->frame;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getName().toUtf8(), "10000");
}

TEST(WizardPages, APageNotKeptIsBuiltAnewFromItsVariable) {
  WalkFixture walk(std::vector<PageSpec>{{0}, {1}});
  walk.ui.Click(*walk.Field());
  walk.ui.Type(u"архив");
  walk.Next();
  // The widgets are gone with the page, so the text seen after Back can only have come from the
  // variable.
  EXPECT_EQ(walk.wizard->findPage(0)->frame, nullptr);
  walk.Back();
  EXPECT_EQ(walk.Field()->getText().toUtf8(), "архив");
}

TEST(WizardPages, TheNextLabelFollowsThePage) {
  // Page 0 has both flags, and the finishing label wins over the proceeding one. Page 2 has
  // neither and gets the plain label.
  WalkFixture walk(std::vector<PageSpec>{{0, PAGE_FINISH | PAGE_PROCEED}, {1, PAGE_PROCEED}, {2}});
  EXPECT_EQ(walk.wizard->nextButton()->getText().toUtf8(), "Завершить");
  walk.Next();
  EXPECT_EQ(walk.wizard->nextButton()->getText().toUtf8(), "Приступить");
  walk.Next();
  EXPECT_EQ(walk.wizard->nextButton()->getText().toUtf8(), "Далее >");
  EXPECT_TRUE(walk.wizard->backButton()->isEnabled());
  walk.Back();
  walk.Back();
  // Two Backs from page 2 reach page 0 with an empty history, so there is nowhere to go back to.
  EXPECT_FALSE(walk.wizard->backButton()->isEnabled());
}

// A page that names itself, for a record without a title.
class NamedPage : public CvWizardPage {
  UI_CLASS(NamedPage);

 public:
  bool getTitle(UiString& text) override {
    text = u"Заголовок страницы";
    return true;
  }
};
UI_DEFINE_CLASS(NamedPage, CvWizardPage);

// Overrides nothing, so with a record that has no title either the banner has no text to show.
class SilentPage : public CvWizardPage {
  UI_CLASS(SilentPage);
};
UI_DEFINE_CLASS(SilentPage, CvWizardPage);

// Neither record has a title: the first page offers none and the banner is hidden, the second
// answers getTitle with true and the banner comes back.
TEST(WizardPages, TheBannerHidesWithoutTextsAndAsksThePage) {
  WizardUi ui;
  auto wizard = std::make_unique<ScriptedWizard>(ui.shell());
  CvWizardPageRecord record;
  record.kind = PAGE_KIND_CLASS;
  record.id = 0;
  record.pageClass = &SilentPage::metaClass;
  wizard->addPage(record);
  record.id = 1;
  record.pageClass = &NamedPage::metaClass;
  wizard->addPage(record);
  ui.Show();
  wizard->create();
  wizard->show(PLACEMENT_SCREEN);
  ui.Focus(*wizard);
  ui.RunToIdle();
  EXPECT_FALSE(wizard->banner()->shown());
  ui.Screenshot("wizard_no_banner");
  ui.Click(*wizard->nextButton());
  EXPECT_TRUE(wizard->banner()->shown());
  ui.Screenshot("wizard_page_title");
  wizard->destroy();
}

// Nested: the outer wizard's page 1 is a wizard of two pages of its own.
TEST(WizardPages, ANestedWizardIsEnteredLeftByBackAndEnteredAgain) {
  WizardUi ui;
  auto outer = std::make_unique<ScriptedWizard>(ui.shell());
  // Embedded, it is made without the Back, Next and Cancel flags, and the test moves it through
  // the outer wizard's buttons.
  auto inner = std::make_unique<ScriptedWizard>(outer.get(), WIZARD_EMBEDDED);
  std::map<int, UiString> values;
  auto add = [&](CvWizardDialog& wizard, int id, const char16_t* title) {
    CvWizardPageRecord record;
    record.id = id;
    record.title = title;
    auto* item = new CvWizardVerticalItem(nullptr, nullptr, UiString());
    // The size is taken before the new element is added, so the keys run 0, 1, 2, 3 and each page
    // has a variable of its own. The page's id would not do as a key: both wizards have a page 0.
    item->addSubitem(new CvWizardTextField(&values[int(values.size())], 20, u"Поле:", 0));
    record.rootItem = item;
    wizard.addPage(record);
  };
  add(*outer, 0, u"Внешний 0");
  add(*inner, 0, u"Вложенный 0");
  add(*inner, 1, u"Вложенный 1");
  CvWizardPageRecord nested;
  nested.id = 1;
  nested.kind = PAGE_KIND_SUBWIZARD;
  nested.subwizard = inner.get();
  outer->addPage(nested);
  add(*outer, 2, u"Внешний 2");
  ui.Show();
  outer->create();
  outer->show(PLACEMENT_SCREEN);
  ui.Focus(*outer);
  ui.RunToIdle();

  ui.Click(*outer->nextButton());  // into the nested wizard
  EXPECT_EQ(outer->getCurrent(), 1);
  EXPECT_EQ(inner->getCurrent(), 0);
  ui.Screenshot("wizard_nested");
  ui.Click(*outer->nextButton());
  EXPECT_EQ(inner->getCurrent(), 1);
  ui.Click(*outer->nextButton());  // past its last page
  EXPECT_EQ(inner->getCurrent(), kWizardPastLast);
  EXPECT_EQ(outer->getCurrent(), 2);
  // Entered from behind, the nested wizard opens on its page 1, the last one shown, not on its
  // first.
  ui.Click(*outer->backButton());  // into it again, from behind
  EXPECT_EQ(outer->getCurrent(), 1);
  EXPECT_EQ(inner->getCurrent(), 1);
  ui.Click(*outer->backButton());
  // The Back before this one moved the nested wizard from 1 to 0. Now its history is empty, so it
  // is left and the outer wizard goes back itself.
  ui.Click(*outer->backButton());  // out of it, by its empty history
  EXPECT_EQ(inner->getCurrent(), kWizardBeforeFirst);
  EXPECT_EQ(outer->getCurrent(), 0);
  ui.Click(*outer->nextButton());  // and in again
  EXPECT_EQ(inner->getCurrent(), 0);
  EXPECT_EQ(outer->getCurrent(), 1);
  // 0 and 1 going forward, 1 again from behind, 0 by Back, and 0 once more on the last entry.
  EXPECT_THAT(inner->shown, ElementsAreArray({0, 1, 1, 0, 0}));
  // The windows are taken down while the nested wizard and the variables still exist. `values` is
  // declared after both wizards and so ends before the outer one does.
  outer->destroy();
  inner.reset();
}

}  // namespace
