/*
 * Packs CHS addresses into partition entries and steps them through a geometry. The steps build on
 * each other: a track step moves the head, and a head that runs over moves the cylinder.
 * SetEntryChs goes from an LBA through PackChsForDisk to the entry's bytes.
 */
#include "disks/model/chs_helpers.h"

#include <algorithm>
#include <array>

namespace Fdisk {

void PackChs(ChsGroup group, const ChsAddress& address) {
  const disks::ChsBytes bytes = disks::ChsToRegisterBytes(address);
  group[1] = bytes.head;
  group[2] = bytes.sector;
  group[3] = bytes.cylinder;
}

bool UnpackChs(ChsAddress& address, std::span<const uint8_t, 4> group, bool standard) {
  address = disks::RegisterBytesToChs({.head = group[1], .sector = group[2], .cylinder = group[3]},
                                      standard);
  return true;
}

// The geometry holds the highest cylinder itself, not a count, so an address already there cannot
// advance.
bool ChsIncCylinder(ChsAddress& address, const ChsAddress& geometry) {
  if (address.cylinder >= geometry.cylinder) return false;
  ++address.cylinder;
  return true;
}

bool ChsDecCylinder(ChsAddress& address) {
  if (address.cylinder == 0) return false;
  --address.cylinder;
  return true;
}

bool ChsIncHead(ChsAddress& address, const ChsAddress& geometry) {
  if (address.head < geometry.head) {
    ++address.head;
    return true;
  }
  // With highest head 254, head 254 of cylinder 5 becomes head 0 of cylinder 6. On the last
  // cylinder the head is still reset, though the result is false.
  address.head = 0;
  return ChsIncCylinder(address, geometry);
}

bool ChsDecHead(ChsAddress& address, const ChsAddress& geometry) {
  if (address.head > 0) {
    --address.head;
    return true;
  }
  address.head = geometry.head;
  return ChsDecCylinder(address);
}

bool ChsNextTrack(ChsAddress& address, const ChsAddress& geometry) {
  address.sector = 1;
  return ChsIncHead(address, geometry);
}

bool ChsNextCylinder(ChsAddress& address, const ChsAddress& geometry) {
  address.sector = 1;
  address.head = 0;
  return ChsIncCylinder(address, geometry);
}

bool ChsAlignLba(uint32_t mode, uint64_t& lba, const ChsAddress& geometry) {
  // Checked before the cast, so that RoundPosition gets no mode past the last one.
  if (mode > static_cast<uint32_t>(disks::Rounding::kEarlierCylinderStart)) return false;
  const std::optional<uint64_t> moved =
      disks::RoundPosition(static_cast<disks::Rounding>(mode), lba, geometry);
  if (!moved) return false;
  lba = *moved;
  return true;
}

bool PackChsForDisk(ChsGroup group, const ChsAddress& address, const SimpleDisk& device) {
  ChsAddress packed = address;
  // With highest cylinder 500, cylinder 600 is stored as 1023 and gives false, while 2000 goes to
  // PackChs as it is and gives true.
  const bool unchanged =
      ChsIsValid(address, device.geometry()) || address.cylinder > disks::kLastBiosCylinder;
  if (!unchanged) packed.cylinder = disks::kLastBiosCylinder;
  PackChs(group, packed);
  return unchanged;
}

bool SetEntryChs(ChsGroup group, uint64_t lba, const SimpleDisk& device) {
  // Starting from the entry's own byte 0 keeps it out of the comparison and unchanged by the copy.
  std::array<uint8_t, 4> fresh{group[0]};
  PackChsForDisk(fresh, LbaToChs(lba, device.geometry()), device);
  if (std::ranges::equal(fresh, group)) return false;
  std::ranges::copy(fresh, group.begin());
  return true;
}

}  // namespace Fdisk
