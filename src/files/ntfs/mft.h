// The master file table: reads, writes, allocates and frees FILE records by their numbers.

#pragma once

#include "files/ntfs/bit_allocator.h"

namespace ntfs {

class Mft {
 public:
  // Reads the base record of the MFT; LoadExtensions does the rest.
  explicit Mft(NTFSDriver& driver);
  void LoadExtensions();

  const std::shared_ptr<BaseFileRecord>& record() const { return record_; }

  // kDamaged unless the record is in use.
  RecordSegment ReadSegment(uint32_t number);
  // Also to $MFTMirr, if that is long enough to hold the record.
  void WriteSegment(RecordSegment& segment);

  // These give an empty record, which is not written yet.
  RecordSegment AllocateRecord();
  // For the MFT itself, which cannot allocate while it grows.
  RecordSegment TakeSpareRecord();
  RecordSegment ReuseSystemRecord(uint32_t number);

  // kDamaged when what a change may write or free last, $MFTMirr and the bitmap, is.
  void CheckForWriting();

  // System records are never freed.
  void FreeRecord(uint32_t number);
  // The two halves of that: the stored record marked free, then its bit in the bitmap.
  void RetireRecord(uint32_t number);
  void ReleaseRecord(uint32_t number);
  // Before a flush: no record may count as used that belongs to no file.
  void FreeSpareRecord();

 private:
  uint64_t OffsetOf(uint64_t number) const;
  uint64_t RecordCount() const;
  Bytes ReadStored(uint32_t number);
  void WriteStored(uint32_t number, ConstByteSpan stored);
  const BaseFileRecord& mirror();
  RecordSegment AllocateNewRecord();
  // Makes a spare for the MFT's own next extension where the MFT holds one without growing.
  void KeepSpare();
  // What a growth to `size` bytes takes beyond it.
  uint64_t BytesAhead(uint64_t size);
  void GrowTo(uint32_t record_count);
  BitAllocator& allocator();

  NTFSDriver& driver_;
  const std::shared_ptr<BaseFileRecord> record_;
  std::shared_ptr<BaseFileRecord> mirror_;
  std::optional<BitAllocator> allocator_;
  std::optional<RecordSegment> spare_;
};

}  // namespace ntfs
