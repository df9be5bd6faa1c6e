#include "gui/wizard/file_page.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "../browser/drive_letter.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "gui/lists/text_field.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "runtime/scheduler/scheduler.h"
#include "wizard_ui.h"

namespace {

using wizard_test::WizardUi;

constexpr uint32_t kButtons = WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL;

// A page whose selector refuses every choice, as a product page may.
class RefusingPage : public CvWizardFilePage {
  UI_CLASS(RefusingPage);

 public:
  bool acceptItem(const CvBrowserItem&) override {
    ++refused;
    return false;
  }
  static inline int refused = 0;
};
UI_DEFINE_CLASS(RefusingPage, CvWizardFilePage);

struct FileWalk {
  explicit FileWalk(const UiMetaClass* page_class = &CvWizardFilePage::metaClass,
                    uint32_t options = CvWizardFilePage::kDefaultOptions)
      : drive(std::make_shared<browser_test::Drive>(
            support::VolumeType::kFat16,
            support::FileTree{{"work.txt", {'w'}}, {"Docs/a.doc", {'d'}}})) {
    letters.SetHandler(u'C', drive);
    browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    browser->addFilterText(u"All files (*)");
    wizard = std::make_unique<CvWizardDialog>(ui.shell(), u"Мастер", nullptr, nullptr, nullptr,
                                              UiString(), UiString(), 0, kButtons,
                                              UiRectangle{10, 10, 600, 460});
    CvWizardPageRecord record;
    record.id = 0;
    record.title = u"Выбор файла";
    CvWizardFilePage::initRecord(record, browser, options, page_class);
    wizard->addPage(record);
    CvWizardPageRecord last;
    last.id = 1;
    last.kind = PAGE_KIND_CLASS;
    last.pageClass = &CvWizardPage::metaClass;
    wizard->addPage(last);
    ui.Show();
    wizard->create();
    wizard->show(PLACEMENT_SCREEN);
    ui.Focus(*wizard);
    ui.RunToIdle();
  }
  ~FileWalk() {
    wizard->destroy();
    wizard.reset();
    browser_test::WaitForFileTasks(ui);
  }

  CvWizardFilePage* Page() { return dynamic_cast<CvWizardFilePage*>(wizard->findPage(0)->page); }
  void TypeName(std::u16string_view text) {
    CvFileNameField* field = Page()->selector()->nameField();
    ui.Click(*field->getField());
    field->setText(UiString());
    ui.Type(text);
    ui.Wait(150);
    for (int turn = 0; turn < 2000 && (field->isPending() || field->isResolving()); ++turn) {
      ThreadSleep(1);
      ui.RunToIdle();
    }
    for (int turn = 0; turn < 20; ++turn) {
      ThreadSleep(1);
      ui.RunToIdle();
    }
  }

  WizardUi ui;
  MountManager letters;
  std::shared_ptr<browser_test::Drive> drive;
  Processor::AutoRef<CvFileBrowser> browser;
  std::unique_ptr<CvWizardDialog> wizard;
};

TEST(FilePage, NextWaitsForAFileThatExistsAndTheSelectorsAccept) {
  FileWalk walk;
  ASSERT_NE(walk.Page(), nullptr);
  CvWizardFileSelector* selector = walk.Page()->selector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->okButton(), walk.wizard->nextButton());
  // The default options: tool bar, type box and preview, and only what exists.
  EXPECT_NE(selector->toolbar(), nullptr);
  EXPECT_NE(selector->typeFilter(), nullptr);
  EXPECT_NE(selector->previewPanel(), nullptr);
  walk.TypeName(u"C:\\none.txt");
  EXPECT_FALSE(walk.wizard->nextButton()->isEnabled());
  walk.TypeName(u"C:\\work.txt");
  EXPECT_TRUE(walk.wizard->nextButton()->isEnabled());
  EXPECT_EQ(selector->nameField()->getText().toUtf8(), "C:\\work.txt");
  walk.ui.Screenshot("wizard_file_page");
  walk.ui.Click(*walk.wizard->nextButton());
  walk.ui.RunToIdle();
  EXPECT_EQ(walk.wizard->getCurrent(), 1);
  EXPECT_EQ(walk.browser->getCurrentPath().toUtf8(), "C:\\work.txt");
  EXPECT_TRUE(walk.wizard->nextButton()->isEnabled());
}

// Enter pressed while the typed name is still being looked up finishes the look-up first and then
// acts as Next would on what the whole text names.
TEST(FilePage, EnterRightAfterTypingLooksTheNameUpFirst) {
  const struct {
    const char16_t* settled;  // typed and looked up before
    const char16_t* typed;    // typed just before Enter
    int page;
    const char* current;
  } cases[] = {
      {u"", u"C:\\work.txt", 1, "C:\\work.txt"},
      {u"C:\\Docs\\a.doc", u"C:\\work.txt", 1, "C:\\work.txt"},
      // Next was on for the name as it stood; the whole text names nothing.
      {u"C:\\work.txt", u"x", 0, "C:\\work.txtx"},
  };
  for (const auto& row : cases) {
    FileWalk walk;
    CvFileNameField* field = walk.Page()->selector()->nameField();
    if (*row.settled) {
      walk.TypeName(row.settled);
      ASSERT_TRUE(walk.wizard->nextButton()->isEnabled());
    } else {
      walk.ui.Click(*field->getField());
    }
    if (row.page == 1) field->setText(UiString());
    walk.ui.Type(row.typed);
    walk.ui.Press(platform::Key::kEnter);
    walk.ui.RunToIdle();
    EXPECT_EQ(walk.wizard->getCurrent(), row.page) << UiString(row.typed).toUtf8();
    EXPECT_EQ(walk.browser->getCurrentPath().toUtf8(), row.current);
    // Next leaves the page, whose field goes with it.
    if (walk.wizard->getCurrent() == 0) {
      EXPECT_FALSE(field->isPending());
    }
  }
}

// The release of that Enter may already wait behind its press, as on a busy machine: the look-up
// runs no input, so the release still comes after the press and Next is clicked.
TEST(FilePage, EnterWhoseReleaseWaitsBehindItsPressStillActsAsNext) {
  FileWalk walk;
  walk.ui.Click(*walk.Page()->selector()->nameField()->getField());
  walk.ui.Type(u"C:\\work.txt");
  walk.ui.AfterInput({});
  walk.ui.KeyDown(platform::Key::kEnter);
  walk.ui.KeyUp(platform::Key::kEnter);
  walk.ui.AfterInput([&] { walk.ui.RunToIdle(); });
  walk.ui.RunToIdle();
  EXPECT_EQ(walk.wizard->getCurrent(), 1);
  EXPECT_FALSE(walk.wizard->nextButton()->hasFlag(FLAG_PRESSED));
}

// A slow press of Enter on a name already looked up: whatever the field does between the press and
// the release leaves Next on, so the release clicks it.
TEST(FilePage, EnterHeldOnANameAlreadyLookedUpActsAsNext) {
  FileWalk walk;
  CvFileNameField* field = walk.Page()->selector()->nameField();
  walk.TypeName(u"C:\\work.txt");
  ASSERT_TRUE(walk.wizard->nextButton()->isEnabled());
  ASSERT_FALSE(field->isPending());
  walk.ui.KeyDown(platform::Key::kEnter);
  // The release comes only after both the look-up's delay and the one after which a text still
  // waiting gets a stand-in item.
  walk.ui.clock().Advance(std::chrono::milliseconds(CvFileNameField::kProvisionalDelay + 100));
  walk.ui.RunToIdle();
  walk.ui.KeyUp(platform::Key::kEnter);
  walk.ui.RunToIdle();
  EXPECT_EQ(walk.wizard->getCurrent(), 1);
}

TEST(FilePage, ARefusedChoiceKeepsThePage) {
  RefusingPage::refused = 0;
  FileWalk walk(&RefusingPage::metaClass);
  walk.TypeName(u"C:\\work.txt");
  ASSERT_TRUE(walk.wizard->nextButton()->isEnabled());
  walk.ui.Click(*walk.wizard->nextButton());
  walk.ui.RunToIdle();
  EXPECT_EQ(RefusingPage::refused, 1);
  EXPECT_EQ(walk.wizard->getCurrent(), 0);
}

TEST(FilePage, AFolderGivenAsTheFileIsToldAndKeepsThePage) {
  FileWalk walk(&CvWizardFilePage::metaClass, SELECTOR_FOLDERS | SELECTOR_CHECK_FILE);
  walk.TypeName(u"C:\\Docs");
  ASSERT_TRUE(walk.wizard->nextButton()->isEnabled());
  // The list offers the folder with its separator; Escape closes it.
  walk.ui.Press(platform::Key::kEscape);
  walk.ui.RunToIdle();
  int boxes = 0;
  walk.ui.WhenIdle([&] {
    if (walk.ui.app()->getModalWindow()) ++boxes;
    walk.ui.Press(platform::Key::kEscape);
  });
  walk.ui.Click(*walk.wizard->nextButton());
  walk.ui.RunToIdle();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(walk.wizard->getCurrent(), 0);
}

TEST(FilePage, WithoutABrowserTheSelectorMakesItsOwn) {
  WizardUi ui;
  CvWizardDialog wizard(ui.shell(), u"Мастер", nullptr, nullptr, nullptr, UiString(), UiString(), 0,
                        kButtons, UiRectangle{10, 10, 600, 460});
  CvWizardPageRecord record;
  record.id = 0;
  CvWizardFilePage::initRecord(record, nullptr, CvWizardFilePage::kDefaultOptions);
  wizard.addPage(record);
  ui.Show();
  wizard.create();
  wizard.show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  auto* page = dynamic_cast<CvWizardFilePage*>(wizard.findPage(0)->page);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->selector()->browser(), nullptr);
  EXPECT_EQ(page->selector()->browser()->getFilters().size(), 1u);
  wizard.destroy();
}

}  // namespace
