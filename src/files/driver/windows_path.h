// Windows paths. A full path ends with a backslash: "C:\", "C:\a\b\", "\\server\share\". The empty
// path stands for the root of the name space, whose entries are the drive letters. A name that
// only quotes can show, as a Linux name that holds a quote or a control character, stands in a full
// path as ShownName shows it: the folder named "x", quotes and all, is C:\"""x"""\. A name that
// holds a backslash has no full path.

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/directory.h"

// Follows `path` from the full path `base`; nothing when it is not valid. Either separator is
// accepted, "." and ".." are followed, and components lose their trailing dots and blanks, but for
// a name between quotes that only quotes can show, which is taken as it is.
std::optional<std::u16string> FullPath(std::u16string_view base, std::u16string_view path);
// The same for a volume whose names may end with dots and blanks, as NTFS's POSIX names may: each
// component keeps them. Only for names that come from a volume or an archive; a path that a user
// types reads as FullPath reads it.
std::optional<std::u16string> ExactFullPath(std::u16string_view base, std::u16string_view path);

// Whether FullPath follows the name from any directory to the entry of just that name: one valid
// component, short enough, without dots or blanks at its end to lose.
bool IsPlainComponent(std::u16string_view name);

// Whether a full path lies on a drive: it begins with an upper-case letter, ":" and "\".
bool IsDrivePath(std::u16string_view full_path);

// Between "C:\a\b\" and "/a/b"; the names of the drive path are shown as ShownName shows them.
std::u16string DrivePathToDriverPath(std::u16string_view drive_path);
std::u16string DriverPathToDrivePath(char16_t letter, std::u16string_view driver_path);
// DrivePathToDriverPath of a drive path that goes on by `rest` from one that ends with a backslash
// and turns into `driver_path`: the components of `rest` added to it.
std::u16string ContinueDriverPath(std::u16string driver_path, std::u16string_view rest);

// OpenParentDir for a directory whose last component follows any of the `separators`.
std::unique_ptr<rio_dir> OpenParentByPath(rio_dir& directory, std::u16string_view& path,
                                          std::u16string_view separators = u":/\\");
