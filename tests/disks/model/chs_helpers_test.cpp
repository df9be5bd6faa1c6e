#include "disks/model/chs_helpers.h"

#include "disks/model/disk.h"

#include <array>

#include "support/test_disk.h"

namespace {

using Fdisk::ChsAlignLba;

constexpr ChsAddress kGeometry{.sector = 63, .head = 254, .cylinder = 1023};

TEST(ChsHelpers, ConvertsBetweenLbaAndAddress) {
  EXPECT_EQ(Fdisk::LbaToChs(62, kGeometry), (ChsAddress{.sector = 63, .head = 0, .cylinder = 0}));
  EXPECT_EQ(Fdisk::LbaToChs(63, kGeometry), (ChsAddress{.sector = 1, .head = 1, .cylinder = 0}));
  EXPECT_EQ(Fdisk::ChsToLba({.sector = 1, .head = 0, .cylinder = 1}, kGeometry), 16065u);
  EXPECT_FALSE(Fdisk::ChsIsValid({.sector = 0, .head = 0, .cylinder = 0}, kGeometry));
  EXPECT_FALSE(Fdisk::ChsIsValid({.sector = 1, .head = 0, .cylinder = 1024}, kGeometry));
}

struct AlignCase {
  uint32_t mode;
  uint64_t lba;
  bool moved;
  uint64_t result;
};

class ChsAlign : public testing::TestWithParam<AlignCase> {};

TEST_P(ChsAlign, MovesOrRefuses) {
  const AlignCase test = GetParam();
  constexpr ChsAddress kSmall{.sector = 63, .head = 254, .cylinder = 3};
  uint64_t lba = test.lba;
  EXPECT_EQ(ChsAlignLba(test.mode, lba, kSmall), test.moved);
  EXPECT_EQ(lba, test.result);
}

constexpr uint64_t kCylinder = 16065;
INSTANTIATE_TEST_SUITE_P(
    Modes, ChsAlign,
    testing::Values(
        AlignCase{5, 63, true, 126},  // Only a cylinder start stays.
        AlignCase{5, kCylinder, true, kCylinder}, AlignCase{2, 0, true, 0},
        AlignCase{2, 1, true, kCylinder}, AlignCase{3, 5, false, 5},
        AlignCase{3, kCylinder + 5, true, kCylinder - 1}, AlignCase{14, 100, false, 100},
        AlignCase{0, 3 * kCylinder + 7, false, 3 * kCylinder + 7}, AlignCase{0, 7, true, kCylinder},
        AlignCase{1, kCylinder + 9, true, kCylinder}, AlignCase{6, 0, true, kCylinder - 1},
        AlignCase{7, 100, true, 62}, AlignCase{7, 62, true, 62}, AlignCase{7, 10, false, 10},
        AlignCase{8, 10, false, 10}, AlignCase{8, kCylinder + 10, true, 10},
        AlignCase{9, 2 * kCylinder + 1, true, 3 * kCylinder + 1},
        AlignCase{9, 3 * kCylinder + 1, false, 3 * kCylinder + 1}, AlignCase{10, 1, true, 64},
        AlignCase{11, 1, false, 1}, AlignCase{12, 62, true, 63},
        AlignCase{12, 4 * kCylinder - 1, false, 4 * kCylinder - 1},
        AlignCase{13, kCylinder, true, 0}, AlignCase{13, 0, false, 0},
        AlignCase{13, kCylinder + 1, true, kCylinder}));

TEST(ChsHelpers, StepsAnAddressWithinTheGeometry) {
  ChsAddress address{.sector = 9, .head = 254, .cylinder = 1022};
  EXPECT_TRUE(Fdisk::ChsNextTrack(address, kGeometry));
  EXPECT_EQ(address, (ChsAddress{.sector = 1, .head = 0, .cylinder = 1023}));
  EXPECT_FALSE(Fdisk::ChsNextCylinder(address, kGeometry));
  EXPECT_EQ(address.cylinder, 1023u);
  address = {.sector = 5, .head = 0, .cylinder = 0};
  EXPECT_FALSE(Fdisk::ChsDecHead(address, kGeometry));
  EXPECT_EQ(address, (ChsAddress{.sector = 5, .head = 254, .cylinder = 0}));  // The head stays set.
  EXPECT_FALSE(Fdisk::ChsDecCylinder(address));
}

TEST(ChsHelpers, PacksAndUnpacksTheEntryBytes) {
  std::array<uint8_t, 4> group{0x80, 0, 0, 0};
  Fdisk::PackChs(group, {.sector = 63, .head = 254, .cylinder = 1023});
  EXPECT_EQ(group, (std::array<uint8_t, 4>{0x80, 0xFE, 0xFF, 0xFF}));
  ChsAddress address;
  EXPECT_TRUE(Fdisk::UnpackChs(address, group, true));
  EXPECT_EQ(address, (ChsAddress{.sector = 63, .head = 254, .cylinder = 1023}));

  Fdisk::PackChs(group, {.sector = 1, .head = 0, .cylinder = 1024});
  EXPECT_EQ(group, (std::array<uint8_t, 4>{0x80, 0x40, 0x01, 0x00}));
  EXPECT_TRUE(Fdisk::UnpackChs(address, group, false));
  EXPECT_EQ(address, (ChsAddress{.sector = 1, .head = 0, .cylinder = 1024}));
}

TEST(ChsHelpers, EntryBytesOfADiskKeepCylindersAbove1023) {
  support::MemoryDisk disk(Bytes(512));  // 255 heads, 63 sectors, cylinder 0.
  std::array<uint8_t, 4> group{0x07, 0, 0, 0};
  // Outside the geometry below cylinder 1024: cylinder 1023 takes its place.
  EXPECT_FALSE(Fdisk::PackChsForDisk(group, {.sector = 1, .head = 0, .cylinder = 5}, disk));
  EXPECT_EQ(group, (std::array<uint8_t, 4>{0x07, 0x00, 0xC1, 0xFF}));
  // Above it the address goes in as it is, unlike the encoder of the disk layer.
  EXPECT_TRUE(Fdisk::PackChsForDisk(group, {.sector = 1, .head = 0, .cylinder = 1024}, disk));
  EXPECT_EQ(group, (std::array<uint8_t, 4>{0x07, 0x40, 0x01, 0x00}));
  const disks::ChsBytes table = disks::EncodeChsForTable(1024 * 16065, disk.geometry());
  EXPECT_EQ(table, (disks::ChsBytes{.head = 0x00, .sector = 0xC1, .cylinder = 0xFF}));

  std::array<uint8_t, 4> entry{0x07, 0, 0, 0};
  EXPECT_TRUE(Fdisk::SetEntryChs(entry, 0, disk));
  EXPECT_EQ(entry, (std::array<uint8_t, 4>{0x07, 0x00, 0x01, 0x00}));
  EXPECT_FALSE(Fdisk::SetEntryChs(entry, 0, disk));
}

}  // namespace

namespace {

TEST(AdvancedLocus, DerivesCylindersAndEndsOnATrack) {
  const Fdisk::AdvancedLocus locus(63, 254, 3 * 16065 + 100);
  EXPECT_EQ(locus.geometry.cylinder, 3u);
  EXPECT_EQ(Fdisk::GetTrackAlignedEnd(locus), 3 * 16065 + 62u);
  EXPECT_EQ(Fdisk::GetTrackAlignedEnd(Fdisk::AdvancedLocus(63, 254, 125)), 125u);
  EXPECT_EQ(Fdisk::AdvancedLocus(0, 254, 1000).geometry.cylinder, 0u);
}

}  // namespace
