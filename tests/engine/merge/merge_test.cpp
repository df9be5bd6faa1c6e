// Merges of two volumes by moving files, driven as the layer above drives them: checked under
// `tmp`, recorded, then committed; judged by the file systems' own checkers.
#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "engine/merge/exchange_block.h"
#include "engine/merge/main_operation.h"
#include "engine/merge/merge.h"
#include "support/machine/test_machine.h"

namespace {

using support::FileTree;
using support::PartitionEntry;
using support::VolumeType;
using enum DaId;

FileTree Under(const std::string& folder, const FileTree& tree) {
  FileTree moved;
  for (const auto& [path, content] : tree) moved[folder + "/" + path] = content;
  return moved;
}

// ext2 volumes keep their names in the PC's code page, so these names stay plain.
FileTree PortableTree(uint64_t seed, int files, size_t largest) {
  FileTree tree = support::SeededTree(seed, files, largest);
  std::erase_if(tree, [](const auto& file) {
    return std::ranges::any_of(file.first, [](char byte) { return (byte & 0x80) != 0; });
  });
  return tree;
}

uint8_t TypeByte(VolumeType type) {
  switch (type) {
    case VolumeType::kFat16:
      return 0x06;
    case VolumeType::kFat32:
      return 0x0C;
    case VolumeType::kNtfs:
      return 0x07;
    default:
      return 0x83;
  }
}

class VolumeMoveTest : public testing::Test {
 protected:
  VolumeMoveTest() {
    da_api_init();
    InstallVolumeMoves();
    da_api_set_error_hook([this](uint32_t, uint32_t, DaId, const ErrorRef& error, bool goes_on) {
      failures_.push_back(error);
      went_on_.push_back(goes_on);
    });
  }
  ~VolumeMoveTest() override {
    da_api_close();
    da_api_set_error_hook({});
    da_api_set_volume_moves({});
  }

  void Open() {
    da_api_open();
    ASSERT_EQ(da_api_error(), DaError::kNone);
  }
  uint32_t Id(uint32_t number) const { return machine_.Partition(0, number).Id(); }
  std::vector<PartitionEntry> Table() const {
    return support::ReadPartitionTable(machine_.Image(0));
  }

  static void Set(const std::vector<std::pair<DaId, DaValue>>& steps) {
    for (const auto& [id, value] : steps) da_api_set(id, value);
  }

  support::TestMachine machine_;
  std::vector<ErrorRef> failures_;
  std::vector<bool> went_on_;
};

struct MergeCase {
  const char* name;
  VolumeType target;
  VolumeType source;
  bool neighbours;
  bool source_first;
};

class VolumeMerge : public VolumeMoveTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(VolumeMerge, MovesEveryFileAndLeavesOnePartition) {
  const MergeCase& merge = GetParam();
  const FileTree target_tree = PortableTree(11, 20, 200 * kKiB);
  const FileTree source_tree = PortableTree(12, 25, 300 * kKiB);
  const uint32_t kSize = 80 * kMiB / 512;
  const uint32_t kMiddle = 8 * kMiB / 512;
  const uint32_t first = 2048;
  const uint32_t second = merge.neighbours ? first + kSize : first + kSize + kMiddle;
  const uint32_t target_begin = merge.source_first ? second : first;
  const uint32_t source_begin = merge.source_first ? first : second;
  std::vector<support::PartitionContent> partitions = {
      {{target_begin, kSize, TypeByte(merge.target)}, merge.target, target_tree},
      {{source_begin, kSize, TypeByte(merge.source)}, merge.source, source_tree}};
  if (merge.source_first) std::swap(partitions[0], partitions[1]);
  // Something that neither may grow over.
  if (!merge.neighbours) {
    partitions.insert(partitions.begin() + 1, {{first + kSize, kMiddle, 0x83}, VolumeType::kExt2});
  }
  machine_.AddDisk(256 * kMiB, partitions);
  Open();
  const uint32_t last = merge.neighbours ? 2 : 3;
  const uint32_t target = Id(merge.source_first ? last : 1);
  const uint32_t source = Id(merge.source_first ? 1 : last);

  Set({{id, target}});
  const DaValue check = da_api_set(merge_init, source);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{merge_set_path, u"Old"}});
  const DaValue parameters = da_api_set(merge_start, check);
  ASSERT_EQ(da_api_error(), DaError::kNone);
  const auto counts =
      parter_operation::LoadPayload<parter_operation::MergeParameters>(parameters.Data());
  EXPECT_GT(counts.used_after.value(), 0u);
  Set({{merge_start, 0}});

  Set({{tmp, 0},
       {op_mark, 1},
       {id, target},
       {merge_init, source},
       {merge_params, parameters},
       {merge_set_path, u"Old"},
       {merge_start, check}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  Set({{tmp, 1}});
  da_api_commit();
  ASSERT_EQ(da_api_error(), DaError::kNone) << (failures_.empty() ? ErrorRef() : failures_[0]);

  const std::vector<PartitionEntry> table = Table();
  ASSERT_EQ(table.size(), partitions.size() - 1);
  const PartitionEntry& result = table[merge.source_first && !merge.neighbours ? 1 : 0];
  if (merge.neighbours) {
    EXPECT_LE(result.start, first);
    EXPECT_GE(result.start + result.size, second + kSize - 2048);
  } else {
    EXPECT_EQ(result.start, target_begin);
    EXPECT_EQ(result.size, kSize);
  }
  FileTree expected = target_tree;
  expected.merge(Under("Old", source_tree));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), result, merge.target, expected));
}

using enum VolumeType;
constexpr MergeCase kMerges[] = {
    {"Fat16IntoFat16", kFat16, kFat16, true, false},
    {"Fat32IntoFat16SourceFirst", kFat16, kFat32, true, true},
    {"Ext2IntoFat32", kFat32, kExt2, true, false},
    {"NtfsIntoExt3", kExt3, kNtfs, true, true},
    {"Ext3IntoNtfs", kNtfs, kExt3, true, false},
    {"Fat16IntoExt2Apart", kExt2, kFat16, false, false},
    {"Ext2IntoExt3ApartSourceFirst", kExt3, kExt2, false, true},
    {"NtfsIntoNtfs", kNtfs, kNtfs, true, false},
};
INSTANTIATE_TEST_SUITE_P(, VolumeMerge, testing::ValuesIn(kMerges),
                         [](const auto& test) { return test.param.name; });

}  // namespace
