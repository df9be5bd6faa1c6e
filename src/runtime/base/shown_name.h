// Names in the paths of backslashes that messages and scripts show. Linux names may hold
// backslashes, double quotes and control characters. Such a name stands between double quotes, so
// that it does not read as a folder and a file, and cannot move the terminal's cursor or begin a
// new line of a log: a\b.txt shows as "a\b.txt". Between the quotes a control character is a
// caret and the character 64 away, as terminals show them: a tab is ^I, a line feed ^J, an escape
// ^[, delete ^?; so are the controls of Latin-1's upper half (U+0085, the next line, is a caret
// and U+00C5) and the line and paragraph separators (a caret and U+1FE8 or U+1FE9), which would
// break a line as well; a quote or a caret of the name follows a quote: a\b^ shows as "a\b"^".
// Every name thus reads back as it was; a caret before any other character stands for itself, as in
// paths written before carets counted. A drive, as C:\, is itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::u16string ShownName(std::u16string_view name);
// A folder's path and a name as ShownName shows it, with one separator between them.
std::u16string JoinName(std::u16string_view folder, std::u16string_view name);
// The same into `path`, whose room is kept.
void JoinNameInto(std::u16string& path, std::u16string_view folder, std::u16string_view name);
// A path whose names stand as they are stored, as a volume's own path does, with each name
// shown as ShownName shows it and its separators kept: /tab<TAB>dir/ shows as /"tab^Idir"/.
std::u16string ShownPath(std::u16string_view path);
// A directory's own path as messages show it. A drive's path, as C:\"tab^Idir"\, shows its names so
// already and stays as it is; any other is taken as ShownPath takes it.
std::u16string ShownFolderPath(std::u16string_view path);
// Whether ShownFolderPath takes `path` as shown already: a path on a drive, as C:\ or C:/x.
bool ShowsDriveNames(std::u16string_view path);

// One name of a path as SplitShownPath reads it, and where its text starts in the path.
struct PathName {
  std::u16string name;
  size_t start = 0;
  bool quoted = false;  // It was read as ShownName writes a name between quotes.
};

// The names of a path that may hold names as ShownName shows them, with either separator. A name
// that begins with a double quote and ends with one before a separator or the end is read as
// ShownName wrote it; any other is taken as it stands. Of two separators the first belongs to the
// name, as in "C:\/Windows" or "//etc", and "C:" is the drive "C:\".
std::vector<PathName> SplitShownPath(std::u16string_view path);

// The name that `text` is when it is just one name between quotes as ShownName writes it.
std::optional<std::u16string> UnquotedName(std::u16string_view text);
