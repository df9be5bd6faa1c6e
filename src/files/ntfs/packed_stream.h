// Writes a data stream from its start on, in the order of its bytes, as a sparse or a compressed
// value, as a restore gets it. The value goes in units of 16 clusters; of a unit,
//
//   sparse:      each cluster that nothing was written to is a hole, the others are stored;
//   compressed:  a unit of zeros is a hole, one that LZNT1 makes a cluster smaller is stored so
//                and followed by a hole, and any other is stored whole.
//
// The stream's file is PrepareUpdate'd and Update'd by its owner, as for any other write.

#pragma once

#include "files/ntfs/base_file_record.h"

namespace ntfs {

class PackedStream {
 public:
  enum class Packing { kSparse, kCompressed };

  // Whether the volume can hold a compressed value: its clusters are of 4 KiB or fewer.
  static bool CanCompress(const BaseFileRecord& record);

  // Empties the stream, which must exist, and makes it packed.
  PackedStream(BaseFileRecord& record, AttributeKey key, Packing packing);

  // kDamaged for an offset before the end of what was written; what lies between is a hole.
  void Write(uint64_t offset, ConstByteSpan data);
  // Stores the last unit and the sizes. What lies between the last byte and `size` is a hole.
  void Finish(uint64_t size);

  uint64_t end() const { return end_; }

 private:
  static constexpr uint64_t kUnitClusters = 16;
  static constexpr uint8_t kUnitShift = 4;

  void Store(const std::function<void()>& action);
  // The unit that begins at unit_start_, of which `clusters` lie in the stream.
  void StoreUnit(uint64_t clusters);
  void StoreSparse(uint64_t clusters);
  void StoreCompressed();
  void HolesUpTo(uint64_t offset);
  void Append(ConstByteSpan data);
  void AppendHole(uint64_t clusters);

  BaseFileRecord& record_;
  const AttributeKey key_;
  const Packing packing_;
  const uint64_t cluster_size_;
  const uint64_t unit_size_;

  uint64_t end_ = 0;         // Of what was written.
  uint64_t mapped_ = 0;      // Bytes that the runs cover.
  uint64_t unit_start_ = 0;  // Of the unit in `unit_`.
  Bytes unit_;
  std::vector<bool> written_;  // Of the unit's clusters.
  bool unit_used_ = false;
  uint64_t stored_clusters_ = 0;
  std::optional<uint64_t> next_cluster_;  // Behind the last one stored.
  Bytes packed_;
};

}  // namespace ntfs
