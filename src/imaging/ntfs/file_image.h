// A file taken apart into whole attributes, and put together again in as many records as its new
// runlists need.
#pragma once

#include "imaging/ntfs/attribute_context.h"

namespace resizer::ntfs {

struct FileImage {
  struct Part {
    std::optional<Stream> stream;
    Bytes resident;  // when there is no stream
    uint32_t record = 0;
  };

  static FileImage Load(AttributeContext& file);

  // The non-resident attributes, the list among them.
  std::vector<Stream*> streams();
  // The attributes of a file that is to lie in one record.
  std::vector<Bytes> Encode(const Geometry& geometry) const;

  std::vector<Part> parts;     // in their stored order, without the attribute list
  std::optional<Stream> list;  // when it is non-resident
};

// Where a file gets more room from. Each throws FullCopyingRequired when there is none.
class RoomSupply {
 public:
  virtual FileReference TakeRecord(uint32_t for_base) = 0;
  virtual Runs TakeClusters(uint32_t count) = 0;

 protected:
  ~RoomSupply() = default;
};

struct SpreadFile {
  std::vector<FileRecord> records;  // also those that the file has given up
  Bytes list_contents;              // of a non-resident list
};

// Lays `image` out over the records of `file` and new ones, under a new attribute list. Resident
// attributes stay in their records. Updates `image.list`.
SpreadFile SpreadOverRecords(FileImage& image, const AttributeContext& file, const Geometry& target,
                             RoomSupply& supply);

}  // namespace resizer::ntfs
