#include "app/wizards/create_image_wizard.h"

#include <gmock/gmock.h>

#include <functional>

#include "app/disks/da_browser.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_split_page.h"
#include "app/wizards/product_wizards.h"
#include "engine/core/da_api.h"
#include "gui/browser/file_name_field.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/product.h"
#include "operations/model/regions.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;

support::TestUiOptions Options() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
  }};
}

// Answers every question of a check with Cancel.
class Refusing : public Processor::Implements<Processor::Messenger> {
 public:
  Processor::MessageFlags Ask(const Processor::MessageRequest&) override {
    return Processor::MessageFlags::kCancel;
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}
};

std::string TextIn(UiWindow* window) {
  CvTextView* view = nullptr;
  std::function<void(UiWindow*)> find = [&](UiWindow* parent) {
    for (UiWindow* child = parent->getFirst(); child && !view; child = child->getNext()) {
      view = dynamic_cast<CvTextView*>(child);
      if (!view) find(child);
    }
  };
  if (window) find(window);
  return view ? UiString(view->textLayout().wholeText()).toUtf8() : std::string();
}

// The radio button of a caption, anywhere under the window.
UiRadioButton* Radio(UiWindow* window, const std::string& caption) {
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    auto* radio = dynamic_cast<UiRadioButton*>(child);
    if (radio && radio->getText().toUtf8() == caption) return radio;
    if (UiRadioButton* found = Radio(child, caption)) return found;
  }
  return nullptr;
}

support::FileTree Sources() {
  support::FileTree tree;
  tree["DOCS/REPORT.TXT"] = support::RandomContent(300 * 1024, 7);
  tree["DOCS/NOTES.TXT"] = Bytes(5000, 'n');
  tree["PHOTO.BIN"] = support::RandomContent(700 * 1024, 8);
  return tree;
}

class CreateImageWizardTest : public testing::Test {
 protected:
  CreateImageWizardTest() {
    da_api_init();
    disk_ = &machine_.AddDisk(96 * kMiB,
                              {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}},
                               {{100352, 61440, 0x06}, support::VolumeType::kFat16, Sources()}});
    ui_ = std::make_unique<support::TestUi>(Options());
    app().create();
    RegisterProductWizards();
  }
  ~CreateImageWizardTest() override {
    if (wizard_) {
      wizard_->destroy();
      wizard_.reset();
    }
    app().destroy();
    ui_.reset();
  }

  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }

  void Start() {
    if (wizard_) wizard_->destroy();
    ui_->Show();
    wizard_ = std::make_unique<CvCreateImageWizard>(ui_->shell());
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    ui_->RunToIdle();
  }
  void TakeKeys() {
    if (!ui_->app()->getModalWindow() && !ui_->app()->core().focus_window) wizard_->setFocus();
  }
  void Settle() {
    for (int turn = 0; turn < 50; ++turn) {
      ThreadSleep(1);
      ui_->RunToIdle();
    }
  }
  void Press(Key key) {
    TakeKeys();
    ui_->Press(key);
    Settle();
  }
  UiWindow* Focused() {
    UiWindow* focus = wizard_.get();
    while (focus->getFocus()) focus = focus->getFocus();
    return focus;
  }
  // Tab leads to the button, which Space presses.
  void PressButton(UiWindow* button) {
    for (int tab = 0; tab < 30 && Focused() != button; ++tab) Press(Key::kTab);
    ASSERT_EQ(Focused(), button);
    Press(Key::kSpace);
  }
  void Next() { PressButton(wizard_->nextButton()); }
  void Shot(const std::string& name) { ui_->Screenshot("create_image_" + name); }
  // Ticks the partition of the letter in the disk page's table.
  void Tick(char letter) {
    const auto disks = wizard_->diskBrowser();
    ASSERT_NE(disks, nullptr);
    for (auto disk = disks->createIterator(nullptr); disk && disk->isValid(); disk->next()) {
      const std::unique_ptr<CvBrowserItem> owner = disk->current()->clone();
      for (auto part = disks->createIterator(owner.get()); part && part->isValid(); part->next()) {
        const auto partition =
            Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*part->current()));
        if (partition && partition->GetLetter() == letter) {
          const std::unique_ptr<CvBrowserItem> item = part->current()->clone();
          disks->checkItem(*item, 0, true, CvBrowser::CHECK_ON);
          Settle();
          return;
        }
      }
    }
    FAIL() << "no partition " << letter;
  }
  void Choose(std::u16string_view path) {
    auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    CvFileNameField* field = page->selector()->nameField();
    for (int tab = 0; tab < 12 && Focused() != field->getField(); ++tab) Press(Key::kTab);
    ASSERT_EQ(Focused(), field->getField());
    TakeKeys();
    field->setText(UiString());
    ui_->Type(path);
    ui_->Wait(150);
    for (int turn = 0; turn < 2000 && (field->isPending() || field->isResolving()); ++turn) {
      ThreadSleep(1);
      ui_->RunToIdle();
    }
    Settle();
  }
  // Answers the next message box with Enter, keeping its text.
  void AnswerBox(std::string* text, const std::string& shot = "box") {
    ui_->WhenIdle([this, text, shot] {
      UiWindow* box = ui_->app()->getModalWindow();
      if (text) *text = dynamic_cast<CvMessageBox*>(box) ? TextIn(box) : "no box";
      Shot(shot);
      ui_->Press(Key::kEnter);
    });
  }
  // From the welcome page through the disks to the archive page.
  void ToArchivePage(char letter) {
    Start();
    Shot("welcome");
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKindPage);
    Shot("kind");
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kDisksPage);
    Tick(letter);
    Shot("disks");
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  }
  std::string Proceed() {
    std::string closing;
    AnswerBox(&closing, "closing");
    Press(Key::kEnter);
    return closing;
  }
  // The landed check of the archive: it reads every chunk and compares its hash.
  bool Checks(const std::string& path, const std::string& password = "") {
    const auto check = Processor::MakeRef<Stelvarin::CheckArchive>(Processor::MakeRef<Refusing>());
    if (!check->SetFileLocation(Processor::String(UiString::fromUtf8(path).view()))) return false;
    check->SetPassword(Processor::String(UiString::fromUtf8(password).view()));
    if (!check->Execute(nullptr)) return false;
    const Processor::BatchResult result = check->GetResult(nullptr);
    check->Finish();
    return result == Processor::BatchResult::kSucceeded;
  }
  std::string Hash() const {
    return support::OutputOf({"sha256sum", machine_.Image(0)}).substr(0, 64);
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  std::unique_ptr<CvCreateImageWizard> wizard_;
};

TEST_F(CreateImageWizardTest, AFullThenAnIncrementalBackupOfAPartitionCheckClean) {
  ToArchivePage('D');
  Choose(u"C:\\full.svb");
  Shot("archive");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_FULL);
  Shot("mode_new");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
  Shot("options");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kCommentPage);
  TakeKeys();
  ui_->Type(u"Первая копия");
  Settle();
  Shot("comment");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  EXPECT_EQ(wizard_->comment().toUtf8(), "Первая копия");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_TRUE(Checks("C:\\full.svb"));

  // The same file again: an incremental backup is proposed.
  ToArchivePage('D');
  Choose(u"C:\\full.svb");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_INCREMENTAL);
  Shot("mode_existing");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
  Press(Key::kEnter);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\full.svb"));
}

TEST_F(CreateImageWizardTest, AnIncrementalOntoANewNameIsRefusedAndCancelWritesNothing) {
  const std::string before = Hash();
  ToArchivePage('D');
  Choose(u"C:\\missing.svb");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
  UiRadioButton* incremental = Radio(wizard_.get(), "Создание инкрементного архива");
  ASSERT_NE(incremental, nullptr);
  ui_->Click(*incremental);
  Settle();
  std::string refusal;
  AnswerBox(&refusal, "no_base");
  Press(Key::kEnter);
  EXPECT_THAT(refusal, testing::HasSubstr("Создание инкрементного архива невозможно."));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
  Press(Key::kEscape);
  Settle();
  wizard_->destroy();
  wizard_.reset();
  EXPECT_EQ(Hash(), before);
}

}  // namespace
