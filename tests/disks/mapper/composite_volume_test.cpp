// Volumes of dynamic disks over several disks, read and written as one first-generation disk.
#include "disks/mapper/composite_volume.h"

#include <random>

#include "disks/holders/hooks.h"
#include "md_arrays_script.h"
#include "support/errors.h"
#include "support/machine/test_machine.h"
#include "support/volumes.h"

namespace Fdisk {
namespace {

using support::Path;
using support::Succeeded;

// The first sector is 100 times the disk number, so a start in an expected shape tells which disk
// the entry came from: 300 is disk 3. The default state 4 and flag 0 give a healthy entry; the
// cases pass other values to see when that changes.
LdmExtent Extent(uint32_t plex, uint32_t column, uint64_t offset, uint32_t disk, uint32_t state = 4,
                 uint32_t flag = 0) {
  return {.disk = ObjectId{disk},
          .first_sector = 100 * disk,
          .sector_count = 1000,
          .column_offset = offset,
          .plex = plex,
          .column = column,
          .plex_flag = flag,
          .disk_state = state};
}

// Takes the place of the lookup of the computer's own disks. Disk 1 becomes ordinal 21 with lock
// target 0x1001, so neither result can be mistaken for the disk number. Disk 9 is the one that
// cannot be identified.
std::optional<CompositeDiskIdentity> Identify(ObjectId disk) {
  if (disk == ObjectId{9}) return std::nullopt;
  return CompositeDiskIdentity{.ordinal = static_cast<uint32_t>(disk) + 20,
                               .lock_target = static_cast<uint32_t>(disk) + 0x1000};
}

// Size, stripe size and GUID are the same whatever the type, so the results differ by type and
// extents alone. The GUID's fields spell the bytes 1 to 16 from the most significant byte on:
// 0x01020304 must come out as 1, 2, 3, 4, not reversed as a plain copy on a little-endian machine
// would give.
CompositeDescriptor Describe(LdmVolType type, LdmLocation::Extents extents) {
  LdmLocation location(std::move(extents), nullptr);
  location.SetVolumeType(type);
  location.SetVolumeSize(5000);
  location.SetStripeSize(128);
  location.SetVolumeGuid(Guid{.Data1 = 0x01020304,
                              .Data2 = 0x0506,
                              .Data3 = 0x0708,
                              .Data4 = {9, 10, 11, 12, 13, 14, 15, 16}});
  return BuildCompositeDescriptor(location, Identify);
}

// Plex types, columns and entries (column, start, healthy) of a descriptor.
struct Shape {
  DM::PlexType type;
  DM::LayoutType layout;
  uint32_t columns;
  std::vector<std::tuple<uint32_t, uint64_t, bool>> entries;
  bool operator==(const Shape&) const = default;
};

// Keeps plexes and entries in the descriptor's order, so a comparison of shapes also checks the
// sorting.
std::vector<Shape> ShapeOf(const CompositeDescriptor& descriptor) {
  std::vector<Shape> shapes;
  for (const CompositePlex& plex : descriptor.plexes) {
    Shape shape{plex.type, plex.layout, plex.columns, {}};
    for (const CompositeEntry& entry : plex.entries) {
      shape.entries.emplace_back(entry.column, entry.start, entry.healthy);
    }
    shapes.push_back(shape);
  }
  return shapes;
}

TEST(CompositeDescriptor, HasAPlexBlockForEachPlexAndAnEntryForEachKey) {
  using enum DM::PlexType;
  // Plexes without parity are expected to carry this layout as well, though they place no parity
  // by it.
  constexpr auto kLeft = DM::LayoutType::kLeftAsymmetric;
  struct Case {
    const char* what;
    LdmVolType type;
    LdmLocation::Extents extents;
    std::vector<Shape> shape;
  };
  // The map keys do not follow the expected order. The spanned extents under keys 5, 6 and 7 have
  // column offsets 3000, 0 and 1000 and must come out by offset, as starts 200, 100, 100. Plexes
  // come out by plex number and entries by column. Of two extents with equal plex, column and
  // offset, the one under the larger key stays, and the extent of plex 0 gives no plex at all.
  const std::vector<Case> cases = {
      {"spanned",
       LdmVolType::Spanned,
       {{5, Extent(1, 0, 3000, 1)}, {6, Extent(1, 0, 0, 2)}, {7, Extent(1, 0, 1000, 1)}},
       {{kConcatenated, kLeft, 1, {{0, 200, true}, {0, 100, true}, {0, 100, true}}}}},
      {"RAID-5",
       LdmVolType::Raid5,
       {{1, Extent(1, 2, 0, 3)}, {2, Extent(1, 1, 0, 2)}, {3, Extent(1, 0, 0, 1)}},
       {{kRaid5,
         DM::LayoutType::kLeftSymmetric,
         3,
         {{0, 100, true}, {1, 200, true}, {2, 300, true}}}}},
      {"older RAID-5, one disk regenerating",
       LdmVolType::StripeSetWithParity,
       {{1, Extent(1, 0, 0, 1)}, {2, Extent(1, 1, 0, 2, 6)}},
       {{kRaid5, DM::LayoutType::kRightAsymmetric, 2, {{0, 100, true}, {1, 200, false}}}}},
      {"mirror",
       LdmVolType::Mirrored,
       {{1, Extent(2, 0, 0, 2)}, {2, Extent(1, 0, 0, 1, 4, 1)}},
       {{kConcatenated, kLeft, 1, {{0, 100, false}}}, {kConcatenated, kLeft, 1, {{0, 200, true}}}}},
      {"striped, a disk regenerating, a disk absent",
       LdmVolType::Striped,
       {{1, Extent(1, 0, 0, 1, 6)}, {2, Extent(1, 1, 0, 2, 5)}},
       {{kStriped, kLeft, 2, {{0, 100, true}, {1, 200, false}}}}},
      {"equal keys: the later one",
       LdmVolType::Simple,
       {{1, Extent(1, 0, 0, 1)}, {2, Extent(1, 0, 0, 2)}, {3, Extent(0, 0, 0, 3)}},
       {{kConcatenated, kLeft, 1, {{0, 200, true}}}}},
  };
  // Health depends on the type as well as on the state: state 6 makes a RAID-5 entry unhealthy but
  // leaves a striped one healthy. State 5 on the striped volume and plex flag 1 on the mirror both
  // make the entry unhealthy.
  for (const Case& test : cases) {
    EXPECT_EQ(ShapeOf(Describe(test.type, test.extents)), test.shape) << test.what;
  }

  // Three columns for three outcomes: disk 1 is identified, disk 9 is present but unknown to
  // Identify, and disk 3 has state 5.
  const CompositeDescriptor descriptor =
      Describe(LdmVolType::Striped,
               {{1, Extent(1, 0, 0, 1)}, {2, Extent(1, 1, 0, 9)}, {3, Extent(1, 2, 0, 3, 5)}});
  EXPECT_EQ(descriptor.volume_size, 5000u);
  EXPECT_EQ(descriptor.plexes[0].chunk_size, 128u);
  const auto& entries = descriptor.plexes[0].entries;
  EXPECT_EQ(std::pair(entries[0].disk, entries[0].lock_target), std::pair(21u, uint64_t{0x1001}));
  // An unidentified disk gets ordinal 0, which could also be a real disk, so the lock target 0
  // beside it is what tells the two apart. The absent disk below gets its own marker instead,
  // although Identify would have known it.
  EXPECT_EQ(std::pair(entries[1].disk, entries[1].lock_target), std::pair(0u, uint64_t{0}));
  EXPECT_EQ(std::pair(entries[2].disk, entries[2].lock_target),
            std::pair(kAbsentCompositeDisk, uint64_t{0}));
  EXPECT_EQ(descriptor.volume_guid,
            (disks::VolumeGuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  // No disk may answer to lock target 0, or the entries without a disk would resolve to one.
  EXPECT_EQ(FindStdDiskByLockTarget(0), nullptr);
}

// The image is 3 MiB, that is 6144 sectors of 512 bytes. The data offset and the chunk are counted
// in sectors.
constexpr uint64_t kImageSize = 3 << 20;
constexpr uint64_t kDataOffset = 2048;
constexpr uint32_t kChunk = 128;

struct VolumeCase {
  LdmVolType type;
  uint32_t md_level;  // The md array of the same layout, which the script cuts.
  // By md's numbering 2 is left-symmetric and 1 right-asymmetric, the layouts expected above for
  // the two RAID-5 types. A pair that disagrees would have the script cut members the mapper reads
  // in the wrong order.
  uint32_t md_layout;
  uint32_t members;
};

// Also makes the test names through CaseName, so it may print nothing but letters, digits and
// underscores. The type has to be in it, as the striped and the RAID-5 volume both have three
// members.
std::ostream& operator<<(std::ostream& stream, const VolumeCase& test) {
  return stream << "type" << static_cast<int>(test.type) << "_n" << test.members;
}

// Member files cut by the md script, attached as disks, and described as a dynamic-disk volume.
class CompositeVolume : public testing::TestWithParam<VolumeCase> {
 protected:
  // The order matters: the image is read into `expected_` and split before the member files can be
  // attached, and the disks are asked for their size after the machine is opened.
  void SetUp() override {
    support::MakeVolume(Image(), support::VolumeType::kExt2, kImageSize,
                        support::SeededTree(41, 20, 120 * kKiB));
    expected_ = support::ReadFile(Image());
    EXPECT_TRUE(Script("split"));
    for (uint32_t member = 0; member < case_.members; ++member) {
      devices_.push_back(&machine_.Attach(scratch_ / ("member" + std::to_string(member))));
    }
    machine_.Open();
    data_size_ = machine_.Disk(0).sector_count() - kDataOffset;
    // A mirror holds as much as one member, a striped volume the sum of all, and a parity volume
    // one member less: three members give twice `data_size_`, four give three times.
    size_ = case_.md_level == 1   ? data_size_
            : case_.md_level == 0 ? data_size_ * case_.members
                                  : data_size_ * (case_.members - 1);
  }

  Path Image() const { return scratch_ / "volume"; }

  // An empty path stands for the image made in SetUp; "check" is given the file with the changed
  // content instead.
  testing::AssertionResult Script(const std::string& command, const Path& image = {}) {
    return mapper_test::MdArraysScript(
        command, {case_.md_level, case_.md_layout, kChunk, case_.members, kDataOffset},
        image.empty() ? Image() : image, scratch_.path());
  }

  // Builds a new descriptor and mapper at each call, so failures noted by an earlier disk do not
  // carry over. With no absent member the comparison with an empty optional is false for all
  // members, and all get state 4.
  std::unique_ptr<CompositeVolumeFactory::DMStdDisk> Disk(std::optional<uint32_t> absent = {}) {
    LdmLocation::Extents extents;
    const bool mirror = case_.type == LdmVolType::Mirrored;
    for (uint32_t member = 0; member < case_.members; ++member) {
      // Keys fall as members rise (100, 99, 98), so the right order can come only from plex and
      // column. A mirror has one plex per member, all with column 0; the other types have one plex
      // with a column per member.
      extents[100 - member] = {.disk = ObjectId{machine_.Disk(member).GetOrdinal()},
                               .first_sector = kDataOffset,
                               .sector_count = data_size_,
                               .plex = mirror ? member + 1 : 1,
                               .column = mirror ? 0 : member,
                               .disk_state = absent == member ? 5u : 4u};
    }
    LdmLocation location(std::move(extents), nullptr);
    location.SetVolumeType(case_.type);
    location.SetVolumeSize(size_);
    location.SetStripeSize(kChunk);
    // The model's disks carry the ordinals of the local computer's disks.
    CompositeDescriptor descriptor = BuildCompositeDescriptor(location);
    return CompositeVolumeFactory::CreateDMStdDisk(CompositeVolumeFactory::Build(descriptor),
                                                   descriptor.volume_size, 512);
  }

  // Reads the whole volume in one request. With `check` the content also goes through a
  // file-system check, which makes sense only while the image is still the ext2 volume from SetUp.
  testing::AssertionResult Holds(disks::stddisk& disk, const Bytes& image, bool check) {
    Bytes content(size_ * 512);
    if (const ErrorRef error = disk.Read(0, content)) return testing::AssertionFailure() << error;
    // The volume may be larger than the image; what lies behind the image is not compared.
    content.resize(image.size());
    if (content != image) return testing::AssertionFailure() << "the volume differs";
    if (!check) return testing::AssertionSuccess();
    const Path copy = scratch_ / "read";
    support::WriteFile(copy, content);
    return support::VolumeIsClean(copy, support::VolumeType::kExt2);
  }

  const VolumeCase case_ = GetParam();
  support::TestMachine machine_;
  // Refers into `machine_`, which therefore has to be declared first.
  const support::ScratchDir& scratch_ = machine_.scratch();
  std::vector<support::TestMachine::Device*> devices_;
  // What the volume should hold; a test that writes to the disk has to make the same change here.
  Bytes expected_;
  uint64_t data_size_ = 0;
  uint64_t size_ = 0;
};

TEST_P(CompositeVolume, ReadsAndWritesAsOneDisk) {
  auto disk = Disk();
  EXPECT_EQ(disk->sector_count(), size_);
  // The geometry holds the highest values, not counts: 255 heads give head 254. The cylinder is
  // that of the last sector: 16065 sectors still end in cylinder 0, one more reaches cylinder 1.
  EXPECT_EQ(disk->geometry(),
            (ChsAddress{.sector = 63, .head = 254, .cylinder = (size_ - 1) / 255 / 63}));
  EXPECT_TRUE(Holds(*disk, expected_, true));

  std::mt19937_64 random(7);
  for (int i = 0; i < 30; ++i) {
    // With three members this gives 1 to 1152 sectors, so writes range from a part of one chunk to
    // several stripes. The start is then chosen so that the write ends inside the image and
    // `expected_` can be changed alike.
    const uint64_t count = 1 + random() % (3 * kChunk * case_.members);
    const uint64_t first = random() % (kImageSize / 512 - count);
    const Bytes data = support::RandomContent(count * 512, random());
    ASSERT_TRUE(Succeeded(disk->Write(first, data)));
    std::ranges::copy(data, expected_.begin() + first * 512);
  }
  Bytes outside(512);
  // `size_` is the first sector behind the volume.
  EXPECT_TRUE(support::FailedWith(disk->RawIo(IoCode::kRead, size_, outside.data(), 1),
                                  DeviceError::kOutsideDevice));
  const Path written = scratch_ / "written";
  support::WriteFile(written, expected_);
  EXPECT_TRUE(Script("check", written));
  // No file-system check here, since the random writes have overwritten its structures.
  EXPECT_TRUE(Holds(*disk, expected_, false));
}

// Volumes that keep a second copy of their data.
class RedundantCompositeVolume : public CompositeVolume {};

TEST_P(RedundantCompositeVolume, ServesWithoutAnyOneMemberAndNeverGuessesASector) {
  int asked = 0;
  disks::SetDiskErrorHook([&](auto...) {
    // The hook must not be reached: a sector has to come from the other members, not from a skip
    // that a user granted.
    ++asked;
    return disks::HookAnswer::kSkip;
  });
  for (uint32_t absent = 0; absent < case_.members; ++absent) {
    EXPECT_TRUE(Holds(*Disk(absent), expected_, true)) << "without member " << absent;
  }
  // A member whose sectors fail is passed over for the others, not read as zeros.
  devices_[0]->FailSectors(platform::memory::Transfers::kReads, kDataOffset + 10, 300);
  auto disk = Disk();
  EXPECT_TRUE(Holds(*disk, expected_, true));
  EXPECT_EQ(asked, 0);
  // Shows that the failing sectors were really met. For the mirror this is the plex on member 0,
  // for the parity types the single plex.
  const DM::Plex& first = *disk->GetDeviceMapper().GetPlextor().GetPlexes().begin()->second;
  EXPECT_NE(first.GetIO()->GetStatus(), DM::PlexStatus::kHealthy);
  // The hook refers to the local `asked`, so it is taken out before that goes.
  disks::SetDiskErrorHook({});
}

TEST(SpannedVolume, JoinsItsPiecesInColumnOrder) {
  support::TestMachine machine;
  const Path image = machine.scratch() / "volume";
  support::MakeVolume(image, support::VolumeType::kExt2, kImageSize,
                      support::SeededTree(43, 20, 120 * kKiB));
  Bytes expected = support::ReadFile(image);
  // Three pieces of 3072, 2048 and 1024 sectors, each behind 100 sectors of its own on its disk.
  constexpr uint64_t kLead = 100;
  const std::vector<uint64_t> sizes = {3072, 2048, 1024};
  std::vector<uint64_t> offsets;
  // Running sums: the pieces start at 0, 3072 and 5120 and end at 6144, the size of the image.
  for (uint64_t offset = 0; const uint64_t size : sizes) {
    offsets.push_back(offset);
    offset += size;
  }
  for (size_t piece = 0; piece < sizes.size(); ++piece) {
    Bytes content = support::RandomContent(kLead * 512, piece);
    content.insert(content.end(), expected.begin() + offsets[piece] * 512,
                   expected.begin() + (offsets[piece] + sizes[piece]) * 512);
    const Path file = machine.scratch() / ("piece" + std::to_string(piece));
    support::WriteFile(file, content);
    machine.Attach(file);
  }
  machine.Open();

  LdmLocation::Extents extents;
  for (uint32_t piece = 0; piece < sizes.size(); ++piece) {
    // The keys fall again, so the column offset decides the order. State 3 has to count as usable
    // too.
    extents[10 - piece] = {.disk = ObjectId{machine.Disk(piece).GetOrdinal()},
                           .first_sector = kLead,
                           .sector_count = sizes[piece],
                           .column_offset = offsets[piece],
                           .plex = 1,
                           .disk_state = 3};
  }
  LdmLocation location(std::move(extents), nullptr);
  location.SetVolumeType(LdmVolType::Spanned);
  location.SetVolumeSize(kImageSize / 512);
  CompositeDescriptor descriptor = BuildCompositeDescriptor(location);
  auto disk = CompositeVolumeFactory::CreateDMStdDisk(CompositeVolumeFactory::Build(descriptor),
                                                      descriptor.volume_size, 512);
  Bytes content(kImageSize);
  ASSERT_TRUE(Succeeded(disk->Read(0, content)));
  EXPECT_EQ(content, expected);
  const Path copy = machine.scratch() / "read";
  support::WriteFile(copy, content);
  EXPECT_TRUE(support::VolumeIsClean(copy, support::VolumeType::kExt2));

  // Writes across the joins land in the right piece at the right place.
  const Bytes data = support::RandomContent(3000 * 512, 44);
  // Covers sectors 2500 to 5499: the last 572 of the first piece, all 2048 of the second and the
  // first 380 of the third.
  ASSERT_TRUE(Succeeded(disk->Write(2500, data)));
  std::ranges::copy(data, expected.begin() + 2500 * 512);
  for (size_t piece = 0; piece < sizes.size(); ++piece) {
    const Bytes stored =
        support::ReadFileRange(machine.Image(piece), kLead * 512, sizes[piece] * 512);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin() + offsets[piece] * 512))
        << "piece " << piece;
    // The lead-in is made again from the same seed. A write that left out `first_sector` would
    // show here.
    EXPECT_EQ(support::ReadFileRange(machine.Image(piece), 0, kLead * 512),
              support::RandomContent(kLead * 512, piece))
        << "before piece " << piece;
  }
}

std::string CaseName(const testing::TestParamInfo<VolumeCase>& info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
}

constexpr VolumeCase kMirrored{LdmVolType::Mirrored, 1, 0, 2};
// Shared by both suites; the striped volume is missing from the redundant one, as it cannot do
// without a member.
constexpr VolumeCase kRaid5{LdmVolType::Raid5, 5, 2, 3};
constexpr VolumeCase kOlderRaid5{LdmVolType::StripeSetWithParity, 5, 1, 4};

INSTANTIATE_TEST_SUITE_P(Types, CompositeVolume,
                         testing::Values(VolumeCase{LdmVolType::Striped, 0, 0, 3}, kMirrored,
                                         kRaid5, kOlderRaid5),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Types, RedundantCompositeVolume,
                         testing::Values(kMirrored, kRaid5, kOlderRaid5), CaseName);

}  // namespace
}  // namespace Fdisk
