// The disks of a program's command line: image files or block devices, numbered from 1 in the
// order that the two options name them, across both.
//
//   std::vector<DiskArgument> disks;
//   AddDiskOptions(app, disks);   // --disk PATH (read-write), --disk-ro PATH (never written)
//   app.parse(argc, argv);
//   AttachDisks(disks);           // before the engine is opened
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/disks.h"

namespace launcher {

struct DiskArgument {
  std::string path;
  platform::DiskAccess access;
};

void AddDiskOptions(CLI::App& app, std::vector<DiskArgument>& disks);

// Attaches them as the machine's disks, in their order; throws what the platform refuses.
void AttachDisks(const std::vector<DiskArgument>& disks);

}  // namespace launcher
