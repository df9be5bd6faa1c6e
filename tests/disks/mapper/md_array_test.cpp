// md arrays cut from a file-system image by a script written from md's published layouts, read and
// written through the device mapper, and judged by the script and by e2fsck.
#include <random>

#include "disks/mapper/md_location.h"
#include "md_arrays_script.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace Fdisk {
namespace {

using support::FailedWith;
using support::Path;
using support::Succeeded;

constexpr uint64_t kImageSize = 3 << 20;  // Whole stripes of every shape.
constexpr uint64_t kDataOffset = 2048;    // Sectors: 1 MiB, behind a version-1.2 superblock.
constexpr uint32_t kFirstKey = 10;

struct MdCase {
  uint32_t level;
  uint32_t layout;  // md's number.
  uint32_t chunk;
  uint32_t members;
};

std::ostream& operator<<(std::ostream& stream, const MdCase& shape) {
  return stream << "raid" << shape.level << "_layout" << shape.layout << "_chunk" << shape.chunk
                << "_n" << shape.members;
}

std::vector<MdCase> Cases(bool with_striped) {
  std::vector<MdCase> cases;
  for (const uint32_t chunk : {8u, 128u}) {
    for (const uint32_t members : {3u, 4u}) {
      if (with_striped) cases.push_back({0, 0, chunk, members});
      cases.push_back({1, 0, chunk, members});
      cases.push_back({4, 0, chunk, members});
      for (uint32_t layout = 0; layout < 4; ++layout) cases.push_back({5, layout, chunk, members});
    }
  }
  return cases;
}

// The md parity member of a stripe, told here without the code under test.
uint32_t ParityMember(const MdCase& shape, uint64_t stripe) {
  const uint32_t n = shape.members;
  if (shape.level == 4) return n - 1;
  const auto turn = static_cast<uint32_t>(stripe % n);
  return shape.layout == 0 || shape.layout == 2 ? n - 1 - turn : turn;
}

class MdArray : public testing::TestWithParam<MdCase> {
 protected:
  static void SetUpTestSuite() {
    image_folder_ = new support::ScratchDir;
    support::MakeVolume(*image_folder_ / "volume", support::VolumeType::kExt2, kImageSize,
                        support::SeededTree(31, 20, 120 * kKiB));
  }
  static void TearDownTestSuite() {
    delete image_folder_;
    image_folder_ = nullptr;
  }

  void SetUp() override {
    expected_ = support::ReadFile(Image());
    Script("split");
    for (uint32_t role = 0; role <= shape_.members; ++role) {
      if (role == shape_.members) {
        // A spare, which must take no part.
        support::WriteFile(Member(role), support::RandomContent(kDataOffset * 512 + kImageSize, 5));
      }
      auto disk = std::make_unique<support::FileDisk>(Member(role));
      disk->fails = [this, role](IoCode code, uint64_t first, uint64_t) {
        if ((code == IoCode::kRead || code == IoCode::kWrite) && first < kDataOffset) {
          ADD_FAILURE() << "member " << role << " was reached at sector " << first;
        }
        if (code == IoCode::kWrite && breaking_ == role) {
          if (writes_left_ == 0) return ++refused_writes_, true;
          --writes_left_;
        }
        return absent_ == role;
      };
      members_.push_back(std::move(disk));
    }
    data_size_ = members_[0]->sector_count() - kDataOffset;
    size_ = shape_.level == 0   ? data_size_ * shape_.members
            : shape_.level == 1 ? data_size_
                                : data_size_ * (shape_.members - 1);
  }

  Path Image() const { return *image_folder_ / "volume"; }
  Path Member(uint32_t role) const { return scratch_ / ("member" + std::to_string(role)); }

  // Runs the script over the members; for "check", against `image` with `absent` not looked at.
  testing::AssertionResult Script(const std::string& command, const Path& image = {},
                                  std::optional<uint32_t> absent = {}) {
    return mapper_test::MdArraysScript(
        command, {shape_.level, shape_.layout, shape_.chunk, shape_.members, kDataOffset},
        image.empty() ? Image() : image, scratch_.path(), absent);
  }

  // The array over all members but `absent`, with the spare among them.
  std::unique_ptr<MDLocation> Assemble(std::optional<uint32_t> absent = {}) {
    absent_ = absent;
    std::vector<MdMemberRecord> records;
    DM::MemberDisks disks;
    for (uint32_t role = 0; role <= shape_.members; ++role) {
      if (absent == role) continue;
      records.push_back({.role = static_cast<int32_t>(role),
                         .member_key = kFirstKey + role,
                         .size = members_[role]->sector_count(),
                         .data_offset = kDataOffset,
                         .data_size = data_size_});
      disks[kFirstKey + role] = members_[role].get();
    }
    std::ranges::reverse(records);
    return std::make_unique<MDLocation>(shape_.members, size_, shape_.level, disks,
                                        std::move(records), shape_.chunk, 512, shape_.layout,
                                        nullptr);
  }

  // The whole array, which holds the image and, unless it was written at random, passes e2fsck.
  testing::AssertionResult HoldsImage(MDLocation& location, const Bytes& image, bool check = true) {
    Bytes content(size_ * 512);
    if (const ErrorRef error = location.GetSimpleDisk()->Read(0, content)) {
      return testing::AssertionFailure() << error;
    }
    content.resize(image.size());
    if (content != image) return testing::AssertionFailure() << "the array differs from the image";
    if (!check) return testing::AssertionSuccess();
    const Path copy = scratch_ / "read";
    support::WriteFile(copy, content);
    return support::VolumeIsClean(copy, support::VolumeType::kExt2);
  }

  // Writes at random places and sizes through the array and into `expected_`; with `until_refused`
  // the first write that the array refuses, for a member that missed it, is the last.
  void WriteRandomly(MDLocation& location, uint64_t seed, bool until_refused = false) {
    std::mt19937_64 random(seed);
    const uint64_t stripe = uint64_t{shape_.chunk} * shape_.members;
    const uint64_t image_sectors = kImageSize / 512;
    for (int i = 0; i < 40; ++i) {
      const uint64_t count = 1 + random() % (3 * stripe);
      const uint64_t first = random() % (image_sectors - count);
      const Bytes data = support::RandomContent(count * 512, random());
      const ErrorRef error = location.GetSimpleDisk()->Write(first, data);
      if (until_refused && error) {
        ASSERT_TRUE(FailedWith(error, DM::ErrorCode::kStaleNotKept));
        // The other members took the refused write whole.
        std::ranges::copy(data, expected_.begin() + first * 512);
        return;
      }
      ASSERT_TRUE(Succeeded(error)) << "at " << first << " for " << count;
      std::ranges::copy(data, expected_.begin() + first * 512);
    }
    ASSERT_FALSE(until_refused) << "every write was taken";
  }

  static support::ScratchDir* image_folder_;
  const MdCase shape_ = GetParam();
  support::ScratchDir scratch_;
  Bytes expected_;
  std::vector<std::unique_ptr<support::FileDisk>> members_;
  std::optional<uint32_t> absent_;
  // A member that takes `writes_left_` more writes and then no more, though it still reads.
  std::optional<uint32_t> breaking_;
  uint64_t writes_left_ = 0;
  uint64_t refused_writes_ = 0;
  uint64_t data_size_ = 0;
  uint64_t size_ = 0;
};

support::ScratchDir* MdArray::image_folder_ = nullptr;

// Arrays that keep a second copy of their data.
class RedundantMdArray : public MdArray {};

TEST_P(MdArray, ReadsTheImageWithEveryMemberAndWithoutEachOne) {
  EXPECT_TRUE(HoldsImage(*Assemble(), expected_));
  if (shape_.level == 0) return;
  for (uint32_t absent = 0; absent < shape_.members; ++absent) {
    EXPECT_TRUE(HoldsImage(*Assemble(absent), expected_)) << "without member " << absent;
  }
}

TEST_P(MdArray, WritesAcrossChunksAndStripes) {
  auto array = Assemble();
  WriteRandomly(*array, 1);
  const Path expected = scratch_ / "expected";
  support::WriteFile(expected, expected_);
  EXPECT_TRUE(Script("check", expected));
  EXPECT_TRUE(HoldsImage(*array, expected_, false));
}

TEST_P(RedundantMdArray, RefusesEveryWriteWhileAMemberIsMissing) {
  const uint64_t stripe = uint64_t{shape_.chunk} * shape_.members;
  for (uint32_t absent = 0; absent < shape_.members; ++absent) {
    SCOPED_TRACE(testing::Message() << "without member " << absent);
    // The member would come back as current beside writes that it never saw.
    auto array = Assemble(absent);
    const Bytes data = support::RandomContent(3 * stripe * 512, 10 + absent);
    EXPECT_TRUE(
        FailedWith(array->GetSimpleDisk()->Write(stripe / 2, data), DM::ErrorCode::kStaleNotKept));
    EXPECT_TRUE(Script("check", {}, absent));
    EXPECT_TRUE(HoldsImage(*array, expected_, false));
  }
}

// Striping keeps no copy that a member missing at assembly would disagree with.
TEST_P(MdArray, AStripedArrayWithoutAMemberWritesTheOthers) {
  if (shape_.level != 0) return;
  auto array = Assemble(1);
  const Bytes data = support::RandomContent(uint64_t{shape_.chunk} * 512, 3);
  ASSERT_TRUE(Succeeded(array->GetSimpleDisk()->Write(0, data)));
  Bytes read(data.size());
  ASSERT_TRUE(Succeeded(array->GetSimpleDisk()->Read(0, read)));
  EXPECT_EQ(read, data);
}

TEST_P(RedundantMdArray, RefusesWritesOnceAMemberFailsOneWhileItIsWritten) {
  // The first member, which a mirror reads first, and the last.
  for (const uint32_t broken : {0u, shape_.members - 1}) {
    SCOPED_TRACE(testing::Message() << "member " << broken << " fails");
    expected_ = support::ReadFile(Image());
    ASSERT_TRUE(Script("split"));
    auto array = Assemble();
    breaking_ = broken;
    writes_left_ = 5;
    refused_writes_ = 0;
    members_[broken]->torn_sectors = 1;  // Of the write that fails, a sector lands.
    // The superblocks would still call the member current: the write that it missed fails, though
    // the others took it, and every later one fails before it reaches any member.
    WriteRandomly(*array, 20 + broken, true);
    ASSERT_GT(refused_writes_, 0u);
    const Bytes data(512, 0x5A);
    EXPECT_TRUE(FailedWith(array->GetSimpleDisk()->Write(0, data), DM::ErrorCode::kStaleNotKept));
    const Path expected = scratch_ / "expected";
    support::WriteFile(expected, expected_);
    EXPECT_TRUE(Script("check", expected, broken));
    EXPECT_TRUE(HoldsImage(*array, expected_, false));
    members_[broken]->torn_sectors = 0;
    breaking_.reset();
  }
}

TEST_P(RedundantMdArray, MendsSpoiledCopies) {
  // Spoils the copy of member 1 (a mirror), or the parity rows of every third stripe.
  const Bytes noise = support::RandomContent(uint64_t{shape_.chunk} * 512, 9);
  for (uint64_t stripe = 0; stripe * shape_.chunk < data_size_; stripe += 3) {
    const uint32_t role = shape_.level == 1 ? 1 : ParityMember(shape_, stripe);
    support::WriteFileRange(Member(role), (kDataOffset + stripe * shape_.chunk) * 512, noise);
  }
  ASSERT_FALSE(Script("check"));

  auto array = Assemble();
  DM::Plextor& plextor = array->GetDevice().GetDeviceMapper().GetPlextor();
  DM::FastPlextorIO& io = plextor.GetIO();
  const DM::Plexes& plexes = plextor.GetPlexes();
  if (shape_.level == 1) {
    std::set<uint32_t> targets;
    for (const auto& [id, plex] : plexes) targets.insert(id);
    targets.erase(plexes.begin()->first);
    EXPECT_TRUE(Succeeded(io.SynchronizePlexes(plexes.begin()->first, targets, size_)));
  } else {
    EXPECT_TRUE(Succeeded(io.RecalculateParity(plexes.begin()->first, size_)));
  }
  EXPECT_TRUE(Script("check"));
}

std::string CaseName(const testing::TestParamInfo<MdCase>& info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
}

INSTANTIATE_TEST_SUITE_P(Layouts, MdArray, testing::ValuesIn(Cases(true)), CaseName);
INSTANTIATE_TEST_SUITE_P(Layouts, RedundantMdArray, testing::ValuesIn(Cases(false)), CaseName);

}  // namespace
}  // namespace Fdisk
