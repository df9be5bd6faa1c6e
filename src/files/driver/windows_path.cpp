/*
 * Works out full paths by text alone and translates between full paths on a drive and the driver's
 * own paths. StartOf decides from the first characters where a path begins, and FullPathTaking
 * hands the components that remain, one by one, to Follow, which appends a name, stays or goes up.
 * The path being built is either empty or ends with a backslash, and both Follow and GoUp rely on
 * that. An invalid path gives nothing, not a partial result.
 */
#include "files/driver/windows_path.h"

#include <algorithm>

#include "files/driver/driver_path.h"
#include "files/layer/file_names.h"
#include "runtime/base/shown_name.h"

namespace {

constexpr std::u16string_view kSeparators = u"\\/";
constexpr std::u16string_view kNetworkPrefix = u"\\\\";
constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr size_t kDriveNameLength = 2;  // "C:"
constexpr size_t kDriveRootLength = 3;
constexpr size_t kMaxComponentLength = 255;

// An index past the end gives false, so callers can probe short paths without checking their
// length first.
bool SeparatorAt(std::u16string_view text, size_t index) {
  return index < text.size() && kSeparators.find(text[index]) != kSeparators.npos;
}

bool StartsWithDrive(std::u16string_view text) {
  return IsDriveSpecOrValidName(text.substr(0, kDriveNameLength), /*drive=*/true);
}

std::u16string DriveRoot(char16_t letter) {
  std::u16string root{letter, u':', u'\\'};
  ToUpperInPlace(root);
  return root;
}

// Where a path starts, and its components that remain to be followed from there.
struct Start {
  std::u16string root;
  std::u16string_view rest;
};

// `rest` is what follows "\\?\".
Start StartOfLongPath(std::u16string_view rest) {
  std::u16string word(rest.substr(0, 3));
  ToUpperInPlace(word);
  if (word == u"UNC" && SeparatorAt(rest, word.size())) {
    // The separator stays in `rest`, where it makes an empty component that Follow skips:
    // "\\?\UNC\srv\pub" starts at "\\" and goes on with "\srv\pub".
    return {std::u16string(kNetworkPrefix), rest.substr(word.size())};
  }
  if (StartsWithDrive(rest) &&
      (rest.size() == kDriveNameLength || SeparatorAt(rest, kDriveNameLength))) {
    return {DriveRoot(rest[0]), rest.substr(kDriveNameLength)};
  }
  return {std::u16string(kLongPrefix), rest};
}

// The drive, or the server and share, of a full path.
std::optional<std::u16string_view> RootOf(std::u16string_view base) {
  if (base.size() < kDriveRootLength) return std::nullopt;
  // "C:\a\b\" gives "C:\" and "\\srv\pub\a\" gives "\\srv\pub\"; a network path without both
  // server and share has no root. The result points into `base`.
  if (!base.starts_with(kNetworkPrefix)) return base.substr(0, kDriveRootLength);
  const size_t server_end = base.find(u'\\', kNetworkPrefix.size());
  if (server_end == base.npos) return std::nullopt;
  const size_t share_end = base.find(u'\\', server_end + 1);
  if (share_end == base.npos) return std::nullopt;
  return base.substr(0, share_end + 1);
}

std::optional<Start> StartOf(std::u16string_view base, std::u16string_view path) {
  if (SeparatorAt(path, 0) && SeparatorAt(path, 1)) {
    // Has to come before the network case, which would take "\\?\C:\a" for a server named "?".
    if (SeparatorAt(path, 3) && path[2] == u'?') {
      return StartOfLongPath(path.substr(kLongPrefix.size()));
    }
    return Start{std::u16string(kNetworkPrefix), path};
  }
  if (SeparatorAt(path, 0)) {
    const auto root = RootOf(base);
    if (!root) return std::nullopt;
    return Start{std::u16string(*root), path};
  }
  if (StartsWithDrive(path)) {
    std::u16string root = DriveRoot(path[0]);
    // A drive without a separator goes on from the base when that lies on the same drive: "C:b"
    // from "C:\a\" gives "C:\a\b\", but from "D:\a\" it gives "C:\b\".
    if (!SeparatorAt(path, kDriveNameLength) && base.starts_with(root[0])) root = base;
    return Start{std::move(root), path.substr(kDriveNameLength)};
  }
  return Start{std::u16string(base), path};
}

void GoUp(std::u16string& full_path) {
  if (full_path.empty()) return;
  // The search begins before the closing backslash, so "C:\a\b\" becomes "C:\a\" and that becomes
  // "C:\". From "C:\" or "\\srv\" the result is the empty path, and going up from there changes
  // nothing.
  const size_t separator = full_path.rfind(u'\\', full_path.size() - 2);
  const bool was_root = separator == full_path.npos || separator + 1 < kDriveRootLength;
  full_path.resize(was_root ? 0 : separator + 1);
}

// The name that a component stands for between quotes, where it is one that only quotes can show,
// as a Linux name that holds a quote or a control character: such a name is taken as it is, and
// not by the rules of Windows names. Nothing for any other component.
std::optional<std::u16string> QuotedComponent(std::u16string_view component) {
  std::optional<std::u16string> name = UnquotedName(component);
  // No name holds a separator or a NUL.
  if (!name || name->empty() || name->size() > kMaxComponentLength || ShownName(*name) == *name ||
      name->find_first_of(kSeparators) != name->npos || name->find(u'\0') != name->npos) {
    // A name that ShownName leaves unchanged needs no quotes, so its component is left to the
    // rules of Windows names.
    return std::nullopt;
  }
  return name;
}

// The name of a component of a full path, which shows it as ShownName does.
std::u16string NameOfComponent(std::u16string_view component) {
  std::optional<std::u16string> name = UnquotedName(component);
  return name ? std::move(*name) : std::u16string(component);
}

// What a component loses at its end.
enum class NameEnds { kDropped, kKept };

bool Follow(std::u16string& full_path, std::u16string_view component, NameEnds ends) {
  if (component.empty() || component == u".") return true;
  if (component == u"..") {
    GoUp(full_path);
    return true;
  }
  // No name can be followed from the empty path; it takes a path with a start of its own to leave
  // it.
  if (full_path.empty()) return false;
  if (const std::optional<std::u16string> name = QuotedComponent(component)) {
    full_path.append(ShownName(*name)).push_back(u'\\');
    return true;
  }
  if (!IsDriveSpecOrValidName(component, /*drive=*/false)) return false;
  if (ends == NameEnds::kDropped) {
    // "name. ." becomes "name". The length is checked after this, so 255 characters and a dropped
    // dot still pass.
    component = component.substr(0, component.find_last_not_of(u". ") + 1);
  }
  if (component.size() > kMaxComponentLength) return false;
  full_path.append(component).push_back(u'\\');
  return true;
}

std::optional<std::u16string> FullPathTaking(std::u16string_view base, std::u16string_view path,
                                             NameEnds ends) {
  if (path.empty()) return std::nullopt;
  std::optional<Start> start = StartOf(base, path);
  if (!start) return std::nullopt;

  auto& [result, rest] = *start;
  for (size_t from = 0; from < rest.size();) {
    // Without a further separator the end is that of `rest`, so the last component is followed too
    // and the loop stops.
    const size_t end = std::min(rest.find_first_of(kSeparators, from), rest.size());
    if (!Follow(result, rest.substr(from, end - from), ends)) return std::nullopt;
    from = end + 1;
  }
  // A prefix by itself, with no component after it, names nothing.
  if (result == kNetworkPrefix || result == kLongPrefix) return std::nullopt;
  // `result` is a binding into the optional and not a local variable, so without the explicit move
  // it would be copied.
  return std::move(result);
}

}  // namespace

std::optional<std::u16string> FullPath(std::u16string_view base, std::u16string_view path) {
  return FullPathTaking(base, path, NameEnds::kDropped);
}

std::optional<std::u16string> ExactFullPath(std::u16string_view base, std::u16string_view path) {
  return FullPathTaking(base, path, NameEnds::kKept);
}

bool IsPlainComponent(std::u16string_view name) {
  return name.size() <= kMaxComponentLength && !name.ends_with(u'.') && !name.ends_with(u' ') &&
         IsDriveSpecOrValidName(name, /*drive=*/false);
}

bool IsDrivePath(std::u16string_view full_path) {
  return full_path.size() >= kDriveRootLength && full_path[0] >= u'A' && full_path[0] <= u'Z' &&
         full_path.substr(1).starts_with(u":\\");
}

std::u16string DrivePathToDriverPath(std::u16string_view drive_path) {
  // The path must have at least the three characters of "C:\", as IsDrivePath ensures; substr
  // throws on a shorter one.
  return ContinueDriverPath(std::u16string(kRootDriverPath), drive_path.substr(kDriveRootLength));
}

std::u16string ContinueDriverPath(std::u16string driver_path, std::u16string_view rest) {
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(u'\\'), rest.size());
    // The root gets no second slash: "a\b\" added to it gives "/a" and then "/a/b".
    if (driver_path != kRootDriverPath) driver_path += u'/';
    driver_path += NameOfComponent(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return driver_path;
}

std::u16string DriverPathToDrivePath(char16_t letter, std::u16string_view driver_path) {
  // The letter is taken as it comes, and IsDrivePath accepts the result only if it is upper-case.
  std::u16string path{letter, u':', u'\\'};
  for (const auto component : DriverPathComponents(driver_path)) {
    path.append(ShownName(component)).push_back(u'\\');
  }
  return path;
}

std::unique_ptr<rio_dir> OpenParentByPath(rio_dir& directory, std::u16string_view& path,
                                          std::u16string_view separators) {
  const size_t last = path.find_last_of(separators);
  if (last == path.npos) return directory.OpenDir(u".");
  auto parent = directory.OpenDir(path.substr(0, last + 1));
  // `path` keeps just the last component, and only once the parent is open: "a\b\c" opens "a\b\"
  // and leaves "c". On a null result it is unchanged.
  if (parent) path.remove_prefix(last + 1);
  return parent;
}
