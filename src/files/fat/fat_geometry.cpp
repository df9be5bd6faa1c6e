#include "files/fat/fat_geometry.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "runtime/base/byte_reader.h"

namespace fat {
namespace {

// A volume keeps one table or two; a boot sector that counts more describes none.
constexpr uint32_t kMaxFatCount = 2;
constexpr uint32_t kMaxFat12Clusters = 0xFF5;
constexpr uint32_t kMaxFat16Clusters = 0xFFF5;
constexpr uint32_t kMaxFat32Clusters = 0x0FFFFFEE;

void Require(bool condition) {
  if (!condition) throw Common::Error(FileError::kDamaged);
}

FatType SmallTypeFor(uint32_t cluster_count) {
  return cluster_count <= kMaxFat12Clusters ? FatType::kFat12 : FatType::kFat16;
}

void PlaceDataArea(Geometry& geometry, uint32_t total_sectors, uint32_t max_clusters) {
  const uint64_t start = geometry.SectorOfFat(geometry.fat_count) + geometry.root_sectors;
  Require(start < total_sectors);
  geometry.first_data_sector = static_cast<uint32_t>(start);
  geometry.cluster_count =
      (total_sectors - geometry.first_data_sector) / geometry.sectors_per_cluster;
  Require(geometry.cluster_count >= 1 && geometry.cluster_count <= max_clusters);
}

// Clusters that the table has no entry for are left unused.
void CutToTable(Geometry& geometry) {
  const uint64_t table_bits = uint64_t{geometry.fat_sectors} * geometry.sector_size * 8;
  const uint64_t described = table_bits / static_cast<uint32_t>(geometry.type) - kFirstCluster;
  geometry.table_cuts_clusters = described < geometry.cluster_count;
  geometry.cluster_count =
      static_cast<uint32_t>(std::min<uint64_t>(geometry.cluster_count, described));
}

void ReadFat32(const BootSector& boot, uint32_t total_sectors, Geometry& geometry) {
  Require(boot.version == 0 && boot.fat_sectors != 0);
  geometry.type = FatType::kFat32;
  geometry.fat_sectors = boot.fat_sectors;
  PlaceDataArea(geometry, total_sectors, kMaxFat32Clusters);
  CutToTable(geometry);

  geometry.root_cluster = boot.root_cluster;
  geometry.active_fat = boot.fat_flags & BootSector::kActiveFatMask;
  Require(geometry.IsCluster(geometry.root_cluster) && geometry.active_fat < geometry.fat_count);
  geometry.mirror_fats = (boot.fat_flags & BootSector::kNoMirroring) == 0;
  if (boot.fs_info_sector < geometry.reserved_sectors) {
    geometry.fs_info_sector = boot.fs_info_sector;
  }
}

void ReadFat12Or16(const BootSector& boot, uint32_t total_sectors, Geometry& geometry) {
  const uint32_t entries_per_sector = geometry.sector_size / sizeof(DirEntry);
  Require(boot.root_entries != 0 && boot.root_entries % entries_per_sector == 0);
  geometry.root_sectors = boot.root_entries / entries_per_sector;
  geometry.fat_sectors = boot.small_fat_sectors;
  geometry.mirror_fats = true;
  PlaceDataArea(geometry, total_sectors, kMaxFat16Clusters);
  geometry.type = SmallTypeFor(geometry.cluster_count);
  CutToTable(geometry);
  Require(SmallTypeFor(geometry.cluster_count) == geometry.type);
}

}  // namespace

Cluster Geometry::FirstClusterOf(const DirEntry& entry) const {
  const Cluster high = type == FatType::kFat32 ? entry.cluster_high.value() : 0;
  return high << 16 | entry.cluster_low;
}

void Geometry::SetFirstCluster(DirEntry& entry, Cluster cluster) const {
  entry.cluster_low = static_cast<uint16_t>(cluster);
  if (type == FatType::kFat32) entry.cluster_high = static_cast<uint16_t>(cluster >> 16);
}

Geometry ReadGeometry(ConstByteSpan boot_sector, uint32_t sector_size, uint64_t volume_sectors) {
  const auto boot = LoadRecord<BootSector>(boot_sector);
  // The signature in its last two bytes may be lost where every field still describes the volume,
  // as the checker reads it; such a sector must also name a media byte that writers write and fit
  // its partition, so that what another put there is not taken for one.
  const bool signed_sector =
      LoadRecord<le16>(boot_sector, BootSector::kSignatureOffset) == BootSector::kSignature;
  Require(signed_sector || boot.media == BootSector::kFloppyMedia ||
          boot.media >= BootSector::kLowestMedia);
  // A signed sector whose first byte alone is no jump is read by its fields, as its checker reads
  // it; the mount holds it to a table that begins where those fields put it.
  const bool jumps =
      boot.jump[0] == BootSector::kNearJump || boot.jump[0] == BootSector::kShortJump;
  Require(jumps || signed_sector);
  Require(sector_size >= sizeof(FsInfo) && boot.bytes_per_sector == sector_size);
  Require(std::has_single_bit(boot.sectors_per_cluster));
  Require(boot.reserved_sectors != 0 && boot.fat_count >= 1 && boot.fat_count <= kMaxFatCount);

  Geometry geometry;
  geometry.sector_size = sector_size;
  geometry.sectors_per_cluster = boot.sectors_per_cluster;
  geometry.reserved_sectors = boot.reserved_sectors;
  geometry.fat_count = boot.fat_count;
  geometry.media = boot.media;
  geometry.jump_wrong = !jumps;
  const bool small_fat = boot.small_fat_sectors != 0;
  // FAT12 and FAT16 read the 16-bit count where it is set, FAT32 the 32-bit one.
  const bool by_small = small_fat ? boot.small_sector_count != 0 : boot.sector_count == 0;
  const uint32_t total_sectors =
      by_small ? boot.small_sector_count.value() : boot.sector_count.value();
  if (small_fat && by_small && boot.sector_count != 0 &&
      boot.sector_count != boot.small_sector_count) {
    geometry.large_count_passed_over = boot.sector_count;
  }
  if (small_fat) {
    ReadFat12Or16(boot, total_sectors, geometry);
  } else {
    ReadFat32(boot, total_sectors, geometry);
  }
  Require(geometry.first_data_sector <= volume_sectors);
  Require(signed_sector || total_sectors <= volume_sectors);
  geometry.stated_sectors = total_sectors;
  geometry.partition_sectors = volume_sectors;
  return geometry;
}

bool MayReadBootCopy(ConstByteSpan first_sector) {
  // A sector that holds anything belongs to whatever was put there since: a volume made over an
  // old FAT32 may leave its copy behind.
  return std::ranges::all_of(first_sector, [](uint8_t byte) { return byte == 0; });
}

bool BearsNoBootRecord(ConstByteSpan first_sector) {
  // A file system whose own record opens the volume and bears no boot signature, as XFS's
  // superblock, may have been made over an old FAT32 that left its copy in sector 6.
  constexpr std::string_view kOpeningMagics[] = {"XFSB"};
  for (const std::string_view magic : kOpeningMagics) {
    if (first_sector.size() >= magic.size() &&
        std::ranges::equal(first_sector.first(magic.size()), magic, {}, {},
                           [](char c) { return static_cast<uint8_t>(c); })) {
      return false;
    }
  }
  return first_sector.size() >= BootSector::kSignatureOffset + sizeof(le16) &&
         LoadRecord<le16>(first_sector, BootSector::kSignatureOffset) != BootSector::kSignature;
}

bool IsBootCopyOf(ConstByteSpan first_sector, ConstByteSpan copy) {
  constexpr size_t kSerialEnd = BootSector::kFat32SerialOffset + sizeof(le32);
  if (first_sector.size() < kSerialEnd || copy.size() < kSerialEnd) return false;
  const auto serial = [](ConstByteSpan sector) {
    return LoadRecord<le32>(sector, BootSector::kFat32SerialOffset).value();
  };
  // A sector without the signature of a boot sector is none; its jump or its version may be the
  // damaged byte where the copy of the same serial has a jump and the version that is read. A
  // later version that the copy shares is no damage but a volume that is not ours to read.
  const auto jumps = [](const BootSector& boot) {
    return boot.jump[0] == BootSector::kNearJump || boot.jump[0] == BootSector::kShortJump;
  };
  const auto boot = LoadRecord<BootSector>(first_sector);
  const auto copied = LoadRecord<BootSector>(copy);
  const bool marked =
      LoadRecord<le16>(first_sector, BootSector::kSignatureOffset) == BootSector::kSignature;
  return marked && jumps(copied) && serial(copy) != 0 && serial(copy) == serial(first_sector) &&
         (copied.version == boot.version || copied.version == 0);
}

Geometry ReadGeometryOfCopy(ConstByteSpan copy, uint32_t sector_size, uint64_t volume_sectors) {
  Geometry geometry = ReadGeometry(copy, sector_size, volume_sectors);
  // FAT12 and FAT16 keep no copy; a sector there that passes for one is their data.
  Require(geometry.type == FatType::kFat32 &&
          geometry.reserved_sectors > BootSector::kFat32CopySector);
  geometry.boot_copy_sector = BootSector::kFat32CopySector;
  return geometry;
}

}  // namespace fat
