/*
 * Reads sector 0 and, if it lacks a table's signature, tests the two places where a GPT header may
 * stand. A candidate must pass the cheap field checks before its checksum is computed, and a
 * failed read counts as no header.
 */
#include "disks/holders/orphan_gpt.h"

#include <zlib.h>

#include <cstring>

#include "disks/holders/table_sector.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace disks {
namespace {

// The fields of a GPT header that tell it from other bytes; the table's reader checks the rest.
constexpr char kHeaderSignature[] = "EFI PART";
constexpr size_t kSignatureSize = 8;
constexpr size_t kSizeOffset = 12;
constexpr size_t kCrcOffset = 16;
constexpr size_t kOwnSectorOffset = 24;
constexpr uint32_t kSmallestHeader = 92;

bool IsGptHeaderAt(Fdisk::SimpleDisk& disk, uint64_t lba) {
  const uint32_t sector_size = disk.sector_size();
  AlignedBuffer sector(sector_size);
  if (lba > disk.last_sector() || disk.Read(lba, sector.span())) return false;
  ByteSpan bytes = sector.span();
  if (std::memcmp(bytes.data(), kHeaderSignature, kSignatureSize) != 0) return false;
  const uint32_t size = RecordAt<le32>(bytes, kSizeOffset);
  // Bounds the checksum below: a size beyond the sector would make crc32 run past the buffer.
  if (size < kSmallestHeader || size > sector_size) return false;
  if (RecordAt<le64>(bytes, kOwnSectorOffset) != lba) return false;
  const uint32_t stored = RecordAt<le32>(bytes, kCrcOffset);
  // The checksum is defined over the header with its own field zeroed, so the stored value is
  // saved first.
  RecordAt<le32>(bytes, kCrcOffset) = 0;
  return static_cast<uint32_t>(crc32(0, bytes.data(), size)) == stored;
}

}  // namespace

bool HoldsGptWithoutProtectiveMbr(Fdisk::SimpleDisk& disk) {
  const Fdisk::UnaskedReads unasked;
  // With fewer than three sectors there is no room for a header besides sector 0 and the last one.
  if (disk.sector_size() < sizeof(TableSector) || disk.last_sector() < 2) return false;
  AlignedBuffer sector(disk.sector_size());
  if (disk.Read(0, sector.span())) return false;
  if (LoadRecord<TableSector>(sector.span()).magic == TableSector::kMagic) return false;
  return IsGptHeaderAt(disk, 1) || IsGptHeaderAt(disk, disk.last_sector());
}

}  // namespace disks
