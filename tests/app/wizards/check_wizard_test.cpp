#include "app/wizards/check_wizard.h"

#include <gmock/gmock.h>

#include <functional>

#include "app/shell/quillon_app.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_file_preview.h"
#include "app/wizards/product_wizards.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "framework/text/trace_dispatcher.h"
#include "gui/browser/file_name_field.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/wizard_button.h"
#include "runtime/scheduler/scheduler.h"
#include "support/machine/test_machine.h"
#include "support/memory_directory.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"
#include "test_images.h"

namespace {

using platform::Key;
using wizards_test::Bocu;
using wizards_test::WriteImage;

constexpr char kPassword[] = "ключ-7";

support::TestUiOptions Options() {
  return {.make_registry = [] { return std::unique_ptr<UiRegistry>(new support::MemoryRegistry); },
          .make_app =
              [](support::TestUi& ui, const support::TestUiOptions& options) {
                return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
              }};
}

// The archives of the tests, as files of the first partition.
support::FileTree Archives() {
  support::Medium medium;
  const auto root = support::OpenDirectory(medium);
  // Larger than the volumes' cache, so that a second check would read the disk again.
  WriteImage(*root, u"good.svb", {.comment = Bocu(u"Рабочий"), .data_bytes = 6 * kMiB});
  WriteImage(*root, u"locked.svb", {.comment = Bocu(u"Закрытый"), .password = kPassword});
  WriteImage(*root, u"bad.svb", {.comment = Bocu(u"Испорченный"), .data_bytes = 1 * kMiB});
  Bytes& bad = medium.files.at(u"bad.svb");
  bad[bad.size() / 2] ^= 0x40;
  medium.files[u"random.svb"] = support::RandomContent(64 * 1024, 5);
  support::FileTree tree;
  for (const auto& [name, bytes] : medium.files) {
    tree[UiString(name).toUtf8()] = bytes;
  }
  return tree;
}

// The text of a window's first rich-text view.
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

std::string& Traced() {
  static std::string traced;
  return traced;
}
void Record(int, int, int, const Processor::String& text) { Traced() += text.ToUtf8() + '\n'; }

class CheckWizardTest : public testing::Test {
 protected:
  CheckWizardTest() {
    Traced().clear();
    Processor::trace_register_sink(Record);
    da_api_init();
    disk_ = &machine_.AddDisk(64 * kMiB,
                              {{{2048, 98304, 0x06}, support::VolumeType::kFat16, Archives()}});
    ui_ = std::make_unique<support::TestUi>(Options());
    app().create();
    RegisterProductWizards();
  }
  ~CheckWizardTest() override {
    if (wizard_) {
      wizard_->destroy();
      wizard_.reset();
    }
    app().destroy();
    ui_.reset();
    Processor::trace_unregister_sink(Record);
  }

  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }

  void Start() {
    ui_->Show();
    wizard_ = std::make_unique<CvCheckImageWizard>(ui_->shell());
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    ui_->RunToIdle();
  }
  // The key that the focused window or the wizard's default button takes.
  // The keys go to the wizard, as its modal run would have them.
  void TakeKeys() {
    if (!ui_->app()->getModalWindow() && !ui_->app()->core().focus_window) wizard_->setFocus();
  }
  void Press(Key key) {
    TakeKeys();
    ui_->Press(key);
    Settle();
  }
  void Settle() {
    for (int turn = 0; turn < 50; ++turn) {
      ThreadSleep(1);
      ui_->RunToIdle();
    }
  }
  UiWindow* Focused() {
    UiWindow* focus = wizard_.get();
    while (focus->getFocus()) focus = focus->getFocus();
    return focus;
  }
  // Tab leads to the Back button, which Space presses.
  void Back() {
    for (int tab = 0; tab < 16 && Focused() != wizard_->backButton(); ++tab) Press(Key::kTab);
    ASSERT_EQ(Focused(), wizard_->backButton());
    Press(Key::kSpace);
  }
  // Types the archive's path into the name field of page 1001.
  void Choose(std::u16string_view path) {
    auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    CvFileNameField* field = page->selector()->nameField();
    // Tab leads from the folders to the name.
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
  void AnswerBox(std::string* text) {
    ui_->WhenIdle([this, text] {
      UiWindow* box = ui_->app()->getModalWindow();
      if (text) *text = dynamic_cast<CvMessageBox*>(box) ? TextIn(box) : "no box";
      ui_->Screenshot("check_wizard_box");
      ui_->Press(Key::kEnter);
    });
  }
  // The runs of the check, each of which traces its summary once.
  static int Checks() {
    constexpr std::string_view kSummary = "<bold>Проверка архива</bold>";
    int count = 0;
    for (size_t at = Traced().find(kSummary); at != std::string::npos;
         at = Traced().find(kSummary, at + 1)) {
      ++count;
    }
    return count;
  }
  // From the welcome page to the summary of the archive at `path`.
  void ToSummary(std::u16string_view path) {
    Start();
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    Choose(path);
    Press(Key::kEnter);
  }
  // Proceed, and the closing message's text; the reads of the disk that the run made.
  std::string Proceed(uint64_t* reads = nullptr) {
    const uint64_t before = disk_->counters().reads;
    std::string closing;
    AnswerBox(&closing);
    Press(Key::kEnter);
    if (reads) *reads = disk_->counters().reads - before;
    return closing;
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  std::unique_ptr<CvCheckImageWizard> wizard_;
};

TEST_F(CheckWizardTest, AGoodArchiveChecksOnceEvenAfterBackAndNextOverTheSummary) {
  Start();
  EXPECT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kWelcomePage);
  ui_->Screenshot("check_wizard_welcome");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\good.svb");
  ui_->Screenshot("check_wizard_archive");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("C:\\good.svb"));
  ui_->Screenshot("check_wizard_summary");
  // Back to the archive, and on again over the summary.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  // Turning the batch back to its mark before each pass leaves one check in it.
  EXPECT_EQ(wizard_->batchStatement()->CountStages(), 1u);
  uint64_t reads = 0;
  EXPECT_EQ(Proceed(&reads), "Проверка архива выполнена успешно.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_EQ(Checks(), 1) << Traced();

  // A wizard that goes straight through reads the disk as much: the archive was read once.
  wizard_->destroy();
  ToSummary(u"C:\\good.svb");
  uint64_t straight = 0;
  EXPECT_EQ(Proceed(&straight), "Проверка архива выполнена успешно.");
  EXPECT_EQ(Checks(), 2);
  EXPECT_GT(straight, 0u);
  EXPECT_LT(reads, straight + straight / 2) << reads << " reads against " << straight;
}

TEST_F(CheckWizardTest, AFlippedByteEndsWithTheDamageMessage) {
  ToSummary(u"C:\\bad.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Архив поврежден");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(CheckWizardTest, AFileOfRandomBytesIsRefusedOnTheArchivePage) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\random.svb");
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal,
            "Выбранный файл либо не является архивом Corvane\u00A0Stelvarin\u00A0Davu, либо "
            "поврежден. Выберите другой файл.");
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_EQ(Checks(), 0);
}

TEST_F(CheckWizardTest, AProtectedArchiveAsksAndRefusesAPasswordWrongInItsLastCharacter) {
  ToSummary(u"C:\\locked.svb");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  ui_->Screenshot("check_wizard_password");
  const std::u16string right = UiString::fromUtf8(kPassword).view().data();
  std::u16string wrong = right;
  wrong.back() = u'8';
  ui_->Type(wrong);
  Settle();
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal, "Пароль не совподает. Введите правильный пароль.");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);

  page->passwordField()->setText(UiString());
  ui_->Type(right);
  Settle();
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Проверка архива выполнена успешно.");
}

TEST_F(CheckWizardTest, TheArchivePageOffersTheLastFileChosen) {
  ToSummary(u"C:\\good.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  wizard_->destroy();
  Start();
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  for (int turn = 0; turn < 2000 && (field->isPending() || field->isResolving()); ++turn) {
    ThreadSleep(1);
    ui_->RunToIdle();
  }
  Settle();
  EXPECT_EQ(wizard_->fileBrowser()->getCurrentPath().toUtf8(), "C:\\good.svb");
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

// The page as a backup names its new archive, in a bare wizard.
TEST_F(CheckWizardTest, ANewNameWithoutExtensionGetsTheArchives) {
  ui_->Show();
  std::unique_ptr<i_dir> letters =
      disks::mount_manager_root()->CreateObject(EntryKind::kNameSpaceRoot);
  const auto files = CvFileBrowser::create(std::move(letters), ui_->app());
  auto bare = std::make_unique<CvWizardDialog>(
      ui_->shell(), u"Мастер", nullptr, nullptr, nullptr, UiString(), UiString(), 0,
      WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, UiRectangle{10, 10, 600, 460});
  CvWizardPageRecord record;
  record.id = 0;
  CvBackupFilePage::initRecord(record, files, SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW);
  bare->addPage(record);
  CvWizardPageRecord last;
  last.id = 1;
  last.kind = PAGE_KIND_CLASS;
  last.pageClass = &CvWizardPage::metaClass;
  bare->addPage(last);
  bare->create();
  bare->show(PLACEMENT_SCREEN);
  bare->setFocus();
  Settle();
  auto* page = dynamic_cast<CvBackupFilePage*>(bare->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  ui_->Click(*field->getField());
  field->setText(UiString());
  ui_->Type(u"C:\\новый");
  ui_->Wait(150);
  for (int turn = 0; turn < 2000 && (field->isPending() || field->isResolving()); ++turn) {
    ThreadSleep(1);
    ui_->RunToIdle();
  }
  Settle();
  ui_->Click(*bare->nextButton());
  Settle();
  EXPECT_EQ(bare->getCurrent(), 1);
  EXPECT_EQ(files->getCurrentPath().toUtf8(), "C:\\новый.svb");
  EXPECT_EQ(
      ui_->app()->getRegistry()->readStringEntry(u"SETTINGS", u"LastFile", UiString()).toUtf8(),
      "C:\\новый.svb");
  bare->destroy();
}

}  // namespace
