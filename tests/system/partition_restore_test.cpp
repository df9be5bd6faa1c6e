// Single partitions: from every point in time, over others and into free space.
#include "sample_machine.h"

namespace support {
namespace {

constexpr uint64_t kCylinder = 255 * 63;

struct Volume {
  VolumeType type;
  uint8_t partition_type;
  std::string letter;  // Linux partitions get theirs last.
};

class PartitionRestore : public SampleMachine, public testing::WithParamInterface<Volume> {
 protected:
  static constexpr uint64_t kSectors = 160 * kMiB / 512;

  PartitionContent content_{{2048, kSectors, GetParam().partition_type},
                            GetParam().type,
                            FlatTree(SeededTree(1, 10, kMiB))};
  const PartitionContent neighbour_{
      {2048 + kSectors, 20480, 0x01}, VolumeType::kFat12, SeededTree(2, 4)};
  const Path source_ = NewDisk(180 * kMiB, {content_, neighbour_});
};

TEST_P(PartitionRestore, BringsBackEachPointOverThePartitionItself) {
  std::vector<PartitionContent> points;
  size_t archive_size = 0;
  for (const char* kind : {"full", "incremental", "differential", "incremental"}) {
    const std::string name = "added" + std::to_string(points.size());
    AddFilesToPartition(source_, content_, {{name, RandomContent(100 * kKiB, points.size())}});
    ASSERT_TRUE(Succeeded(BackUp(source_, std::string("<options ") + kind + "='true'/>")));
    size_t size = 0;
    for (const auto& [file, bytes] : ArchiveFiles()) size += bytes.size();
    EXPECT_LT(size - archive_size, points.empty() ? 10 * kMiB : 500 * kKiB) << kind;
    archive_size = size;
    points.push_back(content_);
  }
  EXPECT_TRUE(Succeeded(Check()));

  const std::vector<PartitionEntry> table = ReadPartitionTable(source_);
  for (size_t point = 0; point < points.size(); ++point) {
    Command options = {"--from", "1:1", "--to", "2:1"};
    const bool is_newest = point + 1 == points.size();
    if (!is_newest) options.insert(options.end(), {"--point", std::to_string(point + 1)});
    ASSERT_TRUE(Succeeded(Restore(source_, options)));
    EXPECT_TRUE(DiskHolds(source_, {points[point], neighbour_})) << "point " << point + 1;
    EXPECT_EQ(DataPartitions(source_)[0].start, table[0].start);
    EXPECT_EQ(DataPartitions(source_)[0].size, table[0].size);
  }
}

TEST_P(PartitionRestore, GrowsAndShrinksOnCylinders) {
  const std::string source = "<source letter='" + GetParam().letter + "'/>";
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + source + "</backup>", {"--disk-ro", source_})));
  // The free space before this partition is too small to be chosen.
  const PartitionContent resident{{4096, 20480, 0x01}, VolumeType::kFat12, SeededTree(3, 4)};
  const Path target = NewDisk(500 * kMiB, {resident});
  const auto restore_at = [&](uint64_t size) {
    return Restore(target, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)});
  };
  EXPECT_TRUE(FailedWith(restore_at(100 * kCylinder), "невозможно разместить"));
  ASSERT_TRUE(Succeeded(restore_at(10 * kCylinder - 1000)));
  ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1:1", "--to", "2"})));

  ASSERT_TRUE(DiskHolds(target, {resident, content_, content_}));
  const std::vector<PartitionEntry> entries = DataPartitions(target);
  EXPECT_EQ(entries[1].start, 2 * kCylinder);
  EXPECT_EQ(entries[1].size, 10 * kCylinder);
  EXPECT_EQ(entries[2].start, 12 * kCylinder);
  EXPECT_EQ(entries[2].size, 51 * kCylinder);
}

INSTANTIATE_TEST_SUITE_P(, PartitionRestore,
                         testing::Values(Volume{VolumeType::kFat32, 0x0C, "D"},
                                         Volume{VolumeType::kNtfs, 0x07, "D"},
                                         Volume{VolumeType::kExt3, 0x83, "E"}),
                         [](const auto& info) { return testing::PrintToString(info.param.type); });

}  // namespace
}  // namespace support
