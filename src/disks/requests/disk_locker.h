// The disks that portions occupy, locked and unlocked together around a change of their schemes.
#pragma once

#include <memory>
#include <vector>

#include "disks/model/master.h"

namespace Fdisk::Utility {

class DiskLocker {
 public:
  // The set is worked out here, from the portions' locations: the disk of a partition or a whole
  // disk, the members of an md array that hold a role, the disks of an extent list, and every
  // present disk of a dynamic volume's group. The one-portion form takes the top layer's portion,
  // the list form searches every layer. Lookup errors are thrown.
  DiskLocker(ObjectId stage, ObjectId computer, ObjectId portion);
  DiskLocker(ObjectId stage, ObjectId computer, std::vector<ObjectId> portions);
  virtual ~DiskLocker();
  DiskLocker(const DiskLocker&) = delete;
  DiskLocker& operator=(const DiskLocker&) = delete;

  // Disk by disk. A failure unlocks the disks locked so far and is returned; a failure of that
  // undo is thrown as Fdisk::Error. Disks that the computer does not hold are passed over.
  ErrorRef Lock();
  // Throws Fdisk::Error with the first failure; the disks after it stay locked.
  ErrorRef Unlock();

  // In the order in which they were first met.
  const std::vector<ObjectId>& GetDiskSet() const;

  static ErrorRef LockDisks(ObjectId stage, ObjectId computer, ObjectId portion);
  static ErrorRef UnlockDisks(ObjectId stage, ObjectId computer, ObjectId portion);
  static ErrorRef LockDisks(ObjectId stage, ObjectId computer, std::vector<ObjectId> portions);
  static ErrorRef UnlockDisks(ObjectId stage, ObjectId computer, std::vector<ObjectId> portions);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace Fdisk::Utility
