// The parameter block of a FAT boot sector, and the reserved area around it.
#pragma once

#include "imaging/fat/boot_code.h"
#include "imaging/fat/layout.h"
#include "imaging/volume/boot_record.h"

namespace resizer::fat {

inline constexpr uint32_t kBackupBootSector = 6;

struct ParsedBootSector {
  Layout layout;
  bool fat_too_small = false;  // the clusters were cut to what the tables can address
  // Fields of a FAT12/16 boot sector that its checker passes over, and the volume was read
  // without: a first byte that is no jump, and a 32-bit sector count beside the 16-bit one.
  bool jump_wrong = false;
  uint32_t large_count_passed_over = 0;
  // The count of the volume's sectors that the sector gives, which its layout may cut.
  uint32_t stated_sectors = 0;
};

// Throws InvalidFileSystem unless `sector` describes a volume of that variant, and
// ErrorInSuperblock when the volume exceeds its partition or is of a later version. A signed
// FAT12/16 sector whose first byte alone is no jump is read by its fields where the volume fits
// the partition; the caller holds it to a table that begins where those fields put it.
ParsedBootSector ParseBootSector(ConstByteSpan sector, bool is_fat32, uint32_t partition_sectors);
// Whether ParseBootSector would look past the signature and the variant.
bool HasBootSignatureOf(ConstByteSpan sector, bool is_fat32);
// Whether `sector` is a signed FAT12/16 boot sector whose first byte alone is no jump.
bool IsJumplessBootSectorOf(ConstByteSpan sector, bool is_fat32);
// Whether `sector` is a boot sector of that variant whose signature alone was lost: it keeps the
// jump, the sector size and a media byte that writers write. ParseBootSector reads such a sector
// only where its volume fits the partition, as the checker reads it.
bool IsUnsignedBootSectorOf(ConstByteSpan sector, bool is_fat32);

// The version that a FAT32 boot sector names.
uint16_t Fat32VersionOf(ConstByteSpan sector);

// The serial number and the label.
ExtendedBootRecord& ExtendedRecordOf(ByteSpan sector, bool is_fat32);

// Fills a zeroed reserved area with a boot program of that kind.
void BuildReservedArea(ByteSpan area, const BootCode& code, bool is_fat32);

// Writes all of the parameter block but the geometry, the serial number and the label.
void StoreLayout(ByteSpan sector, const Layout& layout);

// FAT32: writes the FSInfo sector and the backups of the first two sectors, as far as they fit.
void FinishFat32ReservedArea(ByteSpan area, uint32_t free_clusters);

}  // namespace resizer::fat
