/*
 * Clears whole disks through the stage's ClearDisk request and checks the outcome three ways: by
 * the portions and volumes that the model keeps, by checksums of the image files, and by what
 * sfdisk, sgdisk and parted say of them. Images have to be added and scanned before a request can
 * find their disks. Refused and failing requests must leave the model consistent and the locks
 * balanced. A separate test feeds a hand-made portion table to the functions that pick the
 * portions of one disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "disks/requests/portion_operations.h"
#include "requests_fixture.h"

namespace requests_test {
namespace {

// 131072 sectors of 512 bytes make an image of 64 MiB.
constexpr uint64_t kSectors = 131072;
// One primary partition and one logical partition at 26624, inside the extended one that covers
// 24576 to 65535. The extended partition is a container and is not counted, so this layout has two
// partitions.
constexpr std::string_view kChained =
    "label: dos\nstart=2048,size=20480,type=83\nstart=24576,size=40960,type=5\n"
    "start=26624,size=20480,type=7\n";
// Two partitions of 10 MiB each. AddImage appends the image path, which sgdisk takes last.
const support::Command kSgdisk = {"sgdisk", "-o", "-n", "1:2048:+10M", "-n", "2:32768:+10M"};

// parted takes the image before its commands.
support::Command PartedOn(const Path& image) {
  support::Command command = {"parted", "-s",      image.string(), "mklabel", "mac",
                              "mkpart", "primary", "hfs",          "2048s",   "20479s"};
  return command;
}

// Adds the request and the counts that the tests below share, including the dynamic-disk test at
// the end.
class ClearDisk : public RequestsTest {
 protected:
  ErrorRef Clear(ObjectId disk) {
    Fdisk::NamedVars::VarContainer request = Request();
    request.Set(keys::DiskID, disk);
    // ThrowIfError turns a returned error into an exception and ErrorOf catches it, so a failure
    // reaches the test as one value whether the request throws or returns it.
    return support::ErrorOf(
        [&] { ThrowIfError(Fdisk::Utility::GetStage(stage_).ClearDisk(request)); });
  }
  // Every volume of the computer stands on a portion that the manager holds.
  bool VolumesStandOnPortions() const {
    const Fdisk::PortionMap& top = computer().GetPSManager().GetTopLayer();
    for (const auto& [id, volume] : computer().GetVolumes()) {
      if (!top.contains(volume->GetVars().Get(keys::PortionID))) return false;
    }
    return true;
  }
  // Reserved pieces are free space and are left out. PiecesOn knows MBR, GPT and Apple locations,
  // so the raw portion of a cleared disk is not counted and the result is 0.
  size_t PartitionCount(ObjectId disk) const {
    size_t count = 0;
    for (const Piece& piece : PiecesOn(disk)) count += !piece.reserved;
    return count;
  }
};

TEST_F(ClearDisk, EmptiesMbrGptAndAppleDisksAndLeavesTheOthersAlone) {
  AddImage(ObjectId{1}, kSectors, kSfdisk, kChained);
  AddImage(ObjectId{2}, kSectors, kSgdisk);
  AddImage(ObjectId{3}, kSectors);
  // Disk 3 was added blank, since parted wants the path in the middle of its arguments. It has to
  // be partitioned before the scan.
  support::OutputOf(PartedOn(images_[2]));
  Scan();
  ASSERT_EQ(PartitionCount(ObjectId{1}), 2u);
  ASSERT_EQ(PartitionCount(ObjectId{2}), 2u);
  ASSERT_EQ(PartitionCount(ObjectId{3}), 2u);  // The map itself is an entry too.

  for (uint32_t cleared = 1; cleared <= 3; ++cleared) {
    std::vector<uint64_t> before = Checksums();
    ASSERT_TRUE(Succeeded(Clear(ObjectId{cleared}))) << cleared;
    std::vector<uint64_t> after = Checksums();
    // Compares the disks that are still to be cleared: clearing 1 must leave 2 and 3 as they were,
    // and clearing 2 must leave 3.
    for (uint32_t other = cleared + 1; other <= 3; ++other) {
      EXPECT_EQ(after[other - 1], before[other - 1]) << other << " after clearing " << cleared;
    }
    EXPECT_NE(after[cleared - 1], before[cleared - 1]);
    EXPECT_EQ(PartitionCount(ObjectId{cleared}), 0u);
    EXPECT_TRUE(VolumesStandOnPortions());
    EXPECT_TRUE(Balanced());
  }

  // What the independent tools find on the cleared disks.
  const support::CommandResult dos = support::RunCommand({"sfdisk", "-d", images_[0].string()});
  EXPECT_NE(dos.status, 0) << dos.out;
  const support::CommandResult gpt = support::RunCommand({"sgdisk", "-v", images_[1].string()});
  // It finds no table and makes an empty one in memory.
  EXPECT_NE(gpt.out.find("Creating new GPT entries"), std::string::npos) << gpt.out;
  // Sector 1 holds the primary GPT header and the last sector, 131071, its backup. Both must be
  // zero, or a tool could rebuild the table from the copy that is left.
  EXPECT_EQ(support::ReadFileRange(images_[1], 512, 512), Bytes(512));
  EXPECT_EQ(support::ReadFileRange(images_[1], (kSectors - 1) * 512, 512), Bytes(512));
  const support::CommandResult mac =
      support::RunCommand({"parted", "-s", images_[2].string(), "print"});
  EXPECT_EQ(mac.out.find("Partition Table: mac"), std::string::npos) << mac.out;
  // Only the whole disks remain, each with its volume.
  EXPECT_EQ(computer().GetVolumes().size(), 3u);
}

TEST_F(ClearDisk, AFailingWriteIsReportedAfterTheOtherDriversRan) {
  Fdisk::Computer& machine = computer();
  // Matches disk 1, because AddImage uses the disk's id as its interface target, and covers sector
  // 0 alone. Disk 2 has the same layout and must not be touched.
  machine.AddSimulatedError(
      {.type = Fdisk::HDInterfaceType::Ide, .target = 1},
      {.operation = 3, .first_sector = 0, .sector_count = 1, .kind = 0, .error_code = 0x1234});
  AddImage(ObjectId{1}, kSectors, kSfdisk, kChained);
  AddImage(ObjectId{2}, kSectors, kSfdisk, kChained);
  Scan();
  const std::vector<uint64_t> before = Checksums();
  const ErrorRef error = Clear(ObjectId{1});
  EXPECT_TRUE(error);
  EXPECT_EQ(Checksums()[1], before[1]);
  // Both partitions are still in the model after the failure, and the volumes still refer to
  // portions that exist.
  EXPECT_EQ(PartitionCount(ObjectId{1}), 2u);
  EXPECT_TRUE(VolumesStandOnPortions());
  EXPECT_TRUE(Balanced());
}

TEST_F(ClearDisk, RefusesWhatItCannotClearWithoutWriting) {
  AddImage(ObjectId{1}, kSectors, kSfdisk, kChained);
  Scan();
  const std::vector<uint64_t> before = Checksums();
  // The bare request names a stage and a computer but no disk. That is a missing field, while the
  // unknown disk 9 below passes that check and fails for want of a portion.
  EXPECT_TRUE(FailedWith(support::ErrorOf([&] {
                           ThrowIfError(Fdisk::Utility::GetStage(stage_).ClearDisk(Request()));
                         }),
                         Fdisk::NamedVars::ErrorCode::kRequiredMissing));
  EXPECT_TRUE(FailedWith(Clear(ObjectId{9}), Fdisk::ErrorCode::kNoPortion));
  EXPECT_EQ(Checksums(), before);
  EXPECT_TRUE(Balanced());
}

TEST(DiskCulling, PicksThePortionsOfOneDiskAndTheFirstRawPortion) {
  support::MemoryDisk device(Bytes(64 * 512));
  Fdisk::PortionMap table;
  // The id is read before the portion is moved into the table, as the moved-from object should not
  // be asked for it.
  const auto add = [&](std::unique_ptr<Fdisk::PortionLocation> location) {
    Fdisk::PSPortion portion(ObjectId{1}, std::move(location), false);
    const ObjectId id = portion.GetId();
    table.emplace(id, std::move(portion));
    return id;
  };
  const ObjectId a =
      add(std::make_unique<Fdisk::MbrLocation>(ObjectId{4}, 1, 8, 8, 1, 0x83, device));
  add(std::make_unique<Fdisk::MbrLocation>(ObjectId{5}, 1, 8, 8, 1, 0x83, device));
  const ObjectId raw = add(std::make_unique<Fdisk::RawLocation>(ObjectId{4}, device));
  add(std::make_unique<Fdisk::RawLocation>(ObjectId{4}, device));
  add(std::make_unique<Fdisk::MDLiveLocation>(9, 0));
  // Has extents on disks 5 and 4, so it belongs to the result for either disk, whichever extent
  // comes first.
  const ObjectId spread = add(std::make_unique<Fdisk::UnsupportedLocation>(
      ObjectId{5},
      std::vector<Fdisk::LocationExtentRecord>{{ObjectId{5}, 0, 1}, {ObjectId{4}, 0, 1}}));

  Fdisk::Operation::LayerByDiskCuller culler;
  const std::vector<ObjectId> on_four = culler.Cull(table, ObjectId{4});
  // The four are the MBR portion, both raw portions and the spread one. The MBR portion on disk 5
  // and the MD location are left out, and the order is that in which they were added.
  EXPECT_EQ(on_four.size(), 4u);
  EXPECT_EQ(on_four.front(), a);
  EXPECT_EQ(on_four.back(), spread);
  // A second call on the same culler must not add to the first result.
  EXPECT_EQ(culler.Cull(table, ObjectId{4}), on_four);
  EXPECT_TRUE(Fdisk::Operation::CullByDisk(table, ObjectId{7}).empty());
  const auto found = Fdisk::Operation::FindRawPortion(table, ObjectId{4});
  EXPECT_TRUE(found.found);
  // Disk 4 has two raw portions and the earlier one is returned. Disk 5 has portions but no raw
  // one, so nothing is found for it.
  EXPECT_EQ(found.portion, raw);
  EXPECT_FALSE(Fdisk::Operation::FindRawPortion(table, ObjectId{5}).found);
}

}  // namespace
}  // namespace requests_test

namespace requests_test {
namespace {

// The group's ids start at 10, so the disk being cleared is the one behind images_[0].
TEST_F(ClearDisk, ADynamicDiskLosesItsTableWithItsWholeGroupLocked) {
  AddDynamicGroup();
  ASSERT_GE(disks_.size(), 2u);
  Scan();
  const std::vector<uint64_t> before = Checksums();
  std::vector<Bytes> tables;
  // Keeps sector 0 of each member for the comparison after the clearing. Whole-image checksums
  // would be too strict, since the group's database may change on the other members.
  for (const Path& image : images_) tables.push_back(support::ReadFileRange(image, 0, 512));
  ASSERT_TRUE(support::Succeeded(Clear(ObjectId{10})));
  EXPECT_NE(Checksums()[0], before[0]);
  // The other members keep their partition tables; what the group's database says of the
  // removed member is the dynamic-disk driver's.
  for (size_t i = 1; i < images_.size(); ++i) {
    EXPECT_EQ(support::ReadFileRange(images_[i], 0, 512), tables[i]) << i;
  }
  // Exactly one lock on each member: the request must lock the whole group, and must not lock a
  // disk twice.
  for (const ImageDisk* disk : disks_) EXPECT_EQ(disk->locks, 1);
  EXPECT_TRUE(Balanced());
  EXPECT_TRUE(VolumesStandOnPortions());
  const support::CommandResult dos = support::RunCommand({"sfdisk", "-d", images_[0].string()});
  EXPECT_NE(dos.status, 0) << dos.out;
}

}  // namespace
}  // namespace requests_test
