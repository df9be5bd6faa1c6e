#include "files/fat/table_copies.h"

#include <algorithm>

#include "files/fat/fat_format.h"
#include "files/fat/fat_names.h"
#include "files/fat/long_name_run.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/shown_name.h"

namespace fat {
namespace {

constexpr uint32_t kWindowSectors = 64;
constexpr Cluster kFat32Mask = 0x0FFFFFFF;
// Past this, a path is shown by its end only.
constexpr size_t kLongestShownPath = 1024;

// Sectors of the volume, asking nothing: false where they do not read. The table reads such a
// sector from a copy that gives it back, and names one that none does.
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
// unsound, as does a folder that does not read, and the walk ends there. The first of the
// `watched` clusters that a chain takes ends it too, with its owner.
class CopyTree {
 public:
  struct Owner {
    Cluster cluster = 0;
    std::u16string path;
    bool folder = false;
  };

  CopyTree(BlockCache& cache, const Geometry& geometry, uint32_t copy,
           const std::vector<bool>* watched = nullptr)
      : cache_(cache),
        geometry_(geometry),
        links_(cache, geometry, copy),
        watched_(watched),
        given_(geometry.end_cluster()) {}

  // False where the tree could not be followed soundly, or a watched cluster was met.
  bool Walk() {
    folders_.push_back({0, {}});
    if (!ReadRoot()) return false;
    while (!pending_.empty()) {
      const auto [cluster, folder] = pending_.back();
      pending_.pop_back();
      if (!ReadFolder(cluster, folder)) return false;
    }
    return true;
  }

  // The first watched cluster that a chain took, and whose chain it was.
  const std::optional<Owner>& watched_owner() const { return watched_owner_; }
  // The first cluster that a chain reached once it was taken, and whose chain reached it.
  const std::optional<Owner>& met() const { return met_; }

 private:
  struct Folder {
    uint32_t parent = 0;
    std::u16string name;  // Empty for the root.
  };
  // The chain being taken: of the entry `name` in the folder `folder`, or, without a name, of
  // that folder itself.
  struct Chain {
    uint32_t folder = 0;
    std::u16string_view name;
    bool is_folder = false;
  };

  // Takes the first `most` clusters of the chain from `first`; false where one was taken before,
  // a link does not read, or a watched cluster was met.
  bool TakeChain(Cluster first, uint64_t most, const Chain& chain,
                 std::vector<Cluster>* taken = nullptr) {
    Cluster cluster = first;
    for (uint64_t count = 0; count < most; ++count) {
      if (given_[cluster]) {
        if (!met_) met_ = OwnerOf(cluster, chain);
        return false;
      }
      given_[cluster] = true;
      if (watched_ && (*watched_)[cluster]) {
        watched_owner_ = OwnerOf(cluster, chain);
        return false;
      }
      if (taken) taken->push_back(cluster);
      const std::optional<Cluster> next = links_.Link(cluster);
      if (!next) return false;
      if (!geometry_.IsCluster(*next)) break;
      cluster = *next;
    }
    return true;
  }

  Owner OwnerOf(Cluster cluster, const Chain& chain) const {
    std::u16string path = PathOf(chain.folder);
    if (!chain.name.empty()) path = JoinName(path, chain.name);
    return {cluster, std::move(path), chain.is_folder};
  }

  // From the root, "\" for the root itself, as ShownName shows its names; a path too long to
  // show is shown by its end.
  std::u16string PathOf(uint32_t folder) const {
    std::vector<std::u16string_view> names;
    size_t length = 0;
    for (; folder != 0 && length <= kLongestShownPath; folder = folders_[folder].parent) {
      names.push_back(folders_[folder].name);
      length += folders_[folder].name.size() + 1;
    }
    std::u16string path = folder != 0 ? u"\\..." : u"\\";
    for (auto name = names.rbegin(); name != names.rend(); ++name) path = JoinName(path, *name);
    return path;
  }

  bool ReadRoot() {
    if (geometry_.type == FatType::kFat32) return ReadFolder(geometry_.root_cluster, 0);
    Bytes bytes(uint64_t{geometry_.root_sectors} * geometry_.sector_size);
    if (!ReadUnasked(cache_, geometry_.first_data_sector - geometry_.root_sectors, bytes)) {
      return false;
    }
    LongNameRun parts;
    ReadEntries(bytes, 0, parts);
    return sound_;
  }

  bool ReadFolder(Cluster first, uint32_t folder) {
    if (!geometry_.IsCluster(first)) return false;
    std::vector<Cluster> clusters;
    const Chain chain{folder, {}, true};
    if (!TakeChain(first, geometry_.cluster_count, chain, &clusters)) return false;
    Bytes bytes(geometry_.cluster_size());
    LongNameRun parts;
    for (const Cluster cluster : clusters) {
      if (!ReadUnasked(cache_, geometry_.SectorOf(cluster), bytes)) return false;
      if (!ReadEntries(bytes, folder, parts)) break;
    }
    return sound_;
  }

  // False at the folder's end mark, or where the walk ends.
  bool ReadEntries(ConstByteSpan bytes, uint32_t folder, LongNameRun& parts) {
    for (size_t offset = 0; offset + sizeof(DirEntry) <= bytes.size(); offset += sizeof(DirEntry)) {
      const auto entry = LoadRecord<DirEntry>(bytes, offset);
      if (entry.IsEndMark()) return false;
      if (!entry.IsDeleted() && entry.attributes == LongNameSlot::kAttributes) {
        parts.Take(LoadRecord<LongNameSlot>(bytes, offset));
        continue;
      }
      if (!entry.IsListed()) {
        parts.Reset();
        continue;
      }
      const std::u16string name = parts.TakeNameOf(entry);
      const Cluster first = geometry_.FirstClusterOf(entry);
      if (!geometry_.IsCluster(first)) continue;
      if (entry.IsDirectory()) {
        folders_.push_back({folder, name});
        pending_.push_back({first, static_cast<uint32_t>(folders_.size() - 1)});
        continue;
      }
      const uint64_t needed = DivideRoundingUp(uint64_t{entry.size}, geometry_.cluster_size());
      if (needed != 0 && !TakeChain(first, needed, {folder, name, false})) sound_ = false;
      if (watched_owner_) return false;
    }
    return true;
  }

  BlockCache& cache_;
  const Geometry& geometry_;
  CopyLinks links_;
  const std::vector<bool>* watched_;
  std::vector<bool> given_;
  std::vector<Folder> folders_;
  // Folders to read: the first cluster, and the folder's place in `folders_`.
  std::vector<std::pair<Cluster, uint32_t>> pending_;
  std::optional<Owner> watched_owner_;
  std::optional<Owner> met_;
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

// Whether the active copy frees a cluster that the mirror `copy` gives to a file or a folder.
std::optional<MirrorLoss> FreedUnderFile(BlockCache& cache, const Geometry& geometry, uint32_t copy,
                                         std::span<const uint32_t> differing) {
  const std::vector<Cluster> freed = FreedInActive(cache, geometry, copy, differing);
  if (freed.empty()) return std::nullopt;
  std::vector<bool> watched(geometry.end_cluster());
  for (const Cluster cluster : freed) watched[cluster] = true;
  CopyTree tree(cache, geometry, copy, &watched);
  if (tree.Walk()) return std::nullopt;
  using enum MirrorLoss::Kind;
  if (const auto& owner = tree.watched_owner()) {
    return MirrorLoss{kFreedUnderOwner, owner->cluster, copy, owner->path, owner->folder};
  }
  return MirrorLoss{kFreedUntraced, freed.front(), copy, {}, false};
}

// The two chains that the active copy runs together at `second.cluster`, which `second` reached
// after another chain took it: the one named first is the one whose chain the mirror `copy`, whose
// chains meet nowhere, does not lead there, as the active copy turned it into the other's.
MirrorLoss ChainsMeetLoss(BlockCache& cache, const Geometry& geometry, uint32_t copy,
                          const CopyTree::Owner& second) {
  std::vector<bool> watched(geometry.end_cluster());
  watched[second.cluster] = true;
  // Walked as before up to the cluster, the active copy's tree meets first the chain that took it.
  CopyTree active(cache, geometry, geometry.active_fat, &watched);
  active.Walk();
  CopyTree mirror(cache, geometry, copy, &watched);
  mirror.Walk();
  const std::optional<CopyTree::Owner>& first = active.watched_owner();
  const std::optional<CopyTree::Owner>& owner = mirror.watched_owner();
  MirrorLoss loss{MirrorLoss::Kind::kActiveChainsMeet, second.cluster, copy, second.path,
                  second.folder};
  if (!first) return loss;
  const bool first_holds_it = owner && owner->path == first->path && owner->folder == first->folder;
  const CopyTree::Owner& turned = first_holds_it ? second : *first;
  loss.path = turned.path;
  loss.folder = turned.folder;
  loss.other_path = first_holds_it ? first->path : second.path;
  return loss;
}

}  // namespace

std::vector<uint32_t> DifferingFatSectors(BlockCache& cache, const Geometry& geometry) {
  std::vector<uint32_t> differing;
  if (!geometry.mirror_fats) return differing;
  const size_t sector_size = geometry.sector_size;
  Bytes active(kWindowSectors * sector_size);
  Bytes other(active.size());
  // A run that cannot be read whole is compared sector by sector, past the sectors that fail.
  const auto compare = [&](uint32_t copy, uint32_t first, uint32_t count) {
    const ByteSpan wanted = ByteSpan(active).first(count * sector_size);
    const ByteSpan compared = ByteSpan(other).first(wanted.size());
    if (!ReadUnasked(cache, geometry.SectorOfFat(geometry.active_fat) + first, wanted) ||
        !ReadUnasked(cache, geometry.SectorOfFat(copy) + first, compared)) {
      return false;
    }
    for (uint32_t sector = 0; sector < count; ++sector) {
      if (!std::equal(active.begin() + sector * sector_size,
                      active.begin() + (sector + 1) * sector_size,
                      other.begin() + sector * sector_size)) {
        differing.push_back(first + sector);
      }
    }
    return true;
  };
  for (uint32_t first = 0; first < geometry.fat_sectors; first += kWindowSectors) {
    const uint32_t count = std::min(kWindowSectors, geometry.fat_sectors - first);
    for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
      if (copy == geometry.active_fat || compare(copy, first, count)) continue;
      for (uint32_t sector = first; sector < first + count; ++sector) compare(copy, sector, 1);
    }
  }
  std::ranges::sort(differing);
  const auto repeated = std::ranges::unique(differing);
  differing.erase(repeated.begin(), repeated.end());
  return differing;
}

std::optional<MirrorLoss> FindMirrorLoss(BlockCache& cache, const Geometry& geometry,
                                         std::span<const uint32_t> differing) {
  if (geometry.type == FatType::kFat12) return std::nullopt;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (copy == geometry.active_fat) continue;
    if (auto loss = FreedUnderFile(cache, geometry, copy, differing)) return loss;
  }
  // Chains that meet in the active copy alone: the repair could not follow them, and would still
  // write the active copy over the only one that holds them apart.
  CopyTree active(cache, geometry, geometry.active_fat);
  if (active.Walk() || !active.met()) return std::nullopt;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (copy == geometry.active_fat) continue;
    CopyTree mirror(cache, geometry, copy);
    if (!mirror.Walk()) continue;
    return ChainsMeetLoss(cache, geometry, copy, *active.met());
  }
  return std::nullopt;
}

}  // namespace fat
