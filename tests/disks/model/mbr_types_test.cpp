#include "disks/model/mbr_types.h"

#include <string>

#include "disks/holders/partition_types.h"
#include "disks/model/disk.h"
#include "disks/model/model_time.h"
#include "platform/memory/manual_clock.h"
#include "support/errors.h"

namespace {

struct Predicate {
  const char* name;
  bool (*test)(uint32_t);
  std::vector<uint32_t> yes;
  std::vector<uint32_t> no;
};

TEST(MbrTypes, ClassifyTheTypeByte) {
  const Predicate predicates[] = {
      {"extended", Fdisk::IsExtendedPartitionType, {0x05, 0x0F, 0x85}, {0x91, 0x9B, 0xD5, 0x00}},
      {"fat",
       Fdisk::IsFatPartitionType,
       {0x01, 0x04, 0x06, 0x0E, 0x0B, 0x0C},
       {0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E, 0x07}},
      {"fat or ntfs", Fdisk::IsFatOrNtfsPartitionType, {0x07, 0x0C}, {0x17, 0x83}},
      {"fat32", Fdisk::IsFat32PartitionType, {0x0B, 0x0C}, {0x0E}},
      {"chs or ntfs", Fdisk::IsFat12Or16ChsOrNtfsType, {0x01, 0x04, 0x06, 0x07}, {0x0E}},
      {"lba", Fdisk::IsLbaPartitionType, {0x0C, 0x0E, 0x0F}, {0x0B, 0x05}},
      {"service",
       Fdisk::IsExtendedOrServiceType,
       {0x05, 0x0F, 0x12, 0x84, 0xA0, 0xDE, 0xFE},
       {0x85}},
      {"qnx", Fdisk::IsQnxPartitionType, {0x4D, 0x4E, 0x4F}, {0x4C}},
      {"foreign", Fdisk::IsForeignDiskType, {0x42, 0x44, 0x54, 0x55, 0xEE}, {0xEF}},
  };
  for (const Predicate& predicate : predicates) {
    for (const uint32_t type : predicate.yes)
      EXPECT_TRUE(predicate.test(type)) << predicate.name << " " << type;
    for (const uint32_t type : predicate.no)
      EXPECT_FALSE(predicate.test(type)) << predicate.name << " " << type;
  }
  EXPECT_TRUE(Fdisk::IsDataPartitionType(0x42, false));
  EXPECT_FALSE(Fdisk::IsDataPartitionType(0x42, true));
  for (const bool check : {false, true}) {
    EXPECT_FALSE(Fdisk::IsDataPartitionType(0x05, check));
    EXPECT_FALSE(Fdisk::IsDataPartitionType(0x00, check));
  }
  EXPECT_TRUE(Fdisk::IsSameFatFamily(0x06, 0x0E));
  EXPECT_TRUE(Fdisk::IsSameFatFamily(0x0B, 0x0C));
  EXPECT_FALSE(Fdisk::IsSameFatFamily(0x06, 0x0B));
  EXPECT_TRUE(Fdisk::IsSameFileSystemKind(0x06, 0x0B));
  EXPECT_FALSE(Fdisk::IsSameFileSystemKind(0x06, 0x07));
}

TEST(MbrTypes, NameTheTypes) {
  EXPECT_EQ(Fdisk::PartitionTypeName(0x0D), nullptr);
  EXPECT_EQ(std::string(Fdisk::PartitionTypeName(0xFF)), "Xenix BBT");
  EXPECT_EQ(std::string(Fdisk::PartitionTypeName(0xBC)), "Corvane Keepvault");
  EXPECT_EQ(std::string(Fdisk::PartitionTypeName(0x00)), "Unused");
  EXPECT_EQ(Fdisk::PartitionTypeName(0x100), nullptr);
  // Spelt as the holders spell them, which the listings show.
  const std::pair<uint32_t, std::string> kSpelt[] = {
      {0x04, "FAT16 (<32M)"},   {0x85, "Linux extended"},
      {0xBB, "Corvane hidden"}, {0xD5, "Multiuser DOS extended"},
      {0xFD, "Linux raid"},     {0xFE, "SpeedStor (>1024), LanStep, PS/2 IML"}};
  for (const auto& [type, name] : kSpelt) {
    EXPECT_EQ(Fdisk::PartitionTypeName(type), name) << type;
    EXPECT_EQ(disks::PartitionTypeName(static_cast<uint8_t>(type)), name) << type;
  }
}

TEST(ModelTime, CountsFileTimeFrom1601) {
  platform::memory::ManualClock clock;
  clock.SetUnixTimeMs(0);
  EXPECT_EQ(Fdisk::GetFileTime(), 116444736000000000u);
  clock.SetUnixTimeMs(1);
  EXPECT_EQ(Fdisk::GetFileTime(), 116444736000010000u);
  clock.SetUnixTimeMs(4'000'000'000'123);
  EXPECT_EQ(Fdisk::GetTimeMs(), 4'000'000'000'123u);
  EXPECT_EQ(Fdisk::GetTimeUs(), 4'000'000'000'123'000u);
}

TEST(DiskMissing, RefusesEveryTransferAndLocksFreely) {
  Fdisk::DiskMissing disk;
  Bytes sector(512);
  EXPECT_TRUE(
      support::FailedWith(disk.GetSimpleDisk()->IoOp(Fdisk::IoCode::kRead, 0, sector.data(), 1),
                          Fdisk::DeviceError::kAccessRefused));
  EXPECT_TRUE(support::Succeeded(disk.Lock()));
  EXPECT_TRUE(support::Succeeded(disk.Unlock()));
  EXPECT_EQ(disk.GetVars().Get(Fdisk::keys::HDInterfaceType), Fdisk::HDInterfaceType::Unknown);
  EXPECT_EQ(disk.GetVars().Get(Fdisk::keys::Model), "");
  struct Seen : Fdisk::DiskVisitor {
    void Visit(Fdisk::DiskMissing& /*disk*/) override { ++visits; }
    int visits = 0;
  } visitor;
  disk.Accept(visitor);
  EXPECT_EQ(visitor.visits, 1);
}

}  // namespace
