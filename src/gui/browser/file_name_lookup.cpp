#include "gui/browser/file_name_lookup.h"

namespace file_name_lookup {

namespace {

// The drive letters open any path without a look: a folder counts only when it can be listed.
bool isListable(i_dir& directory) {
  if (!directory.ok()) return false;
  std::unique_ptr<i_dir::iterator> entries = directory.CreateIterator();
  return entries && (entries->ok() || entries->at_end());
}

std::unique_ptr<CvFileBrowserItem> folderItem(std::unique_ptr<i_dir> directory, uint32_t key) {
  auto item = std::make_unique<CvFileBrowserItem>(CvDirectory(std::move(directory)));
  item->setKey(key);
  return item;
}

Located locateFrom(i_dir& base_directory, const CvFileBrowserItem& start,
                   std::u16string_view text) {
  i_dir* base = &base_directory;
  std::u16string_view prefix = text;
  while (!prefix.empty()) {
    std::u16string_view last = prefix;
    std::unique_ptr<i_dir> parent = base->OpenParentDir(last);
    if (parent && isListable(*parent)) {
      // `last` is now the final part of the prefix, which may itself be a folder.
      if (!last.empty()) {
        std::unique_ptr<i_dir::iterator> entry = parent->Find(last);
        if (entry && entry->ok() && IsDirectory(entry->GetKind())) {
          if (std::unique_ptr<i_dir> whole = parent->OpenDir(last); whole && whole->ok()) {
            return {folderItem(std::move(whole), start.getKey()), prefix.size()};
          }
        }
      }
      return {folderItem(std::move(parent), start.getKey()), prefix.size() - last.size()};
    }
    size_t cut = prefix.size();
    while (cut > 0 && !base->IsSeparator(prefix[cut - 1])) --cut;
    if (cut == 0) break;
    // Drops the last part and the separators before it.
    while (cut > 0 && base->IsSeparator(prefix[cut - 1])) --cut;
    prefix = prefix.substr(0, cut);
  }
  return {};
}

}  // namespace

Located locate(const CvFileBrowserItem& start, std::u16string_view text) {
  const CvDirectory& base = start.getItemDirectory();
  if (!base) return {};
  if (Located found = locateFrom(*base, start, text); found.folder) return found;
  // A whole path such as "D:\dir" names its place from the drive letters.
  std::unique_ptr<i_dir> letters = base->CreateObject(EntryKind::kNameSpaceRoot);
  if (!letters) return {};
  return locateFrom(*letters, start, text);
}

std::unique_ptr<CvFileBrowserItem> ownCopy(const CvBrowserItem& folder) {
  const auto* file = dynamic_cast<const CvFileBrowserItem*>(&folder);
  if (!file || !file->getItemDirectory()) return nullptr;
  std::unique_ptr<i_dir> copy = file->getItemDirectory()->OpenDir(u".");
  if (!copy) return nullptr;
  return folderItem(std::move(copy), file->getKey());
}

}  // namespace file_name_lookup
