// Settings: sections of keys and values, named without regard to case, and their text form.
//
//   # a comment; so is a line that starts with ";"
//   [section]
//   key=value
//   other key="quoted when it holds a blank or an escape: \n \t \" \\ \xE9 \u0416"
//
// An empty section or key argument is fatal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "gui/base/color.h"
#include "gui/base/dict.h"

// An open settings file. A store that keeps its text elsewhere derives its own.
class UiSettingsFile {
 public:
  virtual ~UiSettingsFile() = default;
};

class UiSettings : public UiDict {
  UI_CLASS(UiSettings);

 public:
  // Each gives the default for an entry that is missing or, but for colours, unreadable.
  UiString readStringEntry(const UiString& section, const UiString& key,
                           const UiString& fallback = {}) const;
  int32_t readIntEntry(const UiString& section, const UiString& key, int32_t fallback = 0) const;
  uint32_t readUnsignedEntry(const UiString& section, const UiString& key,
                             uint32_t fallback = 0) const;
  double readRealEntry(const UiString& section, const UiString& key, double fallback = 0) const;
  UiColor readColorEntry(const UiString& section, const UiString& key, UiColor fallback = 0) const;

  // Each marks its entry.
  void writeStringEntry(const UiString& section, const UiString& key, const UiString& value);
  void writeIntEntry(const UiString& section, const UiString& key, int32_t value);
  void writeUnsignedEntry(const UiString& section, const UiString& key, uint32_t value);
  void writeRealEntry(const UiString& section, const UiString& key, double value);
  void writeColorEntry(const UiString& section, const UiString& key, UiColor value);

  void deleteEntry(const UiString& section, const UiString& key);
  void deleteSection(const UiString& section);
  void clear();
  bool existingSection(const UiString& section) const;
  bool existingEntry(const UiString& section, const UiString& key) const;
  // By anything but parseFile, since construction.
  bool isModified() const { return modified_; }

  // False when the file cannot be opened. A bad line is reported and skipped.
  bool parseFile(const UiString& path, bool mark);
  // Writes the marked entries and those that were read from this very file. False when that fails.
  // A store without sections leaves the file alone.
  bool unparseFile(const UiString& path);

 protected:
  // The file's operations; these work on a file of the host. Opening gives null when it fails.
  virtual std::unique_ptr<UiSettingsFile> openRead(const UiString& path);
  virtual std::unique_ptr<UiSettingsFile> openWrite(const UiString& path);
  // At most `limit` bytes of a line, with or without its end; nothing at the end of the file.
  virtual std::optional<std::string> readLine(UiSettingsFile& file, size_t limit);
  virtual void writeText(UiSettingsFile& file, std::string_view text);
  virtual void writeLineEnd(UiSettingsFile& file);
  // False when something that was written has not reached the file.
  virtual bool closeFile(UiSettingsFile& file, bool reading);

 private:
  // A path, and a section and a key in upper case.
  using Origin = std::tuple<UiString, UiString, UiString>;
  static Origin originOf(const UiString& path, UiString section, UiString key);

  UiStringDict& createSection(const UiString& section);
  const UiString* findEntry(const UiString& section, const UiString& key,
                            const char* operation) const;
  void writeEntry(const UiString& section, const UiString& key, const UiString& value,
                  const char* operation);
  void unparseSection(UiSettingsFile& file, const UiString& path, const UiDictEntry& section);

  std::set<Origin> origins_;
  bool modified_ = false;
};

// The application's settings. This one lives in memory only; a subclass supplies the file.
class UiRegistry : public UiSettings {
  UI_CLASS(UiRegistry);

 public:
  explicit UiRegistry(UiString application_key = {}, UiString vendor_key = {})
      : application_key_(std::move(application_key)), vendor_key_(std::move(vendor_key)) {}

  virtual bool read() { return false; }
  virtual bool write() { return false; }
  virtual UiString fileName() const { return {}; }

 private:
  UiString application_key_;
  UiString vendor_key_;
};
