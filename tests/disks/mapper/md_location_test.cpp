/*
 * Checks how MDLocation turns member records into a device, using small in-memory disks filled
 * with random bytes. The fixture owns four disks and a map from key to disk; a test picks the
 * records, and Make hands them over with the whole map, so a record's role and key decide what
 * part a disk plays. Requests then go through GetSimpleDisk, and the outcome is judged by the
 * errors, the raw bytes of the disks or the sub-disks of the plex.
 */
#include "disks/mapper/md_location.h"

#include "support/errors.h"
#include "support/file_tree.h"
#include "support/test_disk.h"

namespace Fdisk {
namespace {

using support::ErrorOf;
using support::FailedWith;
using support::Succeeded;

// Clones point at the same int, so messages heard by a clone and by its source add up in one
// count. The int is not owned and must outlive them all.
struct Counter final : MDLocation::MessageReceiver {
  explicit Counter(int& count) : count(&count) {}
  void Receive(const DM::Message* message) override {
    ASSERT_NE(message, nullptr);
    ++*count;
  }
  std::unique_ptr<MessageReceiver> Clone() const override {
    return std::make_unique<Counter>(*count);
  }
  int* count;
};

// Member disks under the keys 1 .. n, each of 64 sectors whose data start at sector 16.
class MdLocation : public testing::Test {
 protected:
  MdLocation() {
    for (uint32_t key = 1; key <= 4; ++key) {
      disks_.push_back(
          std::make_unique<support::MemoryDisk>(support::RandomContent(64 * 512, key)));
      map_[key] = disks_.back().get();
    }
  }

  static MdMemberRecord Member(int32_t role, uint32_t key) {
    return {.role = role, .member_key = key, .size = 64, .data_offset = 16, .data_size = 48};
  }

  // The size is what the level leaves for data: three disks give 48 sectors at level 1, 144 at
  // level 0 and 96 at level 5.
  std::unique_ptr<MDLocation> Make(uint32_t raid_disks, uint32_t level,
                                   std::vector<MdMemberRecord> members, uint32_t layout = 0,
                                   int* heard = nullptr) {
    const uint64_t size = level == 1 ? 48 : 48 * (raid_disks - (level == 0 ? 0 : 1));
    return std::make_unique<MDLocation>(raid_disks, size, level, map_, std::move(members), 8, 512,
                                        layout,
                                        heard ? std::make_unique<Counter>(*heard) : nullptr);
  }

  // Owns the disks that map_ only points to; key k is at index k - 1.
  std::vector<std::unique_ptr<support::MemoryDisk>> disks_;
  DM::MemberDisks map_;
};

TEST_F(MdLocation, WritesEveryCopyOfAMirrorAndLeavesOutMembersWithoutARole) {
  auto location = Make(2, 1, {Member(1, 2), Member(-1, 3), Member(0, 1)});
  // The record without a role was passed second, so its place at the front shows that the records
  // were reordered.
  EXPECT_EQ(location->GetMembers().front().role, -1);
  EXPECT_EQ(location->GetDevice().GetDeviceMapper().GetPlextor().GetPlexes().size(), 2u);
  const Bytes data = support::RandomContent(2 * 512, 9);
  const Bytes spare = disks_[2]->bytes;
  // Sectors 46 and 47 are the last of the 48; behind the data offset of 16 they land on 62 and 63,
  // the end of each member.
  ASSERT_TRUE(Succeeded(location->GetSimpleDisk()->Write(46, data)));
  for (const uint32_t key : {1u, 2u}) {
    EXPECT_TRUE(std::ranges::equal(ConstByteSpan(disks_[key - 1]->bytes).subspan(62 * 512), data))
        << "member " << key;
  }
  EXPECT_EQ(disks_[2]->bytes, spare);
  // One sector further, the write would end at 49, past the array's 48.
  EXPECT_TRUE(FailedWith(location->GetSimpleDisk()->Write(47, data), ErrorCode::kOutsideRun));
  EXPECT_EQ(location->GetGeometry(), (ChsAddress{.sector = 4, .head = 2, .cylinder = 5}));
}

TEST_F(MdLocation, GivesEveryColumnItsPlaceAndLeavesSparesOut) {
  // With three disks the roles are 0 to 2, so role 3 is a spare, and role 1 has no record at all.
  auto location = Make(3, 5, {Member(3, 4), Member(2, 3), Member(0, 1)});
  const auto& plexes = location->GetDevice().GetDeviceMapper().GetPlextor().GetPlexes();
  ASSERT_EQ(plexes.size(), 1u);
  const auto& plex = static_cast<const DM::SimplePlex&>(*plexes.begin()->second);
  std::vector<std::pair<uint32_t, uint32_t>> columns;  // (column, failed)
  for (const DM::SubDiskDescriptor& sub_disk : plex.GetSubDisks()) {
    columns.emplace_back(sub_disk.column, sub_disk.failed);
    EXPECT_EQ(sub_disk.length, 48u);
    if (!sub_disk.failed) {
      EXPECT_EQ(sub_disk.offset, 16u);
    }
  }
  EXPECT_EQ(columns, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 0}}));
  const Bytes spare = disks_[3]->bytes;
  Bytes buffer(96 * 512);
  // Sectors 8 to 15 belong to role 1 under layout 0, so the read succeeds only if they are rebuilt
  // from roles 0 and 2.
  ASSERT_TRUE(Succeeded(location->GetSimpleDisk()->Read(0, buffer)));
  // Without role 1 the array takes no writes: its member would come back as current.
  EXPECT_TRUE(
      FailedWith(location->GetSimpleDisk()->Write(0, buffer), DM::ErrorCode::kStaleNotKept));
  EXPECT_EQ(disks_[3]->bytes, spare);
}

TEST_F(MdLocation, RefusesMembersAndLayoutsThatItCannotPlace) {
  EXPECT_TRUE(FailedWith(ErrorOf([&] {
                           Make(2, 1, {Member(0, 1), Member(1, 9)});
                         }),
                         ErrorCode::kNoMdMember));
  // A record whose key has no disk is refused even where parity could stand in; a role with no
  // record is accepted as a failed column.
  EXPECT_TRUE(FailedWith(ErrorOf([&] {
                           Make(3, 5, {Member(0, 9), Member(1, 2)});
                         }),
                         ErrorCode::kNoMdMember));
  EXPECT_TRUE(FailedWith(ErrorOf([&] {
                           Make(3, 5, {Member(0, 1), Member(1, 2)}, 4);
                         }),
                         DM::ErrorCode::kUnknownLayout));
  // The layout number that level 5 refuses does not matter to a mirror.
  EXPECT_NO_THROW(Make(2, 1, {Member(0, 1), Member(1, 2)}, 4));
  // A spare need not be there.
  EXPECT_NO_THROW(Make(2, 0, {Member(0, 1), Member(1, 2), Member(2, 9)}));
}

TEST_F(MdLocation, TellsItsReceiverOfEachFailedRequestWhileACopyLives) {
  int heard = 0;
  auto location = Make(3, 5, {Member(0, 1), Member(1, 2), Member(2, 3)}, 1, &heard);
  std::unique_ptr<PortionLocation> copy = location->Clone();
  SimpleDisk* device = copy->GetSimpleDisk();
  EXPECT_EQ(device, location->GetSimpleDisk());
  // The device pointer came from the copy and must keep working once the original is gone.
  location.reset();

  // Index 1 is key 2, which holds role 1. The reads still succeed because the chunk is rebuilt
  // from the other two members.
  disks_[1]->fails = [](IoCode, uint64_t, uint64_t) { return true; };
  Bytes buffer(512);
  ASSERT_TRUE(Succeeded(device->Read(0, buffer)));  // Right-asymmetric: chunk 0 lies on role 1.
  EXPECT_EQ(heard, 1);
  ASSERT_TRUE(Succeeded(device->Read(0, buffer)));  // The member is now failed for good.
  EXPECT_EQ(heard, 1);

  struct Visitor : LocationVisitor {
    void Visit(MDLocation&) override { ++visits; }
    int visits = 0;
  } visitor;
  copy->Accept(visitor);
  EXPECT_EQ(visitor.visits, 1);
}

}  // namespace
}  // namespace Fdisk
