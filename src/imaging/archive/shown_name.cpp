/*
 * Writes names into paths meant for display and reads such paths back into names. Both directions
 * share one quoting rule: AppendShownName doubles inner quotes and QuotedNameAt undoes it, so a
 * change to one needs its match in the other. SplitShownPath tries the quoted form at the head of
 * each name and otherwise cuts at separators.
 */
#include "imaging/archive/shown_name.h"

#include <optional>

#include "files/layer/file_names.h"

namespace Archive {
namespace {

constexpr std::u16string_view kSeparators = u"/\\";
constexpr char16_t kQuote = u'"';
constexpr size_t kDriveRootLength = 3;  // "C:\"

bool IsDriveRoot(std::u16string_view name) {
  return name.size() == kDriveRootLength && IsDriveLetter(name[0]) && name.substr(1) == u":\\";
}

bool IsSeparator(char16_t unit) { return kSeparators.find(unit) != kSeparators.npos; }

void AppendShownName(std::u16string& path, std::u16string_view name) {
  if (name.find_first_of(u"\\\"") == name.npos || IsDriveRoot(name)) {
    path.append(name);
    return;
  }
  path += kQuote;
  for (const char16_t unit : name) {
    if (unit == kQuote) path += kQuote;
    path += unit;
  }
  path += kQuote;
}

// A name between quotes at the head of `text`, and the length of its text; nothing when the head
// is no such name.
std::optional<std::pair<std::u16string, size_t>> QuotedNameAt(std::u16string_view text) {
  if (text.empty() || text.front() != kQuote) return std::nullopt;
  std::u16string name;
  for (size_t at = 1; at < text.size(); ++at) {
    if (text[at] != kQuote) {
      name += text[at];
    } else if (at + 1 < text.size() && text[at + 1] == kQuote) {
      name += kQuote;
      ++at;
    } else if (at + 1 == text.size() || IsSeparator(text[at + 1])) {
      // The length counts both outer quotes and any doubling: "a\b.txt" gives a name of 7 units
      // and a length of 9.
      return std::pair{std::move(name), at + 1};
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::u16string ShownName(std::u16string_view name) {
  std::u16string shown;
  AppendShownName(shown, name);
  return shown;
}

std::u16string JoinName(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  // An empty folder gets no separator, so the name stands alone.
  if (!path.empty() && !IsSeparator(path.back())) path += u'\\';
  AppendShownName(path, name);
  return path;
}

std::vector<PathName> SplitShownPath(std::u16string_view path) {
  std::vector<PathName> names;
  size_t start = 0;
  while (start < path.size()) {
    const std::u16string_view rest = path.substr(start);
    if (auto quoted = QuotedNameAt(rest)) {
      names.push_back({std::move(quoted->first), start});
      // At the end of the path the search finds nothing, and the minimum turns that into the
      // path's size, which ends the loop.
      start = std::min(path.find_first_not_of(kSeparators, start + quoted->second), path.size());
      continue;
    }
    const size_t end = std::min(rest.find_first_of(kSeparators), rest.size());
    const size_t next = std::min(rest.find_first_not_of(kSeparators, end), rest.size());
    // A single separator is dropped: a\b has end 1 and next 2, giving "a". For C:\/Windows end is
    // 2 and next is 4, so the name keeps three units, C:\. One leading separator, as in /etc,
    // yields an empty first name.
    std::u16string name(rest.substr(0, next > end ? next - 1 : end));
    if (name.size() == 2 && name[1] == u':') name += u'\\';
    names.push_back({std::move(name), start});
    start += next;
  }
  return names;
}

}  // namespace Archive
