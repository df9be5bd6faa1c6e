#include "files/fat/volume_repair.h"

#include <algorithm>

#include "files/fat/fat_names.h"
#include "files/fat/found_chains.h"
#include "files/fat/long_name_run.h"
#include "files/fat/table_copies.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"

namespace fat {
namespace {

// A file's entry whose size or chain is to be cut, and where it lies.
struct EntryFix {
  uint64_t block_sector;  // The directory's cluster, or the fixed root, as the cache holds it.
  uint32_t block_sectors;
  size_t offset;
  uint32_t size;
  bool drops_chain;  // The file keeps no cluster.
};

// Where an entry lies: the directory's cluster, or the fixed root, as the cache holds it.
struct EntryPlace {
  uint64_t block_sector;
  uint32_t block_sectors;
  size_t offset;
};

// The parts of a long name seen since the last short entry, which must lead to the one that follows
// them; those that do not are what a cut leaves of an entry whose sectors were not all written.
class LongNameParts {
 public:
  // Takes the slot, and returns the parts that it leaves without their short entry.
  std::vector<EntryPlace> Take(const DirEntry& entry, const EntryPlace& place) {
    if (entry.IsEndMark() || entry.IsDeleted()) return Drop();
    if (entry.attributes != LongNameSlot::kAttributes) {
      if (run_.Names(entry) && !entry.HasLabelBit()) parts_.clear();
      return Drop();
    }
    switch (run_.Take(std::bit_cast<LongNameSlot>(entry))) {
      case LongNameRun::Step::kWentOn:
        parts_.push_back(place);
        return {};
      case LongNameRun::Step::kBegan:
        return std::exchange(parts_, {place});
      case LongNameRun::Step::kStray:
        break;
    }
    std::vector<EntryPlace> orphans = std::exchange(parts_, {});
    orphans.push_back(place);
    return orphans;
  }

  // At the end of a directory.
  std::vector<EntryPlace> Drop() {
    run_.Reset();
    return std::exchange(parts_, {});
  }

 private:
  LongNameRun run_;
  std::vector<EntryPlace> parts_;
};

// Follows every entry from the root down, and notes each cluster that an entry names.
class TreeWalk {
 public:
  TreeWalk(BlockCache& cache, const Geometry& geometry, Table& table)
      : cache_(cache), geometry_(geometry), table_(table), named_(geometry.end_cluster()) {}

  // False when some part of the tree could not be followed, so that it may name clusters that
  // were not seen.
  bool Walk();
  bool IsNamed(Cluster cluster) const { return named_[cluster]; }
  const std::vector<EntryFix>& fixes() const { return fixes_; }
  // The new last clusters of chains that go on beyond what their file's size needs, and the
  // clusters after them, which hold none of the file's bytes.
  const std::vector<Cluster>& chain_ends() const { return chain_ends_; }
  const std::vector<Cluster>& chain_tails() const { return chain_tails_; }
  const std::vector<bool>& named() const { return named_; }
  const std::vector<EntryPlace>& orphaned_long_name_parts() const { return orphans_; }

 private:
  // The chain, claimed for one entry; empty when that cannot be done soundly.
  std::optional<std::vector<ClusterRun>> Claim(Cluster first);
  void CutChain(const std::vector<ClusterRun>& runs, uint32_t kept);
  bool ReadDirectory(Cluster first);
  bool ReadEntries(ConstByteSpan bytes, uint64_t block_sector, uint32_t block_sectors, bool& ended);

  BlockCache& cache_;
  const Geometry& geometry_;
  Table& table_;
  std::vector<bool> named_;
  std::vector<Cluster> pending_;
  std::vector<EntryFix> fixes_;
  std::vector<Cluster> chain_ends_;
  std::vector<Cluster> chain_tails_;
  LongNameParts long_name_;
  std::vector<EntryPlace> orphans_;
};

bool TreeWalk::Walk() {
  if (!ReadDirectory(geometry_.root_cluster)) return false;
  while (!pending_.empty()) {
    const Cluster directory = pending_.back();
    pending_.pop_back();
    if (!ReadDirectory(directory)) return false;
  }
  return true;
}

std::optional<std::vector<ClusterRun>> TreeWalk::Claim(Cluster first) {
  std::vector<ClusterRun> runs;
  try {
    runs = table_.ReadChain(first);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kDamaged)) return std::nullopt;  // It loops.
    throw;
  }
  for (const ClusterRun run : runs) {
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      // Named twice: one of the two entries is wrong, and which one is a checker's call.
      if (named_[cluster]) return std::nullopt;
      named_[cluster] = true;
    }
  }
  // A chain must end in an end mark, not in a free cluster or a value that is no cluster.
  if (!runs.empty() && table_.GetEntry(runs.back().end - 1) <= table_.BadMark()) {
    return std::nullopt;
  }
  return runs;
}

// The clusters after the first `kept` hold none of the file's bytes; they are freed, as the
// checkers cut such a file to its size.
void TreeWalk::CutChain(const std::vector<ClusterRun>& runs, uint32_t kept) {
  uint32_t index = 0;
  for (const ClusterRun run : runs) {
    for (Cluster cluster = run.first; cluster < run.end; ++cluster, ++index) {
      if (index + 1 == kept) chain_ends_.push_back(cluster);
      if (index >= kept) chain_tails_.push_back(cluster);
    }
  }
}

// `first` is 0 for the fixed root of FAT12/16.
bool TreeWalk::ReadDirectory(Cluster first) {
  bool ended = false;
  // Whatever the directory's last slots began is never finished.
  const auto end_directory = [this] {
    std::ranges::move(long_name_.Drop(), back_inserter(orphans_));
  };
  if (first == 0) {
    const uint64_t sector = geometry_.first_data_sector - geometry_.root_sectors;
    Bytes bytes(uint64_t{geometry_.root_sectors} * geometry_.sector_size);
    cache_.ReadSectors(sector, bytes);
    // Each sector is a block of its own, as the directory holds the root in the cache.
    bool read = true;
    for (uint32_t at = 0; at < geometry_.root_sectors && read; ++at) {
      read = ReadEntries(
          ConstByteSpan(bytes).subspan(uint64_t{at} * geometry_.sector_size, geometry_.sector_size),
          sector + at, 1, ended);
    }
    end_directory();
    return read;
  }
  if (!Claim(first)) return false;
  Bytes bytes(geometry_.cluster_size());
  for (const ClusterRun run : table_.ReadChain(first)) {
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      const uint64_t sector = geometry_.SectorOf(cluster);
      cache_.ReadSectors(sector, bytes);
      if (!ReadEntries(bytes, sector, geometry_.sectors_per_cluster, ended)) return false;
    }
  }
  end_directory();
  return true;
}

bool TreeWalk::ReadEntries(ConstByteSpan bytes, uint64_t block_sector, uint32_t block_sectors,
                           bool& ended) {
  for (size_t offset = 0; offset < bytes.size(); offset += sizeof(DirEntry)) {
    const auto entry = LoadRecord<DirEntry>(bytes, offset);
    // Entries behind an end mark are read as the folder's, and a repair that frees what the
    // entries before it reach would free theirs: there is none then.
    if (ended) {
      if (entry.IsListed()) return false;
      continue;
    }
    std::ranges::move(long_name_.Take(entry, {block_sector, block_sectors, offset}),
                      back_inserter(orphans_));
    if (entry.IsEndMark()) {
      ended = true;
      continue;
    }
    if (!entry.IsListed()) continue;
    const Cluster first = geometry_.FirstClusterOf(entry);
    if (entry.IsDirectory()) {
      if (!geometry_.IsCluster(first)) return false;
      pending_.push_back(first);
      continue;
    }
    std::vector<ClusterRun> runs;
    if (first != 0) {
      auto claimed = geometry_.IsCluster(first) ? Claim(first) : std::nullopt;
      if (!claimed) return false;
      runs = std::move(*claimed);
    }
    uint64_t clusters = 0;
    for (const ClusterRun run : runs) clusters += run.size();
    const uint64_t held = clusters * geometry_.cluster_size();
    const auto needed =
        static_cast<uint32_t>(DivideRoundingUp(entry.size.value(), geometry_.cluster_size()));
    // As the checkers judge them: a file is as long as the shorter of its size and its chain.
    // What a cut leaves so is a size written before the chain that holds it, or a chain grown for
    // bytes whose size was not written yet.
    if (entry.size > held) {
      fixes_.push_back({block_sector, block_sectors, offset, static_cast<uint32_t>(held), false});
    } else if (clusters > needed) {
      CutChain(runs, needed);
      if (needed == 0) fixes_.push_back({block_sector, block_sectors, offset, 0, true});
    }
  }
  return true;
}

}  // namespace

bool IsLeftInUse(BlockCache& cache, const Geometry& geometry) {
  if (geometry.type == FatType::kFat12) return false;
  Bytes sector(geometry.sector_size);
  // A copy that cannot be read is asked about only where no copy can be: the table reads from the
  // others.
  std::optional<Common::Error> failure;
  bool read = false;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    if (!geometry.mirror_fats && copy != geometry.active_fat) continue;
    try {
      const Fdisk::UnaskedReads unasked;
      cache.ReadSectors(geometry.SectorOfFat(copy), sector);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead)) throw;
      failure = error;
      continue;
    }
    read = true;
    if (Table::InUseIn(geometry, sector).value_or(false)) return true;
  }
  if (failure && !read) throw *failure;
  return false;
}

bool RepairVolume(BlockCache& cache, const Geometry& geometry, Table& table, LostChains& kept) {
  kept = {};
  TreeWalk walk(cache, geometry, table);
  const bool followed = walk.Walk();
  // A flush writes each run of changed sectors of the table to every copy in turn, from the first
  // on, and so do other systems: a cut leaves a later copy behind the first, never ahead of it.
  // The active copy, which the driver has read from, is the first unless the boot sector names
  // another, and wins; where it differs, it is written again to every copy.
  const std::vector<uint32_t> differing = DifferingFatSectors(cache, geometry);

  for (const uint32_t sector : differing) table.RewriteFatSector(sector);
  if (!followed) return false;
  // What no entry names is what a cut left before the entry that would have named it was
  // written, after the entry that named it was removed, or the rest of a file whose entry was
  // lost. Each chain of it stays taken, to be saved as a file of its own as the checker saves it;
  // a ring is broken where the checker breaks it, and saved so too.
  kept = FindLostChains(table, geometry, walk.named());
  std::vector<bool> kept_clusters(geometry.end_cluster());
  const Cluster bad = table.BadMark();
  {
    const Table::Use use(table);
    for (const Cluster end : walk.chain_ends()) table.SetEntry(end, Table::kEndOfChain);
    for (const Cluster tail : walk.chain_tails()) table.SetEntry(tail, 0);
    for (const LostChain& chain : kept.chains) {
      Cluster cluster = chain.first;
      for (uint32_t step = 1;; ++step) {
        kept_clusters[cluster] = true;
        const Cluster next = table.GetEntry(cluster);
        if (step < chain.clusters) {
          cluster = next;
          continue;
        }
        // Where a cut left its last link unwritten, or it leads on into another chain or back
        // into its own, the chain ends here, as the checker ends the file that it saves.
        if (geometry.IsCluster(next) || table.IsUnusable(next) || table.LinksNowhere(cluster)) {
          table.SetEntry(cluster, Table::kEndOfChain);
        }
        break;
      }
    }
    // Where more chains were found than can be named, none is freed, and the checker is left to
    // judge.
    if (kept.more == 0) {
      for (Cluster cluster = kFirstCluster; cluster < geometry.end_cluster(); ++cluster) {
        if (walk.IsNamed(cluster) || kept_clusters[cluster]) continue;
        const Cluster value = table.GetEntry(cluster);
        if (value != 0 && value != bad) table.SetEntry(cluster, 0);
      }
    }
  }
  for (const EntryPlace& part : walk.orphaned_long_name_parts()) {
    const BlockRef block = cache.FetchBlock(part.block_sector, part.block_sectors);
    RecordAt<DirEntry>(block.Modify(), part.offset).name[0] = DirEntry::kDeleted;
  }
  for (const EntryFix& fix : walk.fixes()) {
    const BlockRef block = cache.FetchBlock(fix.block_sector, fix.block_sectors);
    DirEntry& entry = RecordAt<DirEntry>(block.Modify(), fix.offset);
    entry.size = fix.size;
    if (fix.drops_chain) geometry.SetFirstCluster(entry, 0);
  }
  return kept.more == 0;
}

}  // namespace fat
