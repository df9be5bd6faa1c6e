/*
 * Checks the MBR disk layout against scratch disk images, with sfdisk as the second opinion on
 * what a table means. A test makes an image, opens it as a `FileDisk`, fills a `DiskLayout` with
 * `Load` or `CreateEmptyTable`, changes it, and calls `Commit` before looking at the image again.
 * Results are compared as plain `Region` lists: `Regions` makes one from the layout,
 * `SfdiskPartitions` one from the image, and `DataOnly` drops the free regions that sfdisk does
 * not report. Refused requests are checked against a list taken beforehand, committed ones by
 * loading the disk into a second layout.
 */
#include "disks/mbr/disk_layout.h"

#include <gtest/gtest.h>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::Mbr {
namespace {

using support::FileDisk;
using support::Path;

// 16065 sectors, 255 heads of 63 sectors. Partitions made by `CreateAt` end on a multiple of it,
// so expected ends are written as multiples: 7 * kCylinder = 112455.
constexpr uint64_t kCylinder = 255 * 63;

// One stretch of the disk in sectors, with type 0 for free space. The defaulted comparison lets
// whole lists be compared in one `EXPECT_EQ`.
struct Region {
  uint64_t start;
  uint64_t size;
  uint32_t type;
  bool operator==(const Region&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints regions with it when a comparison
// fails. The closing `std::dec` is needed because `std::hex` stays set on the stream and would
// turn the next region's sectors into hexadecimal.
std::ostream& operator<<(std::ostream& stream, const Region& region) {
  return stream << "{" << region.start << ", " << region.size << ", 0x" << std::hex << region.type
                << std::dec << "}";
}

// Free regions come along, with type 0. The list is not sorted here, so matching it with the
// sorted `SfdiskPartitions` also checks that the layout lists its regions by start and leaves the
// extended partition out.
std::vector<Region> Regions(const DiskLayout& layout) {
  std::vector<Region> regions;
  for (const Partition& record : layout.ListRegions()) {
    regions.push_back({record.start(), record.size(), record.type()});
  }
  return regions;
}

// What sfdisk reads: every partition but the extended ones, by start.
std::vector<Region> SfdiskPartitions(const Path& image) {
  std::vector<Region> result;
  for (const support::PartitionEntry& entry : support::ReadPartitionTable(image)) {
    if (!IsExtendedType(entry.type)) result.push_back({entry.start, entry.size, entry.type});
  }
  // Table order need not be disk order: a primary at 124928 can stand in the table before logical
  // partitions at 24576 and 47104.
  std::ranges::sort(result, {}, &Region::start);
  return result;
}

std::vector<Region> DataOnly(std::vector<Region> regions) {
  std::erase_if(regions, [](const Region& region) { return region.type == 0; });
  return regions;
}

using support::SfdiskIsClean;

class MbrLayout : public testing::Test {
 protected:
  // Sizes are in sectors of 512 bytes. Without a script the sparse file reads as zeros and holds
  // no table. With one, sfdisk has written its table before the path is returned, so open the
  // `FileDisk` afterwards.
  Path MakeImage(uint64_t sectors, std::string_view script = {}) {
    const Path image = scratch_ / ("disk" + std::to_string(++images_) + ".img");
    support::MakeSparseFile(image, sectors * 512);
    if (!script.empty()) support::OutputOf({"sfdisk", "-q", image.string()}, script);
    return image;
  }

  support::ScratchDir scratch_;
  // Counted up before use, so images made in one test get different names.
  int images_ = 0;
};

TEST_F(MbrLayout, OffersWholeCylindersOfAnEmptyDisk) {
  FileDisk disk(MakeImage(1'000'000));
  DiskLayout layout(disk);
  layout.CreateEmptyTable();
  // 62 whole cylinders fit into 1000000 sectors, so the free region ends at 62 * 16065 - 1 =
  // 996029. It starts at 63, which leaves the first track to the table. The 3970 sectors behind
  // the last whole cylinder are not offered.
  EXPECT_EQ(Regions(layout), (std::vector<Region>{{63, 996029 - 63 + 1, 0}}));
  EXPECT_EQ(layout.partitions()[0].type(), 0x0F);  // The last sector lies beyond the geometry.
}

TEST_F(MbrLayout, CreatesPrimaryAndLogicalPartitionsAsTheToolsRead) {
  const Path image = MakeImage(1'000'000);
  FileDisk disk(image);
  DiskLayout layout(disk);
  layout.CreateEmptyTable();

  // The request ends at 16065 + 100000 = 116065, inside cylinder 7, and is cut back to that
  // cylinder's first sector, 112455. `end()` is therefore the sector after the last one, and the
  // partition holds 96390 sectors.
  const Partition primary = layout.CreateAt(kCylinder, 100000, true, 0x07, true);
  EXPECT_EQ(primary.start(), kCylinder);
  EXPECT_EQ(primary.end(), 7 * kCylinder);
  EXPECT_EQ(primary.slot(), 0);
  EXPECT_EQ(primary.entry().first_chs[0], 0);  // Head 0, sector 1, cylinder 1.
  EXPECT_EQ(primary.entry().first_chs[1], 1);
  EXPECT_EQ(primary.entry().first_chs[2], 1);

  // The first logical partition: an extended partition as large, its EBR on a cylinder.
  const Partition first = layout.CreateAt(10 * kCylinder, 100000, false, 0x83, true);
  // The EBR takes sector 160650 and the data begins one track later, so the entry's start, counted
  // from its EBR, is 63. The requested end 260650 is cut back to 16 * 16065 = 257040.
  EXPECT_EQ(first.start(), 10 * kCylinder + 63);
  EXPECT_EQ(first.entry().start, 63u);
  EXPECT_EQ(first.end(), 16 * kCylinder);
  // Appended: a second EBR linked from the first, and the extended partition grows.
  const Partition second = layout.CreateAt(20 * kCylinder, 50000, false, 0x0B, true);
  EXPECT_EQ(second.start(), 20 * kCylinder + 63);
  // Before the first EBR: a new head, the old one becomes its link.
  const Partition before = layout.CreateAt(8 * kCylinder, 20000, false, 0x82, true);
  // The request ends at 148520 and is cut back to cylinder 9, short of the old first EBR in
  // cylinder 10. By disk order the chain now runs through cylinders 8, 10 and 20.
  EXPECT_EQ(before.start(), 8 * kCylinder + 63);
  ASSERT_TRUE(support::Succeeded(layout.Commit()));

  EXPECT_TRUE(SfdiskIsClean(image));
  EXPECT_EQ(SfdiskPartitions(image), DataOnly(Regions(layout)));
  EXPECT_EQ(SfdiskPartitions(image).size(), 4u);

  // Read back: the same partitions, and a valid hidden-type record in sector 0.
  DiskLayout again(disk);
  ASSERT_TRUE(support::Succeeded(again.Load()));
  // Free regions are part of this comparison, so the reloaded table must leave the same gaps as
  // well as the same partitions.
  EXPECT_EQ(Regions(again), Regions(layout));
  EXPECT_TRUE(again.partitions()[0].record_valid());

  // Deleting the logical partitions one by one removes their EBRs, then the extended partition.
  for (const uint64_t start : {first.start(), before.start(), second.start()}) {
    // The order takes out a middle link first (cylinder 10), then the head (8), then the one that
    // is left (20). Committing after each step puts the intermediate chains before sfdisk too, not
    // just the final table.
    again.DeleteAndRepair(start);
    ASSERT_TRUE(support::Succeeded(again.Commit()));
    EXPECT_TRUE(SfdiskIsClean(image));
    EXPECT_EQ(SfdiskPartitions(image), DataOnly(Regions(again)));
  }
  EXPECT_EQ(support::OutputOf({"sfdisk", "-d", image.string()}).find("type=5"), std::string::npos);
}

TEST_F(MbrLayout, RefusesBadRegionsAndChangesNothing) {
  FileDisk disk(MakeImage(1'000'000));
  DiskLayout layout(disk);
  layout.CreateEmptyTable();
  layout.CreateAt(kCylinder, 5 * kCylinder, true, 0x07, true);
  const std::vector<Region> before = Regions(layout);
  const struct {
    uint64_t start, size;
    bool primary;
    ErrorCode code;
  } cases[] = {
      {20 * kCylinder + 5, 100, true, ErrorCode::kEmptyRegion},         // Inside one cylinder.
      {100, 200, true, ErrorCode::kNoCylinderEnd},                      // Ends inside cylinder 0.
      {3 * kCylinder, 5 * kCylinder, true, ErrorCode::kOverlap},        // Over the primary.
      {3 * kCylinder, 5 * kCylinder, false, ErrorCode::kOverlap},       //
      {50 * kCylinder, 20 * kCylinder, true, ErrorCode::kEmptyRegion},  // Beyond the disk.
  };
  // A primary's start is rounded up to a track and its end down to a cylinder. In the first case
  // the start becomes 321363 while the end falls back to 321300, so nothing is left; in the second
  // the end 300 falls back to 0. The last case asks for cylinders 50 to 70 of a disk with 62 whole
  // ones.
  for (const auto& [start, size, primary, code] : cases) {
    EXPECT_TRUE(support::FailedWith(
        support::ErrorOf([&] { layout.CreateAt(start, size, primary, 0x83, true); }), code))
        << start;
    EXPECT_EQ(Regions(layout), before);
  }
}

TEST_F(MbrLayout, AppendingALogicalDoesNotSwallowAPrimary) {
  FileDisk disk(MakeImage(1'000'000));
  DiskLayout layout(disk);
  layout.CreateEmptyTable();
  layout.CreateAt(2 * kCylinder, kCylinder, false, 0x83, true);
  layout.CreateAt(10 * kCylinder, kCylinder, true, 0x07, true);
  const std::vector<Region> before = Regions(layout);
  // Cylinder 20 itself is free, but an extended partition is one contiguous range. To hold this
  // logical partition it would have to stretch from cylinder 2 to 21, across the primary in
  // cylinder 10, so the request must fail as an overlap.
  EXPECT_TRUE(support::FailedWith(
      support::ErrorOf([&] { layout.CreateAt(20 * kCylinder, kCylinder, false, 0x83, true); }),
      ErrorCode::kOverlap));
  EXPECT_EQ(Regions(layout), before);
}

TEST_F(MbrLayout, ReadsWhatSfdiskWroteWithoutWriting) {
  const Path image = MakeImage(204800,
                               "label: dos\nlabel-id: 0x12345678\n"
                               "start=2048, size=20480, type=83, bootable\n"
                               "start=22528, size=100000, type=5\n"
                               "start=24576, size=20480, type=7\n"
                               "start=47104, size=20480, type=b\n"
                               "start=124928, size=4096, type=fd\n");
  // Taken after sfdisk has finished and before the disk is opened, so it catches a change from
  // loading even if the write counter missed it.
  const uint64_t checksum = support::FileChecksum(image);
  FileDisk disk(image);
  DiskLayout layout(disk);
  ASSERT_TRUE(support::Succeeded(layout.Load()));
  EXPECT_EQ(DataOnly(Regions(layout)), SfdiskPartitions(image));
  EXPECT_EQ(disk.writes, 0u);
  EXPECT_EQ(support::FileChecksum(image), checksum);
  // The EBRs, found by the walk.
  std::vector<uint64_t> tables;
  for (const Partition& record : layout.WalkChain(true)) {
    // The second EBR lies at 24576 + 20480 = 45056, right behind the first logical partition and
    // 2048 sectors before the one it describes.
    if (record.IsTable()) tables.push_back(record.start());
  }
  EXPECT_EQ(tables, (std::vector<uint64_t>{22528, 45056}));
}

// One change to a table made by sfdisk, then a commit: the tools accept the result.
struct Change {
  const char* name;
  // Edits a layout that is already loaded; committing is left to the test.
  std::function<void(DiskLayout&)> apply;
  std::vector<Region> expected;  // The partitions afterwards.
};

// The parameter is an index into `Changes()`, not a change itself.
class MbrChanges : public MbrLayout, public testing::WithParamInterface<int> {};

const std::vector<Change>& Changes() {
  // Resizing keeps the start and takes the size as given, while creating rounds. The new primary's
  // start 150000 goes up to the next track, 2381 * 63 = 150003, and its end 180000 down to 176715.
  // The new logical's EBR goes from 130000 up to cylinder 9, 144585, with data 63 sectors later.
  // Type 0x0C comes out as 0x0B because the partition lies within CHS reach. The grown logical
  // ends at 137104, past the extended partition's end at 122528, which must grow with it.
  static const std::vector<Change> changes = {
      {"resize primary",
       [](DiskLayout& layout) { layout.ResizeAt(2048, 10000); },
       {{2048, 10000, 0x83}, {24576, 20480, 0x07}, {47104, 20480, 0x0B}}},
      {"resize logical",
       [](DiskLayout& layout) { layout.ResizeAt(24576, 15000); },
       {{2048, 20480, 0x83}, {24576, 15000, 0x07}, {47104, 20480, 0x0B}}},
      {"grow last logical past the extended end",
       [](DiskLayout& layout) { layout.ResizeAt(47104, 90000); },
       {{2048, 20480, 0x83}, {24576, 20480, 0x07}, {47104, 90000, 0x0B}}},
      {"retype",
       [](DiskLayout& layout) { layout.SetTypeAt(47104, 0x83); },
       {{2048, 20480, 0x83}, {24576, 20480, 0x07}, {47104, 20480, 0x83}}},
      {"hide logical",
       [](DiskLayout& layout) { layout.SetHiddenAt(24576, HiddenMode::HiddenMarked); },
       {{2048, 20480, 0x83}, {24576, 20480, 0x17}, {47104, 20480, 0x0B}}},
      {"delete logical",
       [](DiskLayout& layout) { layout.DeleteAndRepair(24576); },
       {{2048, 20480, 0x83}, {47104, 20480, 0x0B}}},
      {"delete primary",
       [](DiskLayout& layout) { layout.DeleteAndRepair(2048); },
       {{24576, 20480, 0x07}, {47104, 20480, 0x0B}}},
      {"create primary",
       [](DiskLayout& layout) { layout.CreateAt(150000, 30000, true, 0x0C, true); },
       {{2048, 20480, 0x83}, {24576, 20480, 0x07}, {47104, 20480, 0x0B}, {150003, 26712, 0x0B}}},
      {"create logical",
       [](DiskLayout& layout) { layout.CreateAt(130000, 50000, false, 0x83, true); },
       {{2048, 20480, 0x83}, {24576, 20480, 0x07}, {47104, 20480, 0x0B}, {144648, 32067, 0x83}}},
  };
  return changes;
}

TEST_P(MbrChanges, KeepBootCodeAndPassTheChecker) {
  const Change& change = Changes()[GetParam()];
  SCOPED_TRACE(change.name);
  const Path image = MakeImage(204800,
                               "label: dos\nlabel-id: 0x12345678\n"
                               "start=2048, size=20480, type=83, bootable\n"
                               "start=22528, size=100000, type=5\n"
                               "start=24576, size=20480, type=7\n"
                               "start=47104, size=20480, type=b\n");
  // Boot code over the whole area, as another system's loader may have it.
  Bytes boot(0x1B8);
  // The pattern fills 0x1B8 = 440 bytes and stops where the disk signature begins, so the label-id
  // written by sfdisk survives.
  for (size_t i = 0; i < boot.size(); ++i) boot[i] = static_cast<uint8_t>(i * 7 + 1);
  support::WriteFileRange(image, 0, boot);
  // Runs up to the first table entry, so it holds the disk signature as well as the boot code. It
  // also spans 0x1AA, where a newly created table keeps its hidden-type record: a commit must not
  // put that record over existing boot code.
  const Bytes head = support::ReadFileRange(image, 0, 0x1BE);

  FileDisk disk(image);
  DiskLayout layout(disk);
  ASSERT_TRUE(support::Succeeded(layout.Load()));
  change.apply(layout);
  ASSERT_TRUE(support::Succeeded(layout.Commit()));

  EXPECT_TRUE(SfdiskIsClean(image));
  EXPECT_EQ(SfdiskPartitions(image), change.expected);
  EXPECT_EQ(support::ReadFileRange(image, 0, 0x1BE), head);
  // The primary keeps its status byte.
  if (support::ReadFileRange(image, 0x1BE + 4, 1)[0] == 0x83) {
    // 0x80 is the active flag that `bootable` asked for. The condition skips the case that deletes
    // the primary, after which the first entry no longer has type 0x83.
    EXPECT_EQ(support::ReadFileRange(image, 0x1BE, 1)[0], 0x80);
  }
  DiskLayout again(disk);
  ASSERT_TRUE(support::Succeeded(again.Load()));
  EXPECT_EQ(Regions(again), Regions(layout));
}

// The upper bound is exclusive, so 0 to 8 run the nine entries of `Changes()`. A new entry runs
// only when the bound is raised with it, and a bound beyond the list would index past the vector's
// end.
INSTANTIATE_TEST_SUITE_P(Each, MbrChanges, testing::Range(0, 9));

TEST_F(MbrLayout, MovesAPartitionKeepingItsStatusAndHiddenMode) {
  const Path image = MakeImage(204800,
                               "label: dos\n"
                               "start=2048, size=20480, type=7, bootable\n"
                               "start=22528, size=100000, type=5\n"
                               "start=24576, size=20480, type=7\n");
  FileDisk disk(image);
  DiskLayout layout(disk);
  ASSERT_TRUE(support::Succeeded(layout.Load()));
  // In this mode the type byte on disk is 0 and the real type is kept in the saved byte. `type()`
  // must still answer 0x07 after the move and after the reload.
  layout.SetHiddenAt(24576, HiddenMode::HiddenZeroed);
  uint64_t start = 160650, size = 20000;
  const Partition moved = layout.MoveAt(24576, start, size);
  EXPECT_EQ(moved.hidden_mode(), HiddenMode::HiddenZeroed);
  EXPECT_EQ(moved.type(), 0x07);
  start = 4 * kCylinder;
  size = 16065;
  // Cylinder 4 starts at 64260, inside the extended partition the script made (22528 to 122527).
  // The primary fits there because the only logical partition has already moved to 160650, so the
  // two moves cannot be swapped.
  const Partition primary = layout.MoveAt(2048, start, size);
  EXPECT_EQ(primary.entry().status, 0x80);
  ASSERT_TRUE(support::Succeeded(layout.Commit()));
  EXPECT_TRUE(SfdiskIsClean(image));
  DiskLayout again(disk);
  ASSERT_TRUE(support::Succeeded(again.Load()));
  EXPECT_EQ(Regions(again), Regions(layout));
  // Growing over the next EBR is refused.
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { again.ResizeAt(start, 110000); }),
                                  ErrorCode::kOverlap));
}

TEST_F(MbrLayout, DecodesHiddenTypes) {
  const struct {
    uint8_t type_byte, saved;
    uint32_t type;
    HiddenMode mode;
  } cases[] = {
      {0x00, 0x07, 0x07, HiddenMode::HiddenZeroed}, {0x17, 0, 0x07, HiddenMode::HiddenMarked},
      {0x1B, 0, 0x0B, HiddenMode::HiddenMarked},    {0x12, 0, 0x12, HiddenMode::Visible},
      {0xBB, 0x83, 0x83, HiddenMode::HiddenMarked}, {0xBB, 0, 0xBB, HiddenMode::Visible},
      {0x83, 0x07, 0x83, HiddenMode::Visible},
  };
  // A saved byte counts only with type byte 0 or 0xBB. Types such as 0x07 and 0x0B are marked by
  // adding 0x10, which is undone without a saved byte; 0x12 is not such a form and stays visible.
  // 0xBB says nothing about the real type, so without a saved byte it is taken as an ordinary
  // type. An ordinary type byte such as 0x83 wins over a leftover saved 0x07.
  for (const auto& [type_byte, saved, type, mode] : cases) {
    const DecodedType decoded = DecodeType(type_byte, saved);
    EXPECT_EQ(decoded.type, type) << int(type_byte);
    EXPECT_EQ(decoded.mode, mode) << int(type_byte);
  }
  // The reverse direction: 0x83 has no marked form of its own, so it becomes 0xBB and needs the
  // saved byte, while 0x17 can be decoded alone and saves 0.
  EXPECT_EQ(TypeByteFor(0x83, HiddenMode::HiddenMarked), 0xBB);
  EXPECT_EQ(SavedByteFor(0x83, HiddenMode::HiddenMarked), 0x83);
  EXPECT_EQ(TypeByteFor(0x07, HiddenMode::HiddenMarked), 0x17);
  EXPECT_EQ(SavedByteFor(0x07, HiddenMode::HiddenMarked), 0);
}

TEST_F(MbrLayout, RefusesHidingAPrimaryAndBadTypes) {
  FileDisk disk(MakeImage(1'000'000));
  DiskLayout layout(disk);
  layout.CreateEmptyTable();
  layout.CreateAt(kCylinder, kCylinder, true, 0x07, true);
  EXPECT_TRUE(support::FailedWith(
      support::ErrorOf([&] { layout.SetHiddenAt(kCylinder, HiddenMode::HiddenMarked); }),
      ErrorCode::kHiddenRefused));
  // 256 is the first value that does not fit the one-byte type field.
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { layout.SetTypeAt(kCylinder, 256); }),
                                  ErrorCode::kBadType));
}

TEST_F(MbrLayout, TakesTheLbaFormBeyondChsReach) {
  // 1100 cylinders: beyond the 1024 that CHS fields can name.
  FileDisk disk(MakeImage(1100 * kCylinder));
  DiskLayout layout(disk);
  layout.CreateEmptyTable();
  const uint64_t start = layout.CreateAt(kCylinder, 1050 * kCylinder, true, 0x0B, true).start();
  // Region 0 is the free space before the partition, so the partition is region 1. It ends at
  // cylinder 1051, beyond CHS reach, and the requested 0x0B becomes its LBA form 0x0C.
  EXPECT_EQ(layout.ListRegions()[1].type(), 0x0C);
  layout.ResizeAt(start, 10 * kCylinder);
  // Now it ends at cylinder 11, so the type goes back to the CHS form: a resize must choose the
  // type anew.
  EXPECT_EQ(layout.ListRegions()[1].type(), 0x0B);
  const uint64_t logical = layout.CreateAt(20 * kCylinder, kCylinder, false, 0x0E, true).start();
  EXPECT_EQ(layout.ListRegions()[3].start(), logical);
  // The free cylinders 11 to 19 are region 2, which makes the logical partition region 3. It lies
  // within CHS reach and holds 16065 - 63 = 16002 sectors, so 0x0E becomes 0x04, the FAT16 type
  // for partitions under 32 MB.
  EXPECT_EQ(layout.ListRegions()[3].type(), 0x04);
}

TEST_F(MbrLayout, LeavesDamagedChainsAsErrorsOrCutsLoops) {
  const Path image = MakeImage(204800,
                               "label: dos\n"
                               "start=2048, size=20480, type=83\n"
                               "start=22528, size=100000, type=5\n"
                               "start=24576, size=20480, type=7\n"
                               "start=47104, size=20480, type=b\n");
  // The second EBR links back to the first.
  const uint64_t second_ebr = 45056;
  // The second entry of an EBR, 16 bytes after the first at 0x1BE, is the link to the next one.
  // Its byte 4 is the type and bytes 8 to 11 are the start, counted from the beginning of the
  // extended partition.
  Bytes link = support::ReadFileRange(image, second_ebr * 512 + 0x1CE, 16);
  link[0] = 0;
  link[4] = 0x05;
  link[8] = link[9] = link[10] = link[11] = 0;  // Relative start 0: the chain's first EBR.
  support::WriteFileRange(image, second_ebr * 512 + 0x1CE, link);
  {
    FileDisk disk(image);
    DiskLayout layout(disk);
    // Loading must notice that it comes back to sector 22528 and stop, or it would follow the loop
    // forever. The three partitions read up to there are kept.
    ASSERT_TRUE(support::Succeeded(layout.Load()));
    EXPECT_EQ(DataOnly(Regions(layout)).size(), 3u);
  }
  // A link outside the extended partition, to a sector that holds no table: the chain ends there.
  link[8] = 0xF0;  // Relative start 150000.
  // The bytes are little-endian: 0x000249F0 = 150000. Added to 22528 this gives sector 172528,
  // behind the extended partition's end at 122528 but still on the disk, where the sparse image
  // holds zeros.
  link[9] = 0x49;
  link[10] = 0x02;
  support::WriteFileRange(image, second_ebr * 512 + 0x1CE, link);
  {
    FileDisk disk(image);
    DiskLayout layout(disk);
    ASSERT_TRUE(support::Succeeded(layout.Load()));
    EXPECT_EQ(DataOnly(Regions(layout)).size(), 3u);
  }
  // An EBR without its signature: the disk does not load.
  support::WriteFileRange(image, second_ebr * 512 + 0x1FE, Bytes{0, 0});
  FileDisk disk(image);
  DiskLayout layout(disk);
  // This EBR is properly linked and lies inside the extended partition, so a missing signature is
  // damage and fails the load, unlike the stray link above, which just ends the chain.
  EXPECT_TRUE(layout.Load().Is(ErrorCode::kTableUnsigned));
  // Nor does a sector 0 without its signature.
  support::WriteFileRange(image, 0x1FE, Bytes{0, 0});
  // The second EBR is still unsigned at this point, so getting this error shows that sector 0 is
  // judged before the chain. The same layout and disk are used again, so `Load` has to read the
  // sectors afresh.
  EXPECT_TRUE(layout.Load().Is(ErrorCode::kSectorZeroUnsigned));
  EXPECT_EQ(disk.writes, 0u);
}

}  // namespace
}  // namespace Fdisk::Mbr
