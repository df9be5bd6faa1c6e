// A new NTFS volume, of version 1.2. All of it lies at the start:
//
//   $Boot | bitmap of the MFT | $MFT | $UpCase | $AttrDef | root index | $MFTMirr | $LogFile |
//   $Bitmap
#pragma once

#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

inline constexpr uint32_t kNewRecordSectors = 2;
inline constexpr uint32_t kNewIndexBlockSectors = 8;

// The records of a new MFT. Readers take in at least as many as one cluster holds, so large
// clusters get more than the 16 of the system files.
uint32_t NewMftRecords(uint32_t cluster_sectors);

// The part of the layout that depends on nothing but the cluster size.
struct NewLayout {
  explicit NewLayout(uint32_t cluster_sectors);

  // The clusters before the log, without the bitmap of the MFT.
  uint32_t required_clusters() const { return mirror.lcn + mirror.length - mft_bitmap.length; }

  ClusterRun boot;
  ClusterRun mft_bitmap;
  ClusterRun mft;
  ClusterRun upcase;
  ClusterRun definitions;
  ClusterRun root_index;
  ClusterRun mirror;
};

// The boot sector, but for the measures, the place and the serial number of its volume.
BootSector MakeBootSector();

// Writes everything but the boot sector and its copy, which it announces in the sectors to copy.
void WriteNewVolume(FSProcessor& device, const Geometry& geometry, uint32_t log_clusters);

// One of the records below 16 that are in use but stand for no file.
FileRecord MakeReservedRecord(uint32_t number, const Geometry& geometry);
// The stream that lists the bad clusters of a volume that has none.
Stream MakeBadClusters(const Geometry& geometry);

}  // namespace resizer::ntfs
