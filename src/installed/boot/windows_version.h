// Which Windows a folder holds, and which loader starts it.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/base/directory.h"

namespace bwl {

struct FileVersion {
  uint16_t major;
  uint16_t minor;

  bool operator==(const FileVersion&) const = default;
};

// From the version resource of a PE file; none for a file without a sound one.
std::optional<FileVersion> GetFileVersion(ri_dir* directory, std::u16string_view name);

// `system_root` is the Windows folder, relative to `root`.
std::optional<FileVersion> NtKernelVersion(ri_dir* root, std::u16string_view system_root);

// The character behind "OS Loader V" in ntldr, or 0.
char NtLoaderVersionDigit(ri_dir* root);

}  // namespace bwl
