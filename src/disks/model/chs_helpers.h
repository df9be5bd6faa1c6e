// Cylinder/head/sector helpers of the scheme drivers, over the arithmetic of the disk layer.
// A geometry is the largest address of a device: S sectors per track, highest head H, highest
// cylinder C. None of these may be given a geometry with S = 0.
#pragma once

#include <cstdint>
#include <span>

#include "disks/holders/chs.h"

namespace Fdisk {

// The CHS bytes of an MBR entry as a group of four: byte 0 (the status or type byte) is never
// changed, then head, sector with cylinder bits 8-9, cylinder bits 0-7.
using ChsGroup = std::span<uint8_t, 4>;

inline bool ChsIsValid(const ChsAddress& address, const ChsAddress& geometry) {
  return disks::IsInsideGeometry(address, geometry);
}
inline uint64_t ChsToLba(const ChsAddress& address, const ChsAddress& geometry) {
  return disks::ChsToLba(address, geometry);
}
inline ChsAddress LbaToChs(uint64_t lba, const ChsAddress& geometry) {
  return disks::LbaToChs(lba, geometry);
}

// Cylinder bits 10-11 go to the top of the head byte.
void PackChs(ChsGroup group, const ChsAddress& address);
// Unless `standard`, the top of the head byte extends the cylinder, as PackChs writes it.
bool UnpackChs(ChsAddress& address, std::span<const uint8_t, 4> group, bool standard);

// Steps of an address. A step that fails leaves the cylinder, but keeps what it set before.
bool ChsIncCylinder(ChsAddress& address, const ChsAddress& geometry);
bool ChsDecCylinder(ChsAddress& address);
bool ChsIncHead(ChsAddress& address, const ChsAddress& geometry);
bool ChsDecHead(ChsAddress& address, const ChsAddress& geometry);
bool ChsNextTrack(ChsAddress& address, const ChsAddress& geometry);
bool ChsNextCylinder(ChsAddress& address, const ChsAddress& geometry);

// Moves `lba` by one of the modes of disks::Rounding (0 to 13). False, with `lba` unchanged, when
// the step would leave the geometry or the mode is unknown.
bool ChsAlignLba(uint32_t mode, uint64_t& lba, const ChsAddress& geometry);

// An address that the device's geometry does not hold gets cylinder 1023, unless its cylinder is
// above 1023 already. True when the address went in unchanged.
bool PackChsForDisk(ChsGroup group, const ChsAddress& address, const SimpleDisk& device);
// Writes the address of `lba` into the group only where it differs; true when it wrote.
bool SetEntryChs(ChsGroup group, uint64_t lba, const SimpleDisk& device);

}  // namespace Fdisk
