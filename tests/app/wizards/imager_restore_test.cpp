// The restore wizard's own operation: what it answers to queries, whose messenger asks its
// questions, and that a split archive without its last volume fails to open without a question,
// on a medium where the product's restore asks for that volume.
#include <gmock/gmock.h>

#include "app/wizards/imager_operations.h"
#include "app/wizards/restore_wizard.h"
#include "gui/dialogs/dialog_hooks.h"
#include "operations/commit/native_batch.h"
#include "runtime/base/scope_exit.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "test_images.h"
#include "wizard_test_fixture.h"

namespace {

// The drive kind of a floppy or another drive with removable media.
constexpr auto kRemovableDrive = static_cast<EntryKind>(130);

class ImagerRestoreTest : public wizards_test::WizardFixture<CvRestoreSubwizard> {
 protected:
  ImagerRestoreTest() : WizardFixture("imager_restore_") {
    const support::Path disk = scratch_ / "disk.img";
    support::MakeDisk(disk, 8 * kMiB, 0x5EED3201, {});
    machine_.Attach(disk);
    // The operation takes the application's messenger when it is made.
    cvInstallDialogHooks();
    OpenUi();
    Start(std::make_unique<CvRestoreSubwizard>(ui_->shell(), CvRestoreImageWizard::kShellOptions));
    operation_ = wizard_->getOperation();
  }
  ~ImagerRestoreTest() override {
    operation_ = nullptr;
    CloseWizard();
    app().destroy();
    ui_.reset();
    uiSetCorvaneHooks({});
  }

  // A split archive of three volumes or more on `medium`.
  static void WriteSplitArchive(support::Medium& medium) {
    const auto root = support::OpenDirectory(medium);
    wizards_test::WriteImage(*root, u"split.svb",
                             {.comment = wizards_test::Bocu(u"Тома"), .volume_size = 24 * 1024});
    ASSERT_GE(medium.files.size(), 3u) << medium.files.size();
  }
  // Opens the archive "split.svb" of the medium through `target`; the box that it showed, or
  // "no box".
  std::string OpenSplit(DaProcessor::ImageArchive& target, support::Medium& medium,
                        DaProcessor::OpenResult& result) {
    const auto root = support::OpenDirectory(medium);
    EXPECT_TRUE(target.SetFileLocation(Processor::String(u"split.svb"), root.get()));
    std::string box = "no box";
    // Cancel on the box, if one comes.
    ui_->WhenIdle([&] {
      if (auto* shown = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
        box = wizards_test::TextIn(shown);
        Shot("last_volume");
        ui_->Press(platform::Key::kEscape);
      }
    });
    result = target.Open();
    ui_->RunToIdle();
    return box;
  }

  support::ScratchDir scratch_;
  Processor::AutoRef<DaProcessor::Operation> operation_;
};

template <class T>
testing::AssertionResult AnswersAs(const Processor::AutoRef<DaProcessor::Operation>& operation,
                                   const CvImagerRestore* imager) {
  const Processor::AutoRef<T> answer = Processor::Query<T>(operation);
  if (!answer) return testing::AssertionFailure() << std::hex << T::Id << " answers null";
  if (dynamic_cast<const CvImagerRestore*>(answer.get()) != imager) {
    return testing::AssertionFailure() << std::hex << T::Id << " answers another object";
  }
  return testing::AssertionSuccess();
}

TEST_F(ImagerRestoreTest, AnswersTheQueriesOfTheProductsRestoreAndNoneOfTheBackup) {
  auto* imager = dynamic_cast<CvImagerRestore*>(operation_.get());
  ASSERT_NE(imager, nullptr);
  EXPECT_EQ(imager->wizard(), wizard_.get());
  // The product's restore and each of its bases, each with its own meta-class.
  EXPECT_TRUE(AnswersAs<Stelvarin::Restore>(operation_, imager));
  EXPECT_EQ(Stelvarin::Restore::Id, 0xAD13C174u);
  EXPECT_TRUE(AnswersAs<DaProcessor::Restore>(operation_, imager));
  EXPECT_TRUE(AnswersAs<DaProcessor::ArchiveOperation>(operation_, imager));
  EXPECT_TRUE(AnswersAs<DaProcessor::Operation>(operation_, imager));
  EXPECT_TRUE(AnswersAs<Processor::Operation>(operation_, imager));
  EXPECT_TRUE(AnswersAs<DaProcessor::DaNativeBatch>(operation_, imager));
  EXPECT_TRUE(AnswersAs<Stelvarin::SvImageArchive>(operation_, imager));
  EXPECT_TRUE(AnswersAs<DaProcessor::ImageArchive>(operation_, imager));
  // The backup operations' ids, the wizard's own first.
  EXPECT_EQ(CvImagerBackup::Id, 0xA40D1174u);
  EXPECT_FALSE(operation_->QueryInterface(CvImagerBackup::Id));
  EXPECT_FALSE(operation_->QueryInterface(Stelvarin::Backup::Id));
  EXPECT_FALSE(operation_->QueryInterface(DaProcessor::Backup::Id));
  EXPECT_FALSE(operation_->QueryInterface(Stelvarin::CheckArchive::Id));
  EXPECT_FALSE(operation_->QueryInterface(0));

  // Over a whole split archive the queried interfaces are one working object.
  support::Medium medium{.kind = kRemovableDrive};
  ASSERT_NO_FATAL_FAILURE(WriteSplitArchive(medium));
  const auto target = Processor::Query<DaProcessor::ImageArchive>(operation_);
  DaProcessor::OpenResult result{};
  EXPECT_EQ(OpenSplit(*target, medium, result), "no box");
  EXPECT_EQ(result, DaProcessor::OpenResult::kDone);
  EXPECT_EQ(Processor::Query<DaProcessor::Restore>(operation_)->GetState(),
            DaProcessor::OpenResult::kDone);
}

TEST_F(ImagerRestoreTest, ItsQuestionsGoToTheApplicationsMessenger) {
  auto* imager = dynamic_cast<CvImagerRestore*>(operation_.get());
  ASSERT_NE(imager, nullptr);
  std::string box;
  AnswerBox(&box, "question");
  imager->AskUser({.code = 0x1234,
                   .message = Processor::String(u"Вопрос операции"),
                   .flags = Processor::MessageFlags::kIconError | Processor::MessageFlags::kOk});
  EXPECT_THAT(box, testing::HasSubstr("Вопрос операции"));
}

TEST_F(ImagerRestoreTest, ASplitArchiveWithoutItsLastVolumeFailsWithTheOpenErrorUnasked) {
  support::Medium medium{.kind = kRemovableDrive};
  ASSERT_NO_FATAL_FAILURE(WriteSplitArchive(medium));
  // The last volume is the highest numbered one.
  const std::string number = std::to_string(medium.files.size());
  const std::u16string last = u"split" + std::u16string(number.begin(), number.end()) + u".svb";
  ASSERT_EQ(medium.files.erase(last), 1u);
  DaProcessor::OpenResult result{};

  // The product's own restore asks for the medium with the last volume, and Cancel cancels.
  const auto product = Processor::MakeRef<Stelvarin::Restore>(app().getMessenger());
  const std::string asked = OpenSplit(*product, medium, result);
  EXPECT_THAT(asked, testing::HasSubstr("носитель с последним томом архива")) << asked;
  EXPECT_EQ(result, DaProcessor::OpenResult::kStreamFailed);

  // The wizard's does not ask: opening fails with the error itself.
  const auto target = Processor::Query<DaProcessor::ImageArchive>(operation_);
  EXPECT_EQ(OpenSplit(*target, medium, result), "no box");
  EXPECT_EQ(result, DaProcessor::OpenResult::kStreamFailed);
  EXPECT_TRUE(target->GetLastError().Is(FileError::kNotLastVolume))
      << std::hex << target->GetLastError().Code();
}

}  // namespace
