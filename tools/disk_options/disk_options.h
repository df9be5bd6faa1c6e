// The disks of a program's command line: image files or block devices, numbered from 0x80 in the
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

#include "app/system/disk_arguments.h"

namespace launcher {

using app::AttachDisks;
using app::DiskArgument;

void AddDiskOptions(CLI::App& app, std::vector<DiskArgument>& disks);

}  // namespace launcher
