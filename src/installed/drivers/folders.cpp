#include "installed/drivers/folders.h"

#include "runtime/base/file.h"
#include "runtime/base/file_error.h"

namespace ZazedadOzudedur {
namespace {

template <class Dir>
std::unique_ptr<Dir> OpenExisting(Dir& from, std::u16string_view path) {
  std::unique_ptr<Dir> folder = from.OpenDir(u".");
  from.ClearError();
  while (folder && !path.empty()) {
    const size_t separator = path.find(u'\\');
    const std::u16string_view name = path.substr(0, separator);
    path.remove_prefix(separator == std::u16string_view::npos ? path.size() : separator + 1);
    if (name.empty()) continue;
    const auto entry = folder->Find(name);
    folder->ClearError();
    if (!entry || !entry->ok() || !IsDirectory(entry->GetKind())) return nullptr;
    std::unique_ptr<Dir> below = folder->OpenDir(name);
    folder->ClearError();
    folder = std::move(below);
  }
  return folder;
}

}  // namespace

bool FileExists(i_dir& folder, std::u16string_view name) {
  const auto entry = folder.Find(name);
  const bool unsupported = !entry && folder.failed_with(FileError::kNotSupported);
  folder.ClearError();
  if (!unsupported) return entry && entry->ok();
  // A folder that cannot look names up can still open them.
  const bool opened = folder.OpenFile(name, true) != nullptr;
  folder.ClearError();
  return opened;
}

ErrorRef ReplaceFile(rio_dir& folder, std::u16string_view temporary, std::u16string_view target) {
  const std::u16string old = std::u16string(target) + u".~old";
  // A volume may show a name that a cut change left half made only once a rename onto it settles
  // it, and then refuses the rename as taken: the second pass sees the name and clears it first.
  enum class Moved { kDone, kAgain, kFailed };
  // A run cut short between its two renames left the old file under the other name alone.
  bool old_aside = false;
  for (int pass = 0;; ++pass) {
    ErrorRef error;
    // A failure that no second pass mends takes the temporary file with it.
    const auto move = [&](std::u16string_view from, std::u16string_view to) {
      folder.MoveDirectory(from, to);
      error = folder.last_error();
      const bool taken = pass == 0 && folder.failed_with(FileError::kAlreadyExists);
      folder.ClearError();
      if (!error) return Moved::kDone;
      if (taken && FileExists(folder, to)) return Moved::kAgain;
      folder.DeleteFile(temporary);
      folder.ClearError();
      return Moved::kFailed;
    };
    bool had_old = FileExists(folder, target);
    if (pass == 0) old_aside = !had_old && FileExists(folder, old);
    // A target that a rename onto it settled only now is what a cut create or removal left of a
    // file, while the old one stands aside: that one is kept until the new one stands.
    if (had_old && old_aside) {
      folder.DeleteFile(target);
      const ErrorRef removed = folder.last_error();
      folder.ClearError();
      if (removed) {
        folder.DeleteFile(temporary);
        folder.ClearError();
        return removed;
      }
      had_old = false;
    }
    const bool kept_old = had_old || FileExists(folder, old);
    if (had_old) {
      if (FileExists(folder, old)) folder.DeleteFile(old);
      folder.ClearError();
      const Moved aside = move(target, old);
      if (aside == Moved::kAgain) continue;
      if (aside == Moved::kFailed) return error;
    }
    const Moved placed = move(temporary, target);
    if (placed == Moved::kAgain) continue;
    if (placed == Moved::kFailed) {
      if (kept_old) folder.MoveDirectory(old, target);
      folder.ClearError();
      return error;
    }
    if (kept_old) folder.DeleteFile(old);
    folder.ClearError();
    return {};
  }
}

std::unique_ptr<rio_dir> OpenExistingDir(rio_dir& from, std::u16string_view path) {
  return OpenExisting(from, path);
}

std::unique_ptr<i_dir> OpenExistingDir(i_dir& from, std::u16string_view path) {
  return OpenExisting(from, path);
}

}  // namespace ZazedadOzudedur
