// The files of a FAT or NTFS partition. Any other partition has none: every operation on it answers
// null, false or 0. Paths are relative to the root, with backslashes.
#pragma once

#include "installed/boot/boot_files.h"
#include "installed/boot/disk_views.h"

namespace bwl {

// Accessors of one partition share its driver, which stays mounted while any of them lives.
class partition_fs {
 public:
  explicit partition_fs(const partition_info& partition) : root_(partition.windows_root_dir()) {}
  explicit partition_fs(std::unique_ptr<rio_dir> root) : root_(std::move(root)) {}

  rio_dir* root() const { return root_.get(); }

  bool Exists(std::u16string_view path) const { return FindEntry(root(), path) != nullptr; }
  uint32_t Attributes(std::u16string_view path) const;
  uint64_t TimeStamp(std::u16string_view path) const;

  std::unique_ptr<rio_dir> OpenDirectory(std::u16string_view path) const;
  bool DirectoryExists(std::u16string_view path) const;
  bool DirectoryHasEntries(std::u16string_view path) const;
  bool IsDirectoryEmpty(std::u16string_view path) const;
  bool RemoveDirectoryIfEmpty(std::u16string_view path);
  // With every folder above it that is missing.
  bool CreateDirectoryPath(std::u16string_view path);

  bool Rename(std::u16string_view from, std::u16string_view to);
  bool Delete(std::u16string_view path);
  bool SetAttributes(std::u16string_view path, uint32_t attributes);

  std::unique_ptr<ri_file> OpenFileRead(std::u16string_view path, bool shared) const;
  std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view path, bool shared);
  // Replaces the file, and makes its folders if need be.
  std::unique_ptr<rio_file> CreateFileForWrite(std::u16string_view path, bool shared);

  // With an `entry`, the copy also gets its times, short name, attributes and access rights.
  bool CopyStreamToFile(i_file& source, i_dir::iterator* entry, std::u16string_view path);
  bool CopyPartitionFile(const partition_fs& source, std::u16string_view source_path,
                         std::u16string_view path);

 private:
  void CopyProperties(i_dir::iterator& entry, std::u16string_view path);

  std::unique_ptr<rio_dir> root_;
};

// Whether both exist and have the same size and, where asked, the same time and contents.
bool SameFiles(const partition_fs& a, std::u16string_view path_a, const partition_fs& b,
               std::u16string_view path_b, bool compare_contents, bool compare_time_stamps);

}  // namespace bwl
