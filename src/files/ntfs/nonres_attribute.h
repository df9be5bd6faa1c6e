// A value that lies in clusters. Its first extent holds three sizes:
//
//   0 <= initialized <= data <= allocated
//
// What lies between the first two reads as zeros, whatever the clusters hold. Where the data of a
// user's file is damaged, the rest of it is read (see BaseFileRecord::KeepsRestOfDamaged): a run
// that lies past the volume reads as zeros, data longer than its clusters ends with them, an
// allocated size that disagrees with the runs gives way to them (see IsAllocatedSizeDamaged), and
// an initialized size past the data's reads the data whole from its clusters, as the volume's own
// checker reads it. Such a value is never written.

#pragma once

#include "files/ntfs/base_file_record.h"
#include "files/ntfs/cluster_io.h"
#include "runtime/base/file_request.h"

namespace ntfs {

// Made for one operation.
class NonresAttribute {
 public:
  // What becomes of the clusters behind the data.
  enum class Surplus { kFree, kKeep };

  // Inside a change: moves a resident value into clusters.
  static void Convert(BaseFileRecord& record, AttributeKey key);

  // kDamaged when the sizes and the runs disagree.
  NonresAttribute(BaseFileRecord& record, AttributeKey key);

  const NonResidentHeader& header() const { return first().extent(); }
  BaseFileRecord& record() const { return record_; }
  const ClusterMap& map() const { return record_.MapOf(key_); }
  const VolumeGeometry& geometry() const;
  ClusterIo& io() const;

  // The size that reads: the data's, but where that is longer than the clusters.
  uint64_t ReadableSize() const;
  // What the runs hold.
  uint64_t RunBytes() const { return geometry().BytesIn(map().cluster_count()); }
  // Of a user's file, whose data is then read by its runs.
  bool IsAllocatedSizeDamaged() const;
  // Of a user's file: the bytes initialized exceed the data's.
  bool IsInitializedSizeDamaged() const {
    return by_runs_ && header().initialized_size > header().data_size;
  }
  // The bytes below ReadableSize that a run past the volume leaves as zeros.
  // Those of runs past the volume, or those of the lost extension `record`.
  std::vector<FileExtent> ZeroedRanges(uint32_t record = 0) const;

  uint64_t SectorOf(uint64_t offset) const;
  // The parts of [offset, end) that lie in units whose first cluster is stored.
  std::vector<FileExtent> GetDataRanges(uint64_t offset, uint64_t end,
                                        uint64_t unit_clusters) const;
  void Read(uint64_t offset, ByteSpan buffer) const;
  // What another thread may read of the medium for Read (see ClusterIo::HandOverRead).
  bool HandOverRead(uint64_t offset, uint64_t size,
                    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) const;
  // The same for the value whose first extent is `first`. Of a value with no other extent, as most
  // are, from a map of its runs made for this alone: the record keeps no map of them.
  static bool HandOverRead(BaseFileRecord& record, const AttributeEntry& first, uint64_t offset,
                           uint64_t size,
                           std::vector<FileSystemDriver::BackupObject::LaterRead>& reads);
  // Also the rest of the last initialized sector.
  void ReadWhole(uint64_t offset, ByteSpan buffer) const;
  size_t Write(uint64_t offset, ConstByteSpan data);
  // A structure that an update sequence protects (see ClusterIo::ReadAsOne), read or written whole.
  void ReadStructure(uint64_t offset, ByteSpan buffer) const;
  void WriteStructure(uint64_t offset, ConstByteSpan data);

  // These two work inside a change.
  void SetSize(uint64_t size, Surplus surplus = Surplus::kFree);
  // Allocates as much of `size` bytes as the volume has.
  void Reserve(uint64_t size);
  // For a value of one extent that is to be rewritten whole at `size` bytes: gives it clusters
  // that hold nothing of the present value. With `behind`, first those that lie behind it, and the
  // clusters of the present value follow, kept for the next rewrite; otherwise new ones, and the
  // others are given up. kDiskFull where the volume has too few, or where the runs no longer fit
  // the extent.
  void MoveToOtherClusters(uint64_t size, bool behind);

  // Inside a change, for a packed value that is written from its start on (see PackedStream):
  // appends a hole of `count` clusters, or new clusters that hold `data`, whole ones, if it can
  // behind `after`; the sizes follow with SetPackedSizes. AppendStored returns the cluster behind
  // those that it took.
  void AppendHole(uint64_t count);
  std::optional<uint64_t> AppendStored(ConstByteSpan data, std::optional<uint64_t> after);
  void SetPackedSizes(uint64_t data_size, uint64_t stored_size);

 private:
  // kDamaged where the sizes disagree with each other or with the runs. With `by_runs`, the data
  // may be longer than its clusters, the allocated size is not read, and the initialized size may
  // exceed the data's.
  static void CheckSizes(const NonResidentHeader& sizes, bool by_runs);
  // The bytes of the clusters that hold the value: with `by_runs`, what its runs hold, whatever the
  // allocated size says; otherwise that size, which CheckAllocation keeps within them.
  static uint64_t Allocation(const NonResidentHeader& sizes, uint64_t run_bytes, bool by_runs) {
    return by_runs ? run_bytes : sizes.allocated_size.value();
  }
  // Bytes below it read from the clusters, and the rest as zeros.
  uint64_t InitializedSize() const;
  static uint64_t InitializedSize(const NonResidentHeader& sizes, uint64_t run_bytes,
                                  bool by_runs) {
    return std::min({sizes.initialized_size.value(), sizes.data_size.value(),
                     Allocation(sizes, run_bytes, by_runs)});
  }
  // kDamaged unless every byte of the data reads from its own clusters.
  void RequireWhole() const;
  static void CheckAllocation(const NonResidentHeader& sizes, const VolumeGeometry& geometry,
                              const ClusterMap& map);

  const AttributeEntry& first() const { return *record_.Find(key_); }
  NonResidentHeader& EditHeader() { return record_.Edit(first()).extent(); }
  void ReadUpTo(uint64_t limit, uint64_t offset, ByteSpan buffer) const;
  size_t WriteAs(uint64_t offset, ConstByteSpan data, bool as_one);
  void AddRuns(const ClusterRuns& added);
  size_t FillExtent(AttributeEntry& extent, std::span<const ClusterRun> runs) const;
  void Truncate(uint64_t clusters);
  void MakePlain();
  uint64_t DataOwner() const;

  BaseFileRecord& record_;
  const AttributeKey key_;
  const bool by_runs_;  // See BaseFileRecord::KeepsRestOfDamaged.
};

// What names the data of the record's file in the cache; 0 for the system files.
uint64_t DataOwnerOf(const BaseFileRecord& record);

// The part of a buffer for the bytes from `offset` on that lies below `limit`. The rest is zeroed.
ByteSpan ZeroFrom(uint64_t limit, uint64_t offset, ByteSpan buffer);

}  // namespace ntfs
