#include "disks/model/locations.h"

#include "disks/model/location_visitors.h"
#include "disks/model/scheme_constants.h"
#include "support/errors.h"
#include "support/test_disk.h"

namespace {

using Fdisk::ObjectId;

// Counts the visits of each kind.
class Census : public Fdisk::LocationVisitor {
 public:
  void Visit(Fdisk::MbrLocation&) override { ++seen[0]; }
  void Visit(Fdisk::GptLocation&) override { ++seen[1]; }
  void Visit(Fdisk::LdmLocation&) override { ++seen[2]; }
  void Visit(Fdisk::SFLocation&) override { ++seen[3]; }
  void Visit(Fdisk::RawLocation&) override { ++seen[4]; }
  void Visit(Fdisk::ApplePTLocation&) override { ++seen[5]; }
  void Visit(Fdisk::MDLiveLocation&) override { ++seen[7]; }
  void Visit(Fdisk::UnsupportedLocation&) override { ++seen[8]; }

  std::array<int, 9> seen{};
};

constexpr Fdisk::Guid kUnique = Fdisk::GuidFromText("01234567-89AB-CDEF-0123-456789ABCDEF");

TEST(Locations, EachKindCallsTheVisitOfItsKindOnce) {
  support::MemoryDisk disk(Bytes(64 * 512));
  std::vector<std::unique_ptr<Fdisk::PortionLocation>> locations;
  locations.push_back(std::make_unique<Fdisk::MbrLocation>(ObjectId{1}, 2, 3, 3, 2, 0x07, disk));
  locations.push_back(std::make_unique<Fdisk::GptLocation>(ObjectId{1}, 2, 3, kUnique,
                                                           Fdisk::kGptBasicDataGuid, disk));
  locations.push_back(std::make_unique<Fdisk::LdmLocation>(Fdisk::LdmLocation::Extents{}, nullptr));
  locations.push_back(std::make_unique<Fdisk::SFLocation>(ObjectId{1}, &disk));
  locations.push_back(std::make_unique<Fdisk::RawLocation>(ObjectId{1}, disk));
  locations.push_back(
      std::make_unique<Fdisk::ApplePTLocation>(ObjectId{1}, 2, 3, Fdisk::kAppleFreeTypeName, disk));
  locations.push_back(std::make_unique<Fdisk::MDLiveLocation>(9, 0));
  locations.push_back(std::make_unique<Fdisk::UnsupportedLocation>(
      ObjectId{1}, std::vector<Fdisk::LocationExtentRecord>{}));
  const std::array<size_t, 8> slots{0, 1, 2, 3, 4, 5, 7, 8};
  for (size_t i = 0; i < locations.size(); ++i) {
    const std::unique_ptr<Fdisk::PortionLocation> clone = locations[i]->Clone();
    for (Fdisk::PortionLocation* location : {locations[i].get(), clone.get()}) {
      Census census;
      location->Accept(census);
      std::array<int, 9> expected{};
      expected[slots[i]] = 1;
      EXPECT_EQ(census.seen, expected) << i;
      Fdisk::LocationVisitor nothing;
      location->Accept(nothing);
    }
  }
}

TEST(Locations, ClonesShareTheRunOrCopyIt) {
  support::MemoryDisk disk(Bytes(64 * 512));
  Fdisk::GptLocation gpt(ObjectId{4}, 10, 20, kUnique, Fdisk::kGptEfiSystemGuid, disk);
  EXPECT_EQ(gpt.Clone()->GetSimpleDisk(), gpt.GetSimpleDisk());
  EXPECT_EQ(gpt.GetGptId(), kUnique);
  EXPECT_EQ(gpt.GetTypeGuid(), Fdisk::kGptEfiSystemGuid);

  Fdisk::ApplePTLocation apple(ObjectId{4}, 10, 20, Fdisk::kAppleFreeTypeName, disk);
  const auto copy = apple.Clone();
  EXPECT_NE(copy->GetSimpleDisk(), apple.GetSimpleDisk());
  disk.bytes[12 * 512] = 0x77;
  Bytes sector(512);
  EXPECT_TRUE(support::Succeeded(copy->GetSimpleDisk()->Read(2, sector)));
  EXPECT_EQ(sector[0], 0x77);
  EXPECT_EQ(copy->GetSimpleDisk()->sector_count(), 20u);
}

TEST(Locations, MbrWritersChangeTheRecordButNotTheRun) {
  support::MemoryDisk disk(Bytes(64 * 512));
  Fdisk::MbrLocation mbr(ObjectId{1}, 8, 16, 18, 8, 0x83, disk);
  mbr.SetStart(30);
  mbr.SetSize(4);
  EXPECT_EQ(mbr.GetStart(), 30u);
  EXPECT_EQ(mbr.GetSize(), 4u);
  EXPECT_EQ(mbr.GetEntrySize(), 4u);
  EXPECT_EQ(mbr.GetSimpleDisk()->sector_count(), 16u);
  disk.bytes[8 * 512] = 0x42;
  Bytes sector(512);
  EXPECT_TRUE(support::Succeeded(mbr.GetSimpleDisk()->Read(0, sector)));
  EXPECT_EQ(sector[0], 0x42);
}

TEST(Locations, RawLocationNeedsAReadableSectorZero) {
  support::MemoryDisk disk(Bytes(1000 * 512));
  Fdisk::RawLocation raw(ObjectId{3}, disk);
  EXPECT_EQ(raw.GetSectorCount(), 1000u);
  EXPECT_EQ(disk.reads, 1u);
  EXPECT_EQ(raw.Clone()->GetSimpleDisk(), &disk);
  EXPECT_EQ(disk.reads, 1u);

  disk.fails = [](Fdisk::IoCode, uint64_t first, uint64_t) { return first == 0; };
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { Fdisk::RawLocation(ObjectId{3}, disk); }),
                                  support::kInjectedDiskError));
}

TEST(Locations, DummyHasNeitherDeviceNorVisits) {
  Fdisk::DummyLocation dummy;
  Fdisk::LocationVisitor visitor;
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { dummy.Accept(visitor); }),
                                  Fdisk::DeviceError::kUnsupportedRequest));
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { dummy.GetSimpleDisk(); }),
                                  Fdisk::DeviceError::kUnsupportedRequest));
  // So does a portion map indexed with an id that it does not hold.
  Fdisk::PortionMap layer;
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { (void)layer[ObjectId{5}]; }),
                                  Fdisk::DeviceError::kUnsupportedRequest));
  EXPECT_TRUE(layer.empty());
}

TEST(SchemeConstants, HoldThePublishedGuidsInEntryOrder) {
  const Fdisk::Guid reserved = Fdisk::kGptMsReservedGuid;
  EXPECT_EQ(uuid_text(reserved), "E3C9E316-0B5C-4DB8-817D-F92DF00215AE");
  EXPECT_EQ(BytesOf(reserved)[0], 0x16);  // The first group is little-endian.
  EXPECT_EQ(uuid_text(Fdisk::kGptLdmDataGuid), "AF9B60A0-1431-4F62-BC68-3311714A69AD");
  EXPECT_TRUE(Fdisk::kGptNullGuid.IsNil());
  EXPECT_EQ(Fdisk::CopyName32("Apple_Free")[10], '\0');
  const auto full = Fdisk::CopyName32("0123456789012345678901234567890123");
  EXPECT_EQ(full[31], '1');
  EXPECT_EQ(Fdisk::kApplePartitionTypeNames[8], Fdisk::kAppleFreeTypeName);
}

TEST(LocationVisitors, PickOutWholeDisksAndProtectiveEntries) {
  support::MemoryDisk disk(Bytes(2048 * 512));
  Fdisk::GetRawLocationVisitor raw;
  Fdisk::MbrLocation mbr(ObjectId{2}, 1, 100, 120, 1, 0xEE, disk);
  mbr.Accept(raw);
  EXPECT_FALSE(raw.found);
  Fdisk::RawLocation whole(ObjectId{2}, disk);
  whole.Accept(raw);
  EXPECT_TRUE(raw.found);
  EXPECT_EQ(raw.sector_count, 2048u);
  EXPECT_EQ(raw.disk, ObjectId{2});

  Fdisk::IsEfiTypeVisitor efi;
  mbr.Accept(efi);
  EXPECT_EQ(efi.kind, Fdisk::IsEfiTypeVisitor::Kind::kProtectiveMbr);
  EXPECT_EQ(efi.entry_size, 120u);
  Fdisk::MbrLocation fat(ObjectId{2}, 63, 100, 100, 63, 0x07, disk);
  fat.Accept(efi);
  EXPECT_EQ(efi.kind, Fdisk::IsEfiTypeVisitor::Kind::kNeither);
  EXPECT_EQ(efi.start, 63u);
  Fdisk::GptLocation nameless(ObjectId{2}, 34, 10, Fdisk::kGptNullGuid, Fdisk::kGptBasicDataGuid,
                              disk);
  nameless.Accept(efi);
  EXPECT_EQ(efi.kind, Fdisk::IsEfiTypeVisitor::Kind::kGptWithoutId);
  EXPECT_EQ(efi.entry_size, 0u);
  Fdisk::GptLocation named(ObjectId{2}, 34, 10, kUnique, Fdisk::kGptBasicDataGuid, disk);
  named.Accept(efi);
  EXPECT_EQ(efi.kind, Fdisk::IsEfiTypeVisitor::Kind::kNeither);
}

TEST(LocationVisitors, FlagRaidMembersAndListedEntries) {
  support::MemoryDisk disk(Bytes(2048 * 512));
  Fdisk::MbrLocation linux_entry(ObjectId{2}, 63, 100, 100, 63, 0x83, disk);
  Fdisk::MbrLocation raid_entry(ObjectId{2}, 200, 100, 100, 200, 0xFD, disk);
  Fdisk::PushUpPortion push;
  linux_entry.Accept(push);
  EXPECT_FALSE(push.flag);
  raid_entry.Accept(push);
  EXPECT_TRUE(push.flag);
  linux_entry.Accept(push);
  EXPECT_TRUE(push.flag);  // Only ever set.

  Fdisk::SkipFromList skip({{.start = 200, .size = 100, .disk = ObjectId{2}}});
  raid_entry.Accept(skip);
  EXPECT_TRUE(skip.flag);
  linux_entry.Accept(skip);
  EXPECT_FALSE(skip.flag);
  Fdisk::MbrLocation other_disk(ObjectId{3}, 200, 100, 100, 200, 0xFD, disk);
  other_disk.Accept(skip);
  EXPECT_FALSE(skip.flag);
}

}  // namespace
