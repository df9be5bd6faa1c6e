// The disks and volumes of a computer of the storage model, and the value types of their
// properties.
#pragma once

#include <cstdint>

#include "disks/model/model_object.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk {

// The bus through which a disk is attached. The disk layer stores only 0 to 12.
enum class HDInterfaceType : uint32_t {
  Unknown = 0,
  Scsi = 1,
  Atapi = 2,
  Ide = 3,
  Ieee1394 = 4,
  Ssa = 5,
  FibreChannel = 6,
  Usb = 7,
  Raid = 8,
  Iscsi = 9,
  Sas = 10,
  SerialAta = 11,
  // 12 has no name and is kept as it is.
};

// The kind of a volume of dynamic disks, as a create request names it.
enum class LdmVolType : uint32_t {
  Unknown = 0,
  SimpleRestricted = 1,  // One contiguous extent.
  Simple = 2,
  Spanned = 3,
  Striped = 4,
  Mirrored = 5,
  Raid5 = 6,
  StripeSetWithParity = 7,  // The older form.
  Raid01 = 8,               // Mirrored stripes.
};

// A disk's geometry and its last sector.
struct AdvancedLocus {
  ChsAddress geometry;  // Sectors per track, highest head, cylinders.
  uint64_t last_sector = 0;

  AdvancedLocus() = default;
  // The cylinder count is derived: last_sector / (highest_head + 1) / sectors_per_track, or 0
  // without sectors per track.
  AdvancedLocus(uint8_t sectors_per_track, uint8_t highest_head, uint64_t last_sector);

  bool operator==(const AdvancedLocus&) const = default;
};

// The locus's sector moved down to the end of a track.
uint64_t GetTrackAlignedEnd(const AdvancedLocus& locus);

class DiskMissing;

class DiskVisitor {
 public:
  virtual ~DiskVisitor() = default;
  virtual void Visit(DiskMissing& /*disk*/) {}
};

class Disk : public IdObject, public PropertyObject {
 public:
  // A new id and the default properties of every disk.
  Disk();

  virtual void Accept(DiskVisitor& visitor) = 0;
  // The disk's sector device, which the disk owns.
  virtual SimpleDisk* GetSimpleDisk() = 0;
  // Before and after a change of what lies on the disk.
  virtual ErrorRef Lock() = 0;
  virtual ErrorRef Unlock() = 0;
  // What lies on the disk has changed.
  virtual ErrorRef Invalidate() { return NoError; }
};

// The one kind of volume that the model makes takes no visitor.
class VolumeVisitor {
 public:
  virtual ~VolumeVisitor() = default;
};

class FileSystem;

class Volume : public IdObject, public PropertyObject {
 public:
  // Only "Size" = 0.
  explicit Volume(uint32_t status);
  // Also the ids of the portion that the volume stands for.
  Volume(ObjectId stage, ObjectId computer, ObjectId portion, uint32_t status);

  uint32_t GetStatus() const { return status_; }
  uint32_t GetOption() const { return option_; }

  virtual void Accept(VolumeVisitor& visitor) = 0;
  virtual ErrorRef SetStatus(uint32_t status) {
    status_ = status;
    return NoError;
  }
  virtual ErrorRef SetOption(uint32_t option) {
    option_ = option;
    return NoError;
  }
  virtual SimpleDisk* GetSimpleDisk() = 0;
  // Null where the volume offers no file system of its own.
  virtual FileSystem* GetFileSystem() = 0;

 private:
  uint32_t status_;
  uint32_t option_ = 0;
};

// A disk that a disk group names but that is not attached: it refuses every transfer.
class DiskMissing : public Disk {
 public:
  DiskMissing();

  void Accept(DiskVisitor& visitor) override { visitor.Visit(*this); }
  SimpleDisk* GetSimpleDisk() override { return &device_; }
  ErrorRef Lock() override { return NoError; }
  ErrorRef Unlock() override { return NoError; }

 private:
  SimpleDiskRestricted device_;
};

}  // namespace Fdisk
