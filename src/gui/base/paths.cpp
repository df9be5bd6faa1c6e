/*
 * Takes DOS-form paths apart, puts them together and asks the host about the files they name.
 * Several of the text functions rest on topLength, which decides whether a path is absolute; the
 * queries go through uistat and answer false when it gives nothing. uiabsolutepath ties the text
 * side together: first the tilde, then the base directory, then the simplification. uisearchpath
 * builds on it to try its candidates in turn.
 */
#include "gui/base/paths.h"

#include <unicode/uchar.h>

#include <vector>

#include "gui/base/c_bridge.h"
#include "gui/base/report.h"

namespace {

constexpr char16_t kSeparator = u'\\';

int driveLength(const UiString& path) { return u_isalpha(path[0]) && path[1] == u':' ? 2 : 0; }

// Of a leading "\" or "X:\"; 0 for a relative path.
int topLength(const UiString& path) {
  // "C:\dir" gives 3, "\dir" gives 1 and "C:dir" gives 0, so a drive alone does not make a path
  // absolute.
  const int drive = driveLength(path);
  return path[drive] == kSeparator ? drive + 1 : 0;
}

bool hasType(const UiString& path, uint32_t type) {
  const std::optional<UiFileStatus> status = uistat(path);
  return status && (status->mode & UiFileMode::kTypeMask) == type;
}

char16_t typeLetter(uint32_t mode) {
  switch (mode & UiFileMode::kTypeMask) {
    case UiFileMode::kRegular:
      return u'-';
    case UiFileMode::kBlockDevice:
      return u'b';
    case UiFileMode::kCharacterDevice:
      return u'c';
    case UiFileMode::kDirectory:
      return u'd';
    case UiFileMode::kPipe:
      return u'p';
  }
  return u'?';
}

}  // namespace

UiString uifilename(const UiString& path) {
  // The drive comes off first because in "C:file.txt" no backslash separates it from the name.
  return path.mid(driveLength(path)).afterChar(kSeparator, -1);
}

UiString uifiletitle(const UiString& path) {
  UiString name = uifilename(path);
  name.truncate(name.rfind(u'.'));
  return name;
}

UiString uifileextension(const UiString& path) {
  const int dot = path.rfind(u'.');
  return dot == UiString::kNotFound ? UiString() : path.mid(dot + 1);
}

int uicomparetail(const UiString& suffix, const UiString& text) {
  return UiString::compare(text.right(suffix.length()), suffix);
}

bool uiistopdirectory(const UiString& path) {
  // An empty path has a top of 0 and a length of 0, so it would pass the comparison without the
  // first test.
  return !path.empty() && topLength(path) == path.length();
}

UiString uiparentdirectory(const UiString& path) {
  const int separator = path.rfind(kSeparator, 0, path.length() - 1);
  if (separator == UiString::kNotFound) return path;
  // The top's own backslash must stay: for "C:\dir" the separator is at 2 but the top is 3 long,
  // so the result is "C:\" and not "C:".
  return path.left(std::max(separator, topLength(path)));
}

UiString uisimplifypath(const UiString& path) {
  const int top = topLength(path);
  std::vector<UiString> segments;
  for (int position = top; position < path.length();) {
    const UiString segment = path.sectionFrom(0, kSeparator, position);
    if (segment.empty() || segment == u".") continue;
    // "a\..\b" becomes "b". A relative "..\..\a" keeps both "..", since there is no name for them
    // to cancel; under a top, as in "\..\a", they are dropped.
    if (segment == u".." && !segments.empty() && segments.back() != u"..") {
      segments.pop_back();
    } else if (segment != u".." || top == 0) {
      segments.push_back(segment);
    }
  }
  UiString simplified = path.left(top);
  for (const UiString& segment : segments) {
    if (simplified.length() > top) simplified += kSeparator;
    simplified += segment;
  }
  return simplified;
}

UiString uihomedirectory() {
  static UiString home;
  // An empty result is looked up again at the next call. A HOME of "/home/me" gives "\home\me",
  // which topLength counts as absolute.
  if (home.empty()) home = uigetenv(u"HOME").value_or(UiString()).substitute(u"/", u"\\");
  return home;
}

UiString uiexpandtilde(const UiString& path) {
  return path == u"~" || path.startsWith(u"~\\") ? uihomedirectory() + path.mid(1) : path;
}

UiString uijoinpath(const UiString& directory, const UiString& name) {
  UiString path = uiexpandtilde(directory);
  if (!path.empty() && !path.endsWith(u"\\")) path += kSeparator;
  return path + name;
}

UiString uiabsolutepath(const UiString& base, const UiString& path) {
  const UiString expanded = uiexpandtilde(path);
  if (topLength(expanded) > 0) return uisimplifypath(expanded);
  // Base "C:\work" and path "..\a.txt" join to "C:\work\..\a.txt", which simplifies to "C:\a.txt".
  return uisimplifypath(uijoinpath(base.empty() ? uigetcurrentdir() : base, expanded));
}

UiString uigetcurrentdir() {
  const std::optional<UiString> directory = uigetcwd();
  if (!directory) uifatal("uigetcurrentdir: failed.\n");
  return *directory;
}

UiString uidirectoryof(const UiString& path) {
  if (uiisdirectory(path)) return path;
  const int separator = path.rfind(kSeparator);
  return separator == UiString::kNotFound ? uigetcurrentdir() : path.left(separator + 1);
}

bool uiexists(const UiString& path) { return uistat(path).has_value(); }

bool uiisdirectory(const UiString& path) { return hasType(path, UiFileMode::kDirectory); }

bool uiisfile(const UiString& path) { return hasType(path, UiFileMode::kRegular); }

bool uiidentical(const UiString& a, const UiString& b) {
  const std::optional<UiFileStatus> first = uistat(a);
  const std::optional<UiFileStatus> second = uistat(b);
  // Device and inode together name one file, so two hard links to it are identical. A missing file
  // is identical to nothing, not even to itself.
  return first && second && first->device == second->device && first->inode == second->inode;
}

UiString uibackupname(const UiString& path) {
  for (int number = 1;; ++number) {
    const UiString name = path + UiString().format(u".~%d~", number);
    if (!uiexists(name)) return name;
  }
}

UiString uisearchpath(const UiString& list, const UiString& file) {
  if (topLength(file) > 0) return uiexists(file) ? file : UiString();
  for (int position = 0; position < list.length();) {
    const UiString directory = list.sectionFrom(0, u';', position);
    if (directory.empty()) break;
    // The join expands a "~" in the list's directory, and the empty base resolves a relative one
    // against the current directory.
    const UiString candidate = uiabsolutepath({}, uijoinpath(directory, file));
    if (uiexists(candidate)) return candidate;
  }
  return {};
}

UiString uipermissiontext(uint32_t mode) {
  constexpr std::u16string_view kRights = u"rwxrwxrwx";
  constexpr int kOwnerExecute = 3;
  constexpr int kGroupExecute = 6;
  UiString text = UiString::fromChar(typeLetter(mode));
  // Starts at 1 << 8, the owner's read bit, and moves down one bit for each letter: octal 640
  // gives "rw-r-----".
  for (uint32_t bit = 1 << (kRights.size() - 1); const char16_t right : kRights) {
    text += mode & bit ? right : u'-';
    bit >>= 1;
  }
  // Position 0 is the type letter, so the owner's "x" is at 3; the "s" replaces it whether or not
  // that bit is set.
  if (mode & UiFileMode::kSetUser) text.setAt(kOwnerExecute, u's');
  if (mode & UiFileMode::kSetGroup) text.setAt(kGroupExecute, u's');
  return text;
}
