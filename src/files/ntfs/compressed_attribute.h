// Reads a compressed value. It is cut into units of a fixed number of clusters, and a unit is
//
//   a hole (zeros),  stored in full (plain data),  or LZNT1 data followed by a hole.

#pragma once

#include "files/ntfs/nonres_attribute.h"

namespace ntfs {

class CompressedAttribute {
 public:
  explicit CompressedAttribute(const NonresAttribute& clusters);

  uint64_t unit_clusters() const { return unit_clusters_; }
  void Read(uint64_t offset, ByteSpan buffer);

 private:
  uint64_t StoredClusters(uint64_t unit) const;
  void ReadFromUnit(uint64_t offset, ByteSpan buffer);

  const NonresAttribute& clusters_;
  const uint64_t unit_clusters_;
  const uint64_t unit_size_;
  Bytes stored_;
  Bytes expanded_;
};

}  // namespace ntfs
