// What an image says about its backup points, disks and partitions, beside their data.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/base/simple_disk.h"

namespace resizer {

// A stretch of the image file.
struct Extent {
  uint64_t offset = 0;
  uint32_t size = 0;

  bool empty() const { return size == 0; }
  uint64_t end() const { return offset + size; }
  auto operator<=>(const Extent&) const = default;
};

enum class ItemKind : uint32_t {
  kNone = 0,  // Beyond the list.
  kPoint = 1,
  kDisk = 2,
  kHideMode = 3,
  kPartition = 4,
};

enum class PointKind : uint32_t {
  kFull = 0,          // As a parameter: without chunk hashes, so no later point can build on it.
  kDifferential = 1,  // Stores what has changed since the first point.
  kIncremental = 2,   // Stores what has changed since the latest point.
  kDerived = 3,       // Made like an incremental point, and only marked differently.
};

using PointId = std::array<uint8_t, 16>;

// How the computer hides its partitions. An image tells only kHideModeFlagged from all others,
// which read back as kHideModeDefault.
using HideMode = uint32_t;
inline constexpr HideMode kHideModeDefault = 2;
inline constexpr HideMode kHideModeFlagged = 3;

// Longer names are cut when they are stored.
inline constexpr size_t kMaxItemNameLength = 255;

// A partition as its table and the installed systems see it.
struct FsDescription {
  static constexpr uint8_t kNoLetter = 0x7F;
  static constexpr uint32_t kNoNumber = 0xFFFF;

  bool sector_by_sector = false;
  bool primary = false;  // It has a valid entry in the disk's own table.
  bool active = false;
  uint32_t hidden = 0;  // The kind of its table entry: 0, 1 or 2.
  uint8_t type_code = 0;
  std::array<uint8_t, 9> letters{};   // One for each lettering scheme, then the assigned one.
  std::array<uint32_t, 3> numbers{};  // One for each numbering scheme.
  std::array<uint8_t, 16> identifier{};
  std::u16string name;
  uint32_t base_item = 0;  // Set by the builder: the item that this backup builds on, or 0.

  bool operator==(const FsDescription&) const = default;
};

struct DiskDescription {
  static constexpr size_t kMaxModelLength = 63;

  uint32_t number = 0;
  uint32_t last_sector = 0;
  ChsAddress geometry;  // Sectors per track must not be 0. Cylinders are derived on reading.
  uint32_t sector_size = 0;
  std::optional<uint8_t> bios_number;
  uint32_t interface_type = 0;  // 1 to 11; any other reads back as 0, "none".
  uint32_t host = 0;
  uint32_t bus = 0;
  uint32_t target = 0;
  std::string model;
  HideMode hide_mode = 0;
  std::u16string name;
  uint32_t saved_sectors = 0;  // Set by the builder: how many of the disk's own sectors it holds.
  bool tables_only = false;

  bool operator==(const DiskDescription&) const = default;
};

struct SectorRange {
  uint32_t start = 0;
  uint32_t count = 0;
};

}  // namespace resizer
