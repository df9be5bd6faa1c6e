// The test for a name that comes from another volume or from an archive.
#pragma once

#include <algorithm>
#include <string_view>

#include "runtime/base/directory.h"

// Whether `directory` takes `name` for one entry of its own, and not for a path that leads
// elsewhere.
inline bool NamesOneEntry(const i_dir& directory, std::u16string_view name) {
  const auto is_separator = [&](char16_t unit) { return directory.IsSeparator(unit); };
  if (name.empty() || name == u"." || name == u".." || std::ranges::any_of(name, is_separator)) {
    return false;
  }
  // Windows paths also know drives, and drop the dots and blanks at the end of a name.
  const bool windows_paths = directory.GetSeparator() == u'\\';
  return !windows_paths ||
         (name.find(u':') == name.npos && name.find_first_not_of(u". ") != name.npos);
}
