/*
 * Runs the disk application on test machines and checks what it tells the user, which answers its
 * questions give back to the engine, and when the disk is written. A typical test makes the
 * machine, starts the application on it, queues an operation or raises a question, and then reads
 * the write counter or the engine's state. Questions are modal and block their caller, so the key
 * or click that answers one is queued with WhenIdle beforehand. The engine keeps a current
 * selection between calls, which is why helpers set an id before they read or change a volume.
 */
#include "app/disks/da_app.h"

#include <gmock/gmock.h>

#include "app/disks/da_app_commit.h"
#include "app/disks/da_operation.h"
#include "app/disks/lock_dialog.h"
#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/fs_vocabulary.h"
#include "gui/browser/browser.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "imaging/image/image_builder.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_appender.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "operations/model/factories.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using platform::memory::Transfers;
using support::VolumeType;

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

// A machine, made before the application opens the engine on it.
struct Machine {
  // With with_disk false the machine stays empty and disk stays null.
  explicit Machine(bool with_disk) {
    da_api_init();
    if (with_disk) disk = &machine.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
  support::TestMachine::Device* disk = nullptr;
};

// The fixture does not start the application. A test calls Start, or fills ui_ itself when it
// needs another application class, and must do so before it uses ui_.
class DaAppTest : public testing::Test {
 protected:
  explicit DaAppTest(bool with_disk = true) : machine_(with_disk) {}
  // Closes the application before the machine under it goes.
  ~DaAppTest() override { ui_.reset(); }

  CvDaApp& Start() {
    ui_ = std::make_unique<support::TestUi>(DaOptions());
    return *CvDaApp::of(ui_->app());
  }
  // Needs a disk: in NoDisk the pointer is null.
  uint64_t Writes() const { return machine_.disk->counters().writes; }
  uint32_t Partition() const { return machine_.machine.Partition(0, 1).Id(); }

  Machine machine_;
  std::unique_ptr<support::TestUi> ui_;
};

class NoDisk : public DaAppTest {
 protected:
  NoDisk() : DaAppTest(false) {}
};

TEST_F(NoDisk, TheCheckFailsAndRunAnswersMinusOne) {
  CvDaApp& app = Start();
  EXPECT_TRUE(app.openFailed());
  // run gives up at once after a failed opening, so no queued input is needed to end it.
  EXPECT_EQ(app.run(), -1);
}

// What the computer check tells the user.
class RecordingMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  // Answers kOk at once and opens no dialog, so openModel can run in a test without input.
  Processor::MessageFlags Ask(const Processor::MessageRequest& request) override {
    messages.emplace_back(request.message.View());
    return Processor::MessageFlags::kOk;
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}
  std::vector<std::u16string> messages;
};

struct UnusableMachine {
  // Also becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  // Adds the disks; answers the one to watch, if any.
  support::TestMachine::Device* (*make)(support::TestMachine& machine);
  const char16_t* reason;
};

class Unusable : public testing::TestWithParam<UnusableMachine> {};

// On a machine that it cannot work on, the program says why, run answers -1, and no disk is
// written.
TEST_P(Unusable, TheCheckSaysWhyAndRunAnswersMinusOne) {
  const UnusableMachine& c = GetParam();
  da_api_init();
  support::TestMachine machine;
  support::TestMachine::Device* disk = c.make(machine);
  // Made after the disks, since making the application already opens the engine on the machine:
  // openFailed is true before run is called.
  support::TestUi ui(DaOptions());
  CvDaApp& app = *CvDaApp::of(ui.app());
  EXPECT_TRUE(app.openFailed());
  EXPECT_EQ(app.run(), -1);
  // Opened again with a messenger that notes what the user is told.
  const auto messenger = Processor::MakeRef<RecordingMessenger>();
  // The first opening is over by now, and this messenger did not hear it. It has to be in place
  // before openModel, and the engine is closed in between so that the second opening starts anew.
  app.commit()->SetMessenger(messenger);
  da_api_close();
  app.openModel();
  EXPECT_TRUE(app.openFailed());
  EXPECT_THAT(messenger->messages, testing::ElementsAre(std::u16string(c.reason)));
  // Null in the no_disk case, which has nothing to count.
  if (disk) {
    EXPECT_EQ(disk->counters().writes, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Unusable,
    testing::Values(
        UnusableMachine{
            "no_disk",
            [](support::TestMachine&) -> support::TestMachine::Device* { return nullptr; },
            u"Не найдено ни одного жесткого диска."},
        UnusableMachine{
            "only_gpt",
            [](support::TestMachine& machine) {
              // A sparse file of 32 MiB, on which sgdisk makes a GPT with one partition of 16 MiB
              // from sector 2048.
              const support::Path image = machine.scratch().path() / "gpt.img";
              support::MakeSparseFile(image, 32 * kMiB);
              // EXPECT and not ASSERT: a fatal check returns without a value, which a lambda that
              // answers a Device pointer cannot do.
              EXPECT_TRUE(support::CommandSucceeds(
                  {"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
              return &machine.Attach(image);
            },
            u"Обнаружен жесткий диск, не поддерживаемый Corvane\u00A0Stelvarin\u00A0Davu."
            u" Не поддерживаются динамические диски Windows, диски EZ-Drive и некоторые "
            u"другие."}),
    [](const testing::TestParamInfo<UnusableMachine>& info) { return info.param.name; });

// Queues a new label; the tests see no write until the commit. The order counts, as id picks the
// partition that the label then applies to. The text is encoded for FAT16, the file system that
// Machine puts on its partition.
void Label(uint32_t partition, const std::u16string& label) {
  da_api_set(DaId::tmp, 0u);
  da_api_set(DaId::op_mark, "MARK");
  da_api_set(DaId::id, partition);
  da_api_set(DaId::label, da_encode_label(label, resizer::FsType::kFat16));
  da_api_set(DaId::tmp, 1u);
}

// Moves the engine's selection to the partition and leaves it there.
std::u16string LabelOf(uint32_t partition) {
  da_api_set(DaId::id, partition);
  return da_get_volume_label();
}

TEST_F(DaAppTest, OpeningRefreshingAndAnEmptyCommitWriteNothing) {
  CvDaApp& app = Start();
  ui_->Show();
  EXPECT_FALSE(app.openFailed());
  struct Listener : CvDaChangeListener {
    void disksChanged(int32_t what) override { heard.push_back(what); }
    std::vector<int32_t> heard;
  } listener;
  app.addChangeListener(&listener);
  app.refreshModel();
  EXPECT_THAT(listener.heard, testing::IsEmpty());  // nothing changed behind the engine's back
  EXPECT_EQ(app.commitWithProgress(), 0u);
  EXPECT_EQ(Writes(), 0u);
  // The listener is a local, while the application lives until the fixture's destructor, so it has
  // to be taken off here.
  app.removeChangeListener(&listener);
}

TEST_F(DaAppTest, AQueuedLabelReachesTheDiskOnlyThroughTheCommit) {
  CvDaApp& app = Start();
  ui_->Show();
  Label(Partition(), u"NEW");
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(app.commitWithProgress(), 0u);
  EXPECT_GT(Writes(), 0u);
  EXPECT_EQ(LabelOf(Partition()), u"NEW");
  // The commit has taken its progress dialog down again.
  EXPECT_EQ(app.pendingDialog(), nullptr);
}

TEST_F(DaAppTest, AWriteErrorIsAskedAndCancelEndsTheCommitWithItsCode) {
  CvDaApp& app = Start();
  ui_->Show();
  Label(Partition(), u"NEW");
  machine_.disk->FailTransfer(Transfers::kWrites, 1);
  int asked = 0;
  // Answers questions while the commit runs. An idle call is spent once it has run, so this one
  // queues itself again. It captures itself by reference and so has to be a named std::function
  // that outlives the commit. After 20 questions it stops.
  std::function<void()> cancel = [&] {
    // The pending dialog can be the modal window too, and it must not get the Escape.
    if (UiWindow* box = ui_->app()->getModalWindow(); box && box != app.pendingDialog()) {
      ++asked;
      ui_->Screenshot("disk_error_question");
      ui_->Press(Key::kEscape);
    }
    if (asked < 20) ui_->WhenIdle(cancel);
  };
  ui_->WhenIdle(cancel);
  const uint32_t code = app.commitWithProgress();
  EXPECT_NE(code, 0u);
  EXPECT_GE(asked, 1);
  // Fails for an empty text with a code other than the cancel's; a cancelled commit may have no
  // text.
  EXPECT_FALSE(app.lastErrorText().empty() && code != CvDaApp::kCancelledError);
  // The next commit, with the disk mended, runs clean.
  machine_.disk->Repair();
  Label(Partition(), u"AGAIN");
  EXPECT_EQ(app.commitWithProgress(), 0u);
}

// Counts the application's commit steps.
class StepCountingApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  bool commitStep(bool backup_mode) override {
    ++steps;
    return CvDaApp::commitStep(backup_mode);
  }
  int steps = 0;
};

// A commit that may or may not run, and that records whether a run was passed to it.
class GatedCommit : public CvDaAppCommit {
 public:
  using CvDaAppCommit::CvDaAppCommit;
  bool CanCommit() override { return allowed; }
  // The count goes up before the base class decides, so a refused run is counted too.
  Processor::BatchResult Run(bool backup_mode) override {
    ++runs;
    return CvDaAppCommit::Run(backup_mode);
  }
  bool allowed = true;
  int runs = 0;
};

// With CanCommit false, Run answers kFailed and commitStep is not reached, so steps stays 0. Once
// allowed, the same commit brings steps to 1.
TEST_F(DaAppTest, TheCommitAsksWhetherItMayRunBeforeTheApplicationAndEndsTheChain) {
  ui_ = std::make_unique<support::TestUi>(
      support::TestUiOptions{.make_app = [](support::TestUi& ui, const support::TestUiOptions& o) {
        return std::unique_ptr<UiApp>(new support::TestApp<StepCountingApp>(ui, o));
      }});
  auto& app = dynamic_cast<StepCountingApp&>(*ui_->app());
  const auto commit = Processor::MakeRef<GatedCommit>(&app);
  commit->allowed = false;
  EXPECT_EQ(commit->Run(false), Processor::BatchResult::kFailed);
  EXPECT_EQ(app.steps, 0);
  commit->allowed = true;
  EXPECT_EQ(commit->Run(false), Processor::BatchResult::kSucceeded);
  EXPECT_EQ(app.steps, 1);

  // An outer commit set as the next link does not get the application's run.
  const auto outer = Processor::MakeRef<GatedCommit>(nullptr);
  const auto inner = Processor::MakeRef<GatedCommit>(&app);
  // Links outer behind inner. runBase on inner succeeds without going on to outer, whose count
  // stays 0.
  inner->SetNext(Processor::AutoRef<DaProcessor::CallbackHandler>(outer));
  EXPECT_EQ(inner->runBase(false), Processor::BatchResult::kSucceeded);
  EXPECT_EQ(outer->runs, 0);
  EXPECT_EQ(Writes(), 0u);
}

// CvDaAppCommit accepts a null application: both questions then answer kAbort, and the report of
// changed disks returns without anyone to refresh. No machine is needed for this.
TEST(DaAppCommit, WithoutItsApplicationItAnswersAsThePlainCommit) {
  const auto commit = Processor::MakeRef<CvDaAppCommit>(nullptr);
  EXPECT_EQ(commit->AskDiskError(1, Fdisk::IoCode::kWrite, 5, 0), disks::HookAnswer::kAbort);
  EXPECT_EQ(commit->AskDiskLock(1, "other"), disks::HookAnswer::kAbort);
  commit->OnDisksChanged();
}

}  // namespace

namespace {

// Depth-first search for the first descendant of type T. A child is tested before its own
// children, and window itself is not tested; the answer is null if there is none.
template <typename T>
T* Find(UiWindow* window) {
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (auto* found = dynamic_cast<T*>(child)) return found;
    if (T* found = Find<T>(child)) return found;
  }
  return nullptr;
}

TEST_F(DaAppTest, AnOwnerNameWithMarkupIsShownAsText) {
  CvDaApp& app = Start();
  ui_->Show();
  std::u16string shown;
  ui_->WhenIdle([&] {
    auto* view = Find<CvTextView>(ui_->app()->getModalWindow());
    ASSERT_TRUE(view);
    // Select All followed by selectedText reads the text as it was laid out. If the owner's name
    // were parsed as markup, its tags would be gone from the result.
    view->handle(view, uiSelector(SEL_COMMAND, CvTextView::ID_SELECT_ALL));
    shown = std::u16string(view->textLayout().selectedText().view());
    ui_->Screenshot("disk_lock_question");
    ui_->Press(Key::kEscape);
  });
  EXPECT_EQ(app.askDiskLock(0, "<bold>Чужая</bold>"), disks::HookAnswer::kAbort);
  EXPECT_NE(shown.find(u"программой <bold>Чужая</bold>."), std::u16string::npos)
      << UiString(shown).toUtf8();
}

// An archive of the first disk with two points in time, written to the second disk and opened in
// the engine: its computer is the current one.
class DaAppOverAnArchive : public testing::Test {
 protected:
  static constexpr std::u16string_view kArchivePath = u"D:\\a.svb";
  // 255 heads of 63 sectors make 16065. Disk sizes and partition ends below fall on whole
  // cylinders: the first partition starts at sector 63 and has 3 * 16065 - 63 = 48132 sectors, so
  // it ends at sector 48195, where the fourth cylinder begins.
  static constexpr uint32_t kSectorsPerCylinder = 255 * 63;

  // The steps build on one another: the disks come before the application, both points in time
  // before the reader. The archive lies on the second disk, so the backup does not write to the
  // disk it reads.
  DaAppOverAnArchive() {
    da_api_init();
    machine_.AddDisk(6 * kSectorsPerCylinder * 512,
                     {{{63, 3 * kSectorsPerCylinder - 63, 0x06}, VolumeType::kFat16}});
    machine_.AddDisk(10 * kSectorsPerCylinder * 512,
                     {{{63, 5 * kSectorsPerCylinder - 63, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(DaOptions());
    ui_->Show();
    rio_dir& root = *disks::mount_manager_root();
    ErrorRef error;
    for (int point = 0; point < 2; ++point) {
      std::unique_ptr<BackupImageBuilder> builder;
      // The first turn creates the archive; the second opens the same path for appending and adds
      // the second point in time.
      if (point == 0) {
        ThrowIfError(CreateBuilder(
            backupmedia::CreateMultiFileArchiveWriter(root, kArchivePath, nullptr, {}, error),
            builder));
      } else {
        ThrowIfError(CreateAppender(backupmedia::OpenMultiFileArchiveAppender(
                                        root, kArchivePath, nullptr, nullptr, {}, error),
                                    builder));
      }
      // Resets the disk selection; disk_next then moves it to the first disk, the one to back up.
      da_api_set(DaId::cur_disk, 0u);
      da_api_set(DaId::disk_next);
      da_api_set(DaId::backup_disk, DaBackupMark::kUsedBlocks);
      // The engine gets the builder twice, here as a plain pointer and then with its ownership.
      // The pointer has to go first, because builder is null after std::move and get would pass
      // null.
      da_api_set(DaId::backup_prelock, builder.get());
      da_api_set(DaId::backup_commit, std::move(builder));
      EXPECT_EQ(da_api_error(), DaError::kNone);
    }
    std::unique_ptr<BackupImageReader> reader;
    ThrowIfError(CreateReader(
        backupmedia::MultiFileArchiveReader::Open(root, kArchivePath, nullptr, error), reader));
    da_api_set(DaId::open_archive, std::move(reader));
  }
  ~DaAppOverAnArchive() override { ui_.reset(); }

  CvDaApp& app() { return *CvDaApp::of(ui_->app()); }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
};

// The question looks at the volume in the engine and then puts the selection back, the archive's
// point in time too.
TEST_F(DaAppOverAnArchive, TheLockQuestionKeepsTheArchivesPointInTime) {
  DaProcessor::CreateArchiveObject(0, 0)->Select();
  const DaValue computer = da_api_get(DaId::computer);
  // A precondition: a point of the archive is current. Without it the last check could pass with
  // nothing to put back.
  ASSERT_EQ(da_api_get(DaId::archive_pit_cur).As<int32_t>(), 0);
  ui_->WhenIdle([&] { ui_->Press(Key::kEscape); });
  // The partition belongs to the machine and not to the archive, so the question has to leave the
  // selected computer to look at it.
  EXPECT_EQ(app().askLock(machine_.Partition(0, 1).Id(), 0, u""), disks::HookAnswer::kAbort);
  EXPECT_EQ(da_api_get(DaId::computer), computer);
  EXPECT_EQ(da_api_get(DaId::archive_pit_cur).As<int32_t>(), 0);
}

// A command's refresh lets go of the engine's locks, though the command changed nothing, and has
// every view of the processor's browser drawn anew.
TEST_F(DaAppTest, ACommandsRefreshUnlocksTheVolumeAndRedrawsTheBrowser) {
  CvDaApp& app = Start();
  ui_->Show();
  struct Browser : CvBrowser {
    using CvBrowser::CvBrowser;
    // Gathers the flags of all requests in one mask, so the check does not depend on how many
    // calls there were.
    void requestUpdate(uint32_t flags) override { requested |= flags; }
    uint32_t requested = 0;
  };
  // The operation finds the browser through its processor, which is why this type is both a
  // processor and a CvDaBrowserProcessor.
  struct DaProcessorOfBrowser : CvProcessor, CvDaBrowserProcessor {
    DaProcessorOfBrowser(UiApp* app, CvBrowser* browser)
        : CvProcessor(app, nullptr, 0), browser(browser) {}
    CvBrowser* getDaBrowser() const override { return browser; }
    CvBrowser* browser;
  };
  struct Command : CvDaOperation {
    using CvDaOperation::CvDaOperation;
    // Neither execute nor update touches the model, so what refresh does cannot come from a
    // change.
    UiResult execute(void*) override { return 1; }
    UiResult update(UiObject*, void*) override { return 1; }
  };
  const auto browser = Processor::MakeRef<Browser>(&app);
  DaProcessorOfBrowser processor(&app, browser.get());
  auto* command = new Command(100, &processor);

  da_api_set(DaId::id, Partition());
  da_api_set(DaId::lock, 1u);
  // Shows that the lock was really taken; otherwise the zero after refresh would prove nothing.
  ASSERT_NE(da_api_get(DaId::lock).As<uint32_t>(), 0u);
  command->refresh();
  // The lock is read for the current selection, so the partition is named again in case refresh
  // moved it.
  da_api_set(DaId::id, Partition());
  EXPECT_EQ(da_api_get(DaId::lock).As<uint32_t>(), 0u);
  // All bits set: no kind of update is left out.
  EXPECT_EQ(browser->requested, ~0u);
  EXPECT_EQ(Writes(), 0u);
}

TEST_F(DaAppTest, TheLockDialogsChoicesBecomeTheHooksAnswers) {
  CvDaApp& app = Start();
  ui_->Show();
  // -1 is no result of the dialog but a mark in this table for closing it with Escape.
  const std::pair<int, disks::HookAnswer> cases[] = {
      {LOCK_RESULT_RETRY, disks::HookAnswer::kRetry},
      {LOCK_RESULT_DISCONNECT, disks::HookAnswer::kForce},
      {LOCK_RESULT_OTHER_DISK, disks::HookAnswer::kAbort},
      {-1, disks::HookAnswer::kAbort},  // closed
  };
  for (const auto& [choice, answer] : cases) {
    SCOPED_TRACE(choice);
    ui_->WhenIdle([&, choice = choice] {
      UiWindow* dialog = ui_->app()->getModalWindow();
      ASSERT_TRUE(dynamic_cast<CvDaLockDialog*>(dialog));
      if (choice < 0) return ui_->Press(Key::kEscape);
      // Sends the command that carries the choice straight to the dialog, so no button has to be
      // found and clicked.
      dialog->handle(dialog, uiSelector(SEL_COMMAND, CvDaLockDialog::ID_CHOICE + choice));
    });
    EXPECT_EQ(app.askLock(Partition(), 1, u""), answer);
  }
  EXPECT_EQ(Writes(), 0u);
}

// beginBusy answers the count with the outer period in it. progress at 0 of 8 adds a period of its
// own, 8 of 8 takes that one away, and 0 of 0 leaves none behind, so the count goes outer, outer +
// 1, outer.
TEST_F(DaAppTest, AProgressSeriesEndsOnlyTheBusyPeriodItBegan) {
  CvDaApp& app = Start();
  const int outer = app.beginBusy();
  app.progress(0, 0, 0);  // a series that is over at once
  EXPECT_EQ(app.busyCount(), outer);
  app.progress(0, 0, 8);
  app.progress(0, 3, 8);
  EXPECT_EQ(app.busyCount(), outer + 1);
  app.progress(0, 8, 8);
  EXPECT_EQ(app.busyCount(), outer);
  app.endBusy();
  app.percent(5, 0);  // no dialog and no total: nothing
}

}  // namespace

namespace {

TEST_F(DaAppTest, RetryAfterAPassingWriteErrorFinishesTheCommit) {
  CvDaApp& app = Start();
  ui_->Show();
  Label(Partition(), u"NEW");
  machine_.disk->FailTransfer(Transfers::kWrites, 1, 4);  // more than the driver retries
  int asked = 0;
  // Reacts to message boxes; with another modal window, or none, it just queues itself for the
  // next idle moment. The limit of 20 ends the series if Retry keeps leading back to the question.
  std::function<void()> retry = [&] {
    if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
      ++asked;
      UiButton* found = nullptr;
      // Depth-first search by caption. Testing found in the loop condition ends the loops on all
      // levels after a match, and the capture by reference lets look call itself.
      std::function<void(UiWindow*)> look = [&](UiWindow* window) {
        for (UiWindow* child = window->getFirst(); child && !found; child = child->getNext()) {
          auto* button = dynamic_cast<UiButton*>(child);
          if (button && button->getText().view().find(u"Повторить") != std::u16string_view::npos) {
            found = button;
          }
          look(child);
        }
      };
      look(box);
      ASSERT_TRUE(found);
      ui_->Click(*found);
    }
    if (asked < 20) ui_->WhenIdle(retry);
  };
  ui_->WhenIdle(retry);
  EXPECT_EQ(app.commitWithProgress(), 0u);
  // Without at least one question, the success above would not show that Retry works.
  EXPECT_GE(asked, 1);
  EXPECT_EQ(LabelOf(Partition()), u"NEW");
}

}  // namespace

namespace {

// Counts the rescans, and says that every one changed the model.
class CountingApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  // Does the real rescan but replaces its result. The disk has not changed here, and a refresh
  // that finds no change does not call the listeners.
  DaRescanResult engineRefresh() override {
    ++refreshes;
    CvDaApp::engineRefresh();
    return {.model_changed = true};
  }
  int refreshes = 0;
};

TEST_F(DaAppTest, TwoChangedDiskReportsGiveOneRefreshAndTheListenersHearOfIt) {
  ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
      .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
        return std::unique_ptr<UiApp>(new support::TestApp<CountingApp>(ui, options));
      }});
  auto& app = dynamic_cast<CountingApp&>(*ui_->app());
  struct Listener : CvDaChangeListener {
    void disksChanged(int32_t what) override { heard.push_back(what); }
    std::vector<int32_t> heard;
  } listener;
  app.addChangeListener(&listener);
  const auto commit = app.commit();
  // Both reports come before the message loop runs, so they can merge into one refresh, which
  // RunToIdle then carries out.
  commit->OnDisksChanged();
  commit->OnDisksChanged();
  ui_->RunToIdle();
  EXPECT_EQ(app.refreshes, 1);
  EXPECT_THAT(listener.heard, testing::ElementsAre(-1));
  app.removeChangeListener(&listener);
  EXPECT_EQ(Writes(), 0u);
}

}  // namespace

namespace {

// The commit may end while the user looks at the question whether to cancel it.
TEST_F(DaAppTest, ClosingThePendingDialogAlsoClosesItsCancelQuestion) {
  CvDaApp& app = Start();
  ui_->Show();
  // Kept for the comparison at the end: hiding has to remove two windows, the question and the
  // dialog under it.
  UiWindow* const modal_before = app.getModalWindow();
  ASSERT_TRUE(app.showPendingDialog());
  CvDaPendingDialog* dialog = app.pendingDialog();
  // The dialog's Cancel asks first: the command opens a confirmation box on top and does not
  // cancel the commit yet.
  dialog->handle(dialog, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
  ASSERT_TRUE(dialog->confirmationBox());
  ASSERT_EQ(app.getModalWindow(), dialog->confirmationBox());
  app.handle(&app, uiSelector(SEL_COMMAND, CvDaApp::ID_HIDE_PENDING));
  EXPECT_EQ(app.pendingDialog(), nullptr);
  EXPECT_EQ(app.getModalWindow(), modal_before);
  ui_->RunToIdle();
  // A key press after both windows are gone, followed by the redraw check, exercises input and
  // drawing without them.
  ui_->Press(Key::kEscape);
  EXPECT_TRUE(ui_->ScreenIsUpToDate());
}

TEST_F(DaAppTest, WhileThePendingDialogIsUpStatusLinesGoToIt) {
  CvDaApp& app = Start();
  ui_->Show();
  EXPECT_EQ(app.handle(&app, uiSelector(SEL_COMMAND, CvDaApp::ID_LOCK_LINK)), 0);
  ASSERT_EQ(app.handle(&app, uiSelector(SEL_COMMAND, CvDaApp::ID_SHOW_PENDING)), 1);
  CvDaPendingDialog* dialog = app.pendingDialog();
  ASSERT_TRUE(dialog);
  // A percentage is shown as a position out of 100, so this one report sets the total to 100 and
  // the progress to 37.
  EXPECT_TRUE(app.notify({.flags = StatusRecord::kText | StatusRecord::kPercent,
                          .percent = 37,
                          .text = Processor::String(u"Шаг")}));
  ui_->RunToIdle();
  EXPECT_EQ(dialog->getTotal(), 100u);
  EXPECT_EQ(dialog->getProgress(), 37u);
  ui_->Screenshot("pending_dialog_status");
  // A total of 0 leaves the bars alone.
  app.percent(5, 0);
  EXPECT_EQ(dialog->getProgress(), 37u);
  // Its Cancel cancels the commit.
  EXPECT_FALSE(app.isCancelled());
  // Goes straight to what follows a confirmed cancel, without opening the question box.
  dialog->cancelConfirmed();
  EXPECT_TRUE(app.isCancelled());
  EXPECT_EQ(app.handle(&app, uiSelector(SEL_COMMAND, CvDaApp::ID_HIDE_PENDING)), 1);
  EXPECT_EQ(app.pendingDialog(), nullptr);
}

}  // namespace
