#include "files/fat/file_claims.h"

#include <algorithm>
#include <deque>
#include <set>

#include "files/fat/fat_directory.h"
#include "files/fat/fat_driver.h"
#include "files/fat/fat_names.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/simple_disk.h"

namespace fat {
namespace {

// Folders that the walk reads at most, and pairs of owners that it keeps: beyond them, files that
// share clusters are not named.
constexpr size_t kMostFolders = size_t{1} << 20;
constexpr size_t kMostPairs = size_t{1} << 16;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged);
}

// The clusters of a chain that hold the file's `kept` bytes: those behind them are not its own,
// as a checker cuts the chain there.
std::vector<ClusterRun> Held(const std::vector<ClusterRun>& chain, uint64_t kept,
                             uint32_t cluster_size) {
  std::vector<ClusterRun> held;
  for (uint64_t left = DivideRoundingUp(kept, uint64_t{cluster_size});
       const ClusterRun run : chain) {
    if (left == 0) break;
    held.push_back(
        {run.first, run.first + static_cast<uint32_t>(std::min<uint64_t>(left, run.size()))});
    left -= held.back().size();
  }
  return held;
}

}  // namespace

std::vector<FileClaims::Owner> FileClaims::Claim(FATDriver& driver, const Owner& owner) {
  const uint64_t changes = driver.cache().changes();
  if (surveyed_ != changes) {
    Survey(driver);
    surveyed_ = changes;
  }
  const auto found = others_.find({owner.folder, owner.slot});
  return found == others_.end() ? std::vector<Owner>{} : found->second;
}

// As a listing takes each entry: files whose names a FAT driver writes, as far as their chains
// hold their bytes and up to where a chain comes back to a cluster of its own.
void FileClaims::Survey(FATDriver& driver) {
  const Fdisk::UnaskedReads unasked;
  others_.clear();
  const Geometry& geometry = driver.geometry();
  struct HeldRun {
    Cluster first;
    Cluster end;
    size_t owner;
  };
  std::vector<Owner> owners;
  std::vector<HeldRun> runs;
  // Folder by folder, each as its parent lists it, from the root down.
  std::deque<FileSystemDriver::DirectoryId> pending = {FATDriver::kRootDirectoryId};
  std::set<FileSystemDriver::DirectoryId> seen = {FATDriver::kRootDirectoryId};
  while (!pending.empty()) {
    const FileSystemDriver::DirectoryId id = pending.front();
    pending.pop_front();
    try {
      const std::shared_ptr<FATDirectory> directory = driver.GetDirectory(id);
      const EntryTable& entries = directory->entries();
      for (Slot slot = 0; slot < entries.end(); ++slot) {
        if (const EntryTable::Unread* unread = entries.UnreadAt(slot)) {
          slot = unread->first_slot + unread->slot_count - 1;
          continue;
        }
        const DirEntry entry = entries[slot];
        if (!entry.IsListed() || !IsWrittenShortName(entry.name)) continue;
        const Cluster first = geometry.FirstClusterOf(entry);
        if (entry.IsDirectory()) {
          if (geometry.IsCluster(first) && first != geometry.root_cluster &&
              seen.size() < kMostFolders && seen.insert(first).second) {
            pending.push_back(first);
          }
          continue;
        }
        if (entry.size == 0 || !geometry.IsCluster(first)) continue;
        std::vector<ClusterRun> chain;
        try {
          std::optional<Table::Loop> loop;
          chain = driver.table().ReadChainCutAtLoop(first, loop);
        } catch (const Common::Error& error) {
          // Named where the file is opened.
          if (!IsReadFailure(error)) throw;
          continue;
        }
        uint64_t clusters = 0;
        for (const ClusterRun run : chain) clusters += run.size();
        const uint64_t kept = std::min<uint64_t>(entry.size, clusters * geometry.cluster_size());
        const size_t owner = owners.size();
        owners.push_back({id, slot, entries.NameOf(slot)});
        for (const ClusterRun run : Held(chain, kept, geometry.cluster_size())) {
          runs.push_back({run.first, run.end, owner});
        }
      }
    } catch (const Common::Error& error) {
      // A folder that cannot be read names none of its files here.
      if (!IsReadFailure(error)) throw;
    }
  }

  // Runs in order of their first clusters: each meets those before it that have not ended yet.
  std::ranges::sort(runs, {}, [](const HeldRun& run) { return std::pair(run.first, run.owner); });
  std::set<std::pair<size_t, size_t>> pairs;
  std::vector<HeldRun> open;
  for (const HeldRun& run : runs) {
    std::erase_if(open, [&](const HeldRun& before) { return before.end <= run.first; });
    for (const HeldRun& before : open) {
      if (before.owner != run.owner && pairs.size() < kMostPairs) {
        pairs.insert(std::minmax(before.owner, run.owner));
      }
    }
    open.push_back(run);
  }
  for (const auto& [one, other] : pairs) {
    others_[{owners[one].folder, owners[one].slot}].push_back(owners[other]);
    others_[{owners[other].folder, owners[other].slot}].push_back(owners[one]);
  }
  // In the order the walk met them.
  std::map<std::pair<FileSystemDriver::DirectoryId, Slot>, size_t> order;
  for (size_t index = 0; index < owners.size(); ++index) {
    order.try_emplace({owners[index].folder, owners[index].slot}, index);
  }
  for (auto& [place, others] : others_) {
    std::ranges::sort(others, {}, [&](const Owner& other) {
      return order.at({other.folder, other.slot});
    });
  }
}

}  // namespace fat
