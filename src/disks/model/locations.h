// The location kinds of the portions, one a scheme. The md array that the system assembles itself
// is MDLocation, beside the device mapper that serves it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "disks/model/disk.h"
#include "disks/model/portion.h"
#include "runtime/utilities/uuid.h"

namespace Fdisk {

// Partition-type GUIDs in the byte order of GPT entries.
using Guid = Uuid;

// An entry of an MBR or of an extended chain. The MBR driver keeps the table structure itself.
class MbrLocation : public PortionLocation {
 public:
  // `size` is what the driver determined, at most the entry's own count; `entry_start` is the
  // start field as the table stores it. The device is the run (start, size) of `parent`.
  MbrLocation(ObjectId disk, uint64_t start, uint64_t size, uint64_t entry_size,
              uint32_t entry_start, uint32_t type, SimpleDisk& parent);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_.get(); }

  ObjectId GetDiskId() const { return disk_; }
  uint64_t GetStart() const { return start_; }
  uint64_t GetSize() const { return size_; }
  uint64_t GetEntrySize() const { return entry_size_; }
  uint32_t GetType() const { return type_; }
  // These change the record only: the device keeps the run that it was built with.
  void SetStart(uint64_t start) { start_ = start; }
  void SetSize(uint64_t size) { size_ = entry_size_ = size; }
  void SetType(uint32_t type) { type_ = type; }

 private:
  ObjectId disk_;
  uint64_t start_;
  uint64_t size_;
  uint64_t entry_size_;
  uint32_t entry_start_;
  uint32_t type_;
  std::shared_ptr<ContiguousDisk> device_;  // Shared with the clones.
};

// An entry of a GPT partition array: first LBA and last LBA - first LBA + 1.
class GptLocation : public PortionLocation {
 public:
  GptLocation(ObjectId disk, uint64_t start, uint64_t size, const Guid& unique, const Guid& type,
              SimpleDisk& parent);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_.get(); }

  ObjectId GetDiskId() const { return disk_; }
  uint64_t GetStart() const { return start_; }
  uint64_t GetSize() const { return size_; }
  // The entry's unique partition GUID.
  const Guid& GetGptId() const { return unique_; }
  const Guid& GetTypeGuid() const { return type_; }
  void SetStart(uint64_t start) { start_ = start; }
  void SetSize(uint64_t size) { size_ = size; }

 private:
  ObjectId disk_;
  uint64_t start_;
  uint64_t size_;
  Guid unique_;
  Guid type_;
  std::shared_ptr<ContiguousDisk> device_;  // Shared with the clones.
};

// A piece of a volume of dynamic disks, as the dynamic-disk driver reads it.
struct LdmExtent {
  ObjectId disk{};  // Holds the piece.
  uint64_t first_sector = 0;
  uint64_t sector_count = 0;
  uint64_t column_offset = 0;  // Where the piece begins within its column.
  uint32_t plex = 0;           // From 1.
  uint32_t column = 0;         // From 0.
  uint32_t plex_flag = 0;
  uint32_t disk_state = 0;

  bool operator==(const LdmExtent&) const = default;
};

// A volume of a dynamic disk group.
class LdmLocation : public PortionLocation {
 public:
  using Extents = std::map<uint32_t, LdmExtent>;

  // The GUIDs start at zero and the numbers at 0; the driver sets them one by one.
  LdmLocation(Extents extents, std::shared_ptr<SimpleDisk> device);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_.get(); }

  const Extents& GetExtents() const { return extents_; }
  const Guid& GetVolumeGuid() const { return volume_guid_; }
  const Guid& GetDiskGroupGuid() const { return disk_group_guid_; }
  uint64_t GetVolumeSize() const { return volume_size_; }
  LdmVolType GetVolumeType() const { return volume_type_; }
  // 1 and 2 are volumes that can be used.
  uint32_t GetVolumeState() const { return volume_state_; }
  uint64_t GetStripeSize() const { return stripe_size_; }  // Sectors.

  void SetVolumeGuid(const Guid& guid) { volume_guid_ = guid; }
  void SetDiskGroupGuid(const Guid& guid) { disk_group_guid_ = guid; }
  void SetVolumeSize(uint64_t size) { volume_size_ = size; }
  void SetVolumeType(LdmVolType type) { volume_type_ = type; }
  void SetVolumeState(uint32_t state) { volume_state_ = state; }
  void SetStripeSize(uint64_t size) { stripe_size_ = size; }

 private:
  Extents extents_;
  Guid volume_guid_{};
  Guid disk_group_guid_{};
  uint64_t volume_size_ = 0;
  LdmVolType volume_type_ = LdmVolType::Unknown;
  uint32_t volume_state_ = 0;
  uint64_t stripe_size_ = 0;
  std::shared_ptr<SimpleDisk> device_;  // Shared with the clones; may be null.
};

// No driver of this system makes one.
class SFLocation : public PortionLocation {
 public:
  SFLocation(ObjectId disk, SimpleDisk* device) : disk_(disk), device_(device) {}

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_; }

  ObjectId GetDiskId() const { return disk_; }

 private:
  ObjectId disk_;
  SimpleDisk* device_;
};

// A whole disk that no scheme claimed.
class RawLocation : public PortionLocation {
 public:
  // Reads sector 0 of `device`, which must outlive the location, and throws Common::Error with the
  // read's error when that fails.
  RawLocation(ObjectId disk, SimpleDisk& device);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_; }

  ObjectId GetDiskId() const { return disk_; }
  uint64_t GetSectorCount() { return GetSimpleDisk()->sector_count(); }

 private:
  RawLocation(const RawLocation&) = default;

  ObjectId disk_;
  SimpleDisk* device_;
};

// A type name of an Apple partition map: 32 bytes, zero-filled, without a terminator when full.
using AppleTypeName = std::array<char, 32>;

// An entry of an Apple partition map. Each clone has a device of its own.
class ApplePTLocation : public PortionLocation {
 public:
  ApplePTLocation(ObjectId disk, uint64_t start, uint64_t size, const AppleTypeName& type,
                  SimpleDisk& parent);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return &device_; }

  ObjectId GetDiskId() const { return disk_; }
  uint64_t GetStart() const { return start_; }
  uint64_t GetSize() const { return size_; }
  const AppleTypeName& GetTypeName() const { return type_; }
  void SetStart(uint64_t start) { start_ = start; }
  void SetSize(uint64_t size) { size_ = size; }

 private:
  ObjectId disk_;
  uint64_t start_;
  uint64_t size_;
  AppleTypeName type_;
  ContiguousDisk device_;
};

// An md array that the running system had assembled; it is not read through this location.
class MDLiveLocation : public PortionLocation {
 public:
  MDLiveLocation(uint32_t major, uint32_t minor) : major_(major), minor_(minor) {}

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return nullptr; }

  uint32_t GetMajor() const { return major_; }
  uint32_t GetMinor() const { return minor_; }

 private:
  uint32_t major_;
  uint32_t minor_;
};

struct LocationExtentRecord {
  ObjectId disk{};
  uint64_t first = 0;
  uint64_t second = 0;
};

// No driver of this system makes one.
class UnsupportedLocation : public PortionLocation {
 public:
  UnsupportedLocation(ObjectId disk, std::vector<LocationExtentRecord> extents)
      : disk_(disk), extents_(std::move(extents)) {}

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return nullptr; }

  ObjectId GetDiskId() const { return disk_; }
  const std::vector<LocationExtentRecord>& GetExtents() const { return extents_; }

 private:
  ObjectId disk_;
  std::vector<LocationExtentRecord> extents_;
};

}  // namespace Fdisk
