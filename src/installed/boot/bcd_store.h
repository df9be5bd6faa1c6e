// The boot configuration data store of bootmgr, a registry hive:
//
//   Objects\{identifier}\Elements\<type as eight hexadecimal digits>, value "Element"
//
// Every object is an entry. Changes reach the file when the parser is closed.
#pragma once

#include "installed/boot/boot_entry.h"
#include "runtime/base/directory.h"

namespace bwl {

// Null unless the directory holds bootmgr and its store.
std::unique_ptr<nt_boot_parser> OpenBcdStore(i_dir* root, bool read_only = false);

}  // namespace bwl
