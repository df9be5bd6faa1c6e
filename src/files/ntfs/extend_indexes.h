// The two indexes in the directory $Extend that list files of the whole volume: those with an
// object id, and those with a reparse point. Either may be missing. The record of the volume's
// quotas beside them is only opened: no file depends on it, but its damage is named.

#pragma once

#include <functional>
#include <string_view>

#include "files/ntfs/index.h"

namespace ntfs {

class ExtendIndexes {
 public:
  // As on a volume before version 3.0.
  ExtendIndexes() = default;
  // What the volume is read without where the opening of a record fails.
  enum class Without { kIndex, kQuotas };
  // Runs the opening of one record, which may fail; the record and the name are of its file.
  using ReadRecord = std::function<void(uint32_t record, std::u16string_view name, Without without,
                                        const std::function<void()>& open)>;
  void Open(NTFSDriver& driver, const ReadRecord& read_record);

  void AddReparsePoint(uint32_t tag, const FileReference& file);
  // Of the reparse point that the file has now, if any.
  void RemoveReparsePoint(BaseFileRecord& file);
  // For a file that is being deleted.
  void RemoveFile(BaseFileRecord& file);

 private:
  void RemoveObjectId(BaseFileRecord& file);

  std::optional<Index> object_ids_;
  std::optional<Index> reparse_points_;
};

}  // namespace ntfs
