/*
 * Keeps settings as a dictionary of sections, each holding a dictionary of strings, and moves them
 * to and from text files. The typed readers and writers convert the values and go through
 * findEntry and writeEntry, which check the names. parseFile notes in origins_ which file an entry
 * came from; unparseFile uses that note, or the entry's mark, to decide what it writes. File
 * access runs through virtual functions, so a subclass can keep the text elsewhere.
 */
#include "gui/base/settings.h"

#include "gui/base/c_bridge.h"
#include "gui/base/color_names.h"
#include "gui/base/report.h"
#include "gui/base/settings_syntax.h"
#include "gui/base/stream.h"

namespace {

constexpr size_t kLongestLine = 1999;
// Decimal, or hexadecimal or octal by its prefix.
constexpr int kAnyBase = 0;

struct HostSettingsFile final : UiSettingsFile {
  UiFileStream stream;
};

// The cast holds only for files made by openHostFile. A subclass that opens its own kind of file
// must therefore also override readLine, writeText and closeFile.
UiFileStream& streamOf(UiSettingsFile& file) { return static_cast<HostSettingsFile&>(file).stream; }

std::unique_ptr<UiSettingsFile> openHostFile(const UiString& path, UiStreamDirection direction) {
  auto file = std::make_unique<HostSettingsFile>();
  if (!file->stream.open(path, direction)) return nullptr;
  return file;
}

// `operation` is the __func__ of the public method, so the message names the call that the
// application made.
void requireSection(const UiString& section, const char* operation) {
  if (section.empty()) uifatal("UiSettings::%s: NULL section argument.\n", operation);
}

void requireNames(const UiString& section, const UiString& key, const char* operation) {
  requireSection(section, operation);
  if (key.empty()) uifatal("UiSettings::%s: NULL key argument.\n", operation);
}

}  // namespace

UI_DEFINE_CLASS(UiSettings, UiDict);
UI_DEFINE_CLASS(UiRegistry, UiSettings);

UiStringDict& UiSettings::createSection(const UiString& section) {
  void* entries = find(section);
  // The lookups cast the untyped pointer back, so what goes in here must be a UiStringDict.
  if (!entries) entries = replace(section, std::make_shared<UiStringDict>());
  return *static_cast<UiStringDict*>(entries);
}

const UiString* UiSettings::findEntry(const UiString& section, const UiString& key,
                                      const char* operation) const {
  requireNames(section, key, operation);
  const auto* entries = static_cast<const UiStringDict*>(find(section));
  // A missing section gives null just as a missing key does; reading never creates a section.
  return entries ? entries->find(key) : nullptr;
}

void UiSettings::writeEntry(const UiString& section, const UiString& key, const UiString& value,
                            const char* operation) {
  requireNames(section, key, operation);
  // The mark makes unparseSection write the entry to whichever file is saved, even one it was
  // never read from.
  createSection(section).replace(key, value, /*mark=*/true);
  modified_ = true;
}

UiString UiSettings::readStringEntry(const UiString& section, const UiString& key,
                                     const UiString& fallback) const {
  const UiString* text = findEntry(section, key, __func__);
  return text ? *text : fallback;
}

int32_t UiSettings::readIntEntry(const UiString& section, const UiString& key,
                                 int32_t fallback) const {
  const UiString* text = findEntry(section, key, __func__);
  // "0x1F" reads as 31; text that does not convert gives the fallback.
  return text ? text->toLong(kAnyBase).value_or(fallback) : fallback;
}

uint32_t UiSettings::readUnsignedEntry(const UiString& section, const UiString& key,
                                       uint32_t fallback) const {
  const UiString* text = findEntry(section, key, __func__);
  return text ? text->toULong(kAnyBase).value_or(fallback) : fallback;
}

double UiSettings::readRealEntry(const UiString& section, const UiString& key,
                                 double fallback) const {
  const UiString* text = findEntry(section, key, __func__);
  double value = 0;
  return text && uiscan(*text, u"%lf", &value) == 1 ? value : fallback;
}

UiColor UiSettings::readColorEntry(const UiString& section, const UiString& key,
                                   UiColor fallback) const {
  const UiString* text = findEntry(section, key, __func__);
  return text ? colorFromText(*text) : fallback;
}

void UiSettings::writeStringEntry(const UiString& section, const UiString& key,
                                  const UiString& value) {
  writeEntry(section, key, value, __func__);
}

void UiSettings::writeIntEntry(const UiString& section, const UiString& key, int32_t value) {
  writeEntry(section, key, UiString().format(u"%i", value), __func__);
}

void UiSettings::writeUnsignedEntry(const UiString& section, const UiString& key, uint32_t value) {
  writeEntry(section, key, UiString().format(u"%u", value), __func__);
}

void UiSettings::writeRealEntry(const UiString& section, const UiString& key, double value) {
  // Sixteen significant digits write 0.1 as "0.1"; seventeen would write 0.10000000000000001.
  writeEntry(section, key, UiString().format(u"%.16g", value), __func__);
}

void UiSettings::writeColorEntry(const UiString& section, const UiString& key, UiColor value) {
  writeEntry(section, key, textFromColor(value), __func__);
}

void UiSettings::deleteEntry(const UiString& section, const UiString& key) {
  requireNames(section, key, __func__);
  // Creates the section when it is missing, so an empty one can remain; unparseSection writes no
  // header for it.
  createSection(section).remove(key);
  modified_ = true;
}

void UiSettings::deleteSection(const UiString& section) {
  requireSection(section, __func__);
  remove(section);
  modified_ = true;
}

void UiSettings::clear() {
  UiDict::clear();
  // If the old origins stayed, an entry parsed later from another file could still count as read
  // from an earlier one.
  origins_.clear();
  modified_ = true;
}

bool UiSettings::existingSection(const UiString& section) const {
  requireSection(section, __func__);
  return find(section) != nullptr;
}

bool UiSettings::existingEntry(const UiString& section, const UiString& key) const {
  return findEntry(section, key, __func__) != nullptr;
}

UiSettings::Origin UiSettings::originOf(const UiString& path, UiString section, UiString key) {
  // The dictionaries ignore case but the set does not, hence the upper case. The path is kept as
  // given, so another spelling of it counts as another file.
  return {path, section.upper(), key.upper()};
}

bool UiSettings::parseFile(const UiString& path, bool mark) {
  using Kind = UiSettingsLine::Kind;
  const std::unique_ptr<UiSettingsFile> file = openRead(path);
  if (!file) return false;

  UiString section;
  for (int number = 1; const auto text = readLine(*file, kLongestLine); ++number) {
    UiSettingsLine line = uiParseSettingsLine(*text);
    if (line.kind == Kind::kEntry && section.empty()) {
      line.error = "settings entry should follow a section";
    }
    if (line.error) {
      uiwarn("%s:%d: %s.\n", UiCString(path).text(), number, line.error);
    } else if (line.kind == Kind::kSection) {
      section = line.name;
      createSection(section);
    } else if (line.kind == Kind::kEntry) {
      // An entry parsed without a mark goes back only to files it was read from, unless a later
      // write marks it.
      createSection(section).replace(line.name, line.value, mark);
      origins_.insert(originOf(path, section, line.name));
    }
  }
  closeFile(*file, /*reading=*/true);
  return true;
}

bool UiSettings::unparseFile(const UiString& path) {
  if (size() == 0) return true;
  const std::unique_ptr<UiSettingsFile> file = openWrite(path);
  if (!file) return false;
  for (const UiDictEntry& section : entries()) {
    if (section.data) unparseSection(*file, path, section);
  }
  // The writes above return nothing, so a failure among them can show only in this result.
  return closeFile(*file, /*reading=*/false);
}

void UiSettings::unparseSection(UiSettingsFile& file, const UiString& path,
                                const UiDictEntry& section) {
  const auto write_line = [&](const std::string& text) {
    writeText(file, text);
    writeLineEnd(file);
  };
  bool begun = false;
  for (const UiDictEntry& entry : static_cast<UiStringDict*>(section.data.get())->entries()) {
    // Say a.ini holds size=1, and b.ini, parsed after it, holds size=2 and color=red in the same
    // section, all unmarked. Saving a.ini then writes size=2 and leaves color out.
    if (!entry.mark && !origins_.contains(originOf(path, section.key, entry.key))) continue;
    // The header waits for the first entry that qualifies, so a section with nothing for this file
    // leaves no trace in it.
    if (!std::exchange(begun, true)) write_line('[' + section.key.toUtf8() + ']');
    const UiString& value = *static_cast<UiString*>(entry.data.get());
    write_line(entry.key.toUtf8() + '=' + uiEscapeSettingsValue(value));
  }
  if (begun) writeLineEnd(file);
}

std::unique_ptr<UiSettingsFile> UiSettings::openRead(const UiString& path) {
  return openHostFile(path, STREAM_LOAD);
}

std::unique_ptr<UiSettingsFile> UiSettings::openWrite(const UiString& path) {
  return openHostFile(path, STREAM_SAVE);
}

std::optional<std::string> UiSettings::readLine(UiSettingsFile& file, size_t limit) {
  UiFileStream& stream = streamOf(file);
  std::string line;
  while (line.size() < limit && !line.ends_with('\n')) {
    char byte = 0;
    stream.load(byte);
    if (!stream.ok()) break;
    line += byte;
  }
  // A blank line still holds its "\n", so it does not end the parse. The text "a=1\nb=2" comes
  // back as "a=1\n", then "b=2", then nothing.
  if (line.empty()) return std::nullopt;
  return line;
}

void UiSettings::writeText(UiSettingsFile& file, std::string_view text) {
  streamOf(file).saveArray<char>(text);
}

void UiSettings::writeLineEnd(UiSettingsFile& file) { writeText(file, "\r\n"); }

bool UiSettings::closeFile(UiSettingsFile& file, bool reading) {
  // close must stand on the left: with `reading` first, the || would skip the call after a read.
  return streamOf(file).close() || reading;
}
