#include "files/fat/table_copies.h"

#include <algorithm>
#include <vector>

#include "files/fat/fat_format.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"

namespace fat {
namespace {

constexpr uint32_t kWindowSectors = 64;
constexpr Cluster kFat32Mask = 0x0FFFFFFF;

// Sectors of the volume, asking nothing: false where they do not read.
bool ReadUnasked(BlockCache& cache, uint64_t first_sector, ByteSpan bytes) {
  try {
    const Fdisk::UnaskedReads unasked;
    return cache.ReadSectors(first_sector, bytes);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead)) throw;
    return false;
  }
}

// The entry of `cluster` in `bytes`, which hold the table from its sector `first_sector` on.
Cluster EntryIn(const Geometry& geometry, ConstByteSpan bytes, uint32_t first_sector,
                Cluster cluster) {
  const uint64_t offset = uint64_t{cluster} * static_cast<uint32_t>(geometry.type) / 8 -
                          uint64_t{first_sector} * geometry.sector_size;
  if (geometry.type == FatType::kFat32) return LoadRecord<le32>(bytes, offset) & kFat32Mask;
  return LoadRecord<le16>(bytes, offset);
}

// The links of one copy of the table as it holds them, a window of its sectors at a time. A sector
// that the copy does not read is read from the active one, which differs from it nowhere else.
class CopyLinks {
 public:
  CopyLinks(BlockCache& cache, const Geometry& geometry, uint32_t copy)
      : cache_(cache), geometry_(geometry), copy_(copy) {}

  // None where neither copy reads.
  std::optional<Cluster> Link(Cluster cluster) {
    const uint64_t offset = uint64_t{cluster} * static_cast<uint32_t>(geometry_.type) / 8;
    const uint64_t sector = offset / geometry_.sector_size;
    if (sector >= geometry_.fat_sectors) return std::nullopt;
    const auto first = static_cast<uint32_t>(RoundDown(sector, uint64_t{kWindowSectors}));
    if (!window_first_ || *window_first_ != first) Load(first);
    if (!read_[sector - first]) return std::nullopt;
    return EntryIn(geometry_, window_, first, cluster);
  }

 private:
  void Load(uint32_t first) {
    const uint32_t count = std::min(kWindowSectors, geometry_.fat_sectors - first);
    const size_t size = geometry_.sector_size;
    window_.assign(uint64_t{count} * size, 0);
    read_.assign(count, true);
    window_first_ = first;
    if (ReadUnasked(cache_, geometry_.SectorOfFat(copy_) + first, window_)) return;
    for (uint32_t at = 0; at < count; ++at) {
      const ByteSpan sector = ByteSpan(window_).subspan(uint64_t{at} * size, size);
      read_[at] =
          ReadUnasked(cache_, geometry_.SectorOfFat(copy_) + first + at, sector) ||
          ReadUnasked(cache_, geometry_.SectorOfFat(geometry_.active_fat) + first + at, sector);
    }
  }

  BlockCache& cache_;
  const Geometry& geometry_;
  const uint32_t copy_;
  std::optional<uint32_t> window_first_;
  Bytes window_;
  std::vector<bool> read_;
};

// The clusters that one copy of the table gives, from the root down, to folders and to the bytes
// of files. Each cluster is taken once: a chain that meets one taken before leaves the tree
// unsound, as does a folder that does not read, and the walk ends there.
class CopyTree {
 public:
  CopyTree(BlockCache& cache, const Geometry& geometry, uint32_t copy)
      : cache_(cache),
        geometry_(geometry),
        links_(cache, geometry, copy),
        given_(geometry.end_cluster()) {}

  // False where the tree could not be followed soundly.
  bool Walk() {
    if (!ReadRoot()) return false;
    while (!pending_.empty()) {
      const Cluster folder = pending_.back();
      pending_.pop_back();
      if (!ReadFolder(folder)) return false;
    }
    return true;
  }

  bool Gives(Cluster cluster) const { return given_[cluster]; }

 private:
  // Takes the first `most` clusters of the chain from `first`; false where one was taken before,
  // or a link does not read.
  bool TakeChain(Cluster first, uint64_t most, std::vector<Cluster>* taken) {
    Cluster cluster = first;
    for (uint64_t count = 0; count < most; ++count) {
      if (given_[cluster]) return false;
      given_[cluster] = true;
      if (taken) taken->push_back(cluster);
      const std::optional<Cluster> next = links_.Link(cluster);
      if (!next) return false;
      if (!geometry_.IsCluster(*next)) break;
      cluster = *next;
    }
    return true;
  }

  bool ReadRoot() {
    if (geometry_.type == FatType::kFat32) return ReadFolder(geometry_.root_cluster);
    Bytes bytes(uint64_t{geometry_.root_sectors} * geometry_.sector_size);
    if (!ReadUnasked(cache_, geometry_.first_data_sector - geometry_.root_sectors, bytes)) {
      return false;
    }
    ReadEntries(bytes);
    return sound_;
  }

  bool ReadFolder(Cluster first) {
    if (!geometry_.IsCluster(first)) return false;
    std::vector<Cluster> clusters;
    if (!TakeChain(first, geometry_.cluster_count, &clusters)) return false;
    Bytes bytes(geometry_.cluster_size());
    for (const Cluster cluster : clusters) {
      if (!ReadUnasked(cache_, geometry_.SectorOf(cluster), bytes)) return false;
      if (!ReadEntries(bytes)) break;
    }
    return sound_;
  }

  // False at the folder's end mark.
  bool ReadEntries(ConstByteSpan bytes) {
    for (size_t offset = 0; offset + sizeof(DirEntry) <= bytes.size(); offset += sizeof(DirEntry)) {
      const auto entry = LoadRecord<DirEntry>(bytes, offset);
      if (entry.IsEndMark()) return false;
      if (!entry.IsListed()) continue;
      const Cluster first = geometry_.FirstClusterOf(entry);
      if (!geometry_.IsCluster(first)) continue;
      if (entry.IsDirectory()) {
        pending_.push_back(first);
        continue;
      }
      const uint64_t needed = DivideRoundingUp(uint64_t{entry.size}, geometry_.cluster_size());
      if (needed != 0 && !TakeChain(first, needed, nullptr)) sound_ = false;
    }
    return true;
  }

  BlockCache& cache_;
  const Geometry& geometry_;
  CopyLinks links_;
  std::vector<bool> given_;
  std::vector<Cluster> pending_;
  bool sound_ = true;
};

// The clusters of the sectors `differing` that the active copy marks free and the copy `copy`
// holds taken.
std::vector<Cluster> FreedInActive(BlockCache& cache, const Geometry& geometry, uint32_t copy,
                                   std::span<const uint32_t> differing) {
  std::vector<Cluster> freed;
  const uint32_t bits = static_cast<uint32_t>(geometry.type);
  Bytes active(geometry.sector_size);
  Bytes other(geometry.sector_size);
  for (const uint32_t sector : differing) {
    if (!ReadUnasked(cache, geometry.SectorOfFat(geometry.active_fat) + sector, active) ||
        !ReadUnasked(cache, geometry.SectorOfFat(copy) + sector, other)) {
      continue;
    }
    const uint64_t entries = uint64_t{geometry.sector_size} * 8 / bits;
    const Cluster begin = static_cast<Cluster>(sector * entries);
    const Cluster end =
        static_cast<Cluster>(std::min<uint64_t>(begin + entries, geometry.end_cluster()));
    for (Cluster cluster = std::max(begin, kFirstCluster); cluster < end; ++cluster) {
      if (EntryIn(geometry, active, sector, cluster) == 0 &&
          EntryIn(geometry, other, sector, cluster) != 0) {
        freed.push_back(cluster);
      }
    }
  }
  return freed;
}

}  // namespace

std::optional<ClusterFreedUnderFile> FindClusterFreedUnderFile(
    BlockCache& cache, const Geometry& geometry, std::span<const uint32_t> differing) {
  if (geometry.type == FatType::kFat12) return std::nullopt;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (copy == geometry.active_fat) continue;
    const std::vector<Cluster> freed = FreedInActive(cache, geometry, copy, differing);
    if (freed.empty()) continue;
    CopyTree tree(cache, geometry, copy);
    const bool sound = tree.Walk();
    for (const Cluster cluster : freed) {
      if (!sound || tree.Gives(cluster)) return ClusterFreedUnderFile{cluster, copy};
    }
  }
  return std::nullopt;
}

}  // namespace fat
