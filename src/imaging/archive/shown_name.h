// Names in the paths of backslashes that messages and scripts show. Linux names may hold
// backslashes, and such a name, or one with a double quote, stands between double quotes with its
// own quotes doubled, so that it does not read as a folder and a file: a\b.txt shows as "a\b.txt".
// A drive, as C:\, is itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Archive {

std::u16string ShownName(std::u16string_view name);
// A folder's path and a name as ShownName shows it, with one separator between them.
std::u16string JoinName(std::u16string_view folder, std::u16string_view name);

// One name of a path as SplitShownPath reads it, and where its text starts in the path.
struct PathName {
  std::u16string name;
  size_t start = 0;
};

// The names of a path that may hold names as ShownName shows them, with either separator. A name
// that begins with a double quote and ends with one before a separator or the end is read as
// ShownName wrote it; any other is taken as it stands. Of two separators the first belongs to the
// name, as in "C:\/Windows" or "//etc", and "C:" is the drive "C:\".
std::vector<PathName> SplitShownPath(std::u16string_view path);

}  // namespace Archive
