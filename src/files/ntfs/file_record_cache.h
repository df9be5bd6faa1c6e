// Gives everyone who uses a file the same BaseFileRecord. A file that has no name left is deleted
// when its last user lets go.

#pragma once

#include <memory>
#include <vector>

#include "files/ntfs/base_file_record.h"
#include "files/ntfs/record_table.h"

namespace ntfs {

using RecordPtr = std::shared_ptr<BaseFileRecord>;

// It must outlive the records.
class FileRecordCache {
 public:
  explicit FileRecordCache(NTFSDriver& driver) : driver_(driver) {}

  RecordPtr OpenRecord(uint32_t number);
  // kDamaged when the record has since been given to another file.
  RecordPtr OpenRecord(const FileReference& reference);
  // The same, where a failure that says nothing of itself is named by the record's number, as
  // the volume's check names it: a record whose sectors failed, or whose place a Skip's zeros
  // took, as one that could not be read; one that fails its own checks, or is another file's, as
  // damaged. What says more of itself, and every other failure, passes.
  RecordPtr OpenNamed(uint32_t number);
  RecordPtr OpenNamed(const FileReference& reference);
  // A file without attributes.
  RecordPtr CreateRecord();
  // Stores the changes of open records that wait for their write-back, such as the sizes of files
  // being written. Where a record that is being changed has such changes, which cannot be stored
  // without half of its change, it stores nothing and returns false.
  bool StoreWaitingChanges();
  // Until the first change of the mount, the records read last stay in memory after their users
  // let go, as a backup's walk ahead and then the backup's own walk read each file in turn: nothing
  // changes them meanwhile. This lets them go, for good.
  void StopKeeping();

 private:
  // More than a backup's walk ahead prepares before the backup itself lists the files: a few MiB.
  static constexpr size_t kKeptRecords = 2048;

  // A record with its count in one allocation; once it is shared, the last user who lets go
  // closes it.
  struct Open {
    Open(NTFSDriver& driver, RecordSegment base) : record(driver, std::move(base)) {}
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open();

    FileRecordCache* cache = nullptr;  // Set once it is shared.
    BaseFileRecord record;
  };

  RecordPtr Share(std::shared_ptr<Open> open);
  void CloseRecord(BaseFileRecord& record);

  NTFSDriver& driver_;
  // Twice the records kept, which most walks never pass.
  RecordTable<std::weak_ptr<BaseFileRecord>> open_{2 * kKeptRecords};
  std::vector<RecordPtr> kept_;  // A ring, the next to go at `next_kept_`.
  size_t next_kept_ = 0;
  bool keeps_ = true;
};

}  // namespace ntfs
