// Reads an NTFS volume while a snapshot of it is being taken. The device says which sector somebody
// is waiting to overwrite, and that is read next; so records and bitmaps arrive in any order, and
// are compared at the end.
#pragma once

#include "imaging/ntfs/contents.h"
#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

class SnapshotScan {
 public:
  using PendingSector = std::function<std::optional<uint32_t>()>;

  explicit SnapshotScan(const Volume& volume);

  // What the device must watch, in slots of a cluster or a record, whichever is smaller.
  uint32_t slot_sectors() const;
  Bitmap WatchedSlots() const;

  // In the result's used clusters, only those are clear that are allocated but belong to no file.
  Contents Run(const PendingSector& pending_sector);

 private:
  // One of the three streams that are read, item by item.
  struct Table {
    StoredRunlist runlist;
    uint32_t item_sectors;
    Bitmap processed;
    uint64_t cursor = 0;
    Bitmap bits;  // of a bitmap: what has been read. Of the MFT: the records in use.
  };

  struct FileTotals {
    std::optional<uint16_t> sequence;  // only of a base record in use
    bool may_count = false;
    uint32_t names = 0;
    uint64_t bytes = 0;
  };

  Table OpenBitmap(uint32_t record, AttributeType type, uint64_t bits, ErrorCode error) const;
  void ProcessSector(uint32_t sector);
  bool ProcessNextBatch();
  void Process(Table& table, uint64_t first, uint64_t end);
  void AddRecord(uint32_t number, ConstByteSpan stored);
  void AddAttribute(uint32_t base, const Attribute& attribute);
  Contents Conclude();

  const Volume& volume_;
  Table mft_;
  Table mft_bitmap_;
  Table cluster_bitmap_;
  Bitmap referenced_;
  std::vector<FileTotals> files_;               // by base record
  std::vector<FileReference> base_references_;  // of the extension records
  Counters counters_{.directories = 0};
};

}  // namespace resizer::ntfs
