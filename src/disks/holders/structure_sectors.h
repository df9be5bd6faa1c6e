// The sectors that an image or a clone must take from a disk besides its partitions.
#pragma once

#include <cstdint>
#include <vector>

namespace disks {

class stddisk;

struct SectorRange {
  uint64_t first = 0;
  uint64_t count = 0;

  bool operator==(const SectorRange&) const = default;
};

// The baseline is an MBR partitioning that was read in full and has no fault.
bool HasSoundTables(const stddisk& disk);

// The partition holders do not account for the disk's data: it is GPT, dynamic, overlaid, damaged,
// or has no partitions (a file system may fill it). Such a disk is imaged with all its gaps, and
// can be restored only as it is.
bool MustBeImagedWhole(const stddisk& disk);

// The sectors from 0 up to the first partition or EBR of the current tree, at most 2048: the MBR
// and the room in which boot loaders live. Write no more than this from another disk's boot area.
uint32_t BootAreaSectors(const stddisk& disk);

enum class Structure {
  kTables,    // The boot area and every EBR; but kGaps when the disk must be imaged whole.
  kBootArea,  // That alone.
  kGaps,      // Everything that no listed partition covers.
};

// In ascending order. Empty for a disk without tables.
std::vector<SectorRange> StructureSectors(stddisk& disk, Structure which);
uint64_t StructureSectorCount(stddisk& disk, Structure which);

}  // namespace disks
