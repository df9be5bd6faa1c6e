// A disk of the disk layer as a disk of the storage model. Its id is the disk's ordinal.
#pragma once

#include "disks/model/disk.h"

namespace disks {
class stddisk;
}

namespace Fdisk::Old {

class Disk : public Fdisk::Disk {
 public:
  // The disk must outlive this one.
  explicit Disk(disks::stddisk& disk);

  void Accept(DiskVisitor& /*visitor*/) override {}
  SimpleDisk* GetSimpleDisk() override { return &device_; }
  ErrorRef Lock() override { return NoError; }
  ErrorRef Unlock() override { return NoError; }

  disks::stddisk& GetOldDisk() const { return disk_; }

 private:
  disks::stddisk& disk_;
  SimpleDiskRestricted device_;
};

}  // namespace Fdisk::Old
