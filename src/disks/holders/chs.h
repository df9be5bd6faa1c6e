// Cylinder/head/sector arithmetic: conversions, the three register bytes of the BIOS and of a
// partition entry, and the steps by which partitions are aligned.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/base/simple_disk.h"

namespace disks {

inline constexpr uint64_t kLastBiosCylinder = 1023;

struct ChsBytes {
  uint8_t head;      // Bits 6-7: cylinder bits 10-11, on disks with at most 64 heads.
  uint8_t sector;    // Bits 6-7: cylinder bits 8-9.
  uint8_t cylinder;  // Cylinder bits 0-7.

  bool operator==(const ChsBytes&) const = default;
};
static_assert(sizeof(ChsBytes) == 3);

uint64_t ChsToLba(const ChsAddress& address, const ChsAddress& geometry);
ChsAddress LbaToChs(uint64_t lba, const ChsAddress& geometry);
bool IsInsideGeometry(const ChsAddress& address, const ChsAddress& geometry);

ChsBytes ChsToRegisterBytes(const ChsAddress& address);
// Unless `plain`, the two high bits of the head byte extend the cylinder.
ChsAddress RegisterBytesToChs(const ChsBytes& bytes, bool plain);

// More than 64 heads: the head byte has no room for cylinder bits.
bool IsLargeHeadGeometry(const ChsAddress& geometry);
// The highest cylinder that the register bytes can name on this geometry.
uint64_t TableCylinderLimit(const ChsAddress& geometry);

// The bytes for a partition entry; a sector out of reach gets cylinder 1023.
ChsBytes EncodeChsForTable(uint64_t lba, const ChsAddress& geometry);

// The last sector within the first 1024 cylinders.
uint32_t ComputedMsdosLimit(const Fdisk::SimpleDisk& disk);
// The last sector of the last whole track, or 0.
uint64_t NtSize(const Fdisk::SimpleDisk& disk);

enum class Rounding {
  kNextCylinderStart = 0,
  kCylinderStart = 1,
  kUpToCylinderStart = 2,
  kDownToCylinderEnd = 3,
  kNextTrackStart = 4,
  kCylinderOrNextTrackStart = 5,  // Only the start of a cylinder stays where it is.
  kCylinderEnd = 6,
  kDownToTrackEnd = 7,
  kCylinderBack = 8,
  kCylinderForward = 9,
  kHeadForward = 10,
  kHeadBack = 11,
  kSectorForward = 12,
  kEarlierCylinderStart = 13,  // The nearest start of a cylinder below the sector.
};

// None when the step would leave the geometry.
std::optional<uint64_t> RoundPosition(Rounding mode, uint64_t lba, const ChsAddress& geometry);

}  // namespace disks
