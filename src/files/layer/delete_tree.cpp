/*
 * Deletes a directory tree depth first: each directory is listed in full, then its files, its
 * links and its subfolders go, and last the directory itself. Failures do not stop the walk; they
 * all pass through one place that keeps the first. One TreeRemover serves one walk, as its error
 * and its depth flag are never reset.
 */
#include "files/layer/delete_tree.h"

#include <vector>

namespace {

// Only a damaged volume, whose directories contain each other, gets this deep.
constexpr int kDeepestNesting = 1024;

// Directories that stand for other places: they are removed without a look inside.
constexpr bool IsDirectoryLink(EntryKind kind) {
  return kind == EntryKind::kJunction || kind == EntryKind::kDirectorySymlink;
}

class TreeRemover {
 public:
  void Remove(rio_dir& directory, int depth) {
    if (depth > kDeepestNesting) {
      too_deep_ = true;
      return Note(make_error(FileError::kDamaged));
    }
    // The listing is complete, and its iterator gone, before the first deletion changes the
    // directory.
    const Contents contents = List(directory);
    for (const std::u16string& name : contents.files) {
      directory.DeleteFile(name);
      Note(directory.last_error());
    }
    for (const auto& link : contents.links) RemoveEmpty(*link);
    for (const auto& folder : contents.folders) {
      // Once the limit is hit no further folder is entered anywhere; otherwise directories that
      // contain each other could branch anew at every level on the way back up.
      if (!too_deep_) Remove(*folder, depth + 1);
    }
    RemoveEmpty(directory);
  }

  const ErrorRef& first_error() const { return first_error_; }

 private:
  struct Contents {
    std::vector<std::u16string> files;
    std::vector<std::unique_ptr<rio_dir>> folders;
    std::vector<std::unique_ptr<rio_dir>> links;
  };

  Contents List(rio_dir& directory) {
    Contents contents;
    const auto entry = directory.CreateIterator();
    Note(directory.last_error());
    for (; entry && entry->ok(); entry->Next()) {
      const EntryKind kind = entry->GetKind();
      if (!IsDirectory(kind)) {
        contents.files.push_back(entry->GetName());
      } else if (kind == EntryKind::kDirectory || IsDirectoryLink(kind)) {
        auto& list = IsDirectoryLink(kind) ? contents.links : contents.folders;
        if (auto child = directory.OpenDirAt(entry.get())) list.push_back(std::move(child));
        Note(directory.last_error());
      }
    }
    // The loop also ends when the iterator fails, which only at_end() tells from a finished
    // listing.
    if (entry && !entry->at_end()) Note(entry->last_error());
    return contents;
  }

  void RemoveEmpty(rio_dir& directory) {
    // The directory removes itself by the name ".", so no parent is needed.
    directory.RemoveDirectory(u".");
    Note(directory.last_error());
  }

  void Note(const ErrorRef& error) {
    if (!first_error_) first_error_ = error;
  }

  ErrorRef first_error_;
  bool too_deep_ = false;
};

}  // namespace

ErrorRef DeleteTree(rio_dir& directory) {
  TreeRemover remover;
  remover.Remove(directory, 0);
  return remover.first_error();
}
