// The compression page's estimate of a backup of a whole disk: the disk ticked stands for its
// partitions.
#include <gmock/gmock.h>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_compress_page.h"
#include "app/wizards/create_image_wizard.h"
#include "framework/text/size_format.h"
#include "gui/browser/file_browser.h"
#include "gui/richtext/text_view.h"
#include "operations/model/regions.h"
#include "page_harness.h"
#include "support/memory_directory.h"
#include "wizard_test_fixture.h"

namespace {

class WholeDiskEstimate : public wizards_test::WizardFixture<CvCreateImageWizard> {
 protected:
  WholeDiskEstimate() : WizardFixture("compress_estimate_") {
    machine_.AddDisk(
        64 * kMiB,
        {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {{"a.bin", Bytes(300000, 0x11)}}},
         {{43008, 61440, 0x06}, support::VolumeType::kFat16, {{"b.bin", Bytes(900000, 0x22)}}}});
    OpenUi();
  }
};

TEST_F(WholeDiskEstimate, CountsTheUsedSpaceOfEveryPartitionOfTheDisk) {
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  const auto disks = CvDaBrowser::create(ui_->app());
  const std::unique_ptr<CvBrowserItem> disk = wizards_test::DiskItem(*disks, 0);
  ASSERT_NE(disk, nullptr);
  double used = 0;
  int partitions = 0;
  for (auto walk = disks->createIterator(disk.get()); walk && walk->isValid(); walk->next()) {
    if (const auto partition =
            Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*walk->current()))) {
      used += double(partition->GetSizeBytes() - partition->GetFreeBytes());
      ++partitions;
    }
  }
  ASSERT_EQ(partitions, 2);
  ASSERT_GT(used, 1200000.0);
  disks->checkItem(*disk, 0, true, CvBrowser::CHECK_ON);

  support::Medium medium{.capacity = 1 * kGiB, .kind = EntryKind::kVolumeRoot};
  const auto files = CvFileBrowser::create(support::OpenDirectory(medium), ui_->app());
  const CvFileBrowserItem target(CvDirectory(support::OpenDirectory(medium)), u"backup.svb", true);
  files->setCurrentItem(&target, true);
  int32_t level = 0;  // stored as it is: the archive is as large as the data
  int32_t no_estimate = 0;
  CvWizardPageRecord record;
  CvBackupCompressPage::attachToItem(record, files.get(), disks.get(), &level, &no_estimate);
  wizards_test::ShownPage shown(*ui_, record);
  auto* page = shown.page<CvBackupCompressPage>();
  ASSERT_NE(page, nullptr);
  Settle();
  Shot("whole_disk");
  const std::string text = UiString(page->descriptionView()->textLayout().wholeText()).toUtf8();
  EXPECT_THAT(text, testing::HasSubstr("Предполагаемый размер архива: " +
                                       UiString(DaProcessor::FormatSize(used)).toUtf8()))
      << text;
}

}  // namespace
