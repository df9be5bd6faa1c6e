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
// An image file's bytes past its last whole sector are no part of the disk: their count goes to
// `bytes_left_out`, for the user to be told.
std::unique_ptr<Disk> OpenHostDisk(const std::string& path, DiskAccess access,
                                   uint64_t* bytes_left_out = nullptr);

// Whether the two paths name one file or device, as two names of one image may.
bool AreSameFile(const std::string& first, const std::string& second);

inline Drive AttachHostDisk(const std::string& path, DiskAccess access,
                            uint64_t* bytes_left_out = nullptr) {
  return AttachDisk(OpenHostDisk(path, access, bytes_left_out), access);
}

}  // namespace platform::host
