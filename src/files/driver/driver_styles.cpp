#include "files/driver/driver_styles.h"

#include "files/driver/dir_reference.h"
#include "files/driver/driver_path.h"
#include "files/driver/windows_path.h"
#include "files/layer/file_names.h"

class FileSystemDriverWindows::DirReference final : public DriverDirReference {
 public:
  DirReference(FileSystemDriver& driver, std::u16string driver_path)
      : DriverDirReference(driver, std::move(driver_path)),
        path_(DriverPathToDrivePath(kLetter, driver_path_)) {}

  std::u16string GetPath() override { return path_; }
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override {
    return OpenParentByPath(*this, path);
  }

 private:
  static constexpr char16_t kLetter = u'C';

  std::optional<std::u16string> ToDriverPath(std::u16string_view name) const override {
    const std::optional<std::u16string> full_path = FullPath(path_, name);
    if (!full_path) return std::nullopt;
    if (full_path->empty()) return std::u16string(kRootDriverPath);
    if (!full_path->starts_with(kLetter)) return std::nullopt;
    return DrivePathToDriverPath(*full_path);
  }
  bool IsEntryName(std::u16string_view name) const override {
    return IsDriveSpecOrValidName(name, /*drive=*/false);
  }
  bool IsPlainEntryName(std::u16string_view name) const override { return IsPlainComponent(name); }
  std::unique_ptr<rio_dir> OpenDriverPath(std::u16string driver_path) const override {
    return std::make_unique<DirReference>(*driver_, std::move(driver_path));
  }
  std::u16string RootName() const override { return {kLetter, u':'}; }
  FileError MissingParentError() const override { return FileError::kCreate; }

  const std::u16string path_;
};

std::unique_ptr<rio_dir> FileSystemDriverWindows::GetRoot() {
  return std::make_unique<DirReference>(*this, std::u16string(kRootDriverPath));
}

std::unique_ptr<rio_dir> FileSystemDriverWindows::OpenPath(std::u16string_view path) {
  return GetRoot()->OpenDir(path);
}

class FileSystemDriverPosix::DirReference final : public DriverDirReference {
 public:
  DirReference(FileSystemDriver& driver, std::u16string driver_path)
      : DriverDirReference(driver, std::move(driver_path)) {}

  std::u16string GetPath() override {
    return driver_path_ == kRootDriverPath ? driver_path_ : driver_path_ + u'/';
  }
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override {
    return OpenParentByPath(*this, path, u"/");
  }
  bool IsSeparator(char16_t unit) const override { return unit == u'/'; }
  char16_t GetSeparator() const override { return u'/'; }

 private:
  std::optional<std::u16string> ToDriverPath(std::u16string_view name) const override {
    if (name.empty()) return std::nullopt;
    return AppendToDriverPath(driver_path_, name);
  }
  bool IsEntryName(std::u16string_view name) const override { return IsSingleComponent(name); }
  bool IsPlainEntryName(std::u16string_view name) const override { return IsSingleComponent(name); }
  std::unique_ptr<rio_dir> OpenDriverPath(std::u16string driver_path) const override {
    return std::make_unique<DirReference>(*driver_, std::move(driver_path));
  }
  std::u16string RootName() const override { return std::u16string(kRootDriverPath); }
  FileError MissingParentError() const override { return FileError::kNotFound; }
};

std::unique_ptr<rio_dir> FileSystemDriverPosix::GetRoot() { return OpenPath(kRootDriverPath); }

std::unique_ptr<rio_dir> FileSystemDriverPosix::OpenPath(std::u16string_view path) {
  return std::make_unique<DirReference>(*this, AppendToDriverPath(kRootDriverPath, path));
}
