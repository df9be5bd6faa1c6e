#include "disks/holders/boot_record.h"

#include <zlib.h>

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/smart_op_disk.h"
#include "disks/holders/structure_sectors.h"
#include "disks/holders/table_io.h"
#include "disks/holders/whole_disk_volume.h"
#include "platform/random.h"
#include "runtime/base/scope_exit.h"

namespace disks {
namespace {

uint32_t RandomSignature() {
  le32 signature;
  platform::FillRandom(WritableBytesOf(signature));
  return signature;
}

std::optional<Bytes> ReadSectorZero(stddisk& disk) {
  DetermineUnsupported(disk);
  Bytes sector(disk.sector_size());
  if (disk.ExactIoOp(Fdisk::IoCode::kRead, 0, sector.data(), 1)) return std::nullopt;
  return sector;
}

// Before the extension is overwritten: it alone knows the types of the partitions that it hides.
void RestoreSavedTypes(TableSector& sector, const ChsAddress& geometry) {
  const std::optional<MbrExtension> extension = ParseMbrExtension(sector, geometry);
  for (uint8_t i = 0; extension && i < kTableEntries; ++i) {
    PartitionEntry& entry = sector.entries[i];
    if (IsHiddenByExtension(entry, extension->saved_types[i]))
      entry.type = extension->saved_types[i];
  }
}

// The disk, if its MBR starts a loader from `drive` within the holder's sectors.
stddisk* IfLoadsFrom(stddisk* disk, uint8_t drive, const holder& item) {
  if (!disk || !disk->IsMbrExt()) return nullptr;
  const LoaderLocation& loader = disk->Tables()->loader;
  return loader.IsPresent() && loader.drive == drive && item.Overlaps(loader.sector, 1) ? disk
                                                                                        : nullptr;
}

stddisk* BootDiskLoadingFrom(const holder& item) {
  const stddisk* disk = item.OwnerDisk();
  return disk ? IfLoadsFrom(BootDiskOf(*disk), disk->bios.Number(), item) : nullptr;
}

bool IsSignatureUsable(const stddisk& disk, uint32_t signature) {
  return signature != 0 && std::ranges::none_of(disk.GetComputer()->Disks(), [&](stddisk* other) {
           return other != &disk && other->GetNtSignature() == signature;
         });
}

// An emulated disk forgets its signature, so a new one would be written at every call.
bool RemembersSignature(stddisk& disk) {
  const uint32_t old_signature = disk.GetNtSignature();
  disk.SetNtSignature(~old_signature);
  const bool remembers = disk.GetNtSignature() != old_signature;
  disk.SetNtSignature(old_signature);
  return remembers;
}

}  // namespace

bool MbrHasTemplateCode(stddisk& disk) {
  const std::optional<TableSector> sector = ReadTableSector(disk, 0);
  return sector && sector->boot_code == kMbrBootCode;
}

ErrorRef WriteMbrBootCode(stddisk& disk, ConstByteSpan source, BootCodeCopy parts,
                          uint32_t signature) {
  if (source.size() < sizeof(TableSector)) {
    return make_error(Fdisk::DeviceError::kUnsupportedRequest);
  }
  TableSector from;
  std::memcpy(&from, source.data(), sizeof(from));
  TableSector sector;
  if (ErrorRef error = LoadTableSector(disk, 0, sector)) return error;

  if (!HoldsPartitionTableOn(disk, sector)) {
    // What stood there without being a table must not become one.
    sector.entries = {};
    sector.magic = from.magic;
  }
  if (HasFlag(parts, BootCodeCopy::kExtensionArea)) RestoreSavedTypes(sector, disk.geometry());
  sector.boot_code = from.boot_code;
  if (HasFlag(parts, BootCodeCopy::kExtensionArea)) sector.extension = from.extension;
  if (HasFlag(parts, BootCodeCopy::kReservedWord)) sector.reserved = from.reserved;
  if (HasFlag(parts, BootCodeCopy::kSignature)) {
    sector.disk_signature = from.disk_signature;
  } else if (HasFlag(parts, BootCodeCopy::kRandomSignature)) {
    sector.disk_signature = RandomSignature();
  } else if (HasFlag(parts, BootCodeCopy::kGivenSignature)) {
    sector.disk_signature = signature;
  }
  if (ErrorRef error = StoreTableSector(disk, 0, sector)) return error;

  // The next write of the table must not put an old extension over the new code.
  if (PartitionTables* tables = disk.Tables()) {
    const std::optional<MbrExtension> extension = ParseMbrExtension(sector, disk.geometry());
    tables->nt_signature = sector.disk_signature;
    tables->has_mbr_extension = extension.has_value();
    tables->loader = extension ? extension->loader : LoaderLocation{};
    tables->install_boot_code = false;
  }
  return NoError;
}

bool MarkMbrDirty(stddisk& disk) {
  table_holder* root = ReadHolderTree(disk);
  if (!root) return false;
  root->SetDirty(true);
  return NotifyChanged(disk.GetComputer(), true, &disk, false);
}

uint32_t SectorZeroChecksum(stddisk& disk) {
  const std::optional<Bytes> sector = ReadSectorZero(disk);
  return sector ? adler32(1, sector->data(), sector->size()) : 0;
}

uint32_t SectorZeroCrc32(stddisk& disk) {
  const std::optional<Bytes> sector = ReadSectorZero(disk);
  return sector ? crc32(0, sector->data(), sector->size()) : 0;
}

bool StoreLoaderLocation(stddisk& disk, const LoaderLocation& location, bool install_boot_code,
                         bool write) {
  if (!ReadHolderTree(disk)) return false;
  PartitionTables& tables = *disk.Tables();
  tables.has_mbr_extension = true;
  tables.loader = location;
  tables.install_boot_code = install_boot_code;
  return !write || MarkMbrDirty(disk);
}

bool WriteLoaderLocation(stddisk& disk, const LoaderLocation& location) {
  std::optional<TableSector> sector = ReadTableSector(disk, 0);
  if (!sector || !HoldsPartitionTable(*sector)) return false;
  MbrExtension extension = ParseMbrExtension(*sector, disk.geometry()).value_or(MbrExtension{});
  extension.loader = location;
  sector->boot_code = kMbrBootCode;
  sector->extension = MakeExtensionBlock(extension);
  if (!WriteTableSector(disk, 0, *sector)) return false;
  if (PartitionTables* tables = disk.Tables()) {
    tables->has_mbr_extension = true;
    tables->loader = location;
    tables->install_boot_code = false;
  }
  return true;
}

bool ClearFirstDiskMbrExtension(da_computer& computer) {
  stddisk* disk = FindDiskByBiosNumber(computer, kFirstBiosDisk);
  return !disk || !disk->IsMbrExt() || StoreLoaderLocation(*disk, {}, false, true);
}

bool LoaderInHolder(const holder& item) { return BootDiskLoadingFrom(item) != nullptr; }

ErrorRef DropLoaderLocation(const holder& item, bool keep) {
  const auto drop = [&](stddisk* disk) -> ErrorRef {
    if (!disk) return NoError;
    PartitionTables& tables = *disk->Tables();
    // Only what this write meets may stand there afterwards.
    tables.write_failure = NoError;
    if (StoreLoaderLocation(*disk, {}, true, !keep)) return NoError;
    return tables.write_failure ? tables.write_failure : TransferFailedError();
  };
  // The holder's own disk may have been the first one once, and may be so again.
  if (ErrorRef error = drop(BootDiskLoadingFrom(item))) return error;
  return drop(IfLoadsFrom(item.OwnerDisk(), kFirstBiosDisk, item));
}

bool SignatureNeedsChange(const stddisk& disk) {
  return disk.IsReadWrite() && !IsSignatureUsable(disk, disk.GetNtSignature());
}

bool ReadSignature(stddisk& disk) {
  const std::optional<TableSector> sector = ReadTableSector(disk, 0);
  if (!sector) return false;
  disk.SetNtSignature(HoldsPartitionTable(*sector) ? sector->disk_signature.value() : 0);
  return true;
}

std::optional<uint32_t> EnsureUniqueSignature(stddisk& disk) {
  ReadHolderTree(disk);
  if (!SignatureNeedsChange(disk)) return disk.GetNtSignature();
  if (!HasSoundTables(disk) || !RemembersSignature(disk)) return std::nullopt;

  if (!LockDiskWithRetry(&disk, LockBits::kLock)) return std::nullopt;
  const ScopeExit unlock([&] { ReleaseDiskLockIfUnused(&disk); });
  std::optional<TableSector> sector = ReadTableSector(disk, 0);
  if (!sector || !HoldsPartitionTable(*sector)) return std::nullopt;
  if (!IsSignatureUsable(disk, sector->disk_signature)) {
    do {
      sector->disk_signature = RandomSignature();
    } while (!IsSignatureUsable(disk, sector->disk_signature));
    if (!WriteTableSector(disk, 0, *sector)) return std::nullopt;
  }
  disk.SetNtSignature(sector->disk_signature);
  return sector->disk_signature;
}

}  // namespace disks
