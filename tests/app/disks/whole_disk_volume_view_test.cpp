// A disk that one volume fills from its sector 0, without a partition table, beside a partitioned
// disk: the disk map shows no free room on its disk, and that volume with its letter and file
// system on the line of easy volumes; looking at it writes nothing.
#include <gmock/gmock.h>

#include <span>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "disks/bridge/storage_model.h"
#include "runtime/base/scope_exit.h"
#include "support/file_tree.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"

namespace {

using support::VolumeType;
using testing::HasSubstr;

TEST(WholeDiskVolumeView, ShowsTheVolumeAndNoFreeRoomOnItsDisk) {
  // As the program has it: the volume is the one easy volume, on a line of its own.
  disks::InstallStorageModel({});
  const ScopeExit removed([] { disks::RemoveStorageModel(); });
  da_api_init();
  support::TestMachine machine;
  machine.AddDisk(64 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16}});
  const support::Path floppy = machine.scratch().path() / "floppy.img";
  support::MakeVolume(floppy, VolumeType::kFat12, 1474560, support::SeededTree(3, 4, 4 * kKiB));
  support::TestMachine::Device& disk = machine.Attach(floppy);
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }});
  const auto browser = CvDaBrowser::create(ui.app());
  auto* map = new CvDaGraphView(ui.shell(), browser, LAYOUT_FILL);
  ui.Show();
  ui.Screenshot("whole_disk_volume_map");
  // The blocks of the second disk's line: behind its header, none is room to use, and the volume's
  // names it as what it is.
  std::vector<std::vector<CvDaGraphViewItem*>> lines;
  for (CvDaGraphViewItem* block : map->blocks()) {
    if (dynamic_cast<CvDaGraphDiskItem*>(block)) lines.emplace_back();
    if (!lines.empty()) lines.back().push_back(block);
  }
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<CvDaGraphViewItem*>& line = lines[1];
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(browser->getText(*line.front()->item()), UiString(u"Диск 2 - Без таблицы разделов"));
  bool named = false;
  for (CvDaGraphViewItem* block : std::span(line).subspan(1)) {
    EXPECT_FALSE(CvDaBrowser::isFreeSpace(*block->item())) << block->tooltipText().toUtf8();
    EXPECT_FALSE(CvDaBrowser::isPartition(*block->item())) << block->tooltipText().toUtf8();
    // Its sector 0 is the volume's boot sector: no boot record of a table.
    EXPECT_FALSE(CvDaBrowser::isMbr(*block->item())) << block->tooltipText().toUtf8();
    // Of the size of its disk: none of it is kept for partitions, which it takes none of.
    named |= block->tooltipText().toUtf8() == "Том на весь диск 1,406 Мб";
  }
  EXPECT_TRUE(named);
  // The third line is the volume, as a partition with its letter and file system.
  const std::vector<CvDaGraphViewItem*>& volume = lines[2];
  ASSERT_EQ(volume.size(), 2u);
  EXPECT_TRUE(CvDaBrowser::isPartition(*volume[1]->item()));
  EXPECT_THAT(volume[1]->tooltipText().toUtf8(), HasSubstr("D:"))
      << volume[1]->tooltipText().toUtf8();
  EXPECT_THAT(volume[1]->tooltipText().toUtf8(), HasSubstr("FAT12"))
      << volume[1]->tooltipText().toUtf8();
  EXPECT_EQ(disk.counters().writes, 0u);
}

}  // namespace
