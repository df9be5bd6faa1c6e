// The clusters of the files of a mounted FAT volume, each as far as its entry counts bytes, by the
// file that holds them.
//
// Two files whose chains cross share the clusters after the crossing. Neither can tell which bytes
// are its own, so both are kept as they read and each is named with the other files that hold some
// of its clusters, as a checker names such files: with the first 16 that a walk meets, and "и
// другие" where there are more.
//
// Which files share clusters is found as a checker finds it, by one walk over every folder of the
// volume the first time it is asked: so each file is told the same, with all of its other owners,
// whatever order the listings meet the files in. Each cluster of the chains is kept once, as a
// piece that names the piece its last cluster links to: a chain that meets one kept before goes on
// as that one does, so many files that enter one fragmented chain keep its runs once, not each.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/fat/entry_table.h"

namespace fat {

class FATDriver;

class FileClaims {
 public:
  struct Owner {
    FileSystemDriver::DirectoryId folder = 0;
    Slot slot = 0;
    std::u16string name;
  };

  // The clusters of a chain that hold the file's `kept` bytes: those behind them are not its own,
  // as a checker cuts the chain there.
  static std::vector<ClusterRun> Held(const std::vector<ClusterRun>& chain, uint64_t kept,
                                      uint32_t cluster_size);

  static constexpr size_t kNoGroup = SIZE_MAX;
  struct Found {
    // The first that the walk met, at most 16, each by its place in the walk's order (`Met`).
    std::span<const uint32_t> others;
    bool more_others = false;  // Others beyond those, unnamed.
    // Files told the same others are of one group, so that what is made of those others once
    // serves each of them: a tail crossed by a hundred thousand files names the same 16 to most.
    size_t group = kNoGroup;
  };
  // The other files that hold some of the clusters of the file `owner`, which holds `held` now, in
  // the order a walk from the root meets them. The walk is made once for each mount: the volume's
  // own changes never make two files share a cluster, so a file that holds other clusters than the
  // walk found, as one written since, or one that the walk did not meet, shares none. Reads that
  // fail ask nothing: a folder or chain that cannot be read is asked about in its turn.
  Found Claim(FATDriver& driver, const Owner& owner, const std::vector<ClusterRun>& held);
  // The first clusters of the other files that hold some of the clusters of the file whose chain
  // begins at `first` and holds `held` now, as Claim finds them, wherever a rename since the walk
  // has put its entry: a replacement renames the old file aside before it lets go of it. `more`
  // where there are others beyond those.
  std::vector<Cluster> FirstClustersOfOthers(FATDriver& driver, Cluster first,
                                             const std::vector<ClusterRun>& held, bool& more);
  // The file that the walk met at `index` in its order, as `Found` names it.
  const Owner& Met(uint32_t index) const { return met_[index]; }
  // How many sets of others the files that share clusters are told, each kept once.
  size_t sets_told() const { return groups_.size(); }
  // How many runs of clusters are kept of the chains of the files that share clusters, each once
  // however many of those chains hold it.
  size_t runs_kept() const { return pieces_.size(); }
  // Makes that walk now where it has not been made, which leaves every folder that it could read
  // known to the driver (see FolderTails).
  void Survey(FATDriver& driver);
  // The clusters that the walk met, by cluster: those of every folder that it read and of every
  // file's whole chain, as a checker owns them. Null where the walk could not meet all that the
  // volume reaches: it stopped at its bounds, or a read of a folder, of a part of one or of the
  // table failed, which a later read may mend; so too where the cache holds changes since the
  // walk. A place of a folder that failed to read and that the run has passed over by now is lost
  // to it, and what it held is sought as where zeros stand (see PassedOver). The survey's walk
  // comes before the run's questions about the places that it could not read, and a Retry or the
  // next operation may read a place passed over: where the walk met such places, where the cache
  // holds changes since, or `anew`, the walk is made again for its reach alone where `may_walk`.
  // Taken once; the walk keeps no copy.
  std::optional<std::vector<bool>> TakeReached(FATDriver& driver, bool anew, bool may_walk);
  // Whether the last walk could not meet all that the volume reaches only for places of folders
  // that had not been asked about; whether it met places that the run had passed over. Either
  // holds only until a Retry or the next operation, which may read those places.
  bool reach_waits() const { return reach_waits_; }
  bool reach_passed_over() const { return reach_passed_over_; }

  static constexpr uint32_t kNoPiece = UINT32_MAX;
  // A run of clusters that one chain or more hold, and the piece that the link of its last cluster
  // leads to: a chain that meets another's cluster goes on as the other does, so the chains that
  // cross are kept as pieces that they share.
  struct Piece {
    Cluster first = 0;
    Cluster end = 0;
    uint32_t next = kNoPiece;
    uint32_t size() const { return end - first; }
  };

 private:
  void WalkAndSweep(FATDriver& driver);
  using FileTaker =
      std::function<bool(const Owner& owner, const DirEntry& entry,
                         const std::vector<ClusterRun>& chain, const std::optional<Table::Loop>&)>;
  void Walk(FATDriver& driver, const FileTaker& take);
  static bool PassedOver(FATDriver& driver, const EntryTable::Unread& place);
  // The walk cannot tell all that the volume reaches; `may_wait` where a later walk may.
  void LoseReach(bool may_wait);
  // Of a chain cut before a link that no copy of the table gives.
  void ReachCutChain(FATDriver& driver, const std::vector<ClusterRun>& chain);
  void ForgetOwnersNamedByNone();
  // Each owner's lowest others, by the owners' places in the walk's order, and whether it has more.
  struct Sharers {
    std::vector<std::vector<uint32_t>> others;
    std::vector<bool> crowded;
  };
  static Sharers Sweep(const std::vector<Piece>& pieces, const std::vector<uint32_t>& starts,
                       const std::vector<uint64_t>& held);
  void TellAndKeep(Sharers sharers, const std::vector<Piece>& pieces,
                   const std::vector<uint32_t>& starts, const std::vector<uint64_t>& held);

  bool surveyed_ = false;
  // What TakeReached gives.
  std::optional<std::vector<bool>> reached_;
  uint64_t changes_at_walk_ = 0;
  bool reach_waits_ = false;
  bool reach_passed_over_ = false;
  uint64_t forgets_at_walk_ = 0;  // BlockCache::forgets() then.
  // Whether what the walk reached still stands.
  bool ReachStands(FATDriver& driver) const;
  void Reach(const std::vector<ClusterRun>& runs);
  void ReachDamagedFolder(FATDriver& driver, FileSystemDriver::DirectoryId id);
  using Place = std::pair<FileSystemDriver::DirectoryId, Slot>;
  // In the order the walk met them; once the walk is done, with names only where a group names
  // them, and none at all where no files share clusters.
  std::vector<Owner> met_;
  // The others that files are told, each set once, however many files are told it.
  struct Group {
    std::vector<uint32_t> others;
    bool more_others = false;
  };
  std::vector<Group> groups_;
  // Those that the chains of the files in `shared_` hold.
  std::vector<Piece> pieces_;
  // Of each file that the walk met and that shares clusters, where its chain begins, how many of
  // its clusters it holds, and its group.
  struct Shared {
    uint32_t start = kNoPiece;
    uint64_t clusters = 0;
    uint32_t group = 0;
  };
  std::map<Place, Shared> shared_;
  // The files of `shared_` by their first clusters, made when first asked.
  std::multimap<Cluster, Place> shared_by_first_;
  // Whether the file holds the clusters `held` as it did when the walk met it: its chain's first
  // clusters from its piece on, as far as the chain goes before it comes back to a piece of its
  // own.
  bool HoldsAsWalked(const Shared& shared, const std::vector<ClusterRun>& held);
  // The pieces that the last of those looks passed, by its number.
  std::vector<uint32_t> passed_;
  uint32_t pass_ = 0;
};

}  // namespace fat
