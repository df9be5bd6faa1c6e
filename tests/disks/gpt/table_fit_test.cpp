// A GPT disk copied sector for sector onto a disk no smaller, then made whole for that disk: sgdisk
// and sfdisk, which we did not write, judge the table, and the entries keep their slots.
#include <gtest/gtest.h>

#include "disks/gpt/gpt_partitions.h"
#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/errors.h"
#include "support/gpt_tools.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::Gpt {
namespace {

using support::Path;

constexpr uint64_t kSourceSectors = 64 * kMiB / 512;
constexpr uint64_t kTiB = 1024 * 1024 * kMiB;

// Slots 5, 1 and 9, which are not in the order of their starts.
Path MakeSource(const Path& folder) {
  const Path image = folder / "source.img";
  support::MakeSparseFile(image, kSourceSectors * 512);
  support::OutputOf({"sgdisk", "-o", "-n", "5:2048:+1M", "-c", "5:Alpha", "-n", "1:4096:+2M", "-t",
                     "1:0700", "-n", "9:10240:+1M", "-A", "9:set:0", image.string()});
  return image;
}

// The copy of `source`, on a disk of `sectors`.
Path CopyOnto(const Path& source, const Path& folder, uint64_t sectors) {
  const Path image = folder / "target.img";
  support::MakeSparseFile(image, sectors * 512);
  support::CopyFileRange(source, 0, image, 0, kSourceSectors * 512);
  return image;
}

// Each slot's number, first and last sector, as sgdisk tells them.
std::string Slots(const Path& image) {
  std::string slots;
  for (const char* number : {"1", "5", "9"}) {
    const std::string info = support::OutputOf({"sgdisk", "-i", number, image.string()});
    const size_t first = info.find("First sector:");
    const size_t end = info.find("Partition size:");
    slots += number + info.substr(first, end - first);
  }
  return slots;
}

uint32_t ProtectiveCount(const Path& image) {
  return LoadRecord<le32>(support::ReadFileRange(image, 0x1BE + 12, 4));
}

struct Case {
  const char* name;
  uint64_t target_sectors;
  uint64_t damaged_offset;  // A byte of the copy that is flipped first; 0 for none.
};

std::ostream& operator<<(std::ostream& stream, const Case& c) { return stream << c.name; }

constexpr uint64_t kAlternateHeader = (kSourceSectors - 1) * 512 + 40;

class FitCopiedTable : public testing::TestWithParam<Case> {
 protected:
  support::ScratchDir scratch_;
};

TEST_P(FitCopiedTable, LeavesATableThatTheToolsAcceptWithEverySlotInPlace) {
  const auto [name, target_sectors, damaged_offset] = GetParam();
  const Path source = MakeSource(scratch_.path());
  const std::string slots = Slots(source);
  const Path target = CopyOnto(source, scratch_.path(), target_sectors);
  if (damaged_offset != 0) {
    Bytes byte = support::ReadFileRange(target, damaged_offset, 1);
    byte[0] ^= 0x5A;
    support::WriteFileRange(target, damaged_offset, byte);
  }

  {
    support::FileDisk disk(target);
    ASSERT_TRUE(support::Succeeded(GptPartitions::FitCopiedTable(disk, kSourceSectors)));
  }
  EXPECT_TRUE(support::SgdiskIsClean(target));
  EXPECT_TRUE(support::SfdiskIsClean(target));
  EXPECT_EQ(Slots(target), slots);
  // An MBR entry counts no more than 32 bits of sectors.
  EXPECT_EQ(ProtectiveCount(target), std::min<uint64_t>(target_sectors - 1, 0xFFFFFFFF));

  support::FileDisk disk(target);
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  ASSERT_TRUE(support::Succeeded(table.LoadHeaders()));
  EXPECT_EQ(table.AlternateLBA(), target_sectors - 1);
  EXPECT_EQ(table.last_usable(), target_sectors - 1 - 32 - 1);
  // What the disk gained is free space behind the last partition.
  const GptEntry tail = table.GetLayout().back();
  EXPECT_TRUE(GptPartitions::IsFreeEntry(tail));
  EXPECT_EQ(tail.StartingLBA, 10240u + 2048);
  EXPECT_EQ(tail.EndingLBA, table.last_usable());
  // The old alternate, now amid free space, is no header any more.
  if (target_sectors > kSourceSectors + 33) {
    EXPECT_TRUE(IsAllZero(support::ReadFileRange(target, (kSourceSectors - 1) * 512, 512)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, FitCopiedTable,
    testing::Values(Case{"larger", 2 * kSourceSectors, 0},
                    // Less than an array more: the new array covers the old alternate.
                    Case{"a little larger", kSourceSectors + 20, 0},
                    // Beyond what the protective entry can count: a sparse image.
                    Case{"larger than 2 TiB", 3 * kTiB / 512, 0},
                    Case{"larger with a damaged alternate", 2 * kSourceSectors, kAlternateHeader},
                    Case{"larger with a damaged primary", 2 * kSourceSectors, 512 + 40},
                    Case{"larger with a damaged primary array", 2 * kSourceSectors, 2 * 512 + 9},
                    Case{"equal with a damaged alternate", kSourceSectors, kAlternateHeader},
                    Case{"equal with a damaged alternate array", kSourceSectors,
                         (kSourceSectors - 33) * 512 + 9}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      std::ranges::replace(name, ' ', '_');
      return name;
    });

TEST(FitCopiedTableAlone, WritesNothingOntoAnEqualDiskOrWhereThereIsNoGpt) {
  const support::ScratchDir scratch;
  const Path source = MakeSource(scratch.path());
  const Path mbr_disk = scratch / "mbr.img";
  support::MakeSparseFile(mbr_disk, 2 * kSourceSectors * 512);
  support::OutputOf({"sfdisk", "--quiet", mbr_disk.string()}, "start=2048, size=8192, type=83\n");
  // A GPT without its protective entry is no GPT for any reader.
  const Path unprotected = CopyOnto(source, scratch.path(), 2 * kSourceSectors);
  support::WriteFileRange(unprotected, 0x1BE, Bytes(16));

  for (const Path& image : {source, mbr_disk, unprotected}) {
    support::FileDisk disk(image);
    ASSERT_TRUE(support::Succeeded(GptPartitions::FitCopiedTable(disk, kSourceSectors)));
    EXPECT_EQ(disk.writes, 0u) << image;
  }
}

TEST(FitCopiedTableAlone, PassesOnAFailedWrite) {
  const support::ScratchDir scratch;
  const Path target = CopyOnto(MakeSource(scratch.path()), scratch.path(), 2 * kSourceSectors);
  support::FileDisk disk(target);
  disk.fails = [](IoCode code, uint64_t, uint64_t) { return code == IoCode::kWrite; };
  EXPECT_TRUE(support::FailedWith(GptPartitions::FitCopiedTable(disk, kSourceSectors),
                                  support::kInjectedDiskError));
}

}  // namespace
}  // namespace Fdisk::Gpt
