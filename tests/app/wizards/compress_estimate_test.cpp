// The compression page's estimate of a backup of a whole disk: the disk ticked stands for its
// partitions.
#include <gmock/gmock.h>

#include "app/disks/da_browser.h"
#include "app/wizards/create_image_wizard.h"
#include "compress_page_text.h"
#include "framework/text/size_format.h"
#include "operations/model/regions.h"
#include "support/memory_directory.h"
#include "wizard_test_fixture.h"

namespace {

// Ticks a whole disk for backup and checks that the compression page's estimate equals the used
// space summed over its partitions. The fixture's disk holds two FAT16 volumes back to back (2048
// + 40960 = 43008), with one file of a different size in each.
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
  // Children that do not answer the partition query are skipped, so the count below proves both
  // volumes were found.
  for (auto walk = disks->createIterator(disk.get()); walk && walk->isValid(); walk->next()) {
    if (const auto partition =
            Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*walk->current()))) {
      used += double(partition->GetSizeBytes() - partition->GetFreeBytes());
      ++partitions;
    }
  }
  ASSERT_EQ(partitions, 2);
  // The files alone take 300000 + 900000 = 1200000 bytes, so a sum that missed either volume's
  // file would fail here.
  ASSERT_GT(used, 1200000.0);
  // Only the disk item is ticked, never its partitions.
  disks->checkItem(*disk, 0, true, CvBrowser::CHECK_ON);

  support::Medium medium{.capacity = 1 * kGiB, .kind = EntryKind::kVolumeRoot};
  std::string text;
  // A fatal assertion in the helper returns only from the helper; this wrapper stops the test too.
  ASSERT_NO_FATAL_FAILURE(wizards_test::CompressPageText(
      *ui_, *disks, medium, [this] { Settle(); }, "compress_estimate_whole_disk", &text));
  EXPECT_THAT(text, testing::HasSubstr("Предполагаемый размер архива: " +
                                       UiString(DaProcessor::FormatSize(used)).toUtf8()))
      << text;
}

}  // namespace
