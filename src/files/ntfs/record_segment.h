// One FILE record of the MFT, taken apart: the base record of a file or one of its extensions.

#pragma once

#include "files/ntfs/attribute_entry.h"
#include "files/ntfs/volume_tables.h"
#include "files/ntfs_format/fixups.h"

namespace ntfs {

// While its file is being changed, a segment may hold more than fits.
class RecordSegment {
 public:
  // From the stored bytes of a record that is in use.
  static RecordSegment Parse(uint32_t number, ConstByteSpan stored);
  // The same from the `size` bytes of `stored`, which it undoes the update sequence of in place and
  // which its entries share.
  static RecordSegment Parse(uint32_t number, std::shared_ptr<uint8_t[]> stored, size_t size);
  // An empty record in the place of `old`, whose sequence number it takes over.
  static RecordSegment MakeNew(uint32_t number, ConstByteSpan old);
  // The longest entry that an otherwise empty record is sure to hold.
  static size_t MaxAttributeSpace(uint32_t record_size);

  uint32_t number() const { return number_; }
  FileReference reference() const { return {number_, 0, header().sequence}; }
  const FileRecordHeader& header() const;
  FileRecordHeader& header();
  // Where the header describes the update sequence wrongly and the record was read by the array in
  // its usual place: such a record is damaged, and is never written.
  const std::optional<MisplacedSequence>& misplaced_sequence() const { return misplaced_sequence_; }

  size_t used() const;
  // Negative when the entries do not fit.
  int64_t room() const { return static_cast<int64_t>(size_ - used()); }

  // Puts the entry in its place and gives it an id.
  void Insert(AttributeEntry entry, const UpcaseTable& upcase);
  // The bytes to store, under the next update sequence number.
  Bytes Serialize();

  std::vector<AttributeEntry> entries;

 private:
  RecordSegment(uint32_t number, size_t size, RecordPart head)
      : number_(number), size_(size), head_(std::move(head)) {}

  uint16_t TakeId();

  uint32_t number_;
  size_t size_;
  RecordPart head_;  // All before the first entry.
  std::optional<MisplacedSequence> misplaced_sequence_;
};

bool IsRecordInUse(ConstByteSpan stored);

}  // namespace ntfs
