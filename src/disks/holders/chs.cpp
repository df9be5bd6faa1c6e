#include "disks/holders/chs.h"

#include <algorithm>

namespace disks {
namespace {

constexpr uint8_t kLowBits = 0x3F;
constexpr uint8_t kHighBits = 0xC0;
constexpr uint64_t kLastExtendedCylinder = 4095;

uint64_t CylinderSectors(const ChsAddress& geometry) {
  return uint64_t{geometry.sector} * (geometry.head + 1u);
}

}  // namespace

uint64_t ChsToLba(const ChsAddress& address, const ChsAddress& geometry) {
  const uint64_t track = address.cylinder * (geometry.head + 1u) + address.head;
  return track * geometry.sector + address.sector - 1;
}

ChsAddress LbaToChs(uint64_t lba, const ChsAddress& geometry) {
  const uint64_t in_cylinder = lba % CylinderSectors(geometry);
  return {.sector = static_cast<uint8_t>(in_cylinder % geometry.sector + 1),
          .head = static_cast<uint8_t>(in_cylinder / geometry.sector),
          .cylinder = lba / CylinderSectors(geometry)};
}

bool IsInsideGeometry(const ChsAddress& address, const ChsAddress& geometry) {
  return address.sector >= 1 && address.sector <= geometry.sector &&
         address.head <= geometry.head && address.cylinder <= geometry.cylinder;
}

ChsBytes ChsToRegisterBytes(const ChsAddress& address) {
  return {.head = static_cast<uint8_t>(address.head | (address.cylinder >> 4 & kHighBits)),
          .sector = static_cast<uint8_t>(address.sector | (address.cylinder >> 2 & kHighBits)),
          .cylinder = static_cast<uint8_t>(address.cylinder)};
}

ChsAddress RegisterBytesToChs(const ChsBytes& bytes, bool plain) {
  ChsAddress address{.sector = static_cast<uint8_t>(bytes.sector & kLowBits),
                     .head = bytes.head,
                     .cylinder = bytes.cylinder | static_cast<uint64_t>(bytes.sector & kHighBits)
                                                      << 2};
  if (!plain) {
    address.cylinder |= static_cast<uint64_t>(bytes.head & kHighBits) << 4;
    address.head &= kLowBits;
  }
  return address;
}

bool IsLargeHeadGeometry(const ChsAddress& geometry) { return geometry.head > kLowBits; }

uint64_t TableCylinderLimit(const ChsAddress& geometry) {
  return std::min(geometry.cylinder,
                  IsLargeHeadGeometry(geometry) ? kLastBiosCylinder : kLastExtendedCylinder);
}

ChsBytes EncodeChsForTable(uint64_t lba, const ChsAddress& geometry) {
  ChsAddress address = LbaToChs(lba, geometry);
  if (!IsInsideGeometry(address, geometry) || address.cylinder > kLastBiosCylinder) {
    address.cylinder = kLastBiosCylinder;
  }
  return ChsToRegisterBytes(address);
}

uint32_t ComputedMsdosLimit(const Fdisk::SimpleDisk& disk) {
  ChsAddress last = disk.geometry();
  last.cylinder = std::min(last.cylinder, kLastBiosCylinder);
  return static_cast<uint32_t>(std::min(ChsToLba(last, disk.geometry()), disk.last_sector()));
}

uint64_t NtSize(const Fdisk::SimpleDisk& disk) {
  return RoundPosition(Rounding::kDownToTrackEnd, disk.last_sector(), disk.geometry()).value_or(0);
}

std::optional<uint64_t> RoundPosition(Rounding mode, uint64_t lba, const ChsAddress& geometry) {
  const uint64_t track = geometry.sector;
  const uint64_t cylinder = CylinderSectors(geometry);
  const uint64_t track_start = lba - lba % track;
  const uint64_t cylinder_start = lba - lba % cylinder;
  const uint64_t cylinder_end = cylinder_start + cylinder - 1;

  const auto forward = [&](uint64_t target) -> std::optional<uint64_t> {
    if (target > cylinder_end && lba / cylinder >= geometry.cylinder) return std::nullopt;
    return target;
  };
  const auto back = [](uint64_t from, uint64_t distance) -> std::optional<uint64_t> {
    if (from < distance) return std::nullopt;
    return from - distance;
  };

  switch (mode) {
    case Rounding::kNextCylinderStart:
      return forward(cylinder_end + 1);
    case Rounding::kCylinderStart:
      return cylinder_start;
    case Rounding::kUpToCylinderStart:
      return lba == cylinder_start ? lba : forward(cylinder_end + 1);
    case Rounding::kDownToCylinderEnd:
      return lba == cylinder_end ? lba : back(cylinder_start, 1);
    case Rounding::kNextTrackStart:
      return forward(track_start + track);
    case Rounding::kCylinderOrNextTrackStart:
      return lba == cylinder_start ? lba : forward(track_start + track);
    case Rounding::kCylinderEnd:
      return cylinder_end;
    case Rounding::kDownToTrackEnd:
      return lba == track_start + track - 1 ? lba : back(track_start, 1);
    case Rounding::kCylinderBack:
      return back(lba, cylinder);
    case Rounding::kCylinderForward:
      return forward(lba + cylinder);
    case Rounding::kHeadForward:
      return forward(lba + track);
    case Rounding::kHeadBack:
      return back(lba, track);
    case Rounding::kSectorForward:
      return forward(lba + 1);
    case Rounding::kEarlierCylinderStart:
      return lba == cylinder_start ? back(lba, cylinder) : cylinder_start;
  }
  return std::nullopt;
}

}  // namespace disks
