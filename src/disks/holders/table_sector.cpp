#include "disks/holders/table_sector.h"

#include <numeric>

#include "disks/holders/partition_types.h"

namespace disks {
namespace {

struct OlderExtensionBlock {
  static constexpr size_t kOffset = 424;
  SavedTypes saved_types;
  uint8_t loader_drive;
  le32 loader_sector;
  uint8_t unused[5];
  le16 size;
};
static_assert(sizeof(OlderExtensionBlock) == 16);

struct LoaderMarker {
  static constexpr size_t kOffset = 428;
  static constexpr uint16_t kMagic = 0x5678;
  le16 magic;
  uint8_t loader_drive;
  ChsBytes loader_chs;
};
static_assert(sizeof(LoaderMarker) == 6);

// What the boot sectors of FAT and NTFS begin with.
struct VolumeBootHeader {
  static constexpr size_t kOffset = 0;
  static constexpr uint8_t kShortJump = 0xEB;
  static constexpr uint8_t kNearJump = 0xE9;
  uint8_t jump[3];
  uint8_t maker[8];
  le16 sector_size;
  uint8_t cluster_sectors;
};
static_assert(sizeof(VolumeBootHeader) == 14);

template <StoredRecord Record>
Record RecordIn(const TableSector& sector) {
  static_assert(Record::kOffset + sizeof(Record) <= sizeof(TableSector));
  Record record;
  std::memcpy(&record, BytesOf(sector).data() + Record::kOffset, sizeof(Record));
  return record;
}

uint8_t ByteSum(ConstByteSpan bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

template <typename Block>
bool IsBalanced(const Block& block) {
  return block.size == sizeof(Block) && ByteSum(BytesOf(block)) == 0;
}

LoaderLocation IfPresent(const LoaderLocation& location) {
  return location.IsPresent() ? location : LoaderLocation{};
}

bool HasPlausibleEntries(const TableSector& sector) {
  bool has_partition = false;
  for (const PartitionEntry& entry : sector.entries) {
    if ((entry.status & ~PartitionEntry::kActive) != 0) return false;
    has_partition |= entry.IsUsed() && entry.first_sector != 0;
  }
  return has_partition;
}

}  // namespace

bool StartsLikeVolume(const TableSector& sector) {
  const auto header = RecordIn<VolumeBootHeader>(sector);
  const bool jumps = header.jump[0] == VolumeBootHeader::kShortJump ||
                     header.jump[0] == VolumeBootHeader::kNearJump;
  return jumps && header.sector_size == kDefaultSectorSize && header.cluster_sectors != 0;
}

std::optional<MbrExtension> ParseMbrExtension(const TableSector& sector,
                                              const ChsAddress& geometry) {
  if (const ExtensionBlock& block = sector.extension; IsBalanced(block)) {
    return MbrExtension{block.saved_types, IfPresent({block.loader_sector, block.loader_drive,
                                                      block.loader_flags, block.loader_value})};
  }
  if (const auto block = RecordIn<OlderExtensionBlock>(sector); IsBalanced(block)) {
    return MbrExtension{block.saved_types, IfPresent({block.loader_sector, block.loader_drive})};
  }
  const auto marker = RecordIn<LoaderMarker>(sector);
  const ChsAddress address = RegisterBytesToChs(marker.loader_chs, IsLargeHeadGeometry(geometry));
  const LoaderLocation loader{static_cast<uint32_t>(ChsToLba(address, geometry)),
                              marker.loader_drive};
  if (marker.magic != LoaderMarker::kMagic || !loader.IsPresent()) return std::nullopt;
  return MbrExtension{.loader = loader};
}

ExtensionBlock MakeExtensionBlock(const MbrExtension& extension) {
  ExtensionBlock block{.loader_sector = extension.loader.sector,
                       .saved_types = extension.saved_types,
                       .loader_drive = extension.loader.drive,
                       .loader_flags = extension.loader.flags,
                       .loader_value = extension.loader.value,
                       .balance = 0,
                       .size = sizeof(ExtensionBlock)};
  block.balance = static_cast<uint8_t>(-ByteSum(BytesOf(block)));
  return block;
}

bool IsHiddenByExtension(const PartitionEntry& entry, uint8_t saved_type) {
  const bool is_blanked = !entry.IsUsed() && entry.first_sector != 0 && entry.sector_count != 0;
  return saved_type != 0 && (entry.type == partition_type::kHiddenByExtension || is_blanked);
}

bool HoldsPartitionTable(const TableSector& sector) {
  if (sector.magic != TableSector::kMagic) return false;
  return !StartsLikeVolume(sector) || HasPlausibleEntries(sector);
}

}  // namespace disks
