// Small visitors that the scheme drivers share.
#pragma once

#include <cstdint>
#include <vector>

#include "disks/model/locations.h"
#include "disks/model/portion.h"

namespace Fdisk {

// Picks out a whole disk among the portions of the layer below.
class GetRawLocationVisitor : public LocationVisitor {
 public:
  void Visit(RawLocation& location) override;

  uint64_t sector_count = 0;
  ObjectId disk{};
  bool found = false;
};

// The disk behind a whole-disk portion of the layer below, with its id in `disk`; null for any
// other portion.
SimpleDisk* WholeDiskOf(const PSPortion& portion, ObjectId& disk);

// Reads the extent of a partition of one scheme and leaves every other location alone.
template <typename SchemeLocation>
class GetExtentVisitor : public LocationVisitor {
 public:
  void Visit(SchemeLocation& location) override {
    found = true;
    start = location.GetStart();
    size = location.GetSize();
    disk = location.GetDiskId();
  }

  bool found = false;
  uint64_t start = 0;
  uint64_t size = 0;
  ObjectId disk{};
};

// Tells the MBR entry that protects a GPT disk, and a GPT entry without a unique GUID.
class IsEfiTypeVisitor : public LocationVisitor {
 public:
  enum class Kind : uint32_t { kNeither = 0, kProtectiveMbr = 1, kGptWithoutId = 2 };

  void Visit(MbrLocation& location) override;
  void Visit(GptLocation& location) override;

  Kind kind = Kind::kNeither;
  ObjectId disk{};
  uint64_t start = 0;
  uint64_t size = 0;
  uint64_t entry_size = 0;  // 0 for a GPT entry.
};

// Sets its flag for an MBR entry of the Linux RAID type, whose array the md driver lays above it.
class PushUpPortion : public LocationVisitor {
 public:
  void Visit(MbrLocation& location) override;

  bool flag = false;
};

// Sets its flag for an MBR entry that one of the extents names exactly.
class SkipFromList : public LocationVisitor {
 public:
  struct Extent {
    uint64_t start = 0;
    uint64_t size = 0;
    ObjectId disk{};
  };

  SkipFromList() = default;
  explicit SkipFromList(std::vector<Extent> extents) : extents(std::move(extents)) {}

  void Visit(MbrLocation& location) override;

  std::vector<Extent> extents;
  bool flag = false;
};

}  // namespace Fdisk
