#include "files/fat/file_claims.h"

#include <algorithm>
#include <deque>
#include <set>

#include "files/fat/fat_directory.h"
#include "files/fat/fat_driver.h"
#include "files/fat/fat_names.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/sharers.h"
#include "runtime/base/simple_disk.h"

namespace fat {
namespace {

// Folders that the walk reads at most; the owners that the sweep of their clusters visits and the
// sets of owners of one cluster that it notes, at most: beyond them, files that share clusters are
// not named.
constexpr size_t kMostFolders = size_t{1} << 20;
constexpr size_t kMostWork = size_t{1} << 26;
constexpr size_t kMostPlaces = size_t{1} << 16;
// Each file is named with so many others at most, and "и другие" where it shares with more, as an
// ext2 file is.
constexpr size_t kMostOthersNamed = 16;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged);
}

}  // namespace

std::vector<ClusterRun> FileClaims::Held(const std::vector<ClusterRun>& chain, uint64_t kept,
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

FileClaims::Found FileClaims::Claim(FATDriver& driver, const Owner& owner,
                                    const std::vector<ClusterRun>& held) {
  Survey(driver);
  const auto found = shared_.find({owner.folder, owner.slot});
  if (found == shared_.end()) return {};
  const auto same = [](const ClusterRun& one, const ClusterRun& other) {
    return one.first == other.first && one.end == other.end;
  };
  if (!std::ranges::equal(found->second.held, held, same)) return {};
  const Group& group = groups_[found->second.group];
  return {.others = group.others, .more_others = group.more_others, .group = found->second.group};
}

void FileClaims::Survey(FATDriver& driver) {
  if (surveyed_) return;
  WalkAndSweep(driver);
  surveyed_ = true;
}

// As a listing takes each entry: files whose names a FAT driver writes, as far as their chains
// hold their bytes and up to where a chain comes back to a cluster of its own.
void FileClaims::WalkAndSweep(FATDriver& driver) {
  const Fdisk::UnaskedReads unasked;
  shared_.clear();
  met_.clear();
  groups_.clear();
  const Geometry& geometry = driver.geometry();
  struct HeldRun {
    Cluster first;
    Cluster end;
    size_t owner;
  };
  std::vector<Owner>& owners = met_;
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
          // One that reads as emptied at its first cluster holds none.
          if (driver.EmptiedAtStart(entries, slot, entry)) continue;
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
  // The first cluster of a run is held by its owner and by every owner of a run still open there,
  // so that each two files that share clusters are both among the owners of some such cluster.
  std::ranges::sort(runs, {}, [](const HeldRun& run) { return std::pair(run.first, run.owner); });
  // Each owner's lowest others, at most so many however many share with it.
  std::vector<std::vector<uint32_t>> sharing(owners.size());
  std::vector<bool> crowded(owners.size());
  std::vector<HeldRun> open;
  // Chains that have met go on through the same clusters, so behind the meeting the same owners
  // begin runs together at every piece of the shared tail: a set of owners noted once is not
  // noted again at each piece, where a tail of thousands of pieces shared by hundreds of files
  // took minutes.
  std::set<std::vector<uint32_t>> noted;
  size_t work = 0;
  for (size_t at = 0; at < runs.size() && work < kMostWork;) {
    const Cluster first = runs[at].first;
    std::erase_if(open, [&](const HeldRun& before) { return before.end <= first; });
    for (; at < runs.size() && runs[at].first == first; ++at) open.push_back(runs[at]);
    work += open.size();
    if (open.size() < 2) continue;
    std::vector<uint32_t> place;
    place.reserve(open.size());
    for (const HeldRun& run : open) place.push_back(static_cast<uint32_t>(run.owner));
    std::ranges::sort(place);
    place.erase(std::unique(place.begin(), place.end()), place.end());
    if (place.size() < 2 || noted.size() >= kMostPlaces || !noted.insert(place).second) continue;
    work += place.size() * (kMostOthersNamed + 1);
    NoteSharers(place, kMostOthersNamed, sharing, crowded);
  }
  // Each with the others in the order the walk met them, those told the same in one group, and
  // its runs, which come in order.
  const auto key = [&](size_t owner) {
    return std::pair(owners[owner].folder, owners[owner].slot);
  };
  for (const HeldRun& run : runs) {
    if (!sharing[run.owner].empty()) shared_[key(run.owner)].held.push_back({run.first, run.end});
  }
  // Files met one after another are mostly told the same as the one before.
  std::map<std::pair<std::vector<uint32_t>, bool>, uint32_t> group_of;
  std::optional<uint32_t> last;
  for (uint32_t one = 0; one < sharing.size(); ++one) {
    if (sharing[one].empty()) continue;
    if (!last || groups_[*last].others != sharing[one] ||
        groups_[*last].more_others != crowded[one]) {
      const auto [group, added] = group_of.try_emplace({std::move(sharing[one]), crowded[one]},
                                                       static_cast<uint32_t>(groups_.size()));
      if (added) groups_.push_back({group->first.first, group->first.second});
      last = group->second;
    }
    shared_[key(one)].group = *last;
  }
}

}  // namespace fat
