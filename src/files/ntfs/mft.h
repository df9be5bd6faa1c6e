// The master file table: reads, writes, allocates and frees FILE records by their numbers.

#pragma once

#include "files/ntfs/bit_allocator.h"
#include "files/ntfs/record_segment.h"

namespace ntfs {

// The rooms of records that were let go, each taken by a record read next: a walk reads and lets go
// thousands of records of one size. It must outlive them.
class RecordRooms {
 public:
  RecordRooms();
  RecordRooms(const RecordRooms&) = delete;
  RecordRooms& operator=(const RecordRooms&) = delete;
  ~RecordRooms();

  void* Take(size_t size);
  void Give(void* room, size_t size) noexcept;

 private:
  std::vector<void*> spare_;
  size_t size_ = 0;  // Of each spare room.
};

// The MFT's own record, from the MFT or, where the MFT's copy cannot be read or is damaged (no
// record, or one whose $DATA cannot describe the MFT), from its copy in $MFTMirr where that one is
// sound.
struct FirstRecord {
  enum Copy { kOwn, kOwnUnread, kOwnDamaged };

  RecordSegment segment;
  Copy copy = kOwn;
};
// Throws UnmountableVolume where neither copy gives it, naming how each was lost.
FirstRecord ReadFirstRecord(NTFSDriver& driver);

class Mft {
 public:
  // Takes the base record of the MFT; LoadExtensions does the rest.
  Mft(NTFSDriver& driver, FirstRecord first);
  void LoadExtensions();

  const std::shared_ptr<BaseFileRecord>& record() const { return record_; }
  // Whether the MFT's own record came from its copy in $MFTMirr, as the MFT's could not be read
  // or was damaged, and which of those.
  bool read_from_mirror() const { return first_copy_ != FirstRecord::kOwn; }
  bool own_copy_unread() const { return first_copy_ == FirstRecord::kOwnUnread; }
  // The records that the MFT's data holds, in use or not.
  uint64_t RecordCount() const;
  // The volume's sector that the record begins in; 0 where the MFT's map does not reach it.
  uint64_t FirstSectorOf(uint32_t number) const;

  // kDamaged unless the record is in use.
  RecordSegment ReadSegment(uint32_t number);
  // Whether a read of the record's sectors failed, or gave zeros of a Skip, since the volume last
  // changed.
  bool ReadFailed(uint32_t number);
  // Whether such a read was asked about and passed over: until a Retry or the next operation the
  // record is lost to the run.
  bool PassedOver(uint32_t number);
  // Whether the record is a sound one that holds no file: free, or an extension of another
  // file's record. False where it cannot be read or makes no sense.
  bool HoldsNoFile(uint32_t number);
  // Also to $MFTMirr, if that is long enough to hold the record.
  void WriteSegment(RecordSegment& segment);

  // These give an empty record, which is not written yet.
  RecordSegment AllocateRecord();
  // For the MFT itself, which cannot allocate while it grows.
  RecordSegment TakeSpareRecord();
  RecordSegment ReuseSystemRecord(uint32_t number);

  // kDamaged when what a change may write or free last, $MFTMirr and the bitmap, is.
  void CheckForWriting();
  // Before the first change: no record is read ahead any more.
  void StopReadingAhead();

  // System records are never freed. A record that the medium may hold in use, and that its file
  // may still name there, is marked free once the cache has settled, and its bit in the bitmap is
  // cleared once it has settled again: a block of the bitmap that takes a record in the same
  // write-back goes ahead of all records.
  enum class Freed {
    kNamed,        // by a record that the medium may hold
    kNeverStored,  // by nothing that the medium holds, or that a put-back brings back
  };
  void FreeRecord(uint32_t number, Freed freed);
  // The two halves of that: the stored record marked free, then its bit in the bitmap.
  void RetireRecord(uint32_t number);
  void ReleaseRecord(uint32_t number, Freed freed);
  // Goes on with the records that no longer wait; whether it changed something.
  bool ReleaseFreed();
  // Before a flush: no record may count as used that belongs to no file.
  void FreeSpareRecord();

 private:
  uint64_t OffsetOf(uint64_t number) const;
  Bytes ReadStored(uint32_t number);
  // The stored bytes of a record in use from the records read ahead, of the `record_count` that the
  // MFT holds, where it is among them or comes next in a walk that goes on upwards; false where it
  // must be read alone.
  bool ReadAhead(uint32_t number, uint64_t record_count, ByteSpan stored);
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
  FirstRecord::Copy first_copy_;  // ahead of the record that it tells of
  RecordRooms rooms_;             // Ahead of the records that it outlives.
  const std::shared_ptr<BaseFileRecord> record_;
  std::shared_ptr<BaseFileRecord> mirror_;
  std::optional<BitAllocator> allocator_;
  std::optional<RecordSegment> spare_;
  // Records [first, first + count) that lie together in one run of the MFT's clusters, read at
  // once while nothing was written, and with no sector passed over, since no Retry: a walk opens
  // files mostly in the order of their records.
  struct Ahead {
    uint32_t first = 0;
    uint32_t count = 0;
    uint64_t writes = 0;   // Of the volume's cluster transfers, when they were read.
    uint64_t forgets = 0;  // BlockCache::forgets() then.
    Bytes bytes;
  };
  Ahead ahead_;
  bool reads_ahead_ = true;
  uint32_t last_read_ = 0;
  // Records freed that wait for the cache to settle, since it had settled that often: to be
  // marked free, and then to be given up in the bitmap.
  std::vector<uint32_t> unnamed_;
  uint64_t unnamed_since_ = 0;
  std::vector<uint32_t> retired_;
  uint64_t retired_since_ = 0;
};

}  // namespace ntfs
