// Commits of the disk application on the sample disk (FAT32, NTFS, ext3 and swap), judged by
// sfdisk, the file systems' own checkers and mtools: a label reaches the disk only through the
// commit, a failing write is put to the user with the answers that the hook knows, and a cancel
// from the progress dialog ends the commit with the cancel's code.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>

#include "app/disks/da_app.h"
#include "app/disks/da_app_commit.h"
#include "disks/holders/holder.h"
#include "engine/core/fs_vocabulary.h"
#include "gui/application/variant_ptr.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/message_box.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/progress_bar.h"
#include "gui/wizard/progress_commit.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

using platform::memory::Transfers;
using resizer::FsType;
using support::PartitionEntry;

// Tells the test of every engine command of a commit, on the committing thread, under the display
// lock that the commit's serializer holds. The screenshot is painted and taken there too: the GUI
// thread cannot run until the hook gives the lock back, so waiting for it would never end.
class WatchedApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  void onDaNotify(DaId command) override {
    CvDaApp::onDaNotify(command);
    if (!on_command) return;
    callLocked([&] {
      on_command(command);
      if (!screenshot.empty()) {
        pumpEvents();
        shoot(std::exchange(screenshot, {}));
      }
      return intptr_t(0);
    });
    if (after_command) after_command();
  }
  std::function<void()> after_command;  // after on_command, with no lock of its own
  std::function<void(DaId)> on_command;
  std::function<void(const std::string&)> shoot;
  std::string screenshot;  // taken after on_command, when it names one
};

void ForEach(UiWindow* window, const std::function<void(UiWindow*)>& call) {
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    call(child);
    ForEach(child, call);
  }
}

std::vector<UiButton*> ButtonsOf(UiWindow* window) {
  std::vector<UiButton*> buttons;
  ForEach(window, [&](UiWindow* child) {
    if (auto* button = dynamic_cast<UiButton*>(child)) buttons.push_back(button);
  });
  return buttons;
}

class SampleDiskCommit : public testing::Test {
 protected:
  SampleDiskCommit() {
    da_api_init();
    disk_ = &machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    table_ = support::ReadPartitionTable(Image());
    checksum_ = support::FileChecksum(Image());
    // The desktop's frames, so that the screenshots show the windows' captions.
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme},
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<WatchedApp>(ui, options));
        }});
    ui_->RunToIdle();
    app().shoot = [this](const std::string& name) { ui_->Screenshot(name); };
  }
  ~SampleDiskCommit() override { ui_.reset(); }

  WatchedApp& app() { return dynamic_cast<WatchedApp&>(*ui_->app()); }
  const support::Path& Image() const { return machine_.Image(0); }
  uint32_t Id(uint32_t number) const { return machine_.Partition(0, number).Id(); }

  // One pending operation.
  static void Label(uint32_t partition, const std::u16string& label, FsType type) {
    da_api_set(DaId::tmp, 0u);
    da_api_set(DaId::op_mark, "LABEL");
    da_api_set(DaId::id, partition);
    da_api_set(DaId::label, da_encode_label(label, type));
    da_api_set(DaId::tmp, 1u);
  }

  // The FAT32 volume's label as mtools reads it.
  std::string FatLabel() const {
    const std::string image = Image().string() + "@@" + std::to_string(table_[0].start * 512);
    std::string line =
        support::OutputOf({"env", "MTOOLS_SKIP_CHECK=1", "mlabel", "-s", "-i", image, "::"});
    line.erase(0, line.find_first_not_of(' '));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
  }

  testing::AssertionResult DiskIsSound() const {
    if (support::ReadPartitionTable(Image()) != table_) {
      return testing::AssertionFailure() << "the partition table changed";
    }
    return support::DiskHolds(Image(), support::SamplePartitions());
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::vector<PartitionEntry> table_;
  uint64_t checksum_ = 0;
  std::unique_ptr<support::TestUi> ui_;
};

TEST_F(SampleDiskCommit, ALabelReachesTheDiskOnlyThroughTheCommitWithMovingBars) {
  struct Seen {
    uint32_t overall, overall_total;
  };
  std::vector<Seen> seen;
  int shots = 0;
  app().on_command = [&](DaId /*command*/) {
    auto* dialog = dynamic_cast<CvProgressCommitDialog*>(app().getModalWindow());
    ASSERT_TRUE(dialog);
    seen.push_back({dialog->getOverallProgress(), dialog->getOverallTotal()});
    app().screenshot = "sample_disk_commit_" + std::to_string(++shots);
  };
  Label(Id(1), u"RELABELED", FsType::kFat32);
  EXPECT_EQ(support::FileChecksum(Image()), checksum_);  // opening and planning wrote nothing
  EXPECT_EQ(disk_->counters().writes, 0u);

  EXPECT_EQ(app().commitWithProgress(), 0u);
  EXPECT_EQ(app().lastErrorCode(), 0u);
  EXPECT_FALSE(dynamic_cast<CvProgressCommitDialog*>(app().getModalWindow()));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GT(seen.back().overall, seen.front().overall) << "the overall bar never moved";
  EXPECT_EQ(seen.back().overall_total, seen.front().overall_total);

  ui_.reset();  // the program ends: the engine closes its disks
  EXPECT_EQ(FatLabel(), "Volume label is RELABELED");
  EXPECT_TRUE(DiskIsSound());
}

// What the question of a failing write offers, and where each answer leads: what is skipped was
// not written, so the commit cannot end as a success.
struct WriteFailure {
  const char* name;
  const char16_t* button;
  uint64_t failing_writes;  // in a row, from the first
  bool succeeds;
};

class FailingWrite : public SampleDiskCommit, public testing::WithParamInterface<WriteFailure> {};

TEST_P(FailingWrite, TheAnswerDecidesHowTheCommitGoesOn) {
  const WriteFailure& c = GetParam();
  Label(Id(1), u"FAULTY", FsType::kFat32);
  disk_->FailTransfer(Transfers::kWrites, 1, c.failing_writes);
  std::vector<std::vector<std::u16string>> questions;
  std::function<void()> answer = [&] {
    if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
      std::vector<std::u16string> labels;
      UiButton* chosen = nullptr;
      for (UiButton* button : ButtonsOf(box)) {
        labels.emplace_back(button->getText().view());
        if (labels.back() == c.button) chosen = button;
      }
      if (questions.empty()) ui_->Screenshot(std::string("write_error_question_") + c.name);
      questions.push_back(labels);
      ASSERT_TRUE(chosen);
      // As the button does when it is pressed.
      chosen->getTarget()->handle(chosen, uiSelector(SEL_COMMAND, chosen->getMessage()));
    }
    if (questions.size() < 50) ui_->WhenIdle(answer);
  };
  ui_->WhenIdle(answer);
  const uint32_t code = app().commitWithProgress();
  ASSERT_FALSE(questions.empty());
  EXPECT_THAT(questions.front(), testing::UnorderedElementsAre(u"Пропустить все", u"Пропустить",
                                                               u"Повторить", u"Отмена"));
  EXPECT_FALSE(dynamic_cast<CvProgressCommitDialog*>(app().getModalWindow()));
  if (c.succeeds) {
    EXPECT_EQ(code, 0u);
  } else {
    EXPECT_NE(code, 0u);
    EXPECT_FALSE(app().errorText(NoError).empty());
  }
  if (std::u16string_view(c.button) == u"Пропустить все") {
    EXPECT_EQ(questions.size(), 1u);
  }
  // The disk mended, the next commit runs clean.
  disk_->Repair();
  Label(Id(1), u"MENDED", FsType::kFat32);
  ui_->WhenIdle([] {});
  EXPECT_EQ(app().commitWithProgress(), 0u);
  ui_.reset();
  EXPECT_EQ(FatLabel(), "Volume label is MENDED");
  EXPECT_TRUE(DiskIsSound());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FailingWrite,
    testing::Values(WriteFailure{"retry", u"Повторить", 4, true},
                    WriteFailure{"skip", u"Пропустить", 4, false},
                    WriteFailure{"skip_all", u"Пропустить все", 4, false},
                    WriteFailure{"cancel", u"Отмена", platform::memory::MemoryDisk::kForever,
                                 false}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return info.param.name; });

TEST_F(SampleDiskCommit, ACancelFromTheProgressDialogEndsTheCommitWithTheCancelsCode) {
  Label(Id(1), u"FIRST", FsType::kFat32);
  Label(Id(2), u"SECOND", FsType::kNtfs);
  Label(Id(5), u"THIRD", FsType::kExt3);
  bool asked = false;
  app().on_command = [&](DaId /*command*/) {
    if (asked) return;
    auto* dialog = dynamic_cast<CvProgressCommitDialog*>(app().getModalWindow());
    ASSERT_TRUE(dialog);
    asked = true;
    dialog->handle(dialog, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
    ASSERT_TRUE(dialog->confirmationBox());
    ui_->Screenshot("commit_cancel_question");
    // The user says Yes.
    dialog->handle(dialog, uiSelector(SEL_COMMAND, CvPendingDialog::ID_ANSWER),
                   uiToData(intptr_t(MessageBoxRequest::kYes)));
  };
  EXPECT_EQ(app().commitWithProgress(), CvDaApp::kCancelledError);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(dynamic_cast<CvProgressCommitDialog*>(app().getModalWindow()));
  EXPECT_FALSE(app().errorText(NoError).empty());

  app().on_command = nullptr;
  Label(Id(1), u"AFTER", FsType::kFat32);
  EXPECT_EQ(app().commitWithProgress(), 0u);
  ui_.reset();
  EXPECT_EQ(FatLabel(), "Volume label is AFTER");
  EXPECT_TRUE(DiskIsSound());
}

// The disk cannot be synced at the end: the commit has not succeeded, whichever way the engine
// stopped.
TEST_F(SampleDiskCommit, ACommitWhoseDiskCannotBeSyncedIsNoSuccess) {
  Label(Id(1), u"UNSYNCED", FsType::kFat32);
  disk_->FailFlushes();
  int asked = 0;  // should the engine put the failure to the user, Cancel
  std::function<void()> give_up = [&] {
    if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
      ++asked;
      for (UiButton* button : ButtonsOf(box)) {
        if (button->getText() == UiString(u"Отмена")) {
          button->getTarget()->handle(button, uiSelector(SEL_COMMAND, button->getMessage()));
        }
      }
    }
    if (asked < 20) ui_->WhenIdle(give_up);
  };
  ui_->WhenIdle(give_up);
  const uint32_t code = app().commitWithProgress();
  EXPECT_NE(code, 0u) << "asked " << asked;
  EXPECT_EQ(app().lastErrorCode(), code);
  EXPECT_FALSE(app().errorText(NoError).empty());
}

// Under the application's own pending dialog, the overall bar follows the operations one by one.
TEST_F(SampleDiskCommit, ThePendingDialogFollowsTheOperations) {
  Label(Id(1), u"ONE", FsType::kFat32);
  Label(Id(2), u"TWO", FsType::kNtfs);
  Label(Id(5), u"THREE", FsType::kExt3);
  std::vector<std::pair<uint32_t, uint32_t>> overall;
  app().on_command = [&](DaId command) {
    CvDaPendingDialog* dialog = app().pendingDialog();
    ASSERT_TRUE(dialog);
    // While the engine syncs, the work can no longer be cancelled.
    EXPECT_EQ(dialog->cancelButton()->isEnabled(), command != DaId::commit);
    overall.emplace_back(dialog->getOverallProgress(), dialog->getOverallTotal());
    // The operations' descriptions are rich text, which only the description view shows.
    EXPECT_EQ(dialog->captionLabel()->getText().view().find(u'<'), std::u16string_view::npos)
        << dialog->captionLabel()->getText().toUtf8();
    app().screenshot = "pending_dialog_mid_commit_" + std::to_string(overall.size());
  };
  ASSERT_TRUE(app().showPendingDialog());
  EXPECT_EQ(app().commitWithProgress(), 0u);
  EXPECT_EQ(app().pendingDialog(), nullptr);
  // One report an operation, and one as the engine syncs.
  ASSERT_EQ(overall.size(), 4u);
  EXPECT_TRUE(std::ranges::is_sorted(overall));
  EXPECT_EQ(overall.front().first, 0u);
  EXPECT_GT(overall[1].first, overall[0].first);
  EXPECT_GT(overall[2].first, overall[1].first);
  EXPECT_EQ(overall.back().first, overall.back().second);
  ui_.reset();
  EXPECT_TRUE(DiskIsSound());
}

// The GUI thread closes the pending dialog (command 3) while the worker goes on reporting to it:
// each report finds the dialog or finds none, never one that is gone. After the first report the
// worker lets the GUI thread in, which is busy for a while, holding the display lock, before it
// closes the dialog; meanwhile the worker makes its next report.
TEST_F(SampleDiskCommit, ThePendingDialogMayCloseWhileTheCommitReports) {
  Label(Id(1), u"ONE", FsType::kFat32);
  Label(Id(2), u"TWO", FsType::kNtfs);
  Label(Id(5), u"THREE", FsType::kExt3);
  int commands = 0;
  bool hidden = false;
  app().on_command = [&](DaId /*command*/) {
    if (++commands != 1) return;
    app().postChore([&] {
      ThreadSleep(200);
      app().handle(&app(), uiSelector(SEL_COMMAND, CvDaApp::ID_HIDE_PENDING));
      hidden = true;
      return intptr_t(1);
    });
  };
  app().after_command = [&] {
    if (commands == 1) ThreadSleep(50);
  };
  ASSERT_TRUE(app().showPendingDialog());
  EXPECT_EQ(app().commitWithProgress(), 0u);
  ui_->RunToIdle();
  EXPECT_TRUE(hidden);
  EXPECT_EQ(app().pendingDialog(), nullptr);
  EXPECT_EQ(commands, 4);
  ui_.reset();
  EXPECT_EQ(FatLabel(), "Volume label is ONE");
  EXPECT_TRUE(DiskIsSound());
}

}  // namespace
