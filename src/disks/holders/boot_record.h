// What a disk's MBR holds besides its entries: boot code, loader location and disk signature.
#pragma once

#include <optional>

#include "disks/holders/table_sector.h"
#include "runtime/base/flags.h"

namespace disks {

class da_computer;
class holder;
class stddisk;

// Whether the MBR starts with this system's boot code.
bool MbrHasTemplateCode(stddisk& disk);

enum class BootCodeCopy : uint32_t {
  kNone = 0,
  kExtensionArea = 1,  // Foreign boot code runs on through these bytes.
  kSignature = 2,      // Of the three ways to set the signature, the first one given counts.
  kRandomSignature = 4,
  kReservedWord = 8,
  kGivenSignature = 0x10,
};
STELVARIN_FLAGS(BootCodeCopy);

// Writes the boot code of `source`, a sector, into the disk's MBR, along with what `parts` names.
// The disk's partitions stay, even when `source` is not an MBR. A failure is the disk's own.
ErrorRef WriteMbrBootCode(stddisk& disk, ConstByteSpan source, BootCodeCopy parts,
                          uint32_t signature = 0);

// Writes the MBR now, with every planned change to the disk's tables.
bool MarkMbrDirty(stddisk& disk);

// Of the whole sector 0; 0 when it cannot be read. The first is Adler-32.
uint32_t SectorZeroChecksum(stddisk& disk);
uint32_t SectorZeroCrc32(stddisk& disk);

// Writes this system's boot code and an MBR extension with this location into sector 0 now. The
// entries and the types that the extension keeps stay as they stand. False unless sector 0 holds
// a partition table.
bool WriteLoaderLocation(stddisk& disk, const LoaderLocation& location);
// Gives the disk an MBR extension with this location. With `write`, as MarkMbrDirty.
bool StoreLoaderLocation(stddisk& disk, const LoaderLocation& location, bool install_boot_code,
                         bool write);
// Makes the first BIOS disk start no loader any more.
bool ClearFirstDiskMbrExtension(da_computer& computer);
// Whether the boot disk starts a loader that lies in this holder.
bool LoaderInHolder(const holder& item);
// Forgets every loader location that points into the holder. With `keep`, the MBR is not written.
// A failure keeps what the disk said of the MBR's write, which tells a fault of the disk from a
// sector that the user passed over.
ErrorRef DropLoaderLocation(const holder& item, bool keep);

// The disk is writable, and its signature is 0 or another disk of the computer has it too.
bool SignatureNeedsChange(const stddisk& disk);
bool ReadSignature(stddisk& disk);
// The disk's signature, after writing a new one if it needs that. None when it needs one and cannot
// get it: only a sound MBR that describes its disk is ever written to.
std::optional<uint32_t> EnsureUniqueSignature(stddisk& disk);

}  // namespace disks
