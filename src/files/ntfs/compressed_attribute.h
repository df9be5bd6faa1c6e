// Reads a compressed value. It is cut into units of a fixed number of clusters, and a unit is
//
//   a hole (zeros),  stored in full (plain data),  or LZNT1 data followed by a hole.
//
// Of the unnamed data of a user's file, a unit whose LZNT1 data is malformed, or whose clusters
// could not be read and were passed over, reads as zeros: the other units are still the file's.
// The first kind is found ahead by DamagedUnits, so that it is named where the file is; the second
// is told to the thread's watch of zeroed reads (see disks::ZeroedReadWatch) as the whole unit.
// What a read or DamagedUnits learns of the units, from the first on, the record keeps, so that
// neither expands a unit that the other has judged.

#pragma once

#include "files/ntfs/nonres_attribute.h"

namespace ntfs {

class CompressedAttribute {
 public:
  // `keeps_rest`: a damaged unit reads as zeros; otherwise it is kDamaged.
  explicit CompressedAttribute(const NonresAttribute& clusters, bool keeps_rest = false);

  uint64_t unit_clusters() const { return unit_clusters_; }
  void Read(uint64_t offset, ByteSpan buffer);
  // The bytes of the value, up to its initialized size, that lie in units whose LZNT1 data is
  // malformed. A unit whose clusters fail to read is left to the read that meets it, which asks.
  // Units judged already are not expanded again.
  std::vector<FileExtent> DamagedUnits();
  // The sectors of the volume that the byte depends on: its own in a unit stored plain, all that
  // the unit's clusters hold in one stored compressed. kDamaged in a hole.
  std::vector<SectorRequest::Run> SectorsOf(uint64_t offset) const;

 private:
  uint64_t StoredClusters(uint64_t unit) const;
  void ReadFromUnit(uint64_t offset, ByteSpan buffer);
  // Expands the stored clusters of the unit that holds `offset` into `expanded_`, as far as
  // `wanted` bytes from the unit's start need. False where the data is malformed.
  bool Expand(uint64_t offset, uint64_t stored, uint64_t wanted);
  // Keeps the verdict on the unit from `start` where it is the next to be judged.
  void Judge(uint64_t start, bool sound);
  // Adds the unit from `start`, up to the initialized size, to those before it.
  void AddUnit(std::vector<FileExtent>& units, uint64_t start) const;
  // Adds bytes that follow those before them, or lie after them.
  static void Add(std::vector<FileExtent>& units, const FileExtent& more);

  const NonresAttribute& clusters_;
  const bool keeps_rest_;
  BaseFileRecord::UnitsJudged* const judged_;  // Of the unnamed data of a user's file alone.
  const uint64_t unit_clusters_;
  const uint64_t unit_size_;
  Bytes stored_;
  Bytes expanded_;
};

}  // namespace ntfs
