#include "gui/browser/file_selector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "../dialogs/dialog_ui.h"
#include "drive_letter.h"
#include "files/driver/mount_manager.h"
#include "files/factory/driver_factory.h"
#include "framework/text/size_format.h"
#include "gui/application/application.h"
#include "gui/application/progress_base.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_name_filter.h"
#include "gui/browser/file_preview.h"
#include "gui/browser/tree_lists.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/operation_dialog.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "message_box_text.h"
#include "runtime/base/simple_disk.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/scheduler.h"
#include "runtime/scheduler/thread.h"
#include "support/command.h"
#include "support/directory_access.h"
#include "support/faulty_dir.h"
#include "support/test_disk.h"
#include "support/volumes.h"
#include "texts/file_selection.h"

namespace {

using platform::Key;
using support::VolumeType;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

support::FileTree WithMany() {
  support::FileTree tree = {
      {"work.txt", {'w'}},         {"readme.txt", {'r'}},        {"Windows/win.ini", {'i'}},
      {"Docs/a.doc", {'d'}},       {"Docs/Sub/deep.bin", {'b'}}, {"Новая папка/x", {'x'}},
      {"Новая папка(1)/y", {'y'}}, {"Docs/untitled", {'u'}},
  };
  for (int n = 1; n <= 15; ++n) {
    tree[std::string("Many/f") + (n < 10 ? "0" : "") + std::to_string(n)] = {'f'};
  }
  return tree;
}
const support::FileTree kTree = WithMany();

// The text of the message box that is shown; the button ends it.
void AnswerBox(dialogs_test::DialogUi& ui, uint32_t button, std::string& text) {
  ui.WhenIdle([&ui, &text, button] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box);
    text = browser_test::MessageBoxText(box);
    ui.Click(*box->buttonOf(button));
  });
}

// Presses OK of the operation dialog that is shown.
void ConfirmDialog(dialogs_test::DialogUi& ui, const char* screenshot = nullptr) {
  ui.WhenIdle([&ui, screenshot] {
    auto* dialog = dynamic_cast<CvOperationDialog*>(ui.modal());
    ASSERT_NE(dialog, nullptr);
    if (screenshot) ui.Screenshot(screenshot);
    ui.Click(*dialog->okButton());
  });
}

// A status display that notes each text it is given, and whether the wait cursor was up then.
class StatusNotes final : public CvProgressBase {
 public:
  explicit StatusNotes(UiApp* app) : CvProgressBase(nullptr, 0), app_(app) {}
  void setText(const UiString& text) override {
    texts.push_back(text.toUtf8() + (app_->isWaitCursorShown() ? " (waiting)" : ""));
  }
  void recalcHost() override {}
  void createHost() override {}
  void showHost() override {}
  void hideHost() override {}
  bool isHostShown() const override { return true; }
  bool isHostEnabled() const override { return true; }
  void setHostIcon(UiIcon* /*icon*/) override {}

  std::vector<std::string> texts;

 private:
  UiApp* app_;
};

// The drive, whose folders a worker opens only while the test lets it; the GUI thread always may.
class GatedDrive final : public MountManager::DriveHandler {
 public:
  explicit GatedDrive(std::shared_ptr<browser_test::Drive> drive)
      : drive_(std::move(drive)), gui_(CurrentThreadId()) {
    open_.Set();
  }
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    if (CurrentThreadId() != gui_) open_.Wait();
    return drive_->OpenPath(path);
  }
  EntryKind GetKind() override { return drive_->GetKind(); }
  void Close() { open_.Reset(); }
  void Open() { open_.Set(); }

 private:
  const std::shared_ptr<browser_test::Drive> drive_;
  const ThreadId gui_;
  Processor::EventDJ open_{EventMode::kManualReset};
};

// A drive below which lies an image, as below the drives that a wizard mounts: the folder pane's
// worker measures a folder of it only once the test lets it, and then does `on_worker`.
struct ImageDrive final : MountManager::DriveHandler {
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    if (CurrentThreadId() == gui) return drive->OpenPath(path);
    entered.Set();
    open.Wait();
    return on_worker(path);
  }
  EntryKind GetKind() override { return drive->GetKind(); }

  std::shared_ptr<browser_test::Drive> drive;
  std::function<std::unique_ptr<rio_dir>(std::u16string_view)> on_worker;
  ThreadId gui = CurrentThreadId();
  Processor::EventDJ entered{EventMode::kManualReset};
  Processor::EventDJ open{EventMode::kManualReset};
};

class FileSelectorTest : public ::testing::TestWithParam<VolumeType> {
 protected:
  FileSelectorTest()
      : drive(std::make_shared<browser_test::Drive>(GetParam(), kTree)),
        gate(std::make_shared<GatedDrive>(drive)) {
    letters.SetHandler(u'C', gate);
    browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    browser->addFilterText(u"All files (*)");
  }
  ~FileSelectorTest() override {
    gate->Open();
    if (selector) {
      selector->destroy();
      delete selector;
    }
    browser_test::WaitForFileTasks(ui);
  }

  CvFileSelector* Make(uint32_t options, uint32_t window_options = SELECTOR_BUTTONS) {
    selector =
        new CvFileSelector(ui.shell(), browser, &log, 1, options, window_options | LAYOUT_FILL);
    selector->position(0, 0, 400, 300);
    ui.Show();
    return selector;
  }
  // The window over the drives of `image`, closed while the folder pane's worker has begun to
  // measure a folder of it; the drives are left for the test to end.
  std::unique_ptr<MountManager> CloseWhileMeasuring(const std::shared_ptr<ImageDrive>& image) {
    image->drive = drive;
    auto drives = std::make_unique<MountManager>();
    drives->SetHandler(u'C', image);
    browser = CvFileBrowser::create(drives->CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    Make(SELECTOR_PREVIEW);
    auto docs = browser->findByName(browser->getFolder(), u"C:\\Docs");
    EXPECT_TRUE(docs);
    if (docs) browser->setCurrentItem(docs.get(), true);
    ui.RunToIdle();
    EXPECT_TRUE(image->entered.Wait(5000));
    selector->destroy();
    delete selector;
    selector = nullptr;
    return drives;
  }
  // Runs the loop until the field's jobs are done and their results applied.
  void Settle() {
    for (int turn = 0; turn < 3000; ++turn) {
      ui.RunToIdle();
      CvFileNameField* field = selector->nameField();
      if (!field->isPending() && !field->isCompleting()) break;
      if (field->isPending() && !field->isResolving()) break;
      ThreadSleep(1);
    }
    for (int turn = 0; turn < 20; ++turn) {
      ThreadSleep(1);
      ui.RunToIdle();
    }
  }
  void TypeName(std::u16string_view text) {
    ui.Click(*selector->nameField()->getField());
    selector->nameField()->setText(UiString());
    ui.Type(text);
    ui.Wait(150);
    Settle();
  }
  std::string Current() {
    const CvBrowserItem* current = browser->getCurrent();
    return current ? current->getPath().toUtf8() : std::string();
  }
  std::string Listing() {
    drive->Flush();
    if (GetParam() == VolumeType::kExt2) {
      return support::OutputOf({"debugfs", "-R", "ls -l /", drive->image.string()});
    }
    return support::OutputOf({"mdir", "-i", drive->image.string(), "::"});
  }
  void ExpectClean() {
    drive->Flush();
    EXPECT_TRUE(support::VolumeIsClean(drive->image, GetParam()));
  }

  // Lets the field's look-up end and its result be applied; the clock moves on only while every
  // thread waits.
  void AwaitLookUp() {
    CvFileNameField* field = selector->nameField();
    for (int turn = 0; turn < 2000 && field->isResolving(); ++turn) {
      ThreadSleep(1);
      ui.RunToIdle();
    }
    ui.RunToIdle();
  }
  std::vector<std::string> Selected() {
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    browser->getMarked(CvBrowser::MARK_SELECTED, items);
    std::vector<std::string> paths;
    for (const auto& item : items) paths.push_back(item->getPath().toUtf8());
    return paths;
  }

  dialogs_test::DialogUi ui;
  MountManager letters;
  std::shared_ptr<browser_test::Drive> drive;
  std::shared_ptr<GatedDrive> gate;
  Processor::AutoRef<CvFileBrowser> browser;
  support::MessageLog log;
  CvFileSelector* selector = nullptr;
};

TEST_P(FileSelectorTest, TypedNamesBecomeTheCurrentItem) {
  Make(SELECTOR_TOOLBAR | SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW | SELECTOR_CHECK_FILE);
  TypeName(u"C:\\work.txt");
  EXPECT_EQ(Current(), "C:\\work.txt");
  EXPECT_EQ(selector->nameField()->getText().toUtf8(), "C:\\work.txt");
  EXPECT_TRUE(selector->okButton()->isEnabled());
  // A name that does not exist yet is an item all the same, for the accept check to judge.
  TypeName(u"C:\\Docs\\new.txt");
  EXPECT_EQ(Current(), "C:\\Docs\\new.txt");
  ui.Screenshot("file_selector_typed");
  log.Take();
  ui.Click(*selector->okButton());
  ui.RunToIdle();
  const auto messages = log.Take({SEL_COMMAND});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].data, reinterpret_cast<void*>(intptr_t{1}));
  EXPECT_EQ(selector->getFileName().toUtf8(), "C:\\Docs\\new.txt");
  // The write check removed its test file again.
  EXPECT_THAT(
      support::OutputOf(
          GetParam() == VolumeType::kExt2
              ? support::Command{"debugfs", "-R", "ls /Docs",
                                 (drive->Flush(), drive->image.string())}
              : support::Command{"mdir", "-i", (drive->Flush(), drive->image.string()), "::Docs"}),
      Not(HasSubstr("new")));
}

TEST_P(FileSelectorTest, CompletesThePartOfThePathThatIsTyped) {
  Make(SELECTOR_TOOLBAR);
  TypeName(u"C:\\w");
  CvFileNameField* field = selector->nameField();
  EXPECT_EQ(field->listMode(), CvFileNameField::LIST_COMPLETIONS);
  std::vector<std::string> shown;
  for (int index = 0; index < field->getNumItems(); ++index) {
    shown.push_back(field->getItemText(index).toUtf8());
  }
  EXPECT_THAT(shown, ElementsAre("C:\\Windows\\", "C:\\work.txt"));
  EXPECT_TRUE(field->isPaneShown());
  ui.Screenshot("file_selector_completion");
  // The full name of the only entry that begins so offers nothing.
  TypeName(u"C:\\readme.txt");
  EXPECT_FALSE(field->isPaneShown());
  // A whole path is found from the drive letters whatever folder is open.
  browser->openFolderByPath(u"C:\\Docs", true);
  ui.RunToIdle();
  TypeName(u"C:\\w");
  EXPECT_EQ(field->getNumItems(), 2);
  TypeName(u"Su");
  ASSERT_EQ(field->getNumItems(), 1);
  EXPECT_EQ(field->getItemText(0).toUtf8(), "Sub\\");
}

// A link goes by its own name; what it points to stays.
TEST(FileSelectorLinks, DeletingALinkLeavesItsTarget) {
  dialogs_test::DialogUi ui;
  const support::FileTree tree = {{"Docs/a.doc", {'d'}}, {"work.txt", {'w'}}};
  auto drive =
      std::make_shared<browser_test::Drive>(VolumeType::kExt2, tree, [](const auto& image) {
        support::OutputOf({"debugfs", "-w", "-R", "symlink /link Docs", image.string()});
        support::OutputOf({"debugfs", "-w", "-R", "symlink /flink work.txt", image.string()});
      });
  MountManager letters;
  letters.SetHandler(u'C', drive);
  auto browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
  auto* selector =
      new CvFileSelector(ui.shell(), browser, nullptr, 0, SELECTOR_TOOLBAR, LAYOUT_FILL);
  ui.Show();
  auto root = browser->findByName(browser->getFolder(), u"C:\\");
  ASSERT_TRUE(root);
  for (const char16_t* name : {u"link", u"flink"}) {
    auto link = browser->makeChild(*root, name, true);
    ASSERT_TRUE(link) << UiString(name).toUtf8();
    browser->setCurrentItem(link.get(), true);
    ui.RunToIdle();
    ConfirmDialog(ui);
    EXPECT_EQ(
        selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_DELETE), nullptr), 1);
  }
  drive->Flush();
  const std::string listing =
      support::OutputOf({"debugfs", "-R", "ls -l /", drive->image.string()});
  EXPECT_THAT(listing, Not(HasSubstr("link")));
  EXPECT_TRUE(support::VolumeIsClean(drive->image, VolumeType::kExt2));
  EXPECT_TRUE(support::SameTree(support::ExtractTree(drive->image, VolumeType::kExt2), tree));
  selector->destroy();
  delete selector;
  browser_test::WaitForFileTasks(ui);
}

// The ext2 driver finds no entry by a Cyrillic name, so this one runs on FAT.
class FatSelectorTest : public FileSelectorTest {};

TEST_P(FatSelectorTest, MakesAFolderBesideTheOthersUnderAFreeName) {
  Make(SELECTOR_TOOLBAR);
  browser->openFolderByPath(u"C:\\", true);
  ui.RunToIdle();
  ConfirmDialog(ui, "file_selector_new_folder");
  EXPECT_EQ(
      selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_NEW_FOLDER), nullptr),
      1);
  ui.RunToIdle();
  EXPECT_EQ(Current(), "C:\\Новая папка(2)\\");
  EXPECT_THAT(Listing(), HasSubstr("Новая папка(2)"));
  ExpectClean();
}

TEST_P(FileSelectorTest, AFolderNameTheVolumeRefusesGivesOneMessageAndChangesNothing) {
  Make(SELECTOR_TOOLBAR);
  browser->openFolderByPath(u"C:\\", true);
  ui.RunToIdle();
  const std::string before = Listing();
  for (const char16_t* name : {u"", u"..", u"a/b"}) {
    ui.WhenIdle([&] {
      auto* dialog = dynamic_cast<CvOperationDialog*>(ui.modal());
      ASSERT_NE(dialog, nullptr);
      std::vector<UiWindow*> pending = {dialog};
      UiTextField* field = nullptr;
      while (!pending.empty() && !field) {
        UiWindow* window = pending.back();
        pending.pop_back();
        field = dynamic_cast<UiTextField*>(window);
        for (UiWindow* child : window->children()) pending.push_back(child);
      }
      ASSERT_NE(field, nullptr);
      field->setText(UiString(name));
      ui.Click(*dialog->okButton());
    });
    std::string text;
    AnswerBox(ui, MessageBoxRequest::kOk, text);
    EXPECT_EQ(
        selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_NEW_FOLDER), nullptr),
        0);
    ui.RunToIdle();
    EXPECT_THAT(text, HasSubstr("Не удалось создать папку \"" + UiString(name).toUtf8() + "\" в"));
  }
  EXPECT_EQ(Listing(), before);
  ExpectClean();
}

TEST_P(FileSelectorTest, DeletesAFolderWithItsTreeAfterOneConfirmation) {
  Make(SELECTOR_TOOLBAR);
  auto docs = browser->findByName(browser->getFolder(), u"C:\\Docs");
  ASSERT_TRUE(docs);
  browser->setCurrentItem(docs.get(), true);
  ui.RunToIdle();
  ConfirmDialog(ui, "file_selector_delete");
  EXPECT_EQ(selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_DELETE), nullptr),
            1);
  ui.RunToIdle();
  EXPECT_THAT(Listing(), Not(HasSubstr("Docs")));
  EXPECT_THAT(Listing(), HasSubstr("work"));
  ExpectClean();
}

TEST_P(FileSelectorTest, RefusesAFolderTypedAsTheFile) {
  Make(SELECTOR_CHECK_FILE | SELECTOR_CONFIRM_OVERWRITE | SELECTOR_FOLDERS);
  TypeName(u"C:\\Windows");
  ASSERT_EQ(Current(), "C:\\Windows\\");
  // The list offers the folder with its separator; Escape closes it.
  ui.Press(Key::kEscape);
  ui.RunToIdle();
  std::string text;
  AnswerBox(ui, MessageBoxRequest::kOk, text);
  log.Take();
  EXPECT_EQ(selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_ACCEPT), nullptr),
            0);
  EXPECT_THAT(text, HasSubstr("Введите полный путь к файлу (например, c:\\My Documents"));
  EXPECT_TRUE(log.Take({SEL_COMMAND}).empty());
}

TEST_P(FileSelectorTest, AnOverwriteThatIsCancelledLeavesTheFile) {
  Make(SELECTOR_CHECK_FILE | SELECTOR_CONFIRM_OVERWRITE);
  TypeName(u"C:\\work.txt");
  std::string question;
  AnswerBox(ui, MessageBoxRequest::kNo, question);
  EXPECT_EQ(selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_ACCEPT), nullptr),
            0);
  drive->Flush();
  const support::FileTree after = support::ExtractTree(drive->image, GetParam());
  ASSERT_TRUE(after.contains("work.txt"));
  EXPECT_EQ(after.at("work.txt"), Bytes{'w'});
}

TEST_P(FileSelectorTest, TheFolderPaneShowsTheSpaceOfItsVolume) {
  Make(SELECTOR_PREVIEW);
  auto docs = browser->findByName(browser->getFolder(), u"C:\\Docs");
  ASSERT_TRUE(docs);
  browser->setCurrentItem(docs.get(), true);
  ui.RunToIdle();
  auto* pane = dynamic_cast<CvFileDirPreview*>(selector->previewPanel()->preview());
  ASSERT_NE(pane, nullptr);
  for (int turn = 0; turn < 2000 && pane->sizeLabel()->getText() == UiString(u" "); ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
  const SpaceInfo space = drive->OpenPath(u"/")->GetSpaceInfo();
  EXPECT_GT(space.total, 0u);
  const std::string expected =
      "Свободно: " + DaProcessor::FormatSize(double(space.free)).ToUtf8() +
      "\nВсего:    " + DaProcessor::FormatSize(double(space.total)).ToUtf8();
  EXPECT_EQ(pane->sizeLabel()->getText().toUtf8(), expected);
  ui.Screenshot("file_selector_folder_preview");
  // Given a file, the pane shows the file's name and the space of its folder's volume. (The
  // panel gives files the default pane.)
  auto file = browser->makeChild(*docs, u"a.doc", true);
  ASSERT_TRUE(file);
  CvFileDirPreview* file_pane = pane;
  file_pane->setItem(file.get());
  EXPECT_EQ(file_pane->sizeLabel()->getText().toUtf8(), " ");
  for (int turn = 0; turn < 2000 && file_pane->sizeLabel()->getText() == UiString(u" "); ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
  EXPECT_EQ(file_pane->nameLabel()->getText().toUtf8(), "a.doc");
  EXPECT_EQ(file_pane->sizeLabel()->getText().toUtf8(), expected);
}

// The folder pane measures without asking the user: a measure that would ask, as for a volume of
// an archive that is not at hand or about a sector that fails, fails instead, and the pane leaves
// the figures out.
TEST_P(FileSelectorTest, TheFolderPaneAsksNothingToMeasure) {
  struct UnmeasuredDrive final : MountManager::DriveHandler {
    std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
      return std::make_unique<support::FaultyDir>(drive->OpenPath(path), faults);
    }
    EntryKind GetKind() override { return drive->GetKind(); }

    std::shared_ptr<browser_test::Drive> drive;
    std::atomic<int> measured = 0;
    std::atomic<int> would_ask = 0;
    // Each measure fails, as one that reads what is not at hand.
    const support::Faults faults = [this](std::string_view operation, std::u16string_view) {
      if (operation != "space") return false;
      ++measured;
      if (!Fdisk::UnaskedReads::Active()) ++would_ask;
      return true;
    };
  };
  const auto unmeasured = std::make_shared<UnmeasuredDrive>();
  unmeasured->drive = drive;
  letters.SetHandler(u'C', unmeasured);
  Make(SELECTOR_PREVIEW);
  auto docs = browser->findByName(browser->getFolder(), u"C:\\Docs");
  ASSERT_TRUE(docs);
  browser->setCurrentItem(docs.get(), true);
  ui.RunToIdle();
  for (int turn = 0; turn < 2000 && unmeasured->measured == 0; ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
  browser_test::WaitForFileTasks(ui);
  ui.RunToIdle();
  EXPECT_GT(unmeasured->measured, 0);
  EXPECT_EQ(unmeasured->would_ask, 0);
  auto* pane = dynamic_cast<CvFileDirPreview*>(selector->previewPanel()->preview());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->sizeLabel()->getText().toUtf8(), " ");
  EXPECT_EQ(ui.modal(), nullptr);
}

TEST_P(FileSelectorTest, ClosingWhileTheWorkersRunDeliversNothing) {
  Make(SELECTOR_PREVIEW | SELECTOR_TOOLBAR);
  ui.Click(*selector->nameField()->getField());
  ui.Type(u"C:\\Docs\\S");
  ui.Wait(150);
  auto docs = browser->findByName(browser->getFolder(), u"C:\\Docs");
  browser->setCurrentItem(docs.get(), true);
  ui.RunToIdle();
  selector->destroy();
  delete selector;
  selector = nullptr;
  // The workers end without delivering anything to the windows that went.
  browser_test::WaitForFileTasks(ui);
  EXPECT_EQ(CvThreadControl::_taskManager::liveCount(), 0);
}

// The drives of an image that a wizard mounts go with it, and the image under them then closes,
// while the folder pane's worker may still be measuring one of them: the drives' end waits for it,
// so that nothing beneath a drive is used once they have gone.
TEST_P(FileSelectorTest, TheDrivesOfAClosedWindowGoOnlyOnceTheFolderPaneHasMeasured) {
  const auto image = std::make_shared<ImageDrive>();
  bool closed = false;
  bool used_closed = false;
  image->on_worker = [&](std::u16string_view path) {
    used_closed = used_closed || closed;
    return drive->OpenPath(path);
  };
  std::unique_ptr<MountManager> drives = CloseWhileMeasuring(image);
  ASSERT_TRUE(drives);

  bool gone = false;
  const ThreadHandle closing = ThreadCreate([&] {
    drives.reset();
    closed = true;
    gone = true;
  });
  // Time enough for the drives to go, were they not waiting.
  ThreadSleep(50);
  EXPECT_FALSE(gone);
  image->open.Set();
  ThreadJoin(closing);
  ThreadRelease(closing);
  browser_test::WaitForFileTasks(ui);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(used_closed);
  EXPECT_EQ(CvThreadControl::_taskManager::liveCount(), 0);
}

// The folder pane's worker comes to ask for a volume of the image just as the window closes the
// image's drives on its own thread, which holds the display while the drives' end waits for the
// worker: the question fails as unanswered, without a box, the measure fails with it, and the
// drives go.
TEST_P(FileSelectorTest, AQuestionOfAWorkerWhoseDrivesGoFailsUnasked) {
  const auto image = std::make_shared<ImageDrive>();
  intptr_t answer = -1;
  Processor::EventDJ asked{EventMode::kManualReset};
  image->on_worker = [&](std::u16string_view) {
    answer = MessageBoxRequest::show(nullptr, MessageBoxRequest::kInformation,
                                     UiString(u"Вставьте том 2 архива."), {},
                                     MessageBoxRequest::kRetry | MessageBoxRequest::kCancel);
    asked.Set();
    return std::unique_ptr<rio_dir>();
  };
  std::unique_ptr<MountManager> drives = CloseWhileMeasuring(image);
  ASSERT_TRUE(drives);

  // The worker goes on once this thread waits for it; a hang ends the test program.
  Processor::EventDJ gone{EventMode::kManualReset};
  const ThreadHandle letting = ThreadCreate([&] {
    ThreadSleep(50);
    image->open.Set();
    if (!gone.Wait(30000)) {
      std::fprintf(stderr, "The drives' end and the worker's question wait for each other.\n");
      std::abort();
    }
  });
  drives.reset();
  gone.Set();
  ThreadJoin(letting);
  ThreadRelease(letting);
  EXPECT_TRUE(asked.Wait(0));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ui.modal(), nullptr);
  browser_test::WaitForFileTasks(ui);
  EXPECT_EQ(CvThreadControl::_taskManager::liveCount(), 0);
}

TEST_P(FileSelectorTest, TypedNamesTakeTheFiltersExtension) {
  browser->addFilterText(u"Архивы (*.bak)");
  ASSERT_TRUE(browser->setCurrentFilter(1));
  Make(SELECTOR_TYPE_FILTER);
  const struct {
    const char16_t* typed;
    const char* current;
  } cases[] = {
      {u"C:\\name", "C:\\name.bak"},
      {u"C:\\name.txt", "C:\\name.txt"},
      {u"C:\\.cfg", "C:\\.cfg.bak"},
      // An existing entry is taken as it is named.
      {u"C:\\work.txt", "C:\\work.txt"},
  };
  for (const auto& row : cases) {
    TypeName(row.typed);
    EXPECT_EQ(Current(), row.current) << UiString(row.typed).toUtf8();
  }
}

TEST_P(FileSelectorTest, TypingForASecondAppliesTheWholeTextOnce) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  ui.Click(*field->getField());
  const std::u16string text = u"C:\\Docs\\longname";
  // Keys 70 ms apart: the resolution waits for a pause, and the second is over at the 15th key.
  std::vector<std::string> seen;
  bool looked_up = false;
  for (size_t typed = 0; typed < text.size(); ++typed) {
    ui.Type(text.substr(typed, 1));
    ui.Wait(70);
    if (!Current().empty() && (seen.empty() || seen.back() != Current())) {
      seen.push_back(Current());
      looked_up = !field->isPending();
    }
  }
  // One provisional item, named by the text as it stood, under the drives; the text is still to be
  // looked up.
  EXPECT_THAT(seen, ElementsAre("C:\\Docs\\longnam"));
  EXPECT_FALSE(looked_up);
  ui.Wait(150);
  Settle();
  EXPECT_EQ(Current(), "C:\\Docs\\longname");
}

TEST_P(FileSelectorTest, AKeyAfterALookUpWaitsASecondOfItsOwnForAStandIn) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  ui.Click(*field->getField());
  const std::chrono::nanoseconds typed = ui.clock().elapsed();
  ui.Type(u"C:\\work.txt");
  ui.Wait(150);
  AwaitLookUp();
  ASSERT_EQ(Current(), "C:\\work.txt");
  // One key, 950 ms after the first of the name: the second of typing that puts in a stand-in
  // begins with it.
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(ui.clock().elapsed() - typed);
  ASSERT_LT(since.count(), 900);
  ui.Wait(950 - int(since.count()));
  ui.Press(Key::kEnd);
  ui.Type(u"x");
  ui.Wait(60);
  EXPECT_EQ(Current(), "C:\\work.txt");
  ui.Wait(100);
  AwaitLookUp();
  EXPECT_EQ(Current(), "C:\\work.txtx");
  EXPECT_FALSE(field->isPending());
}

TEST_P(FileSelectorTest, TheLookUpEndsWithItsWorker) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  // A name it finds, and one under no drive.
  for (const char16_t* typed : {u"C:\\Docs\\a.doc", u"Q:\\x"}) {
    TypeName(typed);
    AwaitLookUp();
    EXPECT_FALSE(field->isResolving()) << UiString(typed).toUtf8();
  }
}

TEST_P(FileSelectorTest, ALookUpOvertakenByTypingLeavesTheNewerItemSelected) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  ui.Click(*field->getField());
  gate->Close();
  ui.Type(u"C:\\Docs");
  ui.Wait(150);
  for (int turn = 0; turn < 20; ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
  // The folder's look-up waits at the drive while the user types on; when it comes, the newer
  // text stays, and is looked up after its pause.
  ASSERT_TRUE(field->isResolving());
  ui.Type(u"\\a.doc");
  gate->Open();
  AwaitLookUp();
  EXPECT_EQ(field->getText().toUtf8(), "C:\\Docs\\a.doc");
  EXPECT_TRUE(field->isPending());
  ui.Wait(150);
  Settle();
  EXPECT_EQ(Current(), "C:\\Docs\\a.doc");
  EXPECT_THAT(Selected(), ElementsAre("C:\\Docs\\a.doc"));
  EXPECT_FALSE(field->isPending());
}

TEST_P(FileSelectorTest, OkRightAfterTypingResolvesTheTextFirst) {
  Make(SELECTOR_CHECK_FILE);
  ui.Click(*selector->nameField()->getField());
  ui.Type(u"C:\\Docs\\fresh.txt");
  ui.Wait(50);
  ASSERT_TRUE(selector->nameField()->isPending());
  log.Take();
  UiCorvaneApp* app = UiCorvaneApp::of(ui.app());
  ASSERT_NE(app, nullptr);
  StatusNotes status(ui.app());
  app->addStatusListener(&status);
  ASSERT_FALSE(ui.app()->isWaitCursorShown());
  // The answer is the target's.
  selector->handle(nullptr, uiSelector(SEL_COMMAND, CvFileSelector::ID_ACCEPT), nullptr);
  app->removeStatusListener(&status);
  EXPECT_FALSE(selector->nameField()->isPending());
  EXPECT_EQ(selector->getFileName().toUtf8(), "C:\\Docs\\fresh.txt");
  EXPECT_EQ(log.Take({SEL_COMMAND}).size(), 1u);
  // The user is told to wait while the text is resolved, and the cursor says so too.
  EXPECT_THAT(status.texts, ElementsAre("Пожалуйста, подождите... (waiting)"));
  // The views that the new item changed end their own waits in the next turns.
  ui.RunToIdle();
  EXPECT_FALSE(ui.app()->isWaitCursorShown());
  EXPECT_EQ(app->busyCount(), 0);
}

TEST_P(FileSelectorTest, EnterResolvesWithoutTheList) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  ui.Click(*field->getField());
  ui.Type(u"C:\\w");
  ui.Press(Key::kEnter);
  ui.Wait(150);
  Settle();
  EXPECT_FALSE(field->isPaneShown());
  EXPECT_EQ(field->listMode(), CvFileNameField::LIST_HISTORY);
  EXPECT_EQ(Current(), "C:\\w");
}

TEST_P(FileSelectorTest, OkIsEnabledOnlyForWhatMayBeChosen) {
  const struct {
    uint32_t options;
    const char16_t* typed;
    bool enabled;
  } cases[] = {
      {0, u"C:\\Windows", false},
      {SELECTOR_FOLDERS, u"C:\\Windows", true},
      {SELECTOR_MUST_EXIST, u"C:\\nothing.txt", false},
      {SELECTOR_MUST_EXIST, u"C:\\work.txt", true},
      {0, u"C:\\nothing.txt", true},
  };
  for (const auto& row : cases) {
    if (selector) {
      selector->destroy();
      delete selector;
      selector = nullptr;
    }
    Make(row.options);
    TypeName(row.typed);
    EXPECT_EQ(selector->okButton()->isEnabled(), row.enabled)
        << UiString(row.typed).toUtf8() << " with options " << row.options;
  }
  // Outside a named window the working folder is kept among the application's settings.
  browser->openFolderByPath(u"C:\\Docs", true);
  ui.RunToIdle();
  selector->destroy();
  delete selector;
  selector = nullptr;
  EXPECT_EQ(ui.app()->getRegistry()->readStringEntry(u"SETTINGS", u"WorkDirectory").toUtf8(),
            "C:\\Docs\\");
}

TEST_P(FileSelectorTest, AFolderWithoutEntriesClosesTheList) {
  drive->OpenPath(u"/")->CreateDirectory(u"Empty");
  Make(0);
  CvFileNameField* field = selector->nameField();
  // Typed on from an open list of completions: a folder's entries replace it, and a folder
  // without entries closes it, the history taking the list again.
  const struct {
    const char16_t* typed;
    bool shown;
    int names;
  } cases[] = {{u"C:\\Docs\\", true, 3}, {u"C:\\Empty\\", false, 0}};
  for (const auto& row : cases) {
    TypeName(u"C:\\w");
    ASSERT_TRUE(field->isPaneShown());
    field->setText(UiString(row.typed));
    field->handle(field, uiSelector(SEL_CHANGED, 0), reinterpret_cast<void*>(intptr_t{1}));
    Settle();
    const std::string typed = UiString(row.typed).toUtf8();
    EXPECT_EQ(field->isPaneShown(), row.shown) << typed;
    if (row.shown) {
      EXPECT_EQ(field->listMode(), CvFileNameField::LIST_COMPLETIONS) << typed;
      EXPECT_EQ(field->getNumItems(), row.names) << typed;
    } else {
      EXPECT_EQ(field->listMode(), CvFileNameField::LIST_HISTORY) << typed;
    }
  }
}

TEST_P(FileSelectorTest, ClearingTheTextMakesTheFileFolderCurrent) {
  Make(0);
  TypeName(u"C:\\Docs\\a.doc");
  ASSERT_EQ(Current(), "C:\\Docs\\a.doc");
  CvFileNameField* field = selector->nameField();
  field->setText(UiString());
  field->handle(field, uiSelector(SEL_CHANGED, 0), nullptr);
  ui.RunToIdle();
  EXPECT_EQ(Current(), "C:\\Docs\\");
}

TEST_P(FileSelectorTest, ANewNameIsFreeInTheOpenFolder) {
  Make(SELECTOR_NEW_NAME_BUTTON);
  browser->openFolderByPath(u"C:\\Docs", true);
  ui.RunToIdle();
  ui.Click(*selector->newNameButton());
  ui.RunToIdle();
  EXPECT_EQ(Current(), "C:\\Docs\\untitled(1)");
  EXPECT_EQ(selector->nameField()->getText().toUtf8(), "C:\\Docs\\untitled(1)");
  selector->setDefaultName(u"backup");
  ui.Click(*selector->newNameButton());
  ui.RunToIdle();
  EXPECT_EQ(Current(), "C:\\Docs\\backup");
  // An existing file gives no default item.
  auto work = browser->findByName(browser->getFolder(), u"C:\\Docs");
  auto file = browser->makeChild(*work, u"a.doc", true);
  ASSERT_TRUE(file);
  EXPECT_EQ(selector->createDefaultItem(std::move(file)), nullptr);
}

TEST_P(FileSelectorTest, CompletionShowsFewNamesOrTheHistory) {
  Make(0);
  CvFileNameField* field = selector->nameField();
  // Fifteen names that begin so are too many to offer.
  TypeName(u"C:\\Many\\f");
  EXPECT_FALSE(field->isPaneShown());
  TypeName(u"C:\\Many\\f1");
  EXPECT_TRUE(field->isPaneShown());
  EXPECT_EQ(field->getNumItems(), 6);
  // No entry begins so: the history's entries that begin with the whole text.
  browser->addToHistory(u"C:\\Zeta\\one.txt");
  browser->addToHistory(u"D:\\other.txt");
  TypeName(u"C:\\ze");
  ASSERT_TRUE(field->isPaneShown());
  ASSERT_EQ(field->getNumItems(), 1);
  EXPECT_EQ(field->getItemText(0).toUtf8(), "C:\\Zeta\\one.txt");
}

// A name that only quotes can show is offered, put into the name box and read from it as the
// browser shows it, and the text leads to that very entry, never to the one named without quotes.
class ExtSelectorTest : public FileSelectorTest {};

TEST_P(ExtSelectorTest, ANameThatOnlyQuotesCanShowIsCompletedAndTypedAsShown) {
  const auto other = std::make_shared<browser_test::Drive>(
      VolumeType::kExt2, support::FileTree{}, [](const support::Path& image) {
        support::MakeExtVolumeFrom(image, VolumeType::kExt2, 24 * kMiB,
                                   {{"tab\tdir/\"x\"", {1}}, {"tab\tdir/x", {2}}}, {"-b", "1024"});
      });
  letters.SetHandler(u'D', other);
  Make(SELECTOR_TOOLBAR);
  CvFileNameField* field = selector->nameField();
  const auto offered = [&] {
    std::vector<std::u16string> shown;
    for (int index = 0; index < field->getNumItems(); ++index) {
      shown.emplace_back(field->getItemText(index).view());
    }
    return shown;
  };
  const std::u16string folder = u"D:\\\"tab^Idir\"\\";
  const std::u16string quoted = folder + u"\"\"\"x\"\"\"";
  for (const std::u16string_view typed : {u"D:\\ta", u"D:\\\"ta"}) {
    TypeName(typed);
    EXPECT_THAT(offered(), ElementsAre(folder)) << UiString(typed).toUtf8();
  }
  TypeName(folder);
  EXPECT_THAT(offered(), ElementsAre(quoted, folder + u"x"));
  ui.Screenshot("file_selector_quoted_completion");

  // Typed, the shown name is the entry of that name.
  TypeName(quoted);
  ASSERT_TRUE(browser->getCurrent());
  EXPECT_EQ(browser->getCurrent()->getName().toUtf8(), "\"x\"");
  EXPECT_EQ(std::u16string(selector->getFileName().view()), quoted);
  EXPECT_EQ(support::GetFile(letters.GetRoot(), std::u16string(selector->getFileName().view())),
            Bytes{1});
  // Picked in the browser, the entry is put into the box as shown, and reads back as itself.
  const auto in = browser->findByName(browser->getFolder(), folder);
  ASSERT_TRUE(in);
  const auto item = browser->makeChild(*in, u"\"\"\"x\"\"\"", false);
  ASSERT_TRUE(item);
  ASSERT_EQ(item->getName().toUtf8(), "\"x\"");
  browser->setCurrentItem(item.get(), true);
  ui.RunToIdle();
  EXPECT_EQ(std::u16string(field->getText().view()), quoted);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FileSelectorTest,
                         ::testing::Values(VolumeType::kFat16, VolumeType::kExt2));
INSTANTIATE_TEST_SUITE_P(Volumes, FatSelectorTest, ::testing::Values(VolumeType::kFat16));
INSTANTIATE_TEST_SUITE_P(Volumes, ExtSelectorTest, ::testing::Values(VolumeType::kExt2));

TEST_P(FileSelectorTest, TheDialogKeepsItsWorkingFolderAndAnOwnBrowserItsHistory) {
  ui.Show();
  auto run = [&](Processor::AutoRef<CvFileBrowser> files, const std::function<void()>& inside) {
    CvFileDialog dialog(ui.shell(), CvFileDialog::kOpenOptions, files, UiString());
    ui.WhenIdle([&] {
      inside();
      ui.Click(*dialog.selector()->cancelButton());
    });
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
  };
  run(browser, [&] {
    browser->openFolderByPath(u"C:\\Docs", true);
    ui.RunToIdle();
  });
  UiRegistry* registry = ui.app()->getRegistry();
  EXPECT_EQ(registry->readStringEntry(u"FileDialog.FileSelector", u"WorkDirectory").toUtf8(),
            "C:\\Docs\\");
  // The next dialog opens there.
  auto again = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
  std::string opened;
  run(again, [&] { opened = again->getFolder() ? again->getFolder()->getPath().toUtf8() : ""; });
  EXPECT_EQ(opened, "C:\\Docs\\");
  // A working folder that has gone leaves the browser's folder as it was.
  registry->writeStringEntry(u"FileDialog.FileSelector", u"WorkDirectory", u"C:\\Gone\\");
  auto third = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
  run(third, [&] { opened = third->getFolder() ? third->getFolder()->getPath().toUtf8() : ""; });
  EXPECT_THAT(opened, Not(HasSubstr("Gone")));
  // A selector that made its browser keeps the browser's history.
  CvBrowser* own = nullptr;
  run(nullptr, [&] {
    auto* dialog = dynamic_cast<CvFileDialog*>(ui.modal());
    ASSERT_NE(dialog, nullptr);
    dialog->selector()->browser()->addToHistory(u"C:\\kept.txt");
    own = dialog->selector()->browser();
  });
  EXPECT_NE(own, nullptr);
  EXPECT_EQ(registry->readStringEntry(u"FileHistory", u"0").toUtf8(), "C:\\kept.txt");
}

TEST(FileDialog, KeepsItsMinimumSizeAndTitle) {
  dialogs_test::DialogUi ui;
  MountManager letters;
  auto browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
  ui.Show();
  CvFileDialog dialog(ui.shell(), CvFileDialog::kSaveOptions, browser, UiString());
  EXPECT_EQ(dialog.getTitle().toUtf8(), "Выбор файла");
  ui.WhenIdle([&] {
    EXPECT_GE(dialog.getWidth(), CvFileDialog::kMinimumWidth);
    dialog.position(dialog.getX(), dialog.getY(), 100, 100);
    ui.RunToIdle();
    EXPECT_EQ(dialog.getWidth(), CvFileDialog::kMinimumWidth);
    EXPECT_EQ(dialog.getHeight(), CvFileDialog::kMinimumHeight);
    ui.Screenshot("file_dialog");
    ui.Click(*dialog.selector()->cancelButton());
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
}

// A dialog for a file to be written opens on the caller's name, unselected with the cursor after
// it, so that what is typed is added to it: in the working folder under a name that is free there,
// and at the computer, where no file can be made, as the name alone, which OK refuses with a
// message. Without a name of the caller's it opens at the computer with none.
TEST_P(FatSelectorTest, TheDialogForAFileToWriteOpensOnTheCallersName) {
  const struct {
    const char16_t* folder;  // kept from an earlier dialog; empty for none
    const char16_t* name;    // none: the caller gives none
    std::string shown;
  } cases[] = {
      {u"C:\\Docs\\", u"архив", "C:\\Docs\\архив"},
      {u"C:\\Docs\\", u"untitled", "C:\\Docs\\untitled(1)"},
      {u"", u"архив", "архив"},
      {u"", nullptr, ""},
  };
  ui.Show();
  UiRegistry* registry = ui.app()->getRegistry();
  for (const auto& each : cases) {
    SCOPED_TRACE(each.shown);
    registry->writeStringEntry(u"FileDialog.FileSelector", u"WorkDirectory", each.folder);
    auto files = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    CvFileDialog dialog(ui.shell(), CvFileDialog::kSaveOptions, files, UiString());
    if (each.name) dialog.setDefaultName(each.name);
    const bool refused = *each.folder == 0 && each.name;
    std::string refusal;
    ui.WhenIdle([&] {
      CvFileNameField* field = dialog.selector()->nameField();
      const UiTextField& text = *field->getField();
      EXPECT_EQ(field->getText().toUtf8(), each.shown);
      EXPECT_EQ(dialog.selector()->okButton()->isEnabled(), each.name != nullptr);
      if (!each.name) {
        ui.Click(*dialog.selector()->cancelButton());
        return;
      }
      EXPECT_FALSE(text.positionSelected(0) || text.positionSelected(text.getText().length() - 1));
      EXPECT_EQ(text.getCursor(), text.getText().length());
      if (refused) {
        ui.Click(*dialog.selector()->okButton());
      } else {
        ui.Type(u"-report");
        EXPECT_EQ(field->getText().toUtf8(), each.shown + "-report");
        ui.Click(*dialog.selector()->cancelButton());
      }
    });
    if (refused) {
      AnswerBox(ui, MessageBoxRequest::kOk, refusal);
      ui.WhenIdle([&] {
        EXPECT_EQ(ui.modal(), &dialog);
        ui.Click(*dialog.selector()->cancelButton());
      });
    }
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
    if (refused) {
      EXPECT_THAT(refusal, HasSubstr("Неверное имя, местоположение или формат файла: архив."));
    }
    browser_test::WaitForFileTasks(ui);
  }
}

// The type box of a dialog that makes its own browser lists the caller's kinds of file in the
// caller's order and starts on the first; "All files (*)" only when the caller gives none.
TEST(FileDialog, TheTypeBoxStartsOnTheCallersFirstKind) {
  const struct {
    std::vector<const char16_t*> patterns;  // one call of setPatterns each
    std::vector<std::string> listed;
  } cases[] = {
      {{}, {"All files (*)"}},
      {{u"Текстовые файлы (*.txt)\nAll files (*)"}, {"Текстовые файлы (*.txt)", "All files (*)"}},
      {{u"Архивы (*.svb)", u"Журналы (*.log)"}, {"Архивы (*.svb)", "Журналы (*.log)"}},
  };
  dialogs_test::DialogUi ui;
  ui.Show();
  for (const auto& each : cases) {
    CvFileDialog dialog(ui.shell(), CvFileDialog::kSaveOptions, nullptr, UiString());
    for (const char16_t* patterns : each.patterns) dialog.setPatterns(patterns);
    std::vector<std::string> listed;
    std::string shown;
    ui.WhenIdle([&] {
      CvFileNameFilter* box = dialog.selector()->typeFilter();
      for (int item = 0; item < box->getNumItems(); ++item) {
        listed.push_back(box->getItemText(item).toUtf8());
      }
      shown = box->getText().toUtf8();
      ui.Click(*dialog.selector()->cancelButton());
    });
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
    EXPECT_EQ(listed, each.listed);
    EXPECT_EQ(shown, each.listed.front());
  }
}

// Framed on the desktop, the dialog opens centred at its default size, or where it was left,
// inside the screen with its buttons there to be pressed, down to 640 by 480.
TEST(FileDialog, OpensInsideTheScreenWithItsButtonsReachable) {
  const struct {
    std::string video;
    std::optional<UiRectangle> left;  // where an earlier dialog was left
  } cases[] = {
      {"800x600x24", std::nullopt},
      {"1024x768x24", std::nullopt},
      {"640x480x24", std::nullopt},
      {"800x600x24", UiRectangle{200, 150, 700, 560}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.video);
    support::TestUiOptions options = support::CorvaneOptions(true);
    options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
    options.video = each.video;
    support::TestUi ui(options);
    if (each.left) {
      UiRegistry* registry = ui.app()->getRegistry();
      registry->writeIntEntry(u"FileDialog", u"Xnormal", each.left->x);
      registry->writeIntEntry(u"FileDialog", u"Ynormal", each.left->y);
      registry->writeIntEntry(u"FileDialog", u"Widthnormal", each.left->w);
      registry->writeIntEntry(u"FileDialog", u"Heightnormal", each.left->h);
      registry->writeIntEntry(u"FileDialog", u"TopState", 0);
    }
    ui.Show();
    // The test's own shell would stand over the dialog.
    ui.shell()->hide();
    MountManager letters;
    auto browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    CvFileDialog dialog(ui.shell(), CvFileDialog::kSaveOptions, browser, UiString());
    const UiRectangle screen = ui.app()->getRootWindow()->bounds();
    ui.WhenIdle([&] {
      UiWindow* frame = dialog.getFrame();
      ASSERT_NE(frame, nullptr);
      const UiRectangle outer = frame->bounds();
      EXPECT_GE(outer.x, 0);
      EXPECT_GE(outer.y, 0);
      EXPECT_LE(outer.right(), screen.w);
      EXPECT_LE(outer.bottom(), screen.h);
      if (!each.left) {
        // Its default size, which a screen too low for it cuts, never below the smallest.
        const int width = dialog.getDefaultWidth();
        EXPECT_EQ(dialog.getWidth(), width);
        EXPECT_LE(dialog.getHeight(), dialog.getDefaultHeight(width));
        EXPECT_GE(dialog.getHeight(), CvFileDialog::kMinimumHeight);
        if (screen.h >= 600) {
          EXPECT_EQ(dialog.getHeight(), dialog.getDefaultHeight(width));
          // It is the content that is centred.
          EXPECT_EQ(dialog.getX(), (screen.w - dialog.getWidth()) / 2);
          EXPECT_EQ(dialog.getY(), (screen.h - dialog.getHeight()) / 2);
        }
      }
      for (const UiWindow* button : {dialog.selector()->okButton(),
                                     static_cast<UiWindow*>(dialog.selector()->cancelButton())}) {
        const auto [x, y] = button->translateToRoot({button->getWidth(), button->getHeight()});
        EXPECT_LE(x, screen.w);
        EXPECT_LE(y, screen.h);
      }
      if (each.video == "800x600x24" && !each.left) ui.Screenshot("file_dialog_framed");
      // Dragged smaller, the frame keeps the content at the smallest size.
      frame->position(frame->getX(), frame->getY(), 100, 100);
      ui.RunToIdle();
      EXPECT_EQ(dialog.getWidth(), CvFileDialog::kMinimumWidth);
      EXPECT_EQ(dialog.getHeight(), CvFileDialog::kMinimumHeight);
      ui.Click(*dialog.selector()->cancelButton());
    });
    EXPECT_EQ(dialog.execute(PLACEMENT_SCREEN), 0);
    browser_test::WaitForFileTasks(ui);
  }
}

}  // namespace

// The caller's name erased key by key leaves the keyboard in the name box, which the folder's
// look-up on the way took to a busy window: the next name typed reaches it, and keys edit it there.
TEST_P(FatSelectorTest, ANameErasedAndTypedAnewStaysInTheNameBox) {
  ui.Show();
  ui.app()->getRegistry()->writeStringEntry(u"FileDialog.FileSelector", u"WorkDirectory",
                                            u"C:\\Docs\\");
  auto files = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
  CvFileDialog dialog(ui.shell(), CvFileDialog::kSaveOptions, files, UiString());
  dialog.setDefaultName(u"ab");
  ui.WhenIdle([&] {
    CvFileNameField* field = dialog.selector()->nameField();
    const UiTextField& text = *field->getField();
    const auto settle = [&] {
      ui.Wait(150);
      browser_test::WaitForFileTasks(ui);
    };
    ASSERT_EQ(field->getText().toUtf8(), "C:\\Docs\\ab");
    for (int left = field->getText().length(); left > 0; --left) ui.Press(Key::kBackspace);
    settle();
    EXPECT_EQ(field->getText().toUtf8(), "");
    EXPECT_EQ(files->getCurrent()->getPath().toUtf8(), "C:\\Docs\\");
    ui.Screenshot("file_dialog_name_erased");
    ui.Type(u"new.txt");
    settle();
    EXPECT_EQ(field->getText().toUtf8(), "new.txt");
    EXPECT_EQ(files->getCurrent()->getPath().toUtf8(), "C:\\Docs\\new.txt");
    ui.Press(Key::kHome);
    ui.Press(Key::kDelete);
    EXPECT_EQ(field->getText().toUtf8(), "ew.txt");
    ui.Press({Key::kLeftShift, Key::kEnd});
    EXPECT_TRUE(text.positionSelected(0) && text.positionSelected(5));
    ui.Type(u"x");
    EXPECT_EQ(field->getText().toUtf8(), "x");
    ui.Click(*dialog.selector()->cancelButton());
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
  browser_test::WaitForFileTasks(ui);
}
