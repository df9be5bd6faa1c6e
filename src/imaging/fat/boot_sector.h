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
};

// Throws InvalidFileSystem unless `sector` describes a volume of that variant, and
// ErrorInSuperblock when the volume exceeds its partition or is of a later version.
ParsedBootSector ParseBootSector(ConstByteSpan sector, bool is_fat32, uint32_t partition_sectors);
// Whether ParseBootSector would look past the signature and the variant.
bool HasBootSignatureOf(ConstByteSpan sector, bool is_fat32);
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
