// A key of a registry hive file. One thread at a time uses a hive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installed/registry/reg_data.h"
#include "runtime/base/directory.h"

// A handle: copies stand for the same key, and the hive stays open while any handle of it lives.
// Nothing throws; failures give none, false, 0 or empty text. Names are matched without regard to
// case, and a path is names separated by backslashes.
//
// Changes reach the file when the hive is closed. The last handle does that, but cannot report a
// failure, so whoever changes a hive calls Close and tests its result.
class file_reg {
 public:
  // The root key of the hive.
  static std::optional<file_reg> Create(i_dir& directory, std::u16string_view file_name,
                                        bool read_only);

  // Writes the changes and closes the hive for all of its handles. A hive in which damage was met
  // or whose file failed is left as it was, and that error is returned.
  ErrorRef Close();

  std::u16string GetName() const;
  bool operator==(const file_reg&) const = default;

  std::optional<file_reg> OpenKey(std::u16string_view path) const;
  // Opens the key, creating whatever is missing on the way.
  std::optional<file_reg> CreateKey(std::u16string_view path);
  // Deletes a direct subkey that has no subkeys.
  bool DeleteKey(std::u16string_view name);
  uint32_t GetSubkeyCount() const;
  std::optional<file_reg> GetSubkey(uint32_t index) const;
  std::u16string GetSubkeyName(uint32_t index) const;

  uint32_t GetValueCount() const;
  std::u16string GetValueName(uint32_t index) const;
  std::optional<RegData> QueryValue(std::u16string_view name) const;
  // These give the fallback unless the value exists with just that type.
  std::u16string GetString(std::u16string_view name, std::u16string_view fallback) const;
  uint32_t GetDword(std::u16string_view name, uint32_t fallback) const;

  bool SetValue(std::u16string_view name, const RegData& data);
  bool SetBinary(std::u16string_view name, ConstByteSpan bytes);
  bool SetString(std::u16string_view name, std::u16string_view text);
  bool SetDword(std::u16string_view name, uint32_t number);
  bool DeleteValue(std::u16string_view name);

 private:
  class OpenHive;

  file_reg(std::shared_ptr<OpenHive> hive, uint32_t key) : hive_(std::move(hive)), key_(key) {}

  std::optional<file_reg> Walk(std::u16string_view path, bool create) const;

  std::shared_ptr<OpenHive> hive_;
  uint32_t key_;
};
