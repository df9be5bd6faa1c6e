// Works out the letter that each of eight generations of operating systems would give a partition.
#pragma once

#include <cstdint>

namespace disks {

class da_computer;
class stddisk;

// DOS with FAT32 and LBA support.
inline constexpr uint32_t kLbaDosScheme = 3;
// FAT and NTFS; the scheme by which this program mounts volumes.
inline constexpr uint32_t kMountScheme = 7;

// The partitions must have no letters yet.
void AssignSchemeLetters(const da_computer& computer);

// Orders by kind of interface, then by host, bus and target. `ata_first` changes the order of
// kinds.
bool PrecedesByInterface(const stddisk& a, const stddisk& b, bool ata_first);

}  // namespace disks
