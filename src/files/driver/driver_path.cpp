/*
 * Works on driver paths as text alone, without asking the volume; the split functions return
 * views, so the caller's string must outlive them.
 */
#include "files/driver/driver_path.h"

#include <algorithm>

SplitPath SplitDriverPath(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  if (slash == path.npos) return {kRootDriverPath, path};
  // "/a" splits into "/" and "a", and "/" into "/" and an empty leaf.
  return {slash == 0 ? kRootDriverPath : path.substr(0, slash), path.substr(slash + 1)};
}

std::vector<std::u16string_view> DriverPathComponents(std::u16string_view path) {
  std::vector<std::u16string_view> components;
  for (size_t start = 0; start < path.size();) {
    // Without the cap, npos + 1 would wrap to 0 and the loop would never end.
    const size_t end = std::min(path.find(u'/', start), path.size());
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::u16string AppendToDriverPath(std::u16string_view path, std::u16string_view name) {
  std::u16string result(name.starts_with(u'/') ? kRootDriverPath : path);
  for (const std::u16string_view component : DriverPathComponents(name)) {
    if (component == u"..") {
      // At the root this stays "/"; "/a/b" with "../c" becomes "/a", then "/a/c".
      result = std::u16string(SplitDriverPath(result).parent);
    } else if (component != u".") {
      if (result != kRootDriverPath) result += u'/';
      result += component;
    }
  }
  return result;
}

bool IsSingleComponent(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == name.npos;
}

DirRelation RelationOfPaths(std::u16string_view own, std::u16string_view other) {
  // The closing separators keep "/ab/" from counting as inside "/a/".
  if (!other.starts_with(own)) return DirRelation::kUnrelated;
  return other.size() == own.size() ? DirRelation::kSame : DirRelation::kInside;
}
