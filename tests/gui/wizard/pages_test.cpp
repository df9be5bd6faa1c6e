/*
 * Builds wizard pages and property sheets in a test shell, works them with clicks and typed text,
 * and checks both the controls and the variables behind them. A wizard gets its page records first
 * and is then created and shown; the controls of a page can be reached only after that. Items
 * write what the user chooses into variables of the test, and the password page writes into a
 * record. Property sheets are driven through their tree instead, where a change of entry can be
 * refused by the page being left. The last tests cover the help command, the place of the Help
 * button and the height of text views.
 */
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/browser/browser.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/lists/text_field.h"
#include "gui/lists/tree_list.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "gui/wizard/choose_page.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/property_item.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/property_view.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "wizard_ui.h"

namespace {

using platform::Key;
using wizard_test::WizardUi;

constexpr uint32_t kButtons = WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL;

class TestWizard : public CvWizardDialog {
 public:
  // The page records are left to the test, which has to add them before the wizard is created.
  explicit TestWizard(UiWindow* owner)
      : CvWizardDialog(owner, u"Мастер", nullptr, nullptr, nullptr, {}, {}, 0, kButtons,
                       {10, 10, 500, 400}) {}
  // Counts the commands that pages pass up and answers with a value the test can set, so a test
  // can play a dialog that accepts a change or one that declines it.
  UiResult onPageCommand(UiObject*, int, void*) override {
    ++commands;
    return answer_commands;
  }
  int commands = 0;
  // With 1 the page reloads its controls after a command; with 0 the variable is still written,
  // but the other controls stay as they were.
  UiResult answer_commands = 1;
};

// Shows a wizard of the given records beside the test's shell.
struct Shown {
  explicit Shown(WizardUi& ui) : ui(ui), wizard(std::make_unique<TestWizard>(ui.shell())) {}
  // Call this after the records are added and after the variables they point to have their
  // starting values, since the pages are built from both.
  void Start() {
    ui.Show();
    wizard->create();
    wizard->show(PLACEMENT_SCREEN);
    ui.Focus(*wizard);
    ui.Focus(*wizard);
    ui.RunToIdle();
  }
  // Takes the window down while the wizard object and the shell still exist; the pointer frees the
  // object afterwards. The WizardUi therefore has to outlive this struct, which holds only a
  // reference to it.
  ~Shown() { wizard->destroy(); }
  WizardUi& ui;
  std::unique_ptr<TestWizard> wizard;
};

// ---- Item-tree pages.

struct Choices {
  // The radios get the ids 1 to 3, so a value of 2 means that radios[1] is marked when the page
  // opens.
  int32_t choice = 2;
  int32_t check = 0;
  int32_t level = 1;
  UiString name;
  UiString other;
  CvWizardRadio* radios[3] = {};
  CvWizardDescription* description = nullptr;
  CvWizardTextField* first_field = nullptr;
  CvWizardTextField* second_field = nullptr;

  // Builds a nested tree: the group holds the radios and a box, the box holds the description and
  // the fields, and the fields hold a last row with a check and a slider. Each inner item is tied
  // in through the parent given to its constructor, so returning the group hands over the whole
  // tree. The items keep the addresses of members of this struct, so it must stay where it is once
  // this has run.
  CvWizardBaseItem* Build() {
    auto* group = new CvWizardChooseItem(nullptr, &choice, u"Выберите вариант");
    const char16_t* titles[] = {u"Первый", u"Второй", u"Третий"};
    const char16_t* texts[] = {u"Описание первого", u"Описание второго", u"Описание третьего"};
    for (int i = 0; i < 3; ++i) {
      // The id is also the value stored on a click: the third radio has id 3 and sets choice to 3.
      radios[i] = new CvWizardRadio(i + 1, titles[i], texts[i], 0, nullptr);
      group->addSubitem(radios[i]);
    }
    auto* box = new CvWizardVerticalItem(group, &choice, UiString());
    description = new CvWizardDescription(group, nullptr, LAYOUT_FILL_X);
    box->addSubitem(description);
    auto* fields = new CvWizardVerticalItem(box, nullptr, u"&Поля");
    first_field = new CvWizardTextField(&name, 20, u"Имя:", FRAME_SUNKEN);
    second_field = new CvWizardTextField(&other, 20, u"Другое:", FRAME_SUNKEN);
    fields->addSubitem(first_field);
    fields->addSubitem(second_field);
    auto* rest = new CvWizardHorizontalItem(fields, nullptr, UiString());
    // The row itself has no variable; the check and the slider each bring their own, so neither
    // touches choice.
    rest->addSubitem(new CvWizardCheck(1, u"Проверить", UiString(), 0, &check));
    auto* slider = new CvWizardSlider(2, u"Уровень:", UiString(), 0, &level);
    slider->maximum = 4;
    rest->addSubitem(slider);
    return group;
  }
};

// The cast is unchecked and the control exists only once the page is built, so call this after
// Start() and only for a radio.
UiRadioButton* Radio(CvWizardRadio* subitem) {
  return static_cast<UiRadioButton*>(subitem->control());
}

TEST(ItemPage, RadiosFollowTheirVariableAndTheDescriptionFollowsThem) {
  WizardUi ui;
  Shown shown(ui);
  Choices choices;
  CvWizardPageRecord record;
  record.id = 0;
  record.title = u"Варианты";
  record.rootItem = choices.Build();
  shown.wizard->addPage(record);
  shown.Start();
  ui.Screenshot("wizard_items_page");

  EXPECT_EQ(Radio(choices.radios[0])->getCheck(), CHECK_OFF);
  EXPECT_EQ(Radio(choices.radios[1])->getCheck(), CHECK_ON);
  EXPECT_TRUE(Radio(choices.radios[1])->isInitial());
  EXPECT_EQ(choices.description->getDescription().toUtf8(), "");

  // The click stores 3 and sends one command to the wizard. Its answer of 1 makes the page reload,
  // and that reload takes the mark off the second radio.
  ui.Click(*Radio(choices.radios[2]));
  EXPECT_EQ(choices.choice, 3);
  EXPECT_EQ(Radio(choices.radios[1])->getCheck(), CHECK_OFF);
  EXPECT_EQ(Radio(choices.radios[2])->getCheck(), CHECK_ON);
  EXPECT_EQ(shown.wizard->commands, 1);

  // Ids assigned count down from 49; the message id tells the item and the subitem.
  EXPECT_EQ(choices.first_field->id(), 49);
  EXPECT_EQ(choices.second_field->id(), 48);
  EXPECT_EQ(choices.second_field->control()->getMessage(), 22290u);
  // The static function has to give the same number as the message of the built control, or a
  // command could not be traced back to its item.
  EXPECT_EQ(CvWizardChoosePage::controlId(48, 2), 22290u);
}

TEST(ItemPage, ADialogThatDeclinesTheCommandKeepsTheValueButReloadsNothing) {
  WizardUi ui;
  Shown shown(ui);
  shown.wizard->answer_commands = 0;
  Choices choices;
  CvWizardPageRecord record;
  record.id = 0;
  record.rootItem = choices.Build();
  shown.wizard->addPage(record);
  shown.Start();
  // Moves the choice from 2 to 1: the new value is stored whatever the wizard answers.
  ui.Click(*Radio(choices.radios[0]));
  EXPECT_EQ(choices.choice, 1);
  // Without the reload the radio that was chosen keeps its mark.
  EXPECT_EQ(Radio(choices.radios[1])->getCheck(), CHECK_ON);
}

TEST(ItemPage, ChooseItemsSpaceTheirChoicesByTheirCount) {
  WizardUi ui;
  // The expected spacings fit 45 / (count + 1) in whole numbers: 45 / 3 = 15, 45 / 5 = 9, 45 / 45
  // = 1 and 45 / 46 = 0. The last two rows are the counts on either side of the step to no spacing
  // at all.
  for (const auto& [count, spacing] :
       std::vector<std::pair<int, int>>{{2, 15}, {4, 9}, {44, 1}, {45, 0}}) {
    CvWizardChooseItem item(nullptr, nullptr, UiString());
    for (int i = 0; i < count; ++i) item.addSubitem(new CvWizardRadio(i, u"x", {}, 0, nullptr));
    UiVerticalFrame frame(ui.shell());
    // Called directly on a bare frame, because the item sets the spacing of the frame it is given
    // and needs no page or wizard for that.
    item.afterCreate(&frame);
    EXPECT_EQ(frame.getVSpacing(), spacing) << count;
  }
}

TEST(ItemPage, ASliderShowsATickLabelForEachValueUnlessToldNot) {
  WizardUi ui;
  for (const auto& [options, labels] :
       std::vector<std::pair<uint32_t, int>>{{0, 5}, {WIZARD_SLIDER_NO_TICKS, 0}}) {
    int32_t value = 0;
    CvWizardSlider slider(1, UiString(), UiString(), options, &value);
    // Values run from 0 to the maximum, both included, so 4 gives the five labels 0, 1, 2, 3 and
    // 4.
    slider.maximum = 4;
    UiVerticalFrame frame(ui.shell());
    slider.createControl(&frame, nullptr, 0);
    int found = 0;
    auto* column = static_cast<UiComposite*>(frame.getFirst());
    // The tick labels are in the row after the column's first child. Without ticks that row may be
    // absent or empty, and both leave the count at 0.
    if (UiWindow* row = column->getFirst()->getNext()) {
      for (UiWindow* label = static_cast<UiComposite*>(row)->getFirst(); label;
           label = label->getNext()) {
        // Comparing with the running count checks the order of the labels as well as their texts.
        EXPECT_EQ(static_cast<UiLabel*>(label)->getText().toUtf8(), std::to_string(found));
        ++found;
      }
    }
    EXPECT_EQ(found, labels);
  }
}

TEST(ItemPage, AnIdOutsideThePagesRangeIsRefusedWhenThePageIsBuilt) {
  WizardUi ui;
  Shown shown(ui);
  int32_t value = 0;
  auto* item = new CvWizardVerticalItem(nullptr, &value, UiString());
  item->addSubitem(new CvWizardCheck(200, u"x", {}, 0, nullptr));
  CvWizardPageRecord record;
  record.id = 0;
  record.rootItem = item;
  shown.wizard->addPage(record);
  // Adding the record stands outside the check, so the bad id has to pass there and be refused
  // only during the build. The destructor of Shown still calls destroy() afterwards, which
  // therefore has to cope with a wizard whose creation threw.
  EXPECT_THROW(
      {
        ui.Show();
        shown.wizard->create();
      },
      std::logic_error);
}

// ---- The password page.

struct PasswordWalk {
  // Adds the password page and a plain page behind it, so that an accepted Next has somewhere to
  // go. It does not start the wizard: a test can first put an old password or a question into the
  // record.
  explicit PasswordWalk(uint32_t flags, const UiMetaClass* page = &CvPasswordPage::metaClass)
      : shown(ui) {
    CvWizardPageRecord record;
    record.id = 0;
    record.title = u"Пароль";
    CvPasswordPage::initRecord(record, &data, flags, page);
    shown.wizard->addPage(record);
    CvWizardPageRecord last;
    last.id = 1;
    last.kind = PAGE_KIND_CLASS;
    last.pageClass = &CvWizardPage::metaClass;
    shown.wizard->addPage(last);
  }
  // Valid only after Start(), since the page object is made from the class in the record when the
  // wizard is built.
  CvPasswordPage* Page() { return static_cast<CvPasswordPage*>(shown.wizard->findPage(0)->page); }
  void Type(UiTextField* field, std::u16string_view text) {
    ui.Click(*field);
    ui.Type(text);
  }
  // Next; a message box that comes up is counted and closed.
  void Next() {
    // Set up before the click so that it is already waiting when the click brings up a modal box.
    // When no box is open it does nothing, so an accepted page leaves the count as it was.
    ui.WhenIdle([this] {
      if (ui.app()->getModalWindow()) {
        ++boxes;
        ui.Press(Key::kEscape);
      }
    });
    ui.Click(*shown.wizard->nextButton());
  }

  // Has to stand before shown, which is constructed from it and refers to it until its own
  // destruction; members are destroyed in reverse order.
  WizardUi ui;
  Shown shown;
  CvPasswordRecord data;
  // Adds up over the whole walk, so after a second Next an unchanged count means that no new box
  // came up.
  int boxes = 0;
};

TEST(PasswordPage, DifferentPasswordsGiveOneMessageAndKeepThePage) {
  PasswordWalk walk(PASSWORD_NEW);
  walk.shown.Start();
  walk.Type(walk.Page()->passwordField(), u"один");
  walk.Type(walk.Page()->confirmField(), u"два");
  walk.ui.Screenshot("wizard_password_set");
  walk.Next();
  EXPECT_EQ(walk.boxes, 1);
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 0);
}

TEST(PasswordPage, NotProtectingEmptiesTheRecord) {
  PasswordWalk walk(PASSWORD_CHOICE | PASSWORD_QUESTION);
  // Put in before the page is built, so the final check shows that choosing no protection removes
  // a password that was already there, not just that nothing was typed.
  walk.data.password = u"старый";
  walk.shown.Start();
  EXPECT_EQ(walk.Page()->protectRadio()->getCheck(), CHECK_ON);
  walk.ui.Click(*walk.Page()->noProtectRadio());
  EXPECT_EQ(walk.Page()->protectRadio()->getCheck(), CHECK_OFF);
  walk.Next();
  EXPECT_EQ(walk.boxes, 0);
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 1);
  EXPECT_TRUE(walk.data.password.empty() && walk.data.confirmation.empty() &&
              walk.data.question.empty() && walk.data.answer.empty());
}

TEST(PasswordPage, AQuestionWithoutAnAnswerIsRefusedOnce) {
  PasswordWalk walk(PASSWORD_QUESTION);
  walk.data.question = u"Любимая книга?";
  walk.shown.Start();
  // The two entries match on purpose: the missing answer is then the only reason left for refusing
  // Next.
  walk.Type(walk.Page()->passwordField(), u"ключ");
  walk.Type(walk.Page()->confirmField(), u"ключ");
  walk.ui.Screenshot("wizard_password_question");
  walk.Next();
  EXPECT_EQ(walk.boxes, 1);
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 0);
  // Only the answer is added. The passwords typed before the refusal must still be in their
  // fields, since the record receives them on the second Next.
  walk.Type(walk.Page()->answerField(), u"ответ");
  walk.Next();
  EXPECT_EQ(walk.boxes, 1);
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 1);
  EXPECT_EQ(walk.data.password.toUtf8(), "ключ");
  EXPECT_EQ(walk.data.answer.toUtf8(), "ответ");
}

// A page that knows the archive's password and answer.
class KnowingPage : public CvPasswordPage {
  UI_CLASS(KnowingPage);

 public:
  // Compares with the password in the record handed in, whereas the answer below is checked by
  // itself, so either one can let the user through.
  bool checkPassword(CvPasswordRecord& record) override { return record.password == u"верный"; }
  bool checkAnswer(const UiString& answer) override { return answer == u"Пушкин"; }
  // The angle brackets would read as a tag if the question were taken for markup.
  UiString getQuestion() override { return u"Любимый <поэт>?"; }
};
UI_DEFINE_CLASS(KnowingPage, CvPasswordPage);

TEST(PasswordPage, VerifyLetsTheAnswerStandForThePasswordAndMasksIt) {
  PasswordWalk walk(PASSWORD_VERIFY | PASSWORD_QUESTION, &KnowingPage::metaClass);
  walk.shown.Start();
  CvPasswordPage* page = walk.Page();
  // There is nothing to confirm when an existing password is checked, so that field is not made at
  // all and must not be used in this mode.
  EXPECT_EQ(page->confirmField(), nullptr);
  EXPECT_NE(page->answerField()->getFieldStyle() & TEXTFIELD_PASSWORD, 0u);
  walk.Type(page->passwordField(), u"неверный");
  walk.Next();
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 0);
  // Sends the page the message of a press on the forgotten-password text, without needing that
  // text's place on the screen. The right password is never typed in this test, so the answer
  // alone has to open the next page.
  page->handle(nullptr, uiSelector(SEL_LEFTBUTTONPRESS, CvPasswordPage::ID_FORGOTTEN));
  walk.ui.RunToIdle();
  walk.ui.Screenshot("wizard_password_verify");
  walk.Type(page->answerField(), u"Пушкин");
  walk.Next();
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 1);
}

TEST(PasswordPage, VerifyWithTheBaseCheckTakesAnyPassword) {
  PasswordWalk walk(PASSWORD_VERIFY);
  walk.shown.Start();
  // Nothing was typed, so even an empty password passes the check of the base class. A page that
  // is to turn anyone away has to override checkPassword(), as KnowingPage does.
  walk.Next();
  EXPECT_EQ(walk.shown.wizard->getCurrent(), 1);
  EXPECT_EQ(walk.boxes, 0);
}

// ---- Property sheets with wizard entries.

// A page of a wizard entry that lets the user go only when told.
class GatePage : public CvWizardPage {
  UI_CLASS(GatePage);

 public:
  // Static because the sheet makes the page from its class, and the test holds no pointer to it.
  // The values outlive a page and a test, so they have to be set again before the sheet is built.
  static inline bool open = false;
  static inline int built = 0;
  // Counts how often a page is built, which tells a page that was kept from one that was made
  // again.
  bool setup(const CvWizardPageSetup& setup) override {
    ++built;
    return CvWizardPage::setup(setup);
  }
  bool onNext() override { return open; }
};
UI_DEFINE_CLASS(GatePage, CvWizardPage);

TEST(PropertySheet, AWizardEntryWhosePageRefusesNextKeepsTheTreeOnIt) {
  WizardUi ui;
  auto* view = new CvPropertyView(ui.shell(), Processor::MakeRef<CvBrowser>(ui.app()),
                                  PROPERTYVIEW_TREE | LAYOUT_FILL);
  CvWizardPropertyRecord record;
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &GatePage::metaClass;
  record.treeText = u"Мастер";
  record.headerText = u"Шаг мастера";
  record.helpContext = 77;
  auto* entry = new CvWizardPropertyItem(record, nullptr);
  view->addItem(nullptr, entry);
  auto* plain = new CvPropertyItem(nullptr, u"Простая", nullptr);
  // A check state gives this entry a check box. The sheet shows its box while this entry is
  // current and hides it for the wizard entry, which has no such state.
  plain->setCheckState(CvPropertyItem::kUnchecked);
  view->addItem(nullptr, plain);
  GatePage::open = false;
  GatePage::built = 0;
  ui.Show();
  view->position(0, 0, support::TestUi::kShellBounds.w, support::TestUi::kShellBounds.h);
  // Also opens the first entry: it is current, with its inner wizard made, before anything is
  // selected by the test.
  view->buildTree();
  ui.RunToIdle();
  ui.Screenshot("wizard_property_sheet");
  EXPECT_EQ(view->currentItem(), entry);
  EXPECT_NE(entry->subwizard(), nullptr);
  EXPECT_EQ(view->getHelpContext(), 77);
  EXPECT_FALSE(view->useDefaultBox()->shown());

  UiTreeItem* second = view->tree()->getFirstItem()->getNext();
  // The refusal takes effect within this call: with no idle run in between, the tree is already
  // back on its first entry when the next lines look.
  view->tree()->setCurrentItem(second, true);
  EXPECT_EQ(view->currentItem(), entry);
  EXPECT_EQ(view->tree()->getCurrentItem(), view->tree()->getFirstItem());

  GatePage::open = true;
  view->tree()->setCurrentItem(second, true);
  ui.RunToIdle();
  EXPECT_EQ(view->currentItem(), plain);
  // Leaving the entry drops its inner wizard, so a pointer to it must not be kept across a change
  // of entry.
  EXPECT_EQ(entry->subwizard(), nullptr);
  EXPECT_TRUE(view->useDefaultBox()->shown());
  view->tree()->setCurrentItem(view->tree()->getFirstItem(), true);
  // One page for the first showing and one for the return; the refused change built none.
  EXPECT_EQ(GatePage::built, 2);
}

// The tree is as wide as its widest entry and a gap more, within its bounds: an entry's text
// never runs to the pane's edge.
TEST(PropertySheet, TheTreeKeepsAGapBehindItsWidestEntry) {
  WizardUi ui;
  auto* view = new CvPropertyView(ui.shell(), Processor::MakeRef<CvBrowser>(ui.app()),
                                  PROPERTYVIEW_TREE | LAYOUT_FILL);
  view->addItem(nullptr, new CvPropertyItem(nullptr, u"Дополнительные настройки копии", nullptr));
  view->buildTree();
  ui.Show();
  view->position(0, 0, support::TestUi::kShellBounds.w, support::TestUi::kShellBounds.h);
  ui.RunToIdle();
  ui.Screenshot("wizard_property_tree_gap");
  CvPropertyTreeList& tree = *view->tree();
  const int content = tree.getContentWidth();
  // These two checks make sure that the text, and not a bound, decides the width: the content plus
  // 8 has to lie strictly between the narrowest and the widest tree. At a bound the last check
  // would say nothing about the gap.
  ASSERT_GT(content, CvPropertyTreeList::kNarrowest - 8) << content;
  ASSERT_LT(content + 8, CvPropertyTreeList::kWidest) << content;
  EXPECT_GE(tree.getWidth(), content + 8);
}

// An entry whose page is rows of label and value: one table a page, made by the first row.
class RowsItem : public CvPropertyItem {
 public:
  RowsItem() : CvPropertyItem(nullptr, u"Строки", nullptr) {}
  // Runs for each new page of the entry, so the rows have to be added here again; none are carried
  // over from the page before.
  void buildPage(UiComposite*) override {
    addProperty(u"Метка", u"DATA");
    addProperty(u"Размер", u"100 Мб");
  }
};

TEST(PropertySheet, AnEntryStartsWithoutCheckBoxOrUserDataAndKeepsAPointerGiven) {
  CvPropertyItem item(nullptr, u"Общие", nullptr);
  EXPECT_FALSE(item.hasCheckBox());
  EXPECT_TRUE(item.isVisible());
  EXPECT_EQ(item.getUserData(), nullptr);
  EXPECT_EQ(item.getHelpContext(), 0);
  int datum = 0;
  // The pointer leads to a local variable, so the item may only keep it and must not free it.
  item.setUserData(&datum);
  EXPECT_EQ(item.getUserData(), &datum);
}

TEST(PropertySheet, RowsOfAPageShareOneTableAndANewPageMakesAnother) {
  WizardUi ui;
  auto* view = new CvPropertyView(ui.shell(), Processor::MakeRef<CvBrowser>(ui.app()),
                                  PROPERTYVIEW_TREE | LAYOUT_FILL);
  auto* rows = new RowsItem;
  view->addItem(nullptr, rows);
  view->addItem(nullptr, new CvPropertyItem(nullptr, u"Другая", nullptr));
  ui.Show();
  view->position(0, 0, support::TestUi::kShellBounds.w, support::TestUi::kShellBounds.h);
  // This row is dropped and not saved up for later: the table read below starts with the first row
  // from buildPage().
  rows->addProperty(u"Без страницы", u"-");  // nothing to put it in
  EXPECT_EQ(rows->table(), nullptr);
  view->buildTree();
  ui.RunToIdle();
  ui.Screenshot("wizard_property_table");
  CvSimpleList* first = rows->table();
  ASSERT_NE(first, nullptr);
  std::vector<std::u16string> cells;
  // The list itself remembers the place of the walk, as findNext() is given no row. The cells are
  // laid out flat, label then value, so one comparison covers the number of rows, their order and
  // both columns.
  for (CvIconItem* row = first->findFirst(); row; row = first->findNext()) {
    cells.emplace_back(row->getCellText(0).view());
    cells.emplace_back(row->getCellText(1).view());
  }
  EXPECT_EQ(cells, (std::vector<std::u16string>{u"Метка", u"DATA", u"Размер", u"100 Мб"}));
  EXPECT_EQ(first->header()->getNumItems(), 2);

  view->tree()->setCurrentItem(view->tree()->getFirstItem()->getNext(), true);
  ui.RunToIdle();
  // Coming back makes a new page with a new table, so the table is asked for again and the pointer
  // taken earlier is not used. Two rows, not four, show that nothing was appended to the old ones.
  view->tree()->setCurrentItem(view->tree()->getFirstItem(), true);
  ui.RunToIdle();
  ASSERT_NE(rows->table(), nullptr);
  EXPECT_EQ(rows->table()->rowCount(), 2);
}

}  // namespace

namespace {

// Help without a Help button, since the test's dialogs are decorated: the page's help context, and
// the wizard's own for a page without one.
TEST(WizardHelp, ReachesTheShellWithThePagesContext) {
  WizardUi ui;
  auto wizard = std::make_unique<CvWizardDialog>(ui.shell(), u"Мастер", nullptr, nullptr, nullptr,
                                                 UiString(), UiString(), 0, kButtons | WIZARD_HELP,
                                                 UiRectangle{10, 10, 500, 400});
  CvWizardPageRecord record;
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &CvWizardPage::metaClass;
  record.id = 0;
  record.helpContext = 4321;
  wizard->addPage(record);
  // The same record is changed and added again. The first page must still report 4321 below, so
  // the wizard has to keep its own copy of what it was given.
  record.id = 1;
  record.helpContext = 0;
  wizard->addPage(record);
  // The second page has the context 0, which counts as none, so its request carries this topic.
  wizard->setHelpTopic(99);
  ui.Show();
  wizard->create();
  wizard->show(PLACEMENT_SCREEN);
  ui.Focus(*wizard);
  ui.RunToIdle();
  EXPECT_EQ(wizard->helpButton(), nullptr);
  // There is no button to click, so the command goes straight to the wizard, once on each page.
  wizard->handle(nullptr, uiSelector(SEL_COMMAND, CvWizardDialog::ID_HELP));
  ui.Click(*wizard->nextButton());
  wizard->handle(nullptr, uiSelector(SEL_COMMAND, CvWizardDialog::ID_HELP));
  ASSERT_EQ(ui.requests.size(), 2u);
  EXPECT_EQ(ui.requests[0].shell_topic, 4321);
  EXPECT_EQ(ui.requests[1].shell_topic, 99);
  wizard->destroy();
}

}  // namespace

namespace {

class UndecoratedApp : public UiCorvaneApp {
 public:
  using UiCorvaneApp::UiCorvaneApp;

 protected:
  // The one difference from the ordinary application; with it the wizard makes the Help button
  // that the test above finds missing.
  bool dialogsUndecoratedImpl() override { return true; }
};

// Where dialogs have no frame of their own, the Help button sits in a frame of its own at the left
// of the button bar, 5 pixels in.
TEST(WizardHelp, SitsInItsOwnFrameWhereDialogsAreUndecorated) {
  support::TestUiOptions options = support::CorvaneOptions(true);
  // Has to be set before the TestUi is constructed, since the options given there decide which
  // application is made.
  options.make_app = [](support::TestUi& ui, const support::TestUiOptions& given) {
    return std::unique_ptr<UiApp>(new support::TestApp<UndecoratedApp>(ui, given));
  };
  support::TestUi ui(options);
  auto wizard = std::make_unique<CvWizardDialog>(ui.shell(), u"Мастер", nullptr, nullptr, nullptr,
                                                 UiString(), UiString(), 0, kButtons | WIZARD_HELP,
                                                 UiRectangle{10, 10, 500, 400});
  CvWizardPageRecord record;
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &CvWizardPage::metaClass;
  wizard->addPage(record);
  ui.Show();
  wizard->create();
  wizard->show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  CvWizardButton* help = wizard->helpButton();
  ASSERT_NE(help, nullptr);
  // The Next button sits in a frame inside the bar, so the bar is two levels up. The Help button
  // has to be two levels below the same bar.
  UiWindow* bar = wizard->nextButton()->getParent()->getParent();
  ASSERT_NE(help->getParent(), bar);
  EXPECT_EQ(help->getParent()->getParent(), bar);
  EXPECT_EQ(help->getX(), 5);
  EXPECT_EQ(help->getParent()->getFirst(), help);
  // Its icon is one state of the three in its picture, so the button is as tall as the others.
  EXPECT_EQ(help->getHeight(), wizard->nextButton()->getHeight());
  ui.Screenshot("wizard_help_button_undecorated");
  wizard->destroy();
}

}  // namespace

namespace {

// A text that the page sets after it was shown (as the end pages of the disk wizards do) gets the
// height it needs at the page's width: a bar shown while the old height was too small for it must
// not narrow the lines and keep itself.
TEST(ItemPage, ATextViewTakesTheHeightOfItsText) {
  const std::u16string sentence =
      u"Программа не может перенести данные: таблица разделов исходного диска повреждена. ";
  struct Case {
    const char* name;
    std::u16string markup;
  };
  // The cases range from a single line, through breaks set by hand, to a sentence doubled so that
  // it has to wrap at the page's width. In the last one the height depends on the width, which a
  // scroll bar would reduce.
  const Case cases[] = {
      {"one line", u"Одна строка."},
      {"one break", u"Первая строка.<endl/>Вторая строка."},
      {"several breaks", u"Первая строка, самая длинная.<endl/>Вторая.<endl/>Третья.<endl/>Конец."},
      {"wrapped", sentence + sentence + u"<endl/>Диск 1: цепочка замкнута на секторе 12288."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Both ways have to end at the same height: the text known when the page is built, and the
    // text put in after it was shown. A new shell and wizard are made each time, so no earlier
    // layout can help.
    for (const bool later : {false, true}) {
      SCOPED_TRACE(later ? "set when shown" : "set when built");
      WizardUi ui;
      Shown shown(ui);
      auto* item = new CvWizardHorizontalItem(nullptr, nullptr, UiString());
      // The short text first gives the view a height of one line, which is too small for the
      // longer texts that replace it.
      auto* text = new CvWizardTextView(UiString(later ? u"Коротко." : test.markup), 0);
      item->addSubitem(text);
      CvWizardPageRecord record;
      record.id = 0;
      record.rootItem = item;
      shown.wizard->addPage(record);
      shown.Start();
      if (later) {
        text->setText(UiString(test.markup));
        // Lets the pending layout run, so the checks below see the height the view settles on.
        ui.RunToIdle();
      }
      auto* view = static_cast<CvTextView*>(text->control());
      EXPECT_FALSE(view->verticalScrollbar()->shown());
      // Together with the hidden bar this leaves neither cut-off text nor spare room below it.
      EXPECT_EQ(view->getHeight(), view->getContentHeight());
      ui.Screenshot(std::string("wizard_text_") + test.name + (later ? " later" : ""));
    }
  }
}

}  // namespace
