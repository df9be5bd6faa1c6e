// A boot sector: BootParameterBlock | Fat32Parameters (FAT32 only) | ExtendedBootRecord | code.
#include "imaging/fat/boot_sector.h"

#include <bit>

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer::fat {
namespace {

constexpr uint32_t kMaxFat16Clusters = 65525;
constexpr uint8_t kFixedDiskMedia = 0xF8;
// The media bytes that writers put in a boot sector: a floppy's, and the fixed disk's and above.
constexpr uint8_t kFloppyMedia = 0xF0;
constexpr uint32_t kFsInfoSector = 1;
// Where the FAT32 boot programs of other systems go on; they check the signature there.
constexpr uint32_t kContinuationSectors[] = {2, 8, 12};
constexpr uint32_t kBackupSectors = 3;
// A volume keeps one table or two; a boot sector that counts more describes none that a reader of
// FAT would read.
constexpr uint32_t kMaxReadFatCount = 2;

struct Fat32Parameters {
  static constexpr uint16_t kActiveFatMask = 0x0F;
  static constexpr uint16_t kNotMirrored = 0x80;

  le32 fat_sectors;
  le16 flags;
  le16 version;
  le32 root_cluster;
  le16 fs_info_sector;
  le16 backup_boot_sector;
  uint8_t unused[12];
};
static_assert(sizeof(Fat32Parameters) == 28);

void Require(bool condition) {
  if (!condition) throw InvalidFileSystem();
}

uint32_t TotalSectorsOf(const BootParameterBlock& block, bool is_fat32) {
  const uint32_t small = block.small_sector_count;
  const uint32_t large = block.sector_count;
  if (is_fat32) return large != 0 ? large : small;
  return small != 0 ? small : large;
}

// Completes a layout whose other areas are known.
ParsedBootSector CountClusters(Layout layout, uint32_t total_sectors) {
  Require(layout.reserved_sectors != 0 && layout.fat_count != 0 &&
          layout.fat_count <= kMaxReadFatCount && layout.fat_sectors != 0);
  Require(layout.TotalSectors() < total_sectors);
  layout.clusters = (total_sectors - layout.GetFirstDataSector()) / layout.cluster_sectors;
  Require(layout.clusters != 0 &&
          layout.clusters <= (layout.is_fat32 ? kMaxFat32Clusters : kMaxFat16Clusters));
  if (layout.fat_sectors >= layout.GetMinFatSectors()) return {layout};

  const uint32_t bits = layout.EntryBits();
  layout.clusters = uint64_t{layout.fat_sectors} * kSectorSize * 8 / bits - kFirstStoredCluster;
  Require(layout.EntryBits() == bits);
  return {layout, true};
}

}  // namespace

bool HasBootSignatureOf(ConstByteSpan sector, bool is_fat32) {
  const auto block = LoadRecord<BootParameterBlock>(sector);
  return IsBootSector(sector) && block.bytes_per_sector == kSectorSize &&
         is_fat32 == (block.small_fat_sectors == 0);
}

bool IsJumplessBootSectorOf(ConstByteSpan sector, bool is_fat32) {
  const auto block = LoadRecord<BootParameterBlock>(sector);
  // FAT32 keeps a copy of its boot sector to read in place of a damaged one.
  return !is_fat32 && HasBootSignature(sector) && sector[0] != kNearJump &&
         sector[0] != kShortJump && block.bytes_per_sector == kSectorSize &&
         block.small_fat_sectors != 0;
}

bool IsUnsignedBootSectorOf(ConstByteSpan sector, bool is_fat32) {
  const auto block = LoadRecord<BootParameterBlock>(sector);
  return !HasBootSignature(sector) && (sector[0] == kNearJump || sector[0] == kShortJump) &&
         block.bytes_per_sector == kSectorSize && is_fat32 == (block.small_fat_sectors == 0) &&
         (block.media == kFloppyMedia || block.media >= kFixedDiskMedia);
}

ParsedBootSector ParseBootSector(ConstByteSpan sector, bool is_fat32, uint32_t partition_sectors) {
  const auto block = LoadRecord<BootParameterBlock>(sector);
  const auto fat32 = LoadRecord<Fat32Parameters>(sector, sizeof(block));
  const bool signed_sector = HasBootSignatureOf(sector, is_fat32);
  const bool jumpless = IsJumplessBootSectorOf(sector, is_fat32);
  Require(signed_sector || jumpless || IsUnsignedBootSectorOf(sector, is_fat32));
  // Read off the disk: a size that no cluster has is damage, not a fault of ours.
  Require(std::has_single_bit(uint32_t{block.sectors_per_cluster}) &&
          block.sectors_per_cluster <= kMaxClusterSectors);

  Layout layout{.is_fat32 = is_fat32,
                .reserved_sectors = block.reserved_sectors,
                .fat_count = block.fat_count,
                .cluster_sectors = block.sectors_per_cluster,
                .media = block.media};
  if (is_fat32) {
    layout.fat_sectors = fat32.fat_sectors;
    layout.active_fat = fat32.flags & Fat32Parameters::kActiveFatMask;
    layout.mirrored = (fat32.flags & Fat32Parameters::kNotMirrored) == 0;
    layout.root_cluster = fat32.root_cluster - kFirstStoredCluster;
  } else {
    Require(block.root_entries != 0 && block.root_entries % kEntriesPerSector == 0);
    layout.fat_sectors = block.small_fat_sectors;
    layout.root_sectors = block.root_entries / kEntriesPerSector;
  }
  ParsedBootSector parsed = CountClusters(layout, TotalSectorsOf(block, is_fat32));
  parsed.jump_wrong = jumpless;
  parsed.stated_sectors = TotalSectorsOf(block, is_fat32);
  if (!is_fat32 && block.small_sector_count != 0 && block.sector_count != 0 &&
      block.sector_count != block.small_sector_count) {
    parsed.large_count_passed_over = block.sector_count;
  }
  Require(layout.root_cluster < parsed.layout.clusters && layout.active_fat < layout.fat_count);
  // Without its signature or its jump, a sector is taken for the volume's only where all of it
  // fits: one that says more than its partition holds, or names a later version, describes none
  // of ours.
  if (!signed_sector) {
    Require(parsed.layout.TotalSectors() <= partition_sectors && (!is_fat32 || fat32.version == 0));
  }

  if (parsed.layout.TotalSectors() > partition_sectors) {
    // Named as the boot sector gives it, as the file backup names it; its table's entries are as
    // wide as the clusters that the boot sector counts make them, not those that fit.
    ErrorInSuperblock error(
        VolumeLargerThanPartition(TotalSectorsOf(block, is_fat32), partition_sectors));
    if (parsed.layout.EntryBits() == 12) error.options = fs_option::kFat12;
    throw error;
  }
  if (is_fat32 && fat32.version != 0) throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  return parsed;
}

uint16_t Fat32VersionOf(ConstByteSpan sector) {
  return LoadRecord<Fat32Parameters>(sector, sizeof(BootParameterBlock)).version;
}

ExtendedBootRecord& ExtendedRecordOf(ByteSpan sector, bool is_fat32) {
  return RecordAt<ExtendedBootRecord>(sector,
                                      BootCodeOffset(is_fat32) - sizeof(ExtendedBootRecord));
}

void BuildReservedArea(ByteSpan area, const BootCode& code, bool is_fat32) {
  GetBootCodeTemplate(area, code, is_fat32);
  if (!is_fat32) return;
  for (const uint32_t sector : kContinuationSectors) {
    if (sector >= area.size() / kSectorSize) break;
    StoreRecord<le16>(area, sector * kSectorSize + kBootSignatureOffset, kBootSignature);
  }
}

void StoreLayout(ByteSpan sector, const Layout& layout) {
  const uint32_t total = layout.TotalSectors();
  auto& block = RecordAt<BootParameterBlock>(sector);
  block.bytes_per_sector = kSectorSize;
  block.sectors_per_cluster = layout.cluster_sectors;
  block.reserved_sectors = layout.reserved_sectors;
  block.fat_count = layout.fat_count;
  block.root_entries = layout.root_sectors * kEntriesPerSector;
  block.small_sector_count = !layout.is_fat32 && total <= UINT16_MAX ? total : 0;
  block.media = kFixedDiskMedia;
  block.small_fat_sectors = layout.is_fat32 ? 0 : layout.fat_sectors;
  block.sector_count = total;

  if (layout.is_fat32) {
    auto& fat32 = RecordAt<Fat32Parameters>(sector, sizeof(block));
    const bool has_backup = layout.reserved_sectors >= kBackupBootSector + kBackupSectors;
    fat32.fat_sectors = layout.fat_sectors;
    fat32.flags = 0;
    fat32.version = 0;
    fat32.root_cluster = layout.root_cluster + kFirstStoredCluster;
    fat32.fs_info_sector = kFsInfoSector;
    fat32.backup_boot_sector = has_backup ? kBackupBootSector : 0;
  }

  ExtendedBootRecord& extended = ExtendedRecordOf(sector, layout.is_fat32);
  extended.drive = ExtendedBootRecord::kFirstHardDisk;
  extended.flags = 0;
  extended.signature = ExtendedBootRecord::kSignature;
  std::ranges::copy("FAT" + std::to_string(layout.EntryBits()) + "   ", extended.fs_name);
  StoreRecord<le16>(sector, kBootSignatureOffset, kBootSignature);
}

void FinishFat32ReservedArea(ByteSpan area, uint32_t free_clusters) {
  const uint32_t sectors = area.size() / kSectorSize;
  if (sectors > kFsInfoSector) {
    using ::fat::FsInfo;
    StoreRecord(area, kFsInfoSector * kSectorSize,
                FsInfo{.lead_signature = FsInfo::kLeadSignature,
                       .signature = FsInfo::kSignature,
                       .free_clusters = free_clusters,
                       .boot_signature = kBootSignature});
  }
  for (const uint32_t sector : {0u, kFsInfoSector}) {
    if (kBackupBootSector + sector >= sectors) break;
    std::ranges::copy(area.subspan(sector * kSectorSize, kSectorSize),
                      area.begin() + (kBackupBootSector + sector) * kSectorSize);
  }
}

}  // namespace resizer::fat
