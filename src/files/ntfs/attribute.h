// The value of an attribute, whichever way it is stored. This is a handle: it stays good while the
// value moves between the record and clusters, and for as long as the record lives.
//
// Compressed and sparse values can only be read, or cut to nothing, which makes them plain; a
// restore writes them anew, from their start on, through a PackedStream. Encrypted ones can only be
// read as they are stored.

#pragma once

#include "files/driver/driver_objects.h"
#include "files/ntfs/base_file_record.h"
#include "runtime/base/file_request.h"

namespace ntfs {

class Attribute {
 public:
  enum class Form { kResident, kNonResident };

  static std::optional<Attribute> Find(BaseFileRecord& record, AttributeKey key);
  // kDamaged when it is missing.
  static Attribute Require(BaseFileRecord& record, AttributeKey key);
  // A new attribute holds as many zeros as its type demands.
  static Attribute FindOrCreate(BaseFileRecord& record, AttributeKey key,
                                Form form = Form::kResident);

  const AttributeKey& key() const { return key_; }
  BaseFileRecord& record() const { return *record_; }
  // kDamaged when the sizes or the runs are.
  void Check() const;
  const AttributeEntry& entry() const;
  bool IsResident() const { return entry().resident(); }
  bool IsEncrypted() const;
  uint64_t GetDataSize() const;
  uint64_t GetAllocatedSize() const;
  // What the clusters that are no holes hold: for a packed value less than it is allocated.
  uint64_t GetStoredSize() const;
  // Compressed or sparse.
  bool IsPacked() const;
  // The parts of the range that are no holes.
  std::vector<FileExtent> GetDataRanges(uint64_t offset, uint64_t length) const;
  // The sector of the volume that holds the byte.
  uint64_t SectorOf(uint64_t offset) const;
  // The same, but for compressed data also the sectors of a unit stored compressed, each of which
  // holds part of every byte of the unit.
  std::vector<SectorRequest::Run> SectorsOf(uint64_t offset) const;
  // What a read of damaged data of a user's file passes over (see NonresAttribute): the bytes
  // that read as zeros, and the size that the data names where it is longer than its clusters.
  // Where the data is whole but for an allocated size that disagrees with its runs, which it is
  // read by: that size and what the runs hold; or else for an initialized size past the data's,
  // which is read whole from its clusters: that size. Compressed data loses none of these (see
  // UndecodedUnits).
  struct Losses {
    std::vector<FileExtent> zeroed;
    // By the extension record that held their runs.
    std::map<uint32_t, std::vector<FileExtent>> lost_extents;
    std::optional<uint64_t> named_size;
    struct Allocation {
      uint64_t said;
      uint64_t held;
    };
    std::optional<Allocation> allocation;
    std::optional<uint64_t> initialized;
  };
  Losses GetLosses() const;
  // Of the compressed data of a user's file: the bytes of the units whose compressed data is
  // malformed, which read as zeros. It expands only the units that no read has judged yet.
  std::vector<FileExtent> UndecodedUnits() const;
  // Of a user's file whose allocated size disagrees with its runs, or whose initialized size is
  // past its data's (see NonresAttribute), which is read, but not changed.
  bool HasDamagedSizes() const;

  // Stops at the end of the value, and returns the count.
  size_t Read(uint64_t offset, ByteSpan buffer) const;
  // kRead when the value ends before the buffer does.
  void ReadExact(uint64_t offset, ByteSpan buffer) const;
  // kDamaged when the value is longer than `limit`.
  Bytes ReadAll(size_t limit) const;
  // Reads of the `size` bytes from `offset` on, which lies on a sector, that another thread may
  // make of the medium, giving what Read gives. False where the value is resident, compressed or
  // encrypted, or some of its clusters cannot be handed over.
  bool HandOverRead(uint64_t offset, uint64_t size,
                    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) const;
  // The undeciphered bytes; whole sectors, which may pass the end of the value.
  void ReadWhole(uint64_t offset, ByteSpan buffer) const;

  // For a structure that an update sequence protects: read or written whole, and kept whole in the
  // cache where its clusters lie together (see ClusterIo::ReadAsOne). kRead or kDiskFull unless
  // all of it is done.
  void ReadStructure(uint64_t offset, ByteSpan buffer) const;
  void WriteStructure(uint64_t offset, ConstByteSpan data) const;

  // A gap before `offset` is filled with zeros. A full volume gives a short count or kDiskFull.
  size_t Write(uint64_t offset, ConstByteSpan data) const;
  // kDiskFull, with no size changed, unless all of it fits.
  void WriteExact(uint64_t offset, ConstByteSpan data) const;
  void Replace(ConstByteSpan value) const;
  // Clusters that this adds are not cleared.
  void SetSize(uint64_t size) const;

 private:
  Attribute(BaseFileRecord& record, AttributeKey key) : record_(&record), key_(std::move(key)) {}

  void ResizeResident(uint64_t size) const;

  BaseFileRecord* record_;
  AttributeKey key_;
};

}  // namespace ntfs
