// Copies the bytes of files, and of all files of a folder. Attributes and times stay behind. The
// details of a failure are in the file-layer objects.
#pragma once

#include <functional>

#include "framework/holders/copy_progress.h"
#include "runtime/base/directory.h"
#include "runtime/base/flags.h"

namespace Processor {

enum class CopyResult { kDone = 0, kReadError = 1, kWriteError = 2 };

// Copies the rest of the source, and flushes.
[[nodiscard]] CopyResult CopyStreamData(o_file& destination, i_file& source,
                                        CopyProgress* progress = nullptr);

// A failure leaves what has been written.
[[nodiscard]] bool CopyFile(o_file& destination, i_file& source, Progress* sink = nullptr);

enum class CopyFlags : uint32_t {
  kNone = 0,
  kReplace = 0x2,    // Otherwise an existing file is kept.
  kRecursive = 0x8,  // Subfolders are made only on the way to a file.
};
STELVARIN_FLAGS(CopyFlags);

// Why a copy left an entry out.
enum class LeftOut {
  kNameActsAsPath,  // the destination would take the name for a path, as "..\\x" or "a/b"
  kNotRead,         // it could not be opened or read, or its folder could not be listed
  kNotWritten,      // the destination did not take all of it
};

// Told of each entry that a copy leaves out, by its path in the source; false stops the copy.
using LeftOutHandler = std::function<bool(const String& path, LeftOut why)>;

// Copies into the folder `name` of `parent`, made when missing; into `parent` for the empty name.
// True only if nothing was left out that `left_out` did not accept. The copy goes on past a file
// that cannot be read or written, or whose name would act as a path in the destination, and removes
// what it has of it; it stops when a file or a folder cannot be created.
[[nodiscard]] bool CopyFolder(rio_dir& parent, const String& name, i_dir& source, CopyFlags flags,
                              Progress* sink = nullptr, const LeftOutHandler& left_out = {});

// Makes the directory, and its missing parents first. True when it exists afterwards.
[[nodiscard]] bool EnsureFolder(rio_dir& directory);

}  // namespace Processor
