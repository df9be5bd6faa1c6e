// Moves bytes between memory and the clusters of an attribute. Small transfers go through the block
// cache; the body of a large one goes to the device in one call for each run.

#pragma once

#include <functional>

#include "files/driver/block_cache.h"
#include "files/driver/driver_objects.h"
#include "files/ntfs/cluster_map.h"
#include "files/ntfs/volume_geometry.h"

namespace ntfs {

class ClusterIo {
 public:
  // What lies behind the bytes that are written. Blocks that hold nothing else are not read first.
  enum class Behind { kData, kNothing };

  ClusterIo(BlockCache& cache, const VolumeGeometry& geometry);

  // Holes read as zeros and cannot be written. A file's data names its `owner` in the cache (see
  // BlockRef::ModifyData); the volume's own structures have none.
  void Read(const ClusterMap& map, uint64_t offset, ByteSpan buffer);
  void Write(const ClusterMap& map, uint64_t offset, ConstByteSpan data,
             Behind behind = Behind::kData, uint64_t owner = 0);
  // Fills the bytes [offset, end), behind which lies nothing.
  void AppendZeros(const ClusterMap& map, uint64_t offset, uint64_t end, uint64_t owner = 0);

  // A structure that an update sequence protects, as one block of the cache where its clusters lie
  // together, so that no write-back stores a part of it. False, with nothing done, where they do
  // not.
  bool ReadAsOne(const ClusterMap& map, uint64_t offset, ByteSpan buffer);
  bool WriteAsOne(const ClusterMap& map, uint64_t offset, ConstByteSpan data);

  // Reads of the `size` bytes from `offset` on, which lies on a sector, that another thread may
  // make, as Read would, one a run: holes, and whatever lies from `zeros_from` on, come as zeros.
  // False, with `reads` empty, where a run cannot be handed over or the map ends first.
  bool HandOverRead(const ClusterMap& map, uint64_t offset, uint64_t size, uint64_t zeros_from,
                    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads);

  // The same as Read, but each sector not in the cache comes from the device alone, outside any
  // block: for bytes whose block could not be read, as those may lie in sectors that can. False,
  // with nothing read, where they do not lie on whole sectors.
  bool ReadSectorsAlone(const ClusterMap& map, uint64_t offset, ByteSpan buffer);
  // Whether the bytes reach into a place of the volume where a read failed since the volume last
  // changed (see BlockCache::ReadFailedAt): a caller that can read them in smaller pieces does so
  // rather than fail there again.
  bool ReadFailedAt(const ClusterMap& map, uint64_t offset, uint64_t size);
  // Whether a read that failed there was asked about and passed over (see
  // BlockCache::PassedOverAt): the user's answer at the disk's question stands for the bytes.
  bool PassedOverAt(const ClusterMap& map, uint64_t offset, uint64_t size);

  // By the position on the volume.
  void ReadAt(uint64_t position, ByteSpan buffer);
  // Freed clusters need not be written any more.
  void Discard(ClusterRun run);
  // How many writes there have been: one that tells whether something was written meanwhile.
  uint64_t writes() const { return writes_; }

 private:
  // Whether `meets` holds for any run of the volume's sectors that the bytes lie on.
  bool AnySectorsAt(const ClusterMap& map, uint64_t offset, uint64_t size,
                    const std::function<bool(uint64_t, uint64_t)>& meets);

  void WriteAt(uint64_t position, ConstByteSpan data, Behind behind, uint64_t owner);
  size_t DirectSize(uint64_t position, size_t size) const;
  std::optional<uint64_t> PositionAsOne(const ClusterMap& map, uint64_t offset, size_t size) const;
  uint64_t SectorAt(uint64_t position) const { return position / geometry_.sector_size; }

  BlockCache& cache_;
  const VolumeGeometry& geometry_;
  const uint32_t block_size_;  // Divides a cluster, so no block belongs to two files.
  uint64_t writes_ = 0;
};

}  // namespace ntfs
