// The free space of a dynamic disk: its partitional area less the subdisks that the group's
// database places on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "disks/ldm/ldm_model.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint64_t kDiskRid = 7;

class DynamicDisk {
 public:
  DynamicDisk(ExtentList area, uint64_t public_start) {
    disk_.Type = DiskType::Dynamic;
    disk_.DiskRID = kDiskRid;
    disk_.PubStart = public_start;
    disk_.PartitionalArea = std::move(area);
    disk_.Group = &group_;
    group_.Disks.push_back(&disk_);
  }

  void AddSubdisk(uint64_t start, uint64_t size, uint64_t disk_rid = kDiskRid) {
    auto record = std::make_unique<LdmRecord>();
    record->Type = RecordType::kSubdisk;
    record->Subdisk.Start = start;
    record->Subdisk.Size = size;
    record->Subdisk.DiskRID = disk_rid;
    group_.Records.push_back(std::move(record));
  }

  ExtentList FreeSpaces() {
    GetLdmFreeSpaces(disk_);
    return disk_.FreeSpaces;
  }

 private:
  LdmDiskGroup group_;
  LdmDisk disk_;
};

// What each subdisk leaves goes before what earlier ones left. A subdisk of another disk cuts
// nothing here, one that runs past the last sector cuts all after its start, and one whose start
// lies past the last sector cuts nothing, though its start counted from the public region would
// wrap round to sectors that are free.
TEST(LdmFreeSpace, EachSubdiskIsCutInTheOrderOfTheDatabase) {
  DynamicDisk disk({{100, 1000}}, 100);
  disk.AddSubdisk(100, 10);
  disk.AddSubdisk(500, 10);
  disk.AddSubdisk(50, 10);
  EXPECT_EQ(disk.FreeSpaces(), (ExtentList{{160, 40}, {100, 50}, {610, 490}, {210, 390}}));

  disk.AddSubdisk(0, 1000, kDiskRid + 1);
  disk.AddSubdisk(900, UINT64_MAX);
  disk.AddSubdisk(UINT64_MAX - 10, 100);
  disk.AddSubdisk(100, 10);
  EXPECT_EQ(disk.FreeSpaces(), (ExtentList{{610, 390}, {160, 40}, {100, 50}, {210, 390}}));
}

// Partitions over the same sectors count their space twice: each is cut as if it were alone.
TEST(LdmFreeSpace, AreasThatOverlapAreCutEachByItself) {
  DynamicDisk disk({{100, 100}, {150, 100}}, 0);
  disk.AddSubdisk(120, 50);
  EXPECT_EQ(disk.FreeSpaces(), (ExtentList{{170, 30}, {100, 20}, {170, 80}}));
}

// Cut one after another through a list that grows with each, these would take hours. What is left
// is every run of sectors that no subdisk covers.
TEST(LdmFreeSpace, ADatabaseOfManySubdisksIsCutAtOnce) {
  constexpr uint64_t kSubdisks = 100'000;
  constexpr uint64_t kSectors = 3 * kSubdisks;
  DynamicDisk disk({{0, kSectors}}, 0);
  std::vector<bool> covered(kSectors);
  const auto add = [&](uint64_t start, uint64_t size) {
    disk.AddSubdisk(start, size);
    std::fill_n(covered.begin() + static_cast<ptrdiff_t>(start), size, true);
  };
  std::vector<uint64_t> order(kSubdisks);
  std::ranges::generate(order, [next = uint64_t{0}]() mutable { return next++; });
  std::ranges::shuffle(order, std::mt19937_64(67));
  for (const uint64_t index : order) {
    add(3 * index + 1, 1);
    if (index % 10 == 0) add(3 * index, 2);  // Over the sector before and the same one again.
  }
  add(kSectors - 3000, 3000);  // Over the last thousand.

  ExtentList expected;
  for (uint64_t sector = 0; sector < kSectors; ++sector) {
    if (covered[sector]) continue;
    if (sector == 0 || covered[sector - 1]) expected.push_back({sector, 0});
    ++expected.back().Length;
  }
  ExtentList free = disk.FreeSpaces();
  std::ranges::sort(free, {}, &Extent::Start);
  EXPECT_EQ(free, expected);
}

}  // namespace
}  // namespace Fdisk::Ldm
