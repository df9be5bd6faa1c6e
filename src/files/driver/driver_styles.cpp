#include "files/driver/driver_styles.h"

#include "files/driver/dir_reference.h"
#include "files/driver/driver_path.h"
#include "files/driver/windows_path.h"
#include "files/layer/file_names.h"
#include "runtime/base/shown_name.h"

class FileSystemDriverWindows::DirReference final : public DriverDirReference {
 public:
  // Where it takes the names of its entries as they stand, its paths keep the dots and blanks at
  // the end of each name too, and show the drive's letter; see ExactNamesRequest.
  DirReference(FileSystemDriver& driver, std::u16string driver_path, char16_t letter = kLetter,
               bool exact_names = false)
      : DriverDirReference(driver, std::move(driver_path)),
        path_(DriverPathToDrivePath(letter, driver_path_)),
        exact_names_(exact_names) {}
  // With the drive path that the driver path makes, and whether that turns back into it, if known.
  DirReference(FileSystemDriver& driver, std::u16string driver_path, std::u16string path,
               std::optional<bool> leads_back, bool exact_names)
      : DriverDirReference(driver, std::move(driver_path)),
        path_(std::move(path)),
        leads_back_(leads_back),
        exact_names_(exact_names) {}

  std::u16string GetPath() override { return path_; }
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override {
    return OpenParentByPath(*this, path);
  }

  static constexpr char16_t kLetter = u'C';

 private:
  static constexpr size_t kMaxComponentLength = 255;

  std::optional<std::u16string> ToDriverPath(std::u16string_view name) const override {
    const std::optional<std::u16string> full_path =
        exact_names_ ? ExactFullPath(path_, name) : FullPath(path_, name);
    if (!full_path) return std::nullopt;
    if (full_path->empty()) return std::u16string(kRootDriverPath);
    if (!full_path->starts_with(path_.front())) return std::nullopt;
    // A reopen or a child goes on from this directory's own path, whose components are known.
    if (full_path->starts_with(path_) && LeadsBack()) {
      return ContinueDriverPath(driver_path_, std::u16string_view(*full_path).substr(path_.size()));
    }
    return DrivePathToDriverPath(*full_path);
  }
  bool IsEntryName(std::u16string_view name) const override {
    return IsDriveSpecOrValidName(name, /*drive=*/false);
  }
  bool IsPlainEntryName(std::u16string_view name) const override {
    if (!exact_names_) return IsPlainComponent(name);
    return name.size() <= kMaxComponentLength && IsEntryName(name);
  }
  // This directory again, or one of its entries, takes its drive path from this one's, and its
  // rules for names.
  std::unique_ptr<rio_dir> OpenDriverPath(std::u16string driver_path) const override {
    if (driver_path == driver_path_) {
      return std::make_unique<DirReference>(*driver_, std::move(driver_path), path_, leads_back_,
                                            exact_names_);
    }
    const std::u16string_view leaf = LeafBelow(driver_path);
    if (leaf.empty()) {
      return std::make_unique<DirReference>(*driver_, std::move(driver_path), path_.front(),
                                            exact_names_);
    }
    std::u16string path = path_;
    const size_t own_length = path.size();
    path.append(ShownName(leaf)).push_back(u'\\');
    std::optional<bool> leads_back;
    if (LeadsBack()) {
      leads_back = ContinueDriverPath(driver_path_, std::u16string_view(path).substr(own_length)) ==
                   driver_path;
    }
    return std::make_unique<DirReference>(*driver_, std::move(driver_path), std::move(path),
                                          leads_back, exact_names_);
  }
  std::unique_ptr<rio_dir> OpenExactNames(std::u16string_view drive_path) const override {
    if (!driver_->HoldsTrailingDotsAndBlanks()) return nullptr;
    if (drive_path.empty() || DrivePathToDriverPath(drive_path) != driver_path_) {
      return std::make_unique<DirReference>(*driver_, driver_path_, path_, leads_back_,
                                            /*exact_names=*/true);
    }
    return std::make_unique<DirReference>(*driver_, driver_path_, std::u16string(drive_path),
                                          std::nullopt, /*exact_names=*/true);
  }
  // The one component by which the driver path goes on from this directory's; empty for any other.
  std::u16string_view LeafBelow(std::u16string_view driver_path) const {
    std::u16string_view own = driver_path_;
    if (own == kRootDriverPath) own = {};
    if (driver_path.size() <= own.size() + 1 || !driver_path.starts_with(own) ||
        driver_path[own.size()] != u'/') {
      return {};
    }
    const std::u16string_view leaf = driver_path.substr(own.size() + 1);
    return leaf.find(u'/') == leaf.npos ? leaf : std::u16string_view();
  }
  // Whether the drive path turns back into the driver path, as a reopen by "." asks.
  bool LeadsBack() const {
    if (!leads_back_) leads_back_ = DrivePathToDriverPath(path_) == driver_path_;
    return *leads_back_;
  }
  std::u16string RootName() const override { return {path_.front(), u':'}; }
  FileError MissingParentError() const override { return FileError::kCreate; }

  const std::u16string path_;
  mutable std::optional<bool> leads_back_;
  const bool exact_names_;
};

std::unique_ptr<rio_dir> FileSystemDriverWindows::GetRoot() {
  return std::make_unique<DirReference>(*this, std::u16string(kRootDriverPath));
}

// A driver path names each folder as the volume has it: "/a." is not "/a" where the volume holds
// both, as NTFS may.
std::unique_ptr<rio_dir> FileSystemDriverWindows::OpenPath(std::u16string_view path) {
  const std::u16string root{DirReference::kLetter, u':', u'\\'};
  const auto full_path =
      HoldsTrailingDotsAndBlanks() ? ExactFullPath(root, path) : FullPath(root, path);
  if (!full_path || !(full_path->empty() || full_path->starts_with(root.front()))) return nullptr;
  return std::make_unique<DirReference>(*this, full_path->empty()
                                                   ? std::u16string(kRootDriverPath)
                                                   : DrivePathToDriverPath(*full_path));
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
