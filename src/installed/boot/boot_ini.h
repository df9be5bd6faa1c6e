// boot.ini, the configuration of ntldr:
//
//   [boot loader]
//   timeout=30
//   default=multi(0)disk(0)rdisk(0)partition(1)\WINDOWS
//   [operating systems]
//   multi(0)disk(0)rdisk(0)partition(1)\WINDOWS="Description" /switches
//
// Every edit is written at once, and leaves all other lines byte for byte as they were.
#pragma once

#include "installed/boot/boot_entry.h"
#include "runtime/base/directory.h"

namespace bwl {

// Null when the directory is null or holds no such file.
std::unique_ptr<nt_boot_parser> OpenBootIni(i_dir* root);

}  // namespace bwl
