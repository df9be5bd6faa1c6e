#include "installed/registry/file_reg.h"

#include "installed/registry/hive_names.h"
#include "installed/registry/subkeys.h"
#include "installed/registry/values.h"

using hive::HiveFile;
using hive::KeyRecord;

// Turns the hive's exceptions into plain results, and remembers those that forbid a commit.
class file_reg::OpenHive {
 public:
  OpenHive(std::unique_ptr<rio_dir> directory, std::unique_ptr<HiveFile> file)
      : directory_(std::move(directory)), file_(std::move(file)) {}
  ~OpenHive() { static_cast<void>(Close()); }

  // The operation's result; an empty one when it fails or the hive is closed.
  template <typename Operation>
  std::invoke_result_t<Operation, HiveFile&> Run(Operation operation) {
    if (!file_) return {};
    try {
      return operation(*file_);
    } catch (const Common::Error& error) {
      if (!error_ && !IsRefusal(error)) error_ = error;
      return {};
    }
  }

  ErrorRef Close() {
    try {
      if (file_ && !error_) file_->Commit();
    } catch (const Common::Error& error) {
      error_ = error;
    }
    file_.reset();
    directory_.reset();
    return error_;
  }

 private:
  // Such a request left the hive sound.
  static bool IsRefusal(const ErrorRef& error) {
    return error.Is(FileError::kNotFound) || error.Is(FileError::kCreate) ||
           error.Is(FileError::kNotSupported);
  }

  std::unique_ptr<rio_dir> directory_;
  std::unique_ptr<HiveFile> file_;
  ErrorRef error_;
};

std::optional<file_reg> file_reg::Create(i_dir& directory, std::u16string_view file_name,
                                         bool read_only) {
  std::unique_ptr<rio_dir> folder = directory.AsReadWrite();
  if (!folder) return std::nullopt;
  try {
    std::unique_ptr<HiveFile> hive;
    if (read_only) {
      if (auto file = folder->OpenFile(file_name, false)) {
        hive = HiveFile::OpenReadOnly(std::move(file));
      }
    } else if (auto file = folder->OpenFileReadWrite(file_name, false)) {
      hive = HiveFile::Open(std::move(file));
    }
    if (!hive) return std::nullopt;
    const hive::CellOffset root = hive->root_key();
    return file_reg(std::make_shared<OpenHive>(std::move(folder), std::move(hive)), root);
  } catch (const Common::Error&) {
    return std::nullopt;
  }
}

ErrorRef file_reg::Close() { return hive_->Close(); }

std::u16string file_reg::GetName() const {
  return hive_->Run([&](HiveFile& file) { return hive::ReadName<KeyRecord>(file, key_); });
}

std::optional<file_reg> file_reg::OpenKey(std::u16string_view path) const {
  return Walk(path, false);
}

std::optional<file_reg> file_reg::CreateKey(std::u16string_view path) { return Walk(path, true); }

std::optional<file_reg> file_reg::Walk(std::u16string_view path, bool create) const {
  if (path.ends_with(u'\\')) path.remove_suffix(1);
  return hive_->Run([&](HiveFile& file) -> std::optional<file_reg> {
    for (hive::CellOffset key = key_;;) {
      const std::u16string_view name = path.substr(0, path.find(u'\\'));
      hive::Subkeys subkeys(file, key);
      const std::optional<hive::CellOffset> found = subkeys.Find(name);
      if (!found && !create) return std::nullopt;
      key = found ? *found : subkeys.Create(name);
      if (name.size() == path.size()) return file_reg(hive_, key);
      path.remove_prefix(name.size() + 1);
    }
  });
}

bool file_reg::DeleteKey(std::u16string_view name) {
  return hive_->Run([&](HiveFile& file) { return hive::Subkeys(file, key_).Delete(name); });
}

uint32_t file_reg::GetSubkeyCount() const {
  return hive_->Run([&](HiveFile& file) { return hive::Subkeys(file, key_).size(); });
}

std::optional<file_reg> file_reg::GetSubkey(uint32_t index) const {
  return hive_->Run([&](HiveFile& file) -> std::optional<file_reg> {
    return file_reg(hive_, hive::Subkeys(file, key_).At(index));
  });
}

std::u16string file_reg::GetSubkeyName(uint32_t index) const {
  const std::optional<file_reg> subkey = GetSubkey(index);
  return subkey ? subkey->GetName() : std::u16string();
}

uint32_t file_reg::GetValueCount() const {
  return hive_->Run([&](HiveFile& file) { return hive::Values(file, key_).size(); });
}

std::u16string file_reg::GetValueName(uint32_t index) const {
  return hive_->Run([&](HiveFile& file) { return hive::Values(file, key_).NameAt(index); });
}

std::optional<RegData> file_reg::QueryValue(std::u16string_view name) const {
  return hive_->Run([&](HiveFile& file) { return hive::Values(file, key_).Get(name); });
}

std::u16string file_reg::GetString(std::u16string_view name, std::u16string_view fallback) const {
  const std::optional<RegData> data = QueryValue(name);
  return data && data->type == RegType::kString ? data->AsText() : std::u16string(fallback);
}

uint32_t file_reg::GetDword(std::u16string_view name, uint32_t fallback) const {
  const std::optional<RegData> data = QueryValue(name);
  const bool is_dword = data && data->type == RegType::kDword && data->bytes.size() <= sizeof(le32);
  return is_dword ? data->AsNumber() : fallback;
}

bool file_reg::SetValue(std::u16string_view name, const RegData& data) {
  return hive_->Run([&](HiveFile& file) {
    hive::Values(file, key_).Set(name, data);
    return true;
  });
}

bool file_reg::SetBinary(std::u16string_view name, ConstByteSpan bytes) {
  return SetValue(name, {RegType::kBinary, {bytes.begin(), bytes.end()}});
}

bool file_reg::SetString(std::u16string_view name, std::u16string_view text) {
  return SetValue(name, RegData::Text(RegType::kString, text));
}

bool file_reg::SetDword(std::u16string_view name, uint32_t number) {
  return SetValue(name, RegData::Dword(number));
}

bool file_reg::DeleteValue(std::u16string_view name) {
  return hive_->Run([&](HiveFile& file) { return hive::Values(file, key_).Delete(name); });
}
