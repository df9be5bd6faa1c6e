/*
 * Sends create, change and delete requests to the storage model's stage over disk images, then has
 * sfdisk or sgdisk read the image back, so that an independent tool judges the tables. Each test
 * makes two disks, aims its requests at disk 1 and compares the checksum of disk 2 at the end to
 * show that it was left alone. `Scan` has to run between the requests, since a refresh is what
 * gives a new portion the volume that the next request names.
 */
#include <gtest/gtest.h>

#include <regex>

#include "disks/model/scheme_constants.h"
#include "disks/requests/portion_operations.h"
#include "requests_fixture.h"
#include "support/gpt_tools.h"

namespace requests_test {
namespace {

constexpr uint64_t kSectors = 204800;
// A primary, an extended partition and one logical partition in it.
constexpr std::string_view kChained =
    "label: dos\nstart=2048,size=20480,type=83\nstart=24576,size=102400,type=5\n"
    "start=26624,size=20480,type=7\n";

struct Row {
  uint64_t start, size;
  std::string type;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& stream, const Row& row) {
  return stream << "{" << row.start << "+" << row.size << " " << row.type << "}";
}

// What sfdisk dumps of an image's partitions.
std::vector<Row> SfdiskRows(const Path& image) {
  const std::string dump = support::OutputOf({"sfdisk", "-d", image.string()});
  std::vector<Row> rows;
  // The type stays sfdisk's own text, so 0x0B reads as "b". The iterator refers to both the dump
  // and the expression, so both must be named objects that outlive the loop.
  const std::regex row(R"(start=\s*(\d+), size=\s*(\d+), type=(\w+))");
  for (std::sregex_iterator it(dump.begin(), dump.end(), row); it != std::sregex_iterator(); ++it) {
    rows.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), (*it)[3]});
  }
  return rows;
}

testing::AssertionResult SfdiskIsClean(const Path& image) {
  const support::CommandResult result = support::RunCommand({"sfdisk", "-V", image.string()});
  if (result.status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << result.out << result.err;
}

using support::SgdiskIsClean;

// First and last sector of each partition that sgdisk lists.
std::vector<std::pair<uint64_t, uint64_t>> SgdiskRows(const Path& image) {
  const std::string list = support::OutputOf({"sgdisk", "-p", image.string()});
  std::vector<std::pair<uint64_t, uint64_t>> rows;
  // The leading newline ties a match to the start of a row, whose first number, the partition's,
  // is not captured. The second sector is inclusive: 20480 sectors from 2048 end at 22527.
  const std::regex row(R"(\n\s+\d+\s+(\d+)\s+(\d+))");
  for (std::sregex_iterator it(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
    rows.emplace_back(std::stoull((*it)[1]), std::stoull((*it)[2]));
  }
  return rows;
}

class StageRequests : public RequestsTest {
 protected:
  Fdisk::Stage& stage() const { return Fdisk::Utility::GetStage(stage_); }
};

TEST_F(StageRequests, CreateChangeAndDeleteMbrPartitionsAsSfdiskSeesThem) {
  AddImage(ObjectId{1}, kSectors, kSfdisk, kChained);
  AddImage(ObjectId{2}, kSectors, kSfdisk, kChained);
  Scan();
  const uint64_t other = support::FileChecksum(images_[1]);

  // A second logical partition, made through the driver of the first partition's portion, on
  // whole cylinders of 16065 sectors.
  const Fdisk::NamedVars::VarContainer create =
      PartitionRequest(PieceAt(ObjectId{1}, 2048).portion, 32130, false);
  const Fdisk::IdResult created = stage().Create(create);
  ASSERT_TRUE(Succeeded(created.error));
  // The model makes no volume of its own for a new portion: the next refresh does.
  EXPECT_EQ(created.id, ObjectId{});
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  // The request covers sectors 64260 to 96390. The partition begins 63 sectors into it, at 64323,
  // and its size loses them: 32130 - 63 = 32067. The extended partition, which ended at 126976,
  // now ends with its last logical one: 96390 - 24576 = 71814.
  EXPECT_EQ(
      SfdiskRows(images_[0]),
      (std::vector<Row>{
          {2048, 20480, "83"}, {24576, 71814, "5"}, {26624, 20480, "7"}, {64323, 32067, "83"}}));
  EXPECT_TRUE(Balanced());
  EXPECT_EQ(disks_[0]->locks, 1);

  Scan();
  Fdisk::NamedVars::VarContainer change = Request();
  change.Set(keys::VolumeID, VolumeOf(PieceAt(ObjectId{1}, 64323).portion));
  // The new end, 64323 + 48132 = 112455, is again on a cylinder (7 * 16065) and lies past 96390,
  // where the extended partition ended after the create.
  change.Set(keys::Size, uint64_t{48132});
  change.Set(keys::Type, uint32_t{0x0B});
  // The volume names the portion: a portion that the caller names is not the one changed.
  const ObjectId named = PieceAt(ObjectId{1}, 2048).portion;
  change.Set(keys::PortionID, named);
  // Earlier steps may have counted already, so only the difference shows that this change tells
  // the disk exactly once.
  const int invalidated = disks_[0]->invalidated;
  ASSERT_TRUE(Succeeded(stage().Change(change)));
  // The caller's request comes back as it was passed: the portion found through the volume does
  // not replace the named one, and no `portion` entry is left behind.
  EXPECT_EQ(change.Get(keys::PortionID), named);
  EXPECT_FALSE(change.Has(keys::portion));
  EXPECT_EQ(SfdiskRows(images_[0])[0], (Row{2048, 20480, "83"}));
  EXPECT_EQ(disks_[0]->invalidated, invalidated + 1);
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  EXPECT_EQ(SfdiskRows(images_[0])[3], (Row{64323, 48132, "b"}));

  Scan();
  Fdisk::NamedVars::VarContainer remove = Request();
  const ObjectId doomed = VolumeOf(PieceAt(ObjectId{1}, 26624).portion);
  remove.Set(keys::VolumeID, doomed);
  ASSERT_TRUE(Succeeded(stage().Delete(remove)));
  // The volume leaves the model with the delete itself, without waiting for a `Scan`.
  EXPECT_FALSE(computer().GetVolumes().contains(doomed));
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  const std::vector<Row> rows = SfdiskRows(images_[0]);
  ASSERT_EQ(rows.size(), 3u);
  // With the first logical partition gone, the chain must still lead to the second, at its old
  // place and size.
  EXPECT_EQ(rows[2], (Row{64323, 48132, "b"}));

  EXPECT_EQ(support::FileChecksum(images_[1]), other);
  EXPECT_TRUE(Balanced());
  EXPECT_EQ(disks_[1]->locks, 0);
}

TEST_F(StageRequests, CreateChangeAndDeleteGptPartitionsAsSgdiskSeesThem) {
  AddImage(ObjectId{1}, kSectors, {"sgdisk", "-o", "-n", "1:2048:+10M", "-n", "2:32768:+10M"});
  AddImage(ObjectId{2}, kSectors, kSfdisk, kChained);
  Scan();
  const uint64_t other = support::FileChecksum(images_[1]);

  Fdisk::NamedVars::VarContainer create = Request();
  create.Set(keys::PortionID, PieceAt(ObjectId{1}, 2048).portion);
  create.Set(keys::DiskID, ObjectId{1});
  create.Set(keys::Start, uint64_t{65536});
  create.Set(keys::Size, uint64_t{20480});
  create.Set(keys::PartitionType, Fdisk::kGptBasicDataGuid);
  ASSERT_TRUE(Succeeded(stage().Create(create).error));
  EXPECT_TRUE(SgdiskIsClean(images_[0]));
  EXPECT_EQ(SgdiskRows(images_[0]), (std::vector<std::pair<uint64_t, uint64_t>>{
                                        {2048, 22527}, {32768, 53247}, {65536, 86015}}));

  Scan();
  Fdisk::NamedVars::VarContainer change = Request();
  change.Set(keys::VolumeID, VolumeOf(PieceAt(ObjectId{1}, 32768).portion));
  change.Set(keys::Start, uint64_t{40960});
  // The new place, 40960 to 45055, lies inside the old one, 32768 to 53247: one request both moves
  // and shrinks the partition.
  change.Set(keys::Size, uint64_t{4096});
  ASSERT_TRUE(Succeeded(stage().Change(change)));
  EXPECT_TRUE(SgdiskIsClean(images_[0]));
  EXPECT_EQ(SgdiskRows(images_[0])[1], (std::pair<uint64_t, uint64_t>{40960, 45055}));

  Scan();
  Fdisk::NamedVars::VarContainer remove = Request();
  remove.Set(keys::VolumeID, VolumeOf(PieceAt(ObjectId{1}, 2048).portion));
  ASSERT_TRUE(Succeeded(stage().Delete(remove)));
  EXPECT_TRUE(SgdiskIsClean(images_[0]));
  EXPECT_EQ(SgdiskRows(images_[0]),
            (std::vector<std::pair<uint64_t, uint64_t>>{{40960, 45055}, {65536, 86015}}));
  EXPECT_EQ(support::FileChecksum(images_[1]), other);
  EXPECT_TRUE(Balanced());
}

}  // namespace
}  // namespace requests_test
