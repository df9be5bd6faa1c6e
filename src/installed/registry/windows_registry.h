// The registry of a Windows that is not running.
#pragma once

#include "installed/registry/file_reg_key.h"
#include "installed/registry/registry_key.h"

// Hives and keys are opened on first use and belong to this object; null means that one is missing.
class WindowsRegistry {
 public:
  // `windows_folder` is the one that holds System32. Null gives null.
  static std::unique_ptr<WindowsRegistry> Create(std::unique_ptr<rio_dir> windows_folder);

  // A missing or damaged hive file gives a key on which every operation fails.
  RegistryKey* OpenSoftware() { return OpenHive(software_, u"software"); }
  RegistryKey* OpenSystem() { return OpenHive(system_, u"system"); }

  RegistryKey* OpenCurrentControlSet();
  RegistryKey* OpenServices() { return OpenInControlSet(services_, u"Services"); }
  RegistryKey* OpenEnum() { return OpenInControlSet(enum_, u"Enum"); }
  RegistryKey* OpenClass() { return OpenInControlSet(class_, u"Control\\Class"); }

  // The Windows folder as that system itself names it, such as D:\WINNT.
  std::optional<std::u16string> GetSystemRoot();

  // Writes the hives that were opened, and returns the first failure. All keys are dead afterwards.
  ErrorRef Close();

 private:
  struct Hive {
    Processor::AutoRef<FileRegKey> root;
    std::optional<RegistryKey> key;
  };

  explicit WindowsRegistry(std::unique_ptr<rio_dir> folder) : folder_(std::move(folder)) {}

  RegistryKey* OpenHive(Hive& hive, std::u16string_view file_name);
  RegistryKey* OpenInControlSet(std::unique_ptr<RegistryKey>& key, std::u16string_view path);
  std::u16string FolderName() const;

  std::unique_ptr<rio_dir> folder_;
  Hive software_;
  Hive system_;
  std::unique_ptr<RegistryKey> control_set_;
  std::unique_ptr<RegistryKey> services_;
  std::unique_ptr<RegistryKey> enum_;
  std::unique_ptr<RegistryKey> class_;
  std::optional<std::u16string> system_root_;
};
