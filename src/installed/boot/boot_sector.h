// Which loader a boot sector starts, told by the file names and messages in its code.
#pragma once

#include <array>

#include "installed/boot/disk_views.h"
#include "installed/boot/os_type.h"

namespace bwl {

using Sector = std::array<uint8_t, kDefaultSectorSize>;

enum class LoaderKind {
  kMsDos,  // Windows 9x too.
  kPtsBio,
  kPtsDos,
  kFreeDos,
  kNtSetup,
  kNtLoader,
  kBootManager,
  kPcDos,
  kOs2,
  kRecovery,
  kUnknownOnFat,
  kUnknownElsewhere,
  kNone,  // Also a foreign boot manager, and NTFS without a known loader.
};

bool IsGrubBootSector(const Sector& sector);

LoaderKind ClassifyBootSectorByFs(resizer::FsType fs, const Sector& sector);
LoaderKind ClassifyPartitionBootSector(const partition_info& partition);

// The Linux loader in sector 0 of a disk, or os_none.
os_type ClassifyMbr(const disk_info& disk, const Sector& sector);

}  // namespace bwl
