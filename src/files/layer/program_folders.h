// The host folders in which the program keeps files of its own. All answer null on failure.
#pragma once

#include "runtime/base/directory.h"

namespace Processor {

// The folder that holds the program file.
std::unique_ptr<rio_dir> OpenProgramFolder();

// The subfolder `name` of "data" in the program's folder, or "data" itself for the empty name.
// Both are made when missing. A failure is traced.
std::unique_ptr<rio_dir> OpenDataFolder(const String& name);

// All output goes to the data folder, whatever its group and storage.
inline std::unique_ptr<rio_dir> OpenOutputFolder(const String& /*group*/, const String& /*storage*/,
                                                 const String& name) {
  return OpenDataFolder(name);
}

std::unique_ptr<rio_dir> OpenTempFolder();

// A new, empty file in the temporary folder that only this user can open. Sets `path` on success.
std::unique_ptr<rio_file> CreateTempFile(String& path);

}  // namespace Processor
