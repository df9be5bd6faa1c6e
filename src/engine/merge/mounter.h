// The file system of one partition, named by the engine's id, for a merge or split that moves
// files. It mounts on the first use and unmounts on request, so that the operation can change the
// partition between two stretches of file work. Paths are relative to the root and use the
// volume's own separator.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "runtime/base/directory.h"

namespace parter_operation {

class Mounter {
 public:
  // Gives the root of a volume that the file layer does not know by an id.
  using RootSource = std::function<std::unique_ptr<rio_dir>()>;

  explicit Mounter(uint32_t volume_id = 0) : volume_id_(volume_id) {}
  explicit Mounter(RootSource root_source) : volume_id_(0), root_source_(std::move(root_source)) {}
  Mounter(const Mounter&) = delete;
  Mounter& operator=(const Mounter&) = delete;
  ~Mounter() { Unmount(); }

  // A mounted root stays until Unmount.
  void SetVolume(uint32_t volume_id) { volume_id_ = volume_id; }
  uint32_t volume_id() const { return volume_id_; }

  // Whether the volume can be mounted and answers its driver's questions.
  bool QueryVolumeExtension();

  bool Exists(std::u16string_view path);
  // True only when the look-up tells that the path is not there; false when it is, or when the
  // look-up failed.
  bool IsMissing(std::u16string_view path);
  bool ExistsIn(std::u16string_view folder, std::u16string_view name);
  // With an empty name, an iterator over the folder. Null when the folder or the entry is missing.
  std::unique_ptr<i_dir::iterator> FindEntry(std::u16string_view path);
  std::unique_ptr<i_dir::iterator> FindEntryIn(std::u16string_view folder,
                                               std::u16string_view name);
  // The path as the folder that holds it names itself; empty on failure.
  std::u16string ResolvePath(std::u16string_view path);
  // EntryKind::kOther for what does not exist.
  EntryKind GetKind(std::u16string_view path);
  EntryKind GetKindIn(std::u16string_view folder, std::u16string_view name);

  // Creates the folders of the path that are missing. Null when one cannot be opened.
  std::unique_ptr<rio_dir> CreateDirectoryPath(std::u16string_view path);
  // The empty path opens the root once more.
  std::unique_ptr<rio_dir> OpenDirectory(std::u16string_view path);
  std::unique_ptr<rio_dir> OpenDirectoryIn(std::u16string_view folder, std::u16string_view name);
  std::unique_ptr<rio_file> OpenFile(std::u16string_view path);
  std::unique_ptr<rio_file> OpenFileIn(std::u16string_view folder, std::u16string_view name);

  // 0 when the volume cannot be mounted.
  uint64_t GetFreeSpace();

  // Writes out whatever the driver holds in memory. False when that failed or nothing is mounted.
  bool Flush();
  // Writes out and lets go of the volume. False when the write-out failed: then nothing that the
  // operation did since its last flush can be counted on.
  bool Unmount();
  bool IsMounted() const { return root_ != nullptr; }
  // The first failure of a write-out, which a later mount no longer tells.
  const ErrorRef& write_error() const { return write_error_; }

  char16_t GetSeparator();
  void AppendSeparator(std::u16string& path);
  // The same, but an empty path (the root) stays empty.
  void EndWithSeparator(std::u16string& folder);
  // "a/b/c" and "a/b/c/" give ("a/b/", "c"); "c" gives ("", "c"); "/" gives ("", "").
  std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path);

 private:
  rio_dir* Mount();

  bool WriteOut(rio_dir& root);

  uint32_t volume_id_;
  RootSource root_source_;
  std::unique_ptr<rio_dir> root_;
  ErrorRef write_error_;
};

// The same rule for a known separator.
std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path, char16_t separator);

}  // namespace parter_operation
