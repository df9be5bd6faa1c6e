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

// Folders that the walk reads at most; runs of clusters that it keeps, and places where the sweep
// notes the owners of a cluster, at most: beyond them, files that share clusters are not named.
constexpr size_t kMostFolders = size_t{1} << 20;
constexpr size_t kMostPieces = size_t{1} << 23;
constexpr size_t kMostPlaces = size_t{1} << 22;
// Each file is named with so many others at most, and "и другие" where it shares with more, as an
// ext2 file is.
constexpr size_t kMostOthersNamed = 16;

using Piece = FileClaims::Piece;
constexpr uint32_t kNoPiece = FileClaims::kNoPiece;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged);
}

// The clusters of runs in order, those that touch as one run.
std::vector<ClusterRun> Merged(std::vector<ClusterRun> runs) {
  if (!std::ranges::is_sorted(runs, {}, &ClusterRun::first)) {
    std::ranges::sort(runs, {}, &ClusterRun::first);
  }
  std::vector<ClusterRun> merged;
  for (const ClusterRun run : runs) {
    if (!merged.empty() && merged.back().end == run.first) {
      merged.back().end = run.end;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// The chains of the files that the walk meets, each cluster kept once: a chain that meets a
// cluster of one kept before goes on as that one does, as each cluster links to one next.
class ChainPieces {
 public:
  explicit ChainPieces(Cluster end_cluster) : kept_(end_cluster) {}

  // Whether the runs of the chain may be kept within the bound.
  bool HasRoomFor(const std::vector<ClusterRun>& chain) const {
    return pieces_.size() + chain.size() <= kMostPieces;
  }
  // Keeps the runs of a file's chain up to the first cluster that a chain before held, and says
  // where its chain goes on from there. False, keeping nothing, where the chain names a cluster
  // past the volume.
  bool Keep(const std::vector<ClusterRun>& chain, const std::optional<Table::Loop>& loop) {
    if (std::ranges::any_of(chain, [&](const ClusterRun run) { return run.end > kept_.size(); })) {
      return false;
    }
    Walked walked{.own_first = static_cast<uint32_t>(pieces_.size()), .start = chain.front().first};
    for (const ClusterRun run : chain) {
      Cluster cluster = run.first;
      while (cluster < run.end && !kept_[cluster]) kept_[cluster++] = true;
      if (cluster > run.first) pieces_.push_back({run.first, cluster, kNoPiece});
      if (cluster < run.end) {
        walked.then = cluster;
        break;
      }
    }
    // Where it met no chain kept before, it ends, or comes back to a cluster of its own.
    if (walked.then == 0 && loop) walked.then = loop->to;
    walked.own_end = static_cast<uint32_t>(pieces_.size());
    for (size_t piece = walked.own_first; piece + 1 < pieces_.size(); ++piece) {
      pieces_[piece].next = static_cast<uint32_t>(piece + 1);
    }
    walked_.push_back(walked);
    return true;
  }

  // The pieces in order of their clusters, split where a chain begins or goes on, each linked to
  // the next of its chain; and where each chain kept begins, in the order they were kept. Once.
  std::vector<Piece> Link(std::vector<uint32_t>& starts) {
    std::vector<Cluster> cuts;
    for (const Walked& walked : walked_) {
      if (walked.then != 0) cuts.push_back(walked.then);
      if (walked.own_first == walked.own_end) cuts.push_back(walked.start);
    }
    std::ranges::sort(cuts);
    std::vector<uint32_t> order(pieces_.size());
    for (uint32_t piece = 0; piece < order.size(); ++piece) order[piece] = piece;
    std::ranges::sort(order, {}, [&](uint32_t piece) { return pieces_[piece].first; });
    std::vector<Piece> linked;
    std::vector<uint32_t> first_of(pieces_.size());
    std::vector<uint32_t> last_of(pieces_.size());
    auto cut = cuts.begin();
    for (const uint32_t piece : order) {
      const Piece& whole = pieces_[piece];
      while (cut != cuts.end() && *cut <= whole.first) ++cut;
      first_of[piece] = static_cast<uint32_t>(linked.size());
      Cluster from = whole.first;
      for (; cut != cuts.end() && *cut < whole.end; ++cut) {
        if (*cut == from) continue;
        linked.push_back({from, *cut, static_cast<uint32_t>(linked.size() + 1)});
        from = *cut;
      }
      linked.push_back({from, whole.end, kNoPiece});
      last_of[piece] = static_cast<uint32_t>(linked.size() - 1);
    }
    for (uint32_t piece = 0; piece < pieces_.size(); ++piece) {
      if (pieces_[piece].next != kNoPiece) {
        linked[last_of[piece]].next = first_of[pieces_[piece].next];
      }
    }
    const auto starting_at = [&](Cluster cluster) {
      const auto found = std::ranges::lower_bound(linked, cluster, {}, &Piece::first);
      return found != linked.end() && found->first == cluster
                 ? static_cast<uint32_t>(found - linked.begin())
                 : kNoPiece;
    };
    starts.clear();
    for (const Walked& walked : walked_) {
      const bool own = walked.own_first != walked.own_end;
      if (own && walked.then != 0) {
        linked[last_of[walked.own_end - 1]].next = starting_at(walked.then);
      }
      starts.push_back(own ? first_of[walked.own_first] : starting_at(walked.start));
    }
    // What was kept on the walk is in the pieces now.
    kept_ = {};
    pieces_ = {};
    walked_ = {};
    return linked;
  }

 private:
  struct Walked {
    uint32_t own_first = 0;  // Its own pieces, those that no chain before held.
    uint32_t own_end = 0;
    Cluster start = 0;
    // Where it goes on from its own pieces, at a cluster of a chain before or of its own; 0 where
    // it ends.
    Cluster then = 0;
  };
  std::vector<bool> kept_;  // By cluster.
  std::vector<Piece> pieces_;
  std::vector<Walked> walked_;
};

// Places where the pieces must be looked at: where a chain begins, where two lead into one, or
// where one leads back. Each with the clusters from it up to the next such place, and that place.
struct Stretches {
  explicit Stretches(const std::vector<Piece>& pieces, const std::vector<uint32_t>& starts)
      : chains_into(pieces.size()),
        starting(pieces.size()),
        clusters(pieces.size()),
        next(pieces.size(), kNoPiece) {
    const auto count = [](uint8_t& counter) { counter = std::min<uint8_t>(counter + 1, 2); };
    for (const Piece& piece : pieces) {
      if (piece.next != kNoPiece) count(chains_into[piece.next]);
    }
    for (const uint32_t start : starts) {
      if (start != kNoPiece) count(starting[start]);
    }
    for (uint32_t piece = 0; piece < pieces.size(); ++piece) {
      if (!IsPlace(piece)) continue;
      // Each piece between two places has one before it, so is walked once.
      uint64_t held = pieces[piece].size();
      uint32_t then = pieces[piece].next;
      for (size_t steps = 0; then != kNoPiece && !IsPlace(then) && steps < pieces.size(); ++steps) {
        held += pieces[then].size();
        then = pieces[then].next;
      }
      clusters[piece] = held;
      next[piece] = then;
    }
  }
  bool IsPlace(uint32_t piece) const { return starting[piece] != 0 || chains_into[piece] != 1; }
  // Whether the owners of the piece may be two: others lead into it, or more than one begins there.
  bool MayBeShared(uint32_t piece) const { return chains_into[piece] != 0 || starting[piece] > 1; }

  std::vector<uint8_t> chains_into;  // Up to 2.
  std::vector<uint8_t> starting;     // Up to 2.
  std::vector<uint64_t> clusters;
  std::vector<uint32_t> next;
};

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
  if (!HoldsAsWalked(found->second, held)) return {};
  const Group& group = groups_[found->second.group];
  return {.others = group.others, .more_others = group.more_others, .group = found->second.group};
}

std::vector<Cluster> FileClaims::FirstClustersOfOthers(FATDriver& driver, Cluster first,
                                                       const std::vector<ClusterRun>& held,
                                                       bool& more) {
  Survey(driver);
  more = false;
  if (shared_.empty()) return {};
  if (shared_by_first_.empty()) {
    for (const auto& [place, shared] : shared_) {
      shared_by_first_.emplace(pieces_[shared.start].first, place);
    }
  }
  for (auto [at, end] = shared_by_first_.equal_range(first); at != end; ++at) {
    const Shared& shared = shared_.at(at->second);
    if (!HoldsAsWalked(shared, held)) continue;
    const Group& group = groups_[shared.group];
    more = group.more_others;
    std::vector<Cluster> firsts;
    for (const uint32_t index : group.others) {
      const auto theirs = shared_.find({met_[index].folder, met_[index].slot});
      if (theirs != shared_.end()) firsts.push_back(pieces_[theirs->second.start].first);
    }
    return firsts;
  }
  return {};
}

bool FileClaims::HoldsAsWalked(const Shared& shared, const std::vector<ClusterRun>& held) {
  const std::vector<ClusterRun> runs = Merged(held);
  uint64_t clusters = 0;
  for (const ClusterRun run : runs) clusters += run.size();
  if (clusters != shared.clusters) return false;
  // The pieces hold each cluster once: where each piece that the chain holds lies within `held`,
  // and they hold as many clusters, they are the same clusters.
  if (++pass_ == 0) {
    std::ranges::fill(passed_, 0);
    pass_ = 1;
  }
  passed_.resize(pieces_.size());
  for (uint32_t piece = shared.start; piece != kNoPiece && clusters > 0 && passed_[piece] != pass_;
       piece = pieces_[piece].next) {
    passed_[piece] = pass_;
    const Piece& part = pieces_[piece];
    const auto taken = static_cast<uint32_t>(std::min<uint64_t>(clusters, part.size()));
    auto within = std::ranges::upper_bound(runs, part.first, {}, &ClusterRun::first);
    if (within == runs.begin() || (--within)->end < part.first + taken) return false;
    clusters -= taken;
  }
  return clusters == 0;
}

bool FileClaims::ReachStands(FATDriver& driver) const {
  return reached_ && changes_at_walk_ == driver.cache().changes() &&
         (!reach_passed_over_ || forgets_at_walk_ == BlockCache::forgets());
}

std::optional<std::vector<bool>> FileClaims::TakeReached(FATDriver& driver, bool anew,
                                                         bool may_walk) {
  Survey(driver);
  // The volume's own changes since the walk leave what it met behind: the walk is made again.
  const bool changed = changes_at_walk_ != driver.cache().changes();
  if (may_walk &&
      (anew || (!ReachStands(driver) && (reach_waits_ || reach_passed_over_ || changed)))) {
    Walk(driver, {});
  }
  std::optional<std::vector<bool>> taken;
  if (ReachStands(driver)) taken = std::move(reached_);
  reached_.reset();
  return taken;
}

void FileClaims::ReachDamagedFolder(FATDriver& driver, FileSystemDriver::DirectoryId id) {
  if (!reached_ || id == FATDriver::kRootDirectoryId) return;
  try {
    std::optional<Table::Loop> loop;
    ErrorRef lost;
    std::vector<ClusterRun> runs =
        driver.table().ReadChainCutAtLoss(static_cast<Cluster>(id), loop, lost);
    if (lost) ReachCutChain(driver, runs);
    Reach(runs);
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    LoseReach(/*may_wait=*/false);
  }
}

void FileClaims::Reach(const std::vector<ClusterRun>& runs) {
  if (!reached_) return;
  std::vector<bool>& reached = *reached_;
  for (const ClusterRun run : runs) {
    for (Cluster cluster = run.first; cluster < run.end && cluster < reached.size(); ++cluster) {
      reached[cluster] = true;
    }
  }
}

void FileClaims::Survey(FATDriver& driver) {
  if (surveyed_) return;
  WalkAndSweep(driver);
  surveyed_ = true;
}

// As a listing takes each entry: files whose names a FAT driver writes, as far as their chains
// hold their bytes and up to where a chain comes back to a cluster of its own.
void FileClaims::WalkAndSweep(FATDriver& driver) {
  shared_.clear();
  shared_by_first_.clear();
  met_.clear();
  groups_.clear();
  pieces_.clear();
  // How many clusters of its chain each owner holds.
  std::vector<uint64_t> held;
  ChainPieces chains(driver.geometry().end_cluster());
  Walk(driver, [&](const Owner& owner, const DirEntry& entry, const std::vector<ClusterRun>& chain,
                   const std::optional<Table::Loop>& loop) {
    if (!chains.HasRoomFor(chain)) return false;
    if (!chains.Keep(chain, loop)) return true;
    uint64_t clusters = 0;
    for (const ClusterRun run : chain) clusters += run.size();
    const uint32_t cluster_size = driver.geometry().cluster_size();
    const uint64_t kept = std::min<uint64_t>(entry.size, clusters * cluster_size);
    met_.push_back(owner);
    held.push_back(DivideRoundingUp(kept, uint64_t{cluster_size}));
    return true;
  });
  std::vector<uint32_t> starts;
  std::vector<Piece> pieces = chains.Link(starts);
  Sharers sharers = Sweep(pieces, starts, held);
  TellAndKeep(std::move(sharers), pieces, starts, held);
  ForgetOwnersNamedByNone();
}

// A place of a folder that could not be read, and that the run has passed over by now, is lost to
// it: what it held is sought as where zeros stand. One not asked about yet may read at its
// question, or on a Retry; a survey has no question after it, and names what the run would lose.
bool FileClaims::PassedOver(FATDriver& driver, const EntryTable::Unread& place) {
  if (place.sector_count == 0) return false;
  return Fdisk::SurveyReads::Active() ||
         driver.cache().PassedOverAt(place.sector, place.sector_count);
}

// What lies behind the link that was lost is the run's to lose once it has passed over the
// table's sector, and sought then as where zeros stand.
void FileClaims::ReachCutChain(FATDriver& driver, const std::vector<ClusterRun>& chain) {
  if (!chain.empty() && driver.table().EntryPassedOver(chain.back().end - 1)) {
    reach_passed_over_ = true;
  } else {
    LoseReach(/*may_wait=*/true);
  }
}

void FileClaims::LoseReach(bool may_wait) {
  if (!reached_) return;
  reached_.reset();
  if (!may_wait) reach_waits_ = false;
}

// Folder by folder, each as its parent lists it, from the root down, each folder once; `take`,
// where given, is handed each file of some bytes with its chain, and false from it ends the walk.
void FileClaims::Walk(FATDriver& driver, const FileTaker& take) {
  const Fdisk::UnaskedReads unasked;
  const Geometry& geometry = driver.geometry();
  reached_.emplace(geometry.end_cluster());
  reach_waits_ = true;
  reach_passed_over_ = false;
  changes_at_walk_ = driver.cache().changes();
  forgets_at_walk_ = BlockCache::forgets();
  // A read that failed may read on a Retry: what it would give is not known to be lost.
  const auto met_failure = [&](const Common::Error& error) {
    if (error.Is(FileError::kRead)) LoseReach(/*may_wait=*/false);
  };
  std::deque<FileSystemDriver::DirectoryId> pending = {FATDriver::kRootDirectoryId};
  std::set<FileSystemDriver::DirectoryId> seen = {FATDriver::kRootDirectoryId};
  bool full = false;
  while (!pending.empty() && !full) {
    const FileSystemDriver::DirectoryId id = pending.front();
    pending.pop_front();
    try {
      const std::shared_ptr<FATDirectory> directory = driver.GetDirectory(id);
      const EntryTable& entries = directory->entries();
      Reach(entries.runs());
      for (Slot slot = 0; slot < entries.end() && !full; ++slot) {
        if (const EntryTable::Unread* unread = entries.UnreadAt(slot)) {
          if (!unread->lost) {
            if (PassedOver(driver, *unread)) {
              reach_passed_over_ = true;
            } else {
              LoseReach(/*may_wait=*/true);
            }
          }
          slot = unread->first_slot + unread->slot_count - 1;
          continue;
        }
        const DirEntry entry = entries[slot];
        if (!entry.IsListed() || !driver.ListsEntry(entries, slot, entry)) continue;
        const Cluster first = geometry.FirstClusterOf(entry);
        if (entry.IsDirectory()) {
          if (!geometry.IsCluster(first) || first == geometry.root_cluster) continue;
          if (seen.size() >= kMostFolders) {
            LoseReach(/*may_wait=*/false);
          } else if (seen.insert(first).second) {
            pending.push_back(first);
          }
          continue;
        }
        if (!geometry.IsCluster(first)) continue;
        std::vector<ClusterRun> chain;
        std::optional<Table::Loop> loop;
        try {
          // One that reads as emptied at its first cluster holds none.
          if (driver.EmptiedAtStart(entries, slot, entry)) continue;
          ErrorRef lost;
          chain = driver.table().ReadChainCutAtLoss(first, loop, lost);
          // Cut before a link in a sector of the table that no copy reads, as the file is read.
          if (lost) ReachCutChain(driver, chain);
        } catch (const Common::Error& error) {
          // Named where the file is opened.
          if (!IsReadFailure(error)) throw;
          met_failure(error);
          continue;
        }
        // The chain of an empty file is its own too, as a checker frees it and keeps none of it.
        Reach(chain);
        if (chain.empty() || entry.size == 0 || !take) continue;
        if (!take({id, slot, entries.NameOf(slot)}, entry, chain, loop)) full = true;
      }
    } catch (const Common::Error& error) {
      // A folder that cannot be read names none of its files here. One that is damaged as a
      // whole still holds its clusters, which are no lost chain.
      if (!IsReadFailure(error)) throw;
      met_failure(error);
      ReachDamagedFolder(driver, id);
    }
  }
  if (full) LoseReach(/*may_wait=*/false);
  if (reached_) reach_waits_ = false;
}

// Only the owners that some group names are asked for by `Met`: the others' names, one for each
// file of the volume, are dropped, and all of them where no files share clusters, as on a sound
// volume. Their places in the walk's order stay as they are.
void FileClaims::ForgetOwnersNamedByNone() {
  if (groups_.empty()) {
    met_ = {};
    return;
  }
  std::vector<bool> named(met_.size());
  for (const Group& group : groups_) {
    for (const uint32_t other : group.others) named[other] = true;
  }
  for (size_t owner = 0; owner < met_.size(); ++owner) {
    if (!named[owner]) met_[owner].name = {};
  }
}

// Each owner's lowest others, at most so many however many share with it, and whether it has more.
// Two chains that share a cluster share the place where the later one met the other, or where
// either began, and an owner holds a place where it holds a cluster behind it: so each two owners
// that share clusters are both among the owners of some place.
FileClaims::Sharers FileClaims::Sweep(const std::vector<Piece>& pieces,
                                      const std::vector<uint32_t>& starts,
                                      const std::vector<uint64_t>& held) {
  const Stretches stretches(pieces, starts);
  std::vector<std::pair<uint32_t, uint32_t>> places;      // Place and owner.
  std::vector<uint32_t> passed(pieces.size(), kNoPiece);  // By the owner that passed it last.
  for (uint32_t owner = 0; owner < starts.size() && places.size() < kMostPlaces; ++owner) {
    uint64_t left = held[owner];
    for (uint32_t place = starts[owner]; place != kNoPiece && left > 0 && passed[place] != owner;
         place = stretches.next[place]) {
      passed[place] = owner;
      if (stretches.MayBeShared(place)) places.emplace_back(place, owner);
      left -= std::min(left, stretches.clusters[place]);
    }
  }
  Sharers sharers{.others = std::vector<std::vector<uint32_t>>(starts.size()),
                  .crowded = std::vector<bool>(starts.size())};
  NoteSharersOfPlaces(std::move(places), kMostOthersNamed, sharers.others, sharers.crowded);
  return sharers;
}

// Each with the others in the order the walk met them, those told the same in one group, and the
// pieces that its chain holds.
void FileClaims::TellAndKeep(Sharers sharers, const std::vector<Piece>& pieces,
                             const std::vector<uint32_t>& starts,
                             const std::vector<uint64_t>& held) {
  std::vector<std::vector<uint32_t>>& sharing = sharers.others;
  const std::vector<bool>& crowded = sharers.crowded;
  const auto key = [&](size_t owner) { return std::pair(met_[owner].folder, met_[owner].slot); };
  // Files met one after another are mostly told the same as the one before.
  std::map<std::pair<std::vector<uint32_t>, bool>, uint32_t> group_of;
  std::optional<uint32_t> last;
  // The pieces that the chains of the owners told hold, by their places among all.
  std::vector<uint32_t> kept(pieces.size(), kNoPiece);
  for (uint32_t one = 0; one < sharing.size(); ++one) {
    if (sharing[one].empty() || starts[one] == kNoPiece) continue;
    if (!last || groups_[*last].others != sharing[one] ||
        groups_[*last].more_others != crowded[one]) {
      const auto [group, added] = group_of.try_emplace({std::move(sharing[one]), crowded[one]},
                                                       static_cast<uint32_t>(groups_.size()));
      if (added) groups_.push_back({group->first.first, group->first.second});
      last = group->second;
    }
    shared_[key(one)] = {.start = starts[one], .clusters = held[one], .group = *last};
    for (uint32_t piece = starts[one]; piece != kNoPiece && kept[piece] == kNoPiece;
         piece = pieces[piece].next) {
      kept[piece] = static_cast<uint32_t>(pieces_.size());
      pieces_.push_back(pieces[piece]);
    }
  }
  for (Piece& piece : pieces_) {
    if (piece.next != kNoPiece) piece.next = kept[piece.next];
  }
  for (auto& [place, shared] : shared_) shared.start = kept[shared.start];
}

}  // namespace fat
