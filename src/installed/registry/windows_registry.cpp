#include "installed/registry/windows_registry.h"

#include <cstdio>

#include "runtime/base/byte_reader.h"

std::unique_ptr<WindowsRegistry> WindowsRegistry::Create(std::unique_ptr<rio_dir> windows_folder) {
  if (!windows_folder) return nullptr;
  return std::unique_ptr<WindowsRegistry>(new WindowsRegistry(std::move(windows_folder)));
}

RegistryKey* WindowsRegistry::OpenHive(Hive& hive, std::u16string_view file_name) {
  if (!hive.key) {
    const std::unique_ptr<rio_dir> config = folder_->OpenDir(u"System32\\config");
    if (!config) return nullptr;
    hive.root = FileRegKey::Open(*config, file_name);
    hive.key.emplace(hive.root);
  }
  return &*hive.key;
}

RegistryKey* WindowsRegistry::OpenCurrentControlSet() {
  if (control_set_) return control_set_.get();
  RegistryKey* system = OpenSystem();
  const std::unique_ptr<RegistryKey> select = system ? system->OpenKey(u"Select") : nullptr;
  if (!select) return nullptr;

  const std::optional<RegistryKey::Value> current = select->FindValue(u"Current");
  const bool is_number = current && current->bytes.size() == sizeof(le32);
  char name[32];
  std::snprintf(name, sizeof name, "ControlSet%03u",
                is_number ? LoadRecord<le32>(current->bytes).value() : 1);
  control_set_ = system->OpenKey(name);
  return control_set_.get();
}

RegistryKey* WindowsRegistry::OpenInControlSet(std::unique_ptr<RegistryKey>& key,
                                               std::u16string_view path) {
  if (!key && OpenCurrentControlSet()) key = control_set_->OpenKey(path);
  return key.get();
}

std::optional<std::u16string> WindowsRegistry::GetSystemRoot() {
  if (system_root_ || !OpenCurrentControlSet()) return system_root_;
  const auto key = control_set_->OpenKey(u"Control\\Session Manager\\SFC");
  const auto program_files = key ? key->FindValue(u"ProgramFilesDir") : std::nullopt;
  if (program_files && program_files->bytes.size() >= sizeof(le16)) {
    system_root_ = ByteReader(program_files->bytes).ReadUtf16(1) + u":\\" + FolderName();
  }
  return system_root_;
}

std::u16string WindowsRegistry::FolderName() const {
  std::u16string path = folder_->GetPath();
  if (path.empty()) return u"%systemroot%";
  if (folder_->IsSeparator(path.back())) path.pop_back();
  size_t start = path.size();
  while (start > 0 && !folder_->IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

ErrorRef WindowsRegistry::Close() {
  const ErrorRef system_error = system_.root ? system_.root->Close() : NoError;
  const ErrorRef software_error = software_.root ? software_.root->Close() : NoError;
  return system_error ? system_error : software_error;
}
