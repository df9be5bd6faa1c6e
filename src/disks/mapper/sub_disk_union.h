// A column of a plex: its sub-disks joined end to end, so that column sector 0 is the first sector
// of the first sub-disk.
#pragma once

#include <vector>

#include "disks/mapper/messages.h"

namespace Fdisk::DM {

// The I/O of one column.
class SubIO : public DeviceMapperIO {
 protected:
  explicit SubIO(const MessageHub* hub) : hub_(hub) {}
  const MessageHub* hub_;  // Told of failed sub-disks; may be null.
};

// Marks the sub-disk failed for good and tells the hub's observers, with the member's error.
void FailSubDisk(SubDiskDescriptor& sub_disk, const ErrorRef& error, const MessageHub* hub);

class SubDiskUnion final : public SubIO {
 public:
  struct Location {
    uint64_t offset;  // Within the sub-disk.
    size_t index;     // Of the sub-disk in the plex's list.
  };

  // Sees the plex's list as it stands at each call; neither list nor disks are owned.
  SubDiskUnion(std::vector<SubDiskDescriptor>& sub_disks, const MemberDisks& disks, uint32_t column,
               const MessageHub* hub)
      : SubIO(hub), sub_disks_(&sub_disks), disks_(&disks), column_(column) {}

  // Throws DM::Error kBeyondColumn for a sector past the column's last sub-disk.
  Location Locate(uint64_t sector) const;
  // Parts on earlier sub-disks may have been transferred when it fails. A flush goes to the disk of
  // every sub-disk that has not failed.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // The sectors of all sub-disks of the column.
  uint64_t Length() const;

 private:
  ErrorRef Flush();

  std::vector<SubDiskDescriptor>* sub_disks_;
  const MemberDisks* disks_;
  uint32_t column_;
};

}  // namespace Fdisk::DM
