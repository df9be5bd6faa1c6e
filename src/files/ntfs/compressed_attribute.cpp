#include "files/ntfs/compressed_attribute.h"

#include "files/ntfs/damage.h"
#include "files/ntfs_format/lznt1.h"
#include "runtime/base/arithmetic.h"

namespace ntfs {
namespace {

// Every system writes 4.
constexpr uint8_t kLargestUnitShift = 8;

uint64_t UnitClusters(const NonResidentHeader& header) {
  RequireSound(header.compression_shift <= kLargestUnitShift);
  return uint64_t{1} << header.compression_shift;
}

}  // namespace

CompressedAttribute::CompressedAttribute(const NonresAttribute& clusters)
    : clusters_(clusters),
      unit_clusters_(UnitClusters(clusters.header())),
      unit_size_(clusters.geometry().BytesIn(unit_clusters_)) {}

void CompressedAttribute::Read(uint64_t offset, ByteSpan buffer) {
  buffer = ZeroFrom(clusters_.header().initialized_size, offset, buffer);
  while (!buffer.empty()) {
    const size_t size = std::min<uint64_t>(buffer.size(), unit_size_ - offset % unit_size_);
    ReadFromUnit(offset, buffer.first(size));
    offset += size;
    buffer = buffer.subspan(size);
  }
}

uint64_t CompressedAttribute::StoredClusters(uint64_t unit) const {
  const uint64_t first = unit * unit_clusters_;
  uint64_t stored = 0;
  for (const ClusterRun& run : clusters_.map().Slice(first, first + unit_clusters_)) {
    if (run.sparse()) break;
    stored += run.length;
  }
  return stored;
}

void CompressedAttribute::ReadFromUnit(uint64_t offset, ByteSpan buffer) {
  const uint64_t stored = StoredClusters(offset / unit_size_);
  if (stored == unit_clusters_) return clusters_.Read(offset, buffer);

  const size_t skip = offset % unit_size_;
  stored_.resize(clusters_.geometry().BytesIn(stored));
  clusters_.io().Read(clusters_.map(), offset - skip, stored_);
  if (buffer.size() == unit_size_) return RequireSound(DecompressLznt1(stored_, buffer));

  // No more than is wanted: what follows the last chunk of a file need not be a chunk.
  expanded_.resize(RoundUp(skip + buffer.size(), kLznt1ChunkSize));
  RequireSound(DecompressLznt1(stored_, expanded_));
  std::copy_n(expanded_.begin() + skip, buffer.size(), buffer.begin());
}

}  // namespace ntfs
