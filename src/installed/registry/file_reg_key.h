// The shared registry interfaces over a hive file.
#pragma once

#include "installed/registry/file_reg.h"
#include "installed/registry/reg_key.h"

class FileRegKey final : public Processor::Iface<FileRegKey, 0xB674C206, Processor::RegKey> {
 public:
  // The root key, open for writing. Never null: when the file is no hive, every operation fails.
  static Processor::AutoRef<FileRegKey> Open(i_dir& directory, std::u16string_view file_name);

  explicit FileRegKey(std::optional<file_reg> key) : key_(std::move(key)) {}

  // Writes the hive's changes; see file_reg::Close.
  ErrorRef Close();

  std::unique_ptr<Iterator> GetValues() override;
  std::unique_ptr<SubkeyIterator> GetSubkeys() override;
  Processor::String GetName() override;
  Processor::AutoRef<Processor::RegValue> GetValue(const Processor::String& name) override;
  Processor::AutoRef<Processor::TypedRegValue> GetTypedValue(
      const Processor::String& name) override;
  void DeleteValue(const Processor::String& name) override;
  Processor::AutoRef<RegKey> CreateSubkey(const Processor::String& path) override;
  Processor::AutoRef<RegKey> OpenSubkey(const Processor::String& path) override;
  bool DeleteSubkey(const Processor::String& name) override;

 private:
  std::optional<file_reg> key_;
};
