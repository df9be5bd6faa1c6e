/*
 * Turns byte ranges of an attribute into transfers at positions on the volume. A range is cut
 * where the runs of its ClusterMap end; pieces in holes read as zeros, and the others go to ReadAt
 * or WriteAt, which cut them again at cache blocks and pass long aligned stretches on as whole
 * sectors. PositionAsOne decides whether a structure can go as a single block instead, and
 * HandOverRead only describes reads for a caller to make later. All paths share one BlockCache,
 * and the writing ones count in `writes_`.
 */
#include "files/ntfs/cluster_io.h"

#include "files/ntfs/damage.h"
#include "platform/disks.h"
#include "runtime/base/arithmetic.h"

namespace ntfs {
namespace {

constexpr uint32_t kLargestBlock = 4 * kKiB;
constexpr size_t kSmallestDirectTransfer = 32 * kKiB;
// AppendZeros holds no more than this many zeros in memory, however long the range is.
constexpr uint64_t kZeroPiece = kMiB;

// Calls `transfer(position, piece)` for each piece that lies in one run; a hole has no position.
template <class Span, class Transfer>
void ForEachPiece(const VolumeGeometry& geometry, const ClusterMap& map, uint64_t offset,
                  Span bytes, Transfer transfer) {
  while (!bytes.empty()) {
    const ClusterRun run = map.RunFrom(offset / geometry.cluster_size);
    const uint64_t skip = offset % geometry.cluster_size;
    // RunFrom gives the run from the cluster of `offset` on, so only the bytes before `offset` in
    // that cluster come off. With 4096-byte clusters, offset 5000 and a run of 2 clusters left,
    // `skip` is 904 and the piece is at most 8192 - 904 = 7288 bytes.
    const size_t size = std::min<uint64_t>(bytes.size(), geometry.BytesIn(run.length) - skip);
    std::optional<uint64_t> position;
    if (!run.sparse()) position = geometry.BytesIn(run.lcn) + skip;
    // Checked for each piece just before its transfer: the pieces ahead of one that lies outside
    // the partition have been moved by then.
    if (position && !geometry.InsidePartition(*position + size)) geometry.ThrowPastPartition();
    transfer(position, bytes.first(size));
    offset += size;
    bytes = bytes.subspan(size);
  }
}

// The medium of the bytes that read as zeros: a hole, or what lies beyond the initialized size.
class ZeroReader final : public platform::ConcurrentReader {
 public:
  // Takes no notice of the sector and changes no state, so one object serves any number of reads
  // at once.
  bool ReadAt(uint64_t /*lba*/, std::span<uint8_t> buffer) const override {
    std::ranges::fill(buffer, 0);
    return true;
  }
};

// Lives as long as the program, since the reads that HandOverRead gives out keep a pointer to it
// after the call.
const ZeroReader kZeros;

}  // namespace

// A block is 4 KiB, but no smaller than a sector and no larger than a cluster: with 512-byte
// sectors, clusters of 2 KiB give blocks of 2 KiB, and clusters of 64 KiB give blocks of 4 KiB.
ClusterIo::ClusterIo(BlockCache& cache, const VolumeGeometry& geometry)
    : cache_(cache),
      geometry_(geometry),
      block_size_(std::clamp(kLargestBlock, geometry.sector_size, geometry.cluster_size)) {}

void ClusterIo::Read(const ClusterMap& map, uint64_t offset, ByteSpan buffer) {
  ForEachPiece(geometry_, map, offset, buffer, [&](auto position, ByteSpan piece) {
    if (position) {
      ReadAt(*position, piece);
    } else {
      std::ranges::fill(piece, 0);
    }
  });
}

bool ClusterIo::ReadSectorsAlone(const ClusterMap& map, uint64_t offset, ByteSpan buffer) {
  // Tested before any piece is read, so that the buffer is untouched where the answer is false. As
  // clusters begin on sectors, an aligned offset keeps every piece aligned.
  if (offset % geometry_.sector_size != 0 || buffer.size() % geometry_.sector_size != 0) {
    return false;
  }
  ForEachPiece(geometry_, map, offset, buffer, [&](auto position, ByteSpan piece) {
    if (position) {
      cache_.ReadSectors(SectorAt(*position), piece);
    } else {
      std::ranges::fill(piece, 0);
    }
  });
  return true;
}

bool ClusterIo::ReadFailedAt(const ClusterMap& map, uint64_t offset, uint64_t size) {
  return AnySectorsAt(map, offset, size, [this](uint64_t first, uint64_t count) {
    return cache_.ReadFailedAt(first, count);
  });
}

bool ClusterIo::PassedOverAt(const ClusterMap& map, uint64_t offset, uint64_t size) {
  return AnySectorsAt(map, offset, size, [this](uint64_t first, uint64_t count) {
    return cache_.PassedOverAt(first, count);
  });
}

// Stops at the first run for which `meets` holds. Holes are passed over, as they lie on no sector.
bool ClusterIo::AnySectorsAt(const ClusterMap& map, uint64_t offset, uint64_t size,
                             const std::function<bool(uint64_t, uint64_t)>& meets) {
  while (size != 0) {
    const ClusterRun run = map.RunFrom(offset / geometry_.cluster_size);
    const uint64_t skip = offset % geometry_.cluster_size;
    const uint64_t part = std::min(size, geometry_.BytesIn(run.length) - skip);
    if (!run.sparse()) {
      const uint64_t position = geometry_.BytesIn(run.lcn) + skip;
      const uint64_t first = SectorAt(position);
      // The first sector is rounded down and the end up, so sectors touched only in part count
      // too: with 512-byte sectors, 100 bytes at position 1000 give sectors 1 and 2.
      const uint64_t end = DivideRoundingUp(position + part, uint64_t{geometry_.sector_size});
      if (meets(first, end - first)) return true;
    }
    offset += part;
    size -= part;
  }
  return false;
}

bool ClusterIo::HandOverRead(const ClusterMap& map, uint64_t offset, uint64_t size,
                             uint64_t zeros_from,
                             std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) {
  reads.clear();
  // RangeFits comes first, so that `offset + size` cannot overflow in the next test. That one
  // keeps RunFrom from throwing in the loop: a map that is too short is answered with false.
  if (offset % geometry_.sector_size != 0 || !RangeFits(offset, size, UINT64_MAX) ||
      DivideRoundingUp(offset + size, geometry_.cluster_size) > map.cluster_count()) {
    return false;
  }
  for (const uint64_t end = offset + size; offset < end;) {
    const ClusterRun run = map.RunFrom(offset / geometry_.cluster_size);
    const uint64_t skip = offset % geometry_.cluster_size;
    uint64_t part = std::min(end - offset, geometry_.BytesIn(run.length) - skip);
    std::optional<Fdisk::ConcurrentRead> read;
    if (run.sparse() || offset >= zeros_from) {
      read = Fdisk::ConcurrentRead{.reader = &kZeros};
    } else {
      // A run that holds the initialized size reads on from there as zeros, in a read of its own,
      // which begins inside a sector: only the zeros can.
      part = std::min(part, zeros_from - offset);
      const uint64_t position = geometry_.BytesIn(run.lcn) + skip;
      // Read names such a file.
      if (!geometry_.InsidePartition(position + part)) return false;
      // Whole sectors are asked for, while the entry's `size` stays the bytes wanted: a part of
      // 1000 bytes asks for 2 sectors of 512. Only the last part, or the one that ends at
      // `zeros_from`, can end inside a sector.
      read = cache_.HandOverRead(SectorAt(position),
                                 DivideRoundingUp(part, uint64_t{geometry_.sector_size}));
    }
    if (!read) {
      reads.clear();
      return false;
    }
    reads.push_back({.from = *read, .size = static_cast<size_t>(part)});
    offset += part;
  }
  return true;
}

void ClusterIo::Write(const ClusterMap& map, uint64_t offset, ConstByteSpan data, Behind behind,
                      uint64_t owner) {
  // Counted before the transfer, so a write that fails midway, with some pieces already stored,
  // still shows in writes().
  ++writes_;
  ForEachPiece(geometry_, map, offset, data, [&](auto position, ConstByteSpan piece) {
    // A hole has no clusters to take the data. The pieces before it are written by the time this
    // throws.
    RequireSound(position.has_value());
    WriteAt(*position, piece, behind, owner);
  });
}

void ClusterIo::AppendZeros(const ClusterMap& map, uint64_t offset, uint64_t end, uint64_t owner) {
  if (offset >= end) return;
  const Bytes zeros(std::min(end - offset, kZeroPiece));
  while (offset < end) {
    // The first piece ends at a multiple of 1 MiB of the attribute, so the later ones start on a
    // block and can go direct. From 1,000,000 to 3,000,000 the pieces are 48,576, then 1,048,576,
    // then 902,848 bytes.
    const size_t size = std::min(end - offset, kZeroPiece - offset % kZeroPiece);
    Write(map, offset, ConstByteSpan(zeros).first(size), Behind::kNothing, owner);
    offset += size;
  }
}

std::optional<uint64_t> ClusterIo::PositionAsOne(const ClusterMap& map, uint64_t offset,
                                                 size_t size) const {
  // What fits one block goes as one anyway.
  if (size <= block_size_ || size % geometry_.sector_size != 0) return std::nullopt;
  const ClusterRun run = map.RunFrom(offset / geometry_.cluster_size);
  const uint64_t skip = offset % geometry_.cluster_size;
  // The bytes must lie in one run to its end: a structure split over two runs has no single
  // position.
  if (run.sparse() || geometry_.BytesIn(run.length) - skip < size) return std::nullopt;
  const uint64_t position = geometry_.BytesIn(run.lcn) + skip;
  if (position % geometry_.sector_size != 0) return std::nullopt;
  return position;
}

bool ClusterIo::ReadAsOne(const ClusterMap& map, uint64_t offset, ByteSpan buffer) {
  const std::optional<uint64_t> position = PositionAsOne(map, offset, buffer.size());
  if (!position) return false;
  // The block is as long as the buffer, not `block_size_`.
  const BlockRef block = cache_.FetchBlock(SectorAt(*position), SectorAt(buffer.size()));
  std::ranges::copy(block.bytes(), buffer.begin());
  return true;
}

bool ClusterIo::WriteAsOne(const ClusterMap& map, uint64_t offset, ConstByteSpan data) {
  const std::optional<uint64_t> position = PositionAsOne(map, offset, data.size());
  if (!position) return false;
  // Counted only once the position is known: a caller that gets false and turns to Write is not
  // counted twice.
  ++writes_;
  // The data fills the whole block, so its old content need not be read.
  const BlockRef block = cache_.FetchZeroedBlock(SectorAt(*position), SectorAt(data.size()));
  std::ranges::copy(data, block.Modify().begin());
  return true;
}

// How many bytes may pass by the blocks, or 0 where the next step must use one. With 4 KiB blocks,
// 40,000 bytes at a block's start give 36,864, and the last 3,136 go through the cache.
size_t ClusterIo::DirectSize(uint64_t position, size_t size) const {
  if (position % block_size_ != 0 || size < kSmallestDirectTransfer) return 0;
  return RoundDown(size, block_size_);
}

void ClusterIo::ReadAt(uint64_t position, ByteSpan buffer) {
  while (!buffer.empty()) {
    // Asked anew at each step, as a partial first block brings the position to a block's start.
    // With 4 KiB blocks, 40,000 bytes at position 5000 go as 3,192 cached, 32,768 direct and 4,040
    // cached.
    size_t size = DirectSize(position, buffer.size());
    const bool direct = size != 0;
    const size_t skip = direct ? 0 : position % block_size_;
    if (!direct) size = std::min(buffer.size(), block_size_ - skip);
    const uint64_t first_sector = SectorAt(position - skip);
    if (direct) {
      cache_.ReadSectors(first_sector, buffer.first(size));
    } else {
      const BlockRef block = cache_.FetchBlock(first_sector, SectorAt(block_size_));
      const ConstByteSpan cached = block.bytes().subspan(skip, size);
      std::copy(cached.begin(), cached.end(), buffer.begin());
    }
    position += size;
    buffer = buffer.subspan(size);
  }
}

void ClusterIo::WriteAt(uint64_t position, ConstByteSpan data, Behind behind, uint64_t owner) {
  while (!data.empty()) {
    size_t size = DirectSize(position, data.size());
    if (size != 0) {
      cache_.WriteSectors(SectorAt(position), data.first(size));
    } else {
      const size_t skip = position % block_size_;
      size = std::min(data.size(), block_size_ - skip);
      const uint64_t sector = SectorAt(position - skip);
      // A block may start as zeros only if nothing in it has to be kept: the data fills it, or
      // starts it with nothing behind. With `skip` above 0 the bytes before the data belong to it
      // still, so the block is fetched even for kNothing.
      const bool replaced = skip == 0 && (size == block_size_ || behind == Behind::kNothing);
      const BlockRef block = replaced ? cache_.FetchZeroedBlock(sector, SectorAt(block_size_))
                                      : cache_.FetchBlock(sector, SectorAt(block_size_));
      const ByteSpan bytes = owner != 0 ? block.ModifyData(owner) : block.Modify();
      std::copy_n(data.begin(), size, bytes.begin() + skip);
    }
    position += size;
    data = data.subspan(size);
  }
}

// The run must have clusters of its own: its `lcn` is taken as a place on the volume, which a
// hole's is not.
void ClusterIo::Discard(ClusterRun run) {
  cache_.DiscardBlocks(SectorAt(geometry_.BytesIn(run.lcn)),
                       SectorAt(geometry_.BytesIn(run.length)));
}

}  // namespace ntfs
