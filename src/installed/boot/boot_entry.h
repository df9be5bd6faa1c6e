// A Windows boot configuration, whether boot.ini or a BCD store. Missing or malformed data gives
// none, false or an empty text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/error.h"

// The two partitions that an entry can name: that of the Windows folder, and that of its loader.
enum class BootRole { kSystem, kBoot };

// The ways of naming a partition. Each kind of configuration uses only some of them.
enum class BootField { kBiosDisk, kSignature, kStartSector, kPartitionNumber };

// One system that the loader offers. It must not outlive its parser.
class nt_boot_entry {
 public:
  virtual ~nt_boot_entry() = default;

  virtual std::optional<uint64_t> Get(BootRole role, BootField field) const = 0;
  // Changes a value that the entry already has; true when it was stored.
  virtual bool Set(BootRole role, BootField field, uint64_t value) = 0;

  virtual std::u16string GetDescription() const = 0;
  // Tells entries apart by what they start.
  virtual std::string GetPath() const = 0;
  // The Windows folder, without a leading backslash.
  virtual std::u16string GetSystemRoot() const = 0;
  // Of a DOS entry: the file with the boot sector that it starts.
  virtual std::u16string GetBootSectorFile() const { return {}; }

  virtual bool IsNtSystemEntry() const = 0;
  // The entry starts ntldr, which reads boot.ini.
  virtual bool IsLegacyLoaderEntry() const { return false; }
  virtual bool IsDosEntry() const { return false; }
};

class nt_boot_parser {
 public:
  virtual ~nt_boot_parser() = default;

  virtual std::vector<std::unique_ptr<nt_boot_entry>> Entries() = 0;
  // The scheme under which the entries count partitions; see NtLoaderKind.
  virtual uint32_t LoaderGeneration() = 0;

  // The entry must be one of this parser.
  virtual bool SetDefault(const nt_boot_entry& entry) = 0;
  virtual bool SetTimeout(uint32_t seconds) = 0;

  // These keep the user's own setting inside the configuration, so that it can be put back.
  bool SaveDefaultAndSet(const nt_boot_entry& entry) {
    return SaveSetting(Setting::kDefault) && SetDefault(entry);
  }
  bool SaveTimeoutAndSet(uint32_t seconds) {
    return SaveSetting(Setting::kTimeout) && SetTimeout(seconds);
  }
  bool RestoreDefault() { return RestoreSetting(Setting::kDefault); }
  bool RestoreTimeout() { return RestoreSetting(Setting::kTimeout); }

  // False when the file is there but cannot be understood; it then has no entries.
  virtual bool IsReadable() const = 0;
  // Hands the last changes to the volume, and returns the first failure to store any of them.
  virtual ErrorRef Close() = 0;

 protected:
  enum class Setting { kDefault, kTimeout };

  virtual bool SaveSetting(Setting setting) = 0;
  virtual bool RestoreSetting(Setting setting) = 0;
};
