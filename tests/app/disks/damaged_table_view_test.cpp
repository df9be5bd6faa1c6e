// Disks whose partition tables are damaged, beside a sound one: the disk map shows the partitions
// that the tables still name, and no free room where a partition's data lies (a partition that
// runs past the disk's end, the logical partitions behind a lost EBR, a GPT whose protective MBR
// was lost); looking at them writes nothing.
#include <gmock/gmock.h>

#include <cstring>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "disks/bridge/storage_model.h"
#include "runtime/base/scope_exit.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"

namespace {

using support::VolumeType;

constexpr uint64_t kDiskSize = 32 * kMiB;

struct Damage {
  const char* name;
  support::TestMachine::Device& (*make)(support::TestMachine& machine);
  // Shown on the disk's line. A GPT disk shows as one block of its table, as a sound one does: its
  // partitions are the storage model's.
  size_t partitions;
};

std::ostream& operator<<(std::ostream& stream, const Damage& damage) {
  return stream << damage.name;
}

// The second entry names 100000 sectors where the disk holds 53248 behind its start.
support::TestMachine::Device& EntryPastTheEnd(support::TestMachine& machine) {
  support::TestMachine::Device& disk = machine.AddDisk(
      kDiskSize,
      {{{2048, 10240, 0x01}, VolumeType::kFat12}, {{12288, 8192, 0x01}, VolumeType::kFat12}});
  const uint32_t count = 100000;
  Bytes field(4);
  std::memcpy(field.data(), &count, 4);
  support::WriteFileRange(machine.Image(1), 446 + 16 + 12, field);
  return disk;
}

// The extended partition fills the disk; the table of its second logical partition is zeroed.
support::TestMachine::Device& LostTable(support::TestMachine& machine) {
  support::TestMachine::Device& disk =
      machine.AddDisk(kDiskSize, {{{2048, 10240, 0x01}, VolumeType::kFat12},
                                  {{12288, 53248, 0x05}},
                                  {{14336, 8192, 0x01}, VolumeType::kFat12},
                                  {{24576, 8192, 0x01}, VolumeType::kFat12}});
  support::WriteFileRange(machine.Image(1), 22528 * 512, Bytes(512, 0));
  return disk;
}

support::TestMachine::Device& GptWithoutItsProtectiveMbr(support::TestMachine& machine) {
  const support::Path image = machine.scratch().path() / "gpt.img";
  support::MakeSparseFile(image, kDiskSize);
  EXPECT_TRUE(support::CommandSucceeds(
      {"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", "--new=2:34816:0", image}));
  support::WriteFileRange(image, 0, Bytes(512, 0));
  return machine.Attach(image);
}

class DamagedTableView : public testing::TestWithParam<Damage> {};

TEST_P(DamagedTableView, OffersNoPartitionsRoomAsFree) {
  disks::InstallStorageModel({});
  const ScopeExit removed([] { disks::RemoveStorageModel(); });
  da_api_init();
  support::TestMachine machine;
  machine.AddDisk(16 * kMiB, {{{2048, 8192, 0x01}, VolumeType::kFat12}});
  support::TestMachine::Device& disk = GetParam().make(machine);
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }});
  const auto browser = CvDaBrowser::create(ui.app());
  auto* map = new CvDaGraphView(ui.shell(), browser, LAYOUT_FILL);
  ui.Show();
  ui.Screenshot(std::string("damaged_table_map_") + GetParam().name);

  // Behind the second disk's header, no block of any line but the first disk's is room to use.
  std::vector<std::vector<CvDaGraphViewItem*>> lines;
  for (CvDaGraphViewItem* block : map->blocks()) {
    if (dynamic_cast<CvDaGraphDiskItem*>(block)) lines.emplace_back();
    if (!lines.empty()) lines.back().push_back(block);
  }
  ASSERT_GE(lines.size(), 2u);
  size_t partitions = 0;
  for (size_t line = 1; line < lines.size(); ++line) {
    for (CvDaGraphViewItem* block : lines[line]) {
      EXPECT_FALSE(CvDaBrowser::isFreeSpace(*block->item())) << block->tooltipText().toUtf8();
      partitions += CvDaBrowser::isPartition(*block->item()) ? 1 : 0;
    }
  }
  EXPECT_EQ(partitions, GetParam().partitions);
  EXPECT_EQ(disk.counters().writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    All, DamagedTableView,
    testing::Values(Damage{"entry_past_the_end", EntryPastTheEnd, 2},
                    Damage{"lost_table", LostTable, 2},
                    Damage{"gpt_without_its_protective_mbr", GptWithoutItsProtectiveMbr, 0}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
