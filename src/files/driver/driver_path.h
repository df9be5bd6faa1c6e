// Paths inside a volume, as the drivers see them: "/" is the root; any other path begins with "/",
// has "/" between its components and does not end with one.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/directory.h"

inline constexpr std::u16string_view kRootDriverPath = u"/";

struct SplitPath {
  std::u16string_view parent;
  std::u16string_view leaf;  // Empty for the root.
};

SplitPath SplitDriverPath(std::u16string_view path);
std::vector<std::u16string_view> DriverPathComponents(std::u16string_view path);

// Follows `name` from `path` by POSIX rules: a leading "/" starts at the root, "." stays, and ".."
// goes up as far as the root.
std::u16string AppendToDriverPath(std::u16string_view path, std::u16string_view name);

// Whether the name can only mean an entry of the directory in which it is used.
bool IsSingleComponent(std::u16string_view name);

// Where the directory `other` lies, seen from `own`. Both paths must end with their separator.
DirRelation RelationOfPaths(std::u16string_view own, std::u16string_view other);
