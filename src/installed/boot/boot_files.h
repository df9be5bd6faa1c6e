// Looking at the files of a volume. Paths are relative to `root`; a null root has no files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/directory.h"

namespace bwl {

inline constexpr std::u16string_view kBootIni = u"boot.ini";
inline constexpr std::u16string_view kNtLoader = u"ntldr";
inline constexpr std::u16string_view kBootManager = u"bootmgr";
inline constexpr std::u16string_view kBcdStore = u"Boot\\BCD";

// No loader or configuration file comes near this; a larger file is not worth the memory.
inline constexpr size_t kLargestBootFile = 16 * kMiB;

std::unique_ptr<i_dir::iterator> FindEntry(i_dir* root, std::u16string_view path);
// 0 for a missing file.
uint64_t FileSize(i_dir* root, std::u16string_view path);
inline bool HasNonEmptyFile(i_dir* root, std::u16string_view path) {
  return FileSize(root, path) != 0;
}

// The first `maximum` bytes; empty when they cannot be read.
std::string ReadFileToString(ri_dir* root, std::u16string_view path,
                             size_t maximum = kLargestBootFile);

}  // namespace bwl
