#include "runtime/base/shown_name.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::u16string_view kSeparators = u"/\\";
constexpr char16_t kQuote = u'"';
constexpr size_t kDriveRootLength = 3;  // "C:\"
// Between quotes a control character is a caret and a character, as ^I for a tab, ^^ for 0x1E and
// ^? for delete, and a caret of the name follows a quote.
constexpr char16_t kCaret = u'^';
constexpr char16_t kDelete = u'\x7F';
constexpr char16_t kCaretFlip = 0x40;

bool IsDriveRoot(std::u16string_view name) {
  if (name.size() != kDriveRootLength || name.substr(1) != u":\\") return false;
  return (name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z');
}

bool IsControl(char16_t unit) { return unit < u' ' || unit == kDelete; }
// The character that follows a caret for a control character, and back.
bool IsCaretLetter(char16_t unit) { return (unit >= u'@' && unit <= u'_') || unit == u'?'; }
char16_t Flipped(char16_t unit) { return unit ^ kCaretFlip; }

bool NeedsQuotes(std::u16string_view name) {
  return std::ranges::any_of(
      name, [](char16_t unit) { return unit == u'\\' || unit == kQuote || IsControl(unit); });
}

bool IsSeparator(char16_t unit) { return kSeparators.find(unit) != kSeparators.npos; }

void AppendShownName(std::u16string& path, std::u16string_view name) {
  if (!NeedsQuotes(name) || IsDriveRoot(name)) {
    path.append(name);
    return;
  }
  path += kQuote;
  for (const char16_t unit : name) {
    if (unit == kQuote || unit == kCaret) {
      path += kQuote;
      path += unit;
    } else if (IsControl(unit)) {
      path += kCaret;
      path += Flipped(unit);
    } else {
      path += unit;
    }
  }
  path += kQuote;
}

// A name between quotes at the head of `text`, and the length of its text; nothing when the head
// is no such name.
std::optional<std::pair<std::u16string, size_t>> QuotedNameAt(std::u16string_view text) {
  if (text.empty() || text.front() != kQuote) return std::nullopt;
  std::u16string name;
  for (size_t at = 1; at < text.size(); ++at) {
    const char16_t next = at + 1 < text.size() ? text[at + 1] : u'\0';
    if (text[at] == kCaret && IsCaretLetter(next)) {
      name += Flipped(next);
      ++at;
    } else if (text[at] != kQuote) {
      name += text[at];
    } else if (next == kQuote || next == kCaret) {
      name += next;
      ++at;
    } else if (at + 1 == text.size() || IsSeparator(text[at + 1])) {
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
  std::u16string path;
  JoinNameInto(path, folder, name);
  return path;
}

void JoinNameInto(std::u16string& path, std::u16string_view folder, std::u16string_view name) {
  path.assign(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += u'\\';
  AppendShownName(path, name);
}

std::vector<PathName> SplitShownPath(std::u16string_view path) {
  std::vector<PathName> names;
  size_t start = 0;
  while (start < path.size()) {
    const std::u16string_view rest = path.substr(start);
    if (auto quoted = QuotedNameAt(rest)) {
      names.push_back({std::move(quoted->first), start, /*quoted=*/true});
      start = std::min(path.find_first_not_of(kSeparators, start + quoted->second), path.size());
      continue;
    }
    const size_t end = std::min(rest.find_first_of(kSeparators), rest.size());
    const size_t next = std::min(rest.find_first_not_of(kSeparators, end), rest.size());
    std::u16string name(rest.substr(0, next > end ? next - 1 : end));
    if (name.size() == 2 && name[1] == u':') name += u'\\';
    names.push_back({std::move(name), start});
    start += next;
  }
  return names;
}

std::optional<std::u16string> UnquotedName(std::u16string_view text) {
  auto quoted = QuotedNameAt(text);
  if (!quoted || quoted->second != text.size()) return std::nullopt;
  return std::move(quoted->first);
}
