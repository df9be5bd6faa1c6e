// Folders of a target that must exist: the file layer opens any path and fails only on use.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/base/directory.h"
#include "runtime/base/error.h"

namespace ZazedadOzudedur {

// `path` is relative, with "\" between its components; null unless each one is a folder.
std::unique_ptr<rio_dir> OpenExistingDir(rio_dir& from, std::u16string_view path);
std::unique_ptr<i_dir> OpenExistingDir(i_dir& from, std::u16string_view path);

// Also for folders that can open names but not look them up.
bool FileExists(i_dir& folder, std::u16string_view name);
// Gives the complete file `temporary` the name `target`, keeping an old target until the new one
// stands; on failure the temporary file is deleted and the old target stays.
ErrorRef ReplaceFile(rio_dir& folder, std::u16string_view temporary, std::u16string_view target);

}  // namespace ZazedadOzudedur
