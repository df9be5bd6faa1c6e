#include "runtime/base/shown_name.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::u16string_view kSeparators = u"/\\";
constexpr char16_t kQuote = u'"';
constexpr size_t kDriveRootLength = 3;  // "C:\"
// Between quotes a control character is a caret and the character 64 away from it that can be
// seen: the one above for the controls below a blank and those of Latin-1's upper half (^I for a
// tab, ^^ for 0x1E, a caret and U+00C5 for U+0085, the next line), the one below for delete and
// the line and paragraph separators (^? for delete, a caret and U+1FE8 for U+2028). A caret of the
// name follows a quote.
constexpr char16_t kCaret = u'^';
constexpr char16_t kDelete = u'\x7F';
constexpr char16_t kLineSeparator = u'\u2028';
constexpr char16_t kParagraphSeparator = u'\u2029';
constexpr char16_t kCaretStep = 0x40;

bool IsDriveRoot(std::u16string_view name) {
  if (name.size() != kDriveRootLength || name.substr(1) != u":\\") return false;
  return (name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z');
}

bool StepsDown(char16_t unit) {
  return unit == kDelete || unit == kLineSeparator || unit == kParagraphSeparator;
}
bool IsControl(char16_t unit) {
  return unit < u' ' || (unit >= u'\u0080' && unit <= u'\u009F') || StepsDown(unit);
}
char16_t CaretLetter(char16_t control) {
  return static_cast<char16_t>(StepsDown(control) ? control - kCaretStep : control + kCaretStep);
}
// The control character that a caret and `letter` stand for; none where they stand for themselves.
std::optional<char16_t> ControlOf(char16_t letter) {
  for (const char16_t control :
       {static_cast<char16_t>(letter - kCaretStep), static_cast<char16_t>(letter + kCaretStep)}) {
    if (IsControl(control) && CaretLetter(control) == letter) return control;
  }
  return std::nullopt;
}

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
      path += CaretLetter(unit);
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
    const std::optional<char16_t> control = text[at] == kCaret ? ControlOf(next) : std::nullopt;
    if (control) {
      name += *control;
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

std::u16string ShownPath(std::u16string_view path) {
  std::u16string shown;
  while (!path.empty()) {
    const size_t end = std::min(path.find_first_of(kSeparators), path.size());
    AppendShownName(shown, path.substr(0, end));
    const size_t next = std::min(path.find_first_not_of(kSeparators, end), path.size());
    shown.append(path.substr(end, next - end));
    path.remove_prefix(next);
  }
  return shown;
}

std::u16string ShownFolderPath(std::u16string_view path) {
  return ShowsDriveNames(path) ? std::u16string(path) : ShownPath(path);
}

bool ShowsDriveNames(std::u16string_view path) {
  return path.size() >= 3 && path[0] >= u'A' && path[0] <= u'Z' && path[1] == u':' &&
         IsSeparator(path[2]);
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
