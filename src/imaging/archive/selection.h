// The files and folders that the user has picked, as one read-only directory. Its top entries are
// the volumes; below them lie the picked entries, each with the chain of folders that leads to it.
// A folder that was picked whole lists, each time anew, those of its entries that the filter
// admits.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "runtime/base/directory.h"

namespace Archive {

// An entry of a folder or, without an identifier, that folder itself.
using PickedItem = i_dir::Reference;

// It is asked from two threads. `key` is 0 until a DirSnapshotCreator has given one. `name` is
// the candidate's, as its entry gives it. `path` is the display path of a folder and ends with a
// separator.
class FileFilterer {
 public:
  virtual ~FileFilterer() = default;
  // `folder` and `path` are the candidate's own.
  virtual bool AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry,
                            std::u16string_view name, std::u16string_view path) = 0;
  // `folder` and `path` are those of the folder that holds the candidate.
  virtual bool AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id,
                          i_dir::iterator& entry, std::u16string_view name,
                          std::u16string_view path) = 0;
};

// Admits all but the items that it was given.
class ExclusionFilter final : public FileFilterer {
 public:
  void Exclude(const PickedItem& item);

  bool AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry, std::u16string_view name,
                    std::u16string_view path) override;
  bool AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id, i_dir::iterator& entry,
                  std::u16string_view name, std::u16string_view path) override;

 private:
  std::vector<std::unique_ptr<i_dir>> folders_;
  std::vector<PickedItem> files_;
};

// Gives the counterparts of live folders in a point-in-time copy of their volumes; null for a
// folder that has none. It may set the key of the node.
class DirSnapshotCreator {
 public:
  virtual ~DirSnapshotCreator() = default;
  virtual std::unique_ptr<i_dir> MapFolder(i_dir& folder, uint32_t& key) = 0;
  // `opener` is the counterpart of the folder's parent, or null.
  virtual std::unique_ptr<i_dir> MapFolderByName(i_dir& folder, i_dir* opener, uint32_t& key,
                                                 std::u16string_view name) = 0;
};

// Nothing when there is no such path. The empty one is the root itself.
std::optional<PickedItem> ResolvePath(i_dir& root, std::u16string_view path);
// Leaves out the paths that do not resolve.
std::vector<PickedItem> ResolvePaths(i_dir& root, std::span<const std::u16string> paths);

// An item that is no longer there is left out. The filterer must outlive the selection; `creator`
// may be null. Null, with `error` set, when a folder cannot be read.
std::unique_ptr<i_dir> MakeSelection(std::span<const PickedItem> items, FileFilterer& filterer,
                                     DirSnapshotCreator* creator, ErrorRef& error);

// These two are also null, without an error, when nothing is selected.
std::unique_ptr<i_dir> MakeSelectionWithExclusions(std::span<const PickedItem> included,
                                                   std::span<const PickedItem> excluded,
                                                   ErrorRef& error);
// No included path, or one empty one, stands for the whole root, but only beside an exclusion.
std::unique_ptr<i_dir> MakeSelectionFromPaths(i_dir& root, std::span<const std::u16string> included,
                                              std::span<const std::u16string> excluded,
                                              ErrorRef& error);

}  // namespace Archive
