/*
 * Converts between the meaning of a table's fields and their bytes, without keeping state.
 * TypeByteFor and SavedByteFor give the pair of bytes to store for a type and mode, and DecodeType
 * reads the pair back, so the three must change together. The checksum and CHS helpers work on
 * single fields in the same way.
 */
#include "disks/mbr/mbr_table.h"

#include <numeric>

#include "disks/holders/chs.h"

namespace Fdisk::Mbr {

bool HiddenRecord::IsValid() const {
  const ConstByteSpan bytes = BytesOf(*this);
  return length == kLength && std::accumulate(bytes.begin(), bytes.end(), uint8_t{0}) == 0;
}

// The check byte is zeroed before summing so that its old value does not count. The sum wraps at
// 256: if the other bytes add up to 0x30, check becomes 0xD0.
void HiddenRecord::Seal() {
  length = kLength;
  check = 0;
  const ConstByteSpan bytes = BytesOf(*this);
  check = static_cast<uint8_t>(-std::accumulate(bytes.begin(), bytes.end(), uint8_t{0}));
}

TableTail TableTail::Empty() {
  TableTail tail{};
  tail.signature = kSignature;
  return tail;
}

bool IsExtendedType(uint32_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool IsHideableType(uint32_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0E:
    case 0x0B:
    case 0x0C:
    case 0x07:
      return true;
    default:
      return false;
  }
}

// Marked as hidden, type 0x07 becomes 0x17 and needs no saved byte, while 0x83 becomes the marker
// 0xBB and survives as the saved byte.
uint8_t TypeByteFor(uint32_t type, HiddenMode mode) {
  switch (mode) {
    case HiddenMode::Visible:
      return static_cast<uint8_t>(type);
    case HiddenMode::HiddenMarked:
      return IsHideableType(type) ? static_cast<uint8_t>(type | kHiddenBit) : kHiddenMarker;
    case HiddenMode::HiddenZeroed:
      return 0;
  }
  return static_cast<uint8_t>(type);
}

uint8_t SavedByteFor(uint32_t type, HiddenMode mode) {
  switch (mode) {
    case HiddenMode::Visible:
      return 0;
    case HiddenMode::HiddenMarked:
      return IsHideableType(type) ? 0 : static_cast<uint8_t>(type);
    case HiddenMode::HiddenZeroed:
      return static_cast<uint8_t>(type);
  }
  return 0;
}

DecodedType DecodeType(uint8_t type_byte, uint8_t saved_byte) {
  if (saved_byte != 0) {
    if (type_byte == kHiddenMarker) return {saved_byte, HiddenMode::HiddenMarked};
    if (type_byte == 0) return {saved_byte, HiddenMode::HiddenZeroed};
    return {type_byte, HiddenMode::Visible};
  }
  const uint8_t plain = type_byte & ~kHiddenBit;
  if ((type_byte & kHiddenBit) != 0 && IsHideableType(plain)) {
    return {plain, HiddenMode::HiddenMarked};
  }
  return {type_byte, HiddenMode::Visible};
}

// The geometry holds the last head number, hence the + 1. Cylinder 1023, head 254 and 63 sectors
// give (1023 * 255 + 254) * 63 + 62 = 16450559.
uint64_t ChsReach(const ChsAddress& geometry) {
  const uint64_t cylinders = std::min<uint64_t>(geometry.cylinder, disks::kLastBiosCylinder);
  const uint64_t heads = uint64_t{geometry.head} + 1;
  return (cylinders * heads + geometry.head) * geometry.sector + geometry.sector - 1;
}

void EncodeChs(uint8_t (&field)[3], uint64_t lba, const ChsAddress& geometry) {
  ChsAddress address = disks::LbaToChs(lba, geometry);
  const bool outside = address.head > geometry.head || address.cylinder > geometry.cylinder;
  // The head byte lends its two high bits to the cylinder only while heads leave them free.
  if ((outside && address.cylinder <= disks::kLastBiosCylinder) ||
      (address.cylinder > disks::kLastBiosCylinder && disks::IsLargeHeadGeometry(geometry))) {
    // The cylinder alone is capped; head and sector keep the values computed from the LBA.
    address.cylinder = disks::kLastBiosCylinder;
  }
  const disks::ChsBytes bytes = disks::ChsToRegisterBytes(address);
  field[0] = bytes.head;
  field[1] = bytes.sector;
  field[2] = bytes.cylinder;
}

}  // namespace Fdisk::Mbr
