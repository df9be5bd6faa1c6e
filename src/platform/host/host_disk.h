// Image files and block devices as disks of the PC.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/disks.h"

namespace platform::host {

// `what()` is one line for the user that names the path and the reason.
class DiskRefused : public std::runtime_error {
 public:
  DiskRefused(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason) {}
};

// Opens a block device exclusively, so that a mounted one is refused, or locks an image file.
// Also refuses a disk that is empty, of 2 TiB or more, or has sectors of other than 512 bytes.
std::unique_ptr<Disk> OpenHostDisk(const std::string& path, DiskAccess access);

inline Drive AttachHostDisk(const std::string& path, DiskAccess access) {
  return AttachDisk(OpenHostDisk(path, access), access);
}

}  // namespace platform::host
