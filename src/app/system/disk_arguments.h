// The disks of a program's command line: image files or block devices, numbered from 0x80 in the
// order that the two options name them, across both.
//
//   --disk PATH       read and written
//   --disk-ro PATH    never written
//
//   std::vector<app::DiskArgument> disks;
//   if (!app::TakeDiskArguments(arguments, disks)) ...usage...
//   app::AttachDisks(disks);   // before the engine is opened
#pragma once

#include <string>
#include <vector>

#include "platform/disks.h"

namespace app {

struct DiskArgument {
  std::string path;
  platform::DiskAccess access;

  bool operator==(const DiskArgument&) const = default;
};

// Removes the disk options from `arguments`, which keeps its other entries in their order, and
// adds their disks. Both "--disk PATH" and "--disk=PATH" are taken. False when an option lacks its
// path; `arguments` has then lost the options before it.
bool TakeDiskArguments(std::vector<char*>& arguments, std::vector<DiskArgument>& disks);

// Attaches them as the machine's disks, in their order; throws what the platform refuses. An image
// file whose size is not a whole number of sectors is said to lose its last bytes, on the standard
// error stream.
void AttachDisks(const std::vector<DiskArgument>& disks);

}  // namespace app
