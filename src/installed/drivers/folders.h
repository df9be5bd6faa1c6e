// Folders of a target that must exist: the file layer opens any path and fails only on use.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/base/directory.h"

namespace ZazedadOzudedur {

// `path` is relative, with "\" between its components; null unless each one is a folder.
std::unique_ptr<rio_dir> OpenExistingDir(rio_dir& from, std::u16string_view path);
std::unique_ptr<i_dir> OpenExistingDir(i_dir& from, std::u16string_view path);

}  // namespace ZazedadOzudedur
