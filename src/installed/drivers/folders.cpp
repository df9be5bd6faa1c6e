#include "installed/drivers/folders.h"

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

std::unique_ptr<rio_dir> OpenExistingDir(rio_dir& from, std::u16string_view path) {
  return OpenExisting(from, path);
}

std::unique_ptr<i_dir> OpenExistingDir(i_dir& from, std::u16string_view path) {
  return OpenExisting(from, path);
}

}  // namespace ZazedadOzudedur
