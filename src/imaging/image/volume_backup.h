// The backup of one partition: finds out what must be stored and copies it into an OutputStream.

#pragma once

#include <optional>
#include <vector>

#include "imaging/image/image_builder.h"
#include "imaging/image/output_stream.h"
#include "imaging/volume/snapshot_volume.h"

namespace resizer {

class VolumeBackup {
 public:
  // Reads the file system. Where it is not known to be sound, that is done in full if `may_reread`.
  VolumeBackup(snapshot_volume& snapshot, const PartitionParameters& partition,
               const FsDescription& description, const BackupImageBuilder::Parameters& parameters,
               bool may_reread);

  // What the image will say about the partition.
  const PartitionParameters& partition() const { return item_.partition; }
  const FsDescription& description() const { return item_.description; }

  PartitionItem Run(StreamWrapper& output, PreviousBackup previous,
                    const ProgressCallback& progress);

  // Sectors of the partition that could not be read, and that the new point holds as the base
  // held them, since the volume's records say that their blocks have not changed. In order.
  const std::vector<uint64_t>& taken_from_base() const { return taken_from_base_; }

 private:
  // Sectors [begin, end).
  struct Area {
    uint64_t begin;
    uint64_t end;
  };
  class Copier;

  bool raw() const { return item_.description.sector_by_sector; }
  PartitionParameters OnSnapshot() const;
  void TakeOver(PartitionParameters reading);
  void CheckSnapshot(bool may_reread);
  void FindUsedSectors();
  Bitmap FindUnchangedBlocks(ChangeTable& changes) const;
  void KeepUnchangedChunks(OutputStream& stream, const Bitmap& unchanged);
  void PassOver(const Area& area);
  // Through the snapshot, on this thread; throws where the sectors cannot be read.
  void ReadSectors(uint64_t first_sector, ByteSpan buffer);
  void TakeUnchangedFromBase(uint64_t first_sector, ByteSpan buffer);
  Area SectorsOf(uint64_t first_block, uint64_t end_block) const;
  // Of the window of `window_blocks` blocks that `sector` lies in, counted from the first block.
  uint64_t WindowOf(uint64_t sector, uint64_t window_blocks) const;

  snapshot_volume& snapshot_;
  const BackupImageBuilder::Parameters& parameters_;
  PartitionItem item_;

  std::vector<Area> extra_areas_;  // They lie before the blocks.
  // Behind the blocks, as the copy of an NTFS boot sector that the volume was read through: such an
  // area can share a chunk with the last blocks.
  std::vector<Area> areas_behind_;
  uint32_t first_block_sector_ = 0;
  uint32_t block_sectors_ = 1;
  uint64_t block_count_ = 0;
  Bitmap used_;  // Empty when every block counts.
  // Of an incremental point: the blocks that the volume's records say are as the base has them.
  Bitmap unchanged_;
  std::function<void(uint64_t first_sector, ByteSpan room)> read_base_;
  std::vector<uint64_t> taken_from_base_;
};

// The geometry of a partition that has no earlier backup.
PreviousBackup DummyPreviousBackup(const PartitionParameters& partition,
                                   const FsDescription& description,
                                   const BackupImageBuilder::Parameters& parameters);

uint32_t SectorsPerChunk(const BackupImageBuilder::Parameters& parameters, uint32_t sector_size);
uint32_t ChunkSlotCount(uint32_t partition_sectors, const ChunkFormat& format);

}  // namespace resizer
