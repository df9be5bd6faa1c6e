// The file allocation table: chains of clusters, free space, and its count in the FSInfo sector.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "files/driver/block_cache.h"
#include "files/fat/chain_memo.h"
#include "files/fat/cluster_run.h"
#include "files/fat/fat_geometry.h"

namespace fat {

class Table {
 public:
  static constexpr Cluster kEndOfChain = 0x0FFFFFFF;
  // Large writes reach the device in transfers of this size, from the start of a file on. Where a
  // file's clusters lie off this grid of the device, every one of them straddles two steps of it,
  // which costs the device more: a host file takes such writes into its cache in smaller pieces,
  // and a disk of larger physical sectors must read around them.
  static constexpr uint32_t kGridBytes = 32 * kKiB;

  // `volume_start` is the device's sector where the volume begins.
  Table(BlockCache& cache, const Geometry& geometry, uint64_t volume_start);

  uint64_t volume_start() const { return volume_start_; }

  Cluster GetEntry(Cluster cluster);
  // How many entries have been read since the mount, which tells what the walks of chains cost.
  uint64_t entries_read() const { return entries_read_; }
  void SetEntry(Cluster cluster, Cluster value);

  // Any link that is no cluster ends a chain, and so does one that names a cluster that the table
  // marks free or bad, which is left out; the first cluster, which the entry names, is always
  // read. Throws kDamaged when the chain loops.
  std::vector<ClusterRun> ReadChain(Cluster first);
  // The same, each run handed to `take` as it is read; `take` is to read nothing of the table.
  void ReadChain(Cluster first, const std::function<void(ClusterRun)>& take);
  // Of the same chain, its last cluster and how many it has; kDamaged where it has more than
  // `most`, read no further. Each cluster's link is read once until the table changes, however
  // many chains lead through it.
  ChainMemo::Rest ReadChainEnd(Cluster first, uint64_t most);
  // Where the chain has been read since the table last changed without a loss: its last cluster
  // and how many it has, or, where it loops, how many it has up to where a loop cuts it, as each
  // of the reads below gives it; none where it has not been read so.
  std::optional<ChainMemo::Rest> KnownChainEnd(Cluster first);
  // Where a chain first comes back to a cluster of its own: the link of `from` leads to `to`.
  using Loop = ChainLoop;
  // The same, but a loop ends the chain at the cluster whose link leads back, as a repair cuts it,
  // and `loop` says where.
  std::vector<ClusterRun> ReadChainCutAtLoop(Cluster first, std::optional<Loop>& loop);
  // The same, but a sector of the table that no copy gives ends the chain too, at the cluster
  // whose link it holds, the first one included; `lost` then says how it failed. Every other
  // failure is thrown, and work done ahead leaves the failure to the reads in their turn.
  std::vector<ClusterRun> ReadChainCutAtLoss(Cluster first, std::optional<Loop>& loop,
                                             ErrorRef& lost);
  // Whether `error` is that of an entry in a sector that no copy of the table reads, and not a
  // cancel given at its question.
  static bool IsLostSector(const ErrorRef& error);
  // Of a cluster whose entry lies in such a sector: whether the run has passed over that sector of
  // the active copy at its question by now, or surveys the volume, which has no question after it.
  // What the sector held is lost to the run then, as zeros there would lose it.
  bool EntryPassedOver(Cluster cluster);
  // The sectors of the active copy, by their place in the table, that could not be read and that
  // another copy gave instead, each with that copy. Every part of the table is read first, asking
  // nothing, so that the answer holds for the whole table; a part read before is not read again.
  // None where work done ahead could not read a part, which the reads in their turn are to read.
  const std::map<uint32_t, uint32_t>* SectorsReadByCopy();
  // Of a chain read up to `last`: the cluster that the link of `last` names where the table marks
  // it free or bad, which ended the chain there.
  std::optional<Cluster> UnusableAfter(Cluster last);
  // Whether the link of `last` is neither a cluster, nor an end, nor the mark of a free or bad
  // cluster: a value reserved, or past the volume's last cluster, which ends a chain there.
  bool LinksNowhere(Cluster last);
  // Whether `entry`, a cluster's own entry, marks it free or bad.
  bool IsUnusable(Cluster entry) const;
  // Of a file whose entry names `first`: the cluster that the table marks free or bad, which holds
  // none of the file's bytes, as a checker empties such a file; one so marked free is never handed
  // out, as the entry still names it.
  std::optional<Cluster> UnusableStart(Cluster first);

  // Takes the next free run, of 1 to `most` clusters, as a chain that continues `previous` (0 to
  // start a new one). Throws kDiskFull, having changed nothing, when no cluster is free. A new
  // chain of at least kGridBytes passes over the few free clusters before the next one that starts
  // on the device's grid of kGridBytes, where the free run reaches a whole step of it beyond.
  ClusterRun AllocateRun(uint32_t most, Cluster previous);
  // Takes exactly `count` consecutive clusters as a new chain, or throws kDiskFull.
  ClusterRun AllocateContiguous(uint32_t count);
  // Called once, before the first cluster is taken: what must be read of the volume before any
  // free cluster may be handed out. A call that throws is made again before the next take.
  void SetBeforeFirstTake(std::function<void()> call) { before_first_take_ = std::move(call); }
  // The clusters count as free at once, but stay taken in the table until `ReleaseFreed`, so that
  // no entry that still names them can reach the medium after the table that frees them.
  void FreeRun(ClusterRun run);
  // Frees in the table what `FreeRun` set aside; call it once the entries that named those
  // clusters have been written. Whether it changed the table.
  bool ReleaseFreed();

  // Whether the cluster was taken since the mount, or is set aside by FreeRun: held for a chain
  // that its entry may not name yet, or no longer names, as a file being written leaves it.
  bool TakenSinceMount(Cluster cluster) const {
    return (cluster < taken_.size() && taken_[cluster]) ||
           (cluster < set_aside_.size() && set_aside_[cluster]);
  }

  // Where an entry that no copy of the table reads was met, the count leaves its cluster out.
  uint32_t CountFreeClusters();
  // Brings a valid FSInfo sector up to date if clusters were taken or freed. A count that left out
  // entries that could not be read is stored as unknown, for the next reader to count again.
  void StoreFreeCount();
  // From now on the free clusters are counted in the table, as the stored count may be wrong;
  // with `store`, the count is stored even if nothing is taken or freed.
  void DistrustStoredCount(bool store);

  // The mark of a volume in use, which other systems read as "not cleanly dismounted": the
  // clean-shutdown bit of entry 1, cleared. FAT12 has none.
  static std::optional<bool> InUseIn(const Geometry& geometry, ConstByteSpan first_fat_sector);
  void SetInUse(bool in_use);
  // Writes that sector of the active table again, at every copy.
  void RewriteFatSector(uint32_t sector);
  // The value of a cluster that is known to be unusable.
  Cluster BadMark() const;

  // Holds the part of the table last used until the outermost use ends, so that a loop over many
  // entries fetches it once and not for each entry. The cache writes the changed blocks that a
  // driver holds after all others, and the entries that name these clusters must not go first:
  // so nothing that may write the cache back is to run during a use, but the table's own calls,
  // which let go of the part held before they fetch another.
  class Use {
   public:
    explicit Use(Table& table) : table_(table) { ++table_.uses_; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() {
      if (--table_.uses_ == 0) table_.ReleaseWindow();
    }

   private:
    Table& table_;
  };

 private:
  // `change`: the window is to be changed, and so must be the active copy's own block.
  size_t LoadWindowOf(Cluster cluster, bool change = false);
  // The window's bytes from the active copy; where that cannot be read and the copies mirror it,
  // from the first other copy that reads, without a question about the failure. Where every copy
  // fails, the window is put together sector by sector (PieceWindow). A change reads the active
  // copy as usual, which asks.
  void FetchWindow(uint32_t sector, uint32_t count, bool change);
  // Each sector of the window from the first copy that reads it; one that no copy reads is asked
  // about once in the active copy (UsePieced), and where that fails too, its entries fail with the
  // reason while the window's others stand: a bad table sector costs only the chains through it.
  void PieceWindow(uint32_t sector, uint32_t count);
  // The sectors of the table that the window holds, by copy: the active one first, then those
  // that mirror it.
  std::vector<uint32_t> CopiesToRead() const;
  // kRead, naming the table's sector, where the entry at `offset` lies in a sector of the window
  // that no copy reads.
  void RequireEntryRead(size_t offset, size_t size) const;
  void ReleaseWindow() {
    window_ = {};
    window_bytes_ = {};
    window_unread_ = nullptr;
  }
  // Of a cluster whose `entry` marks it free or bad, met at a chain's end.
  void LeaveUnusable(Cluster cluster, Cluster entry);
  // False where the chain loops, `take` having been handed some clusters twice by then. A chain
  // that reaches the clusters of one read before goes on by what that read found (see ChainMemo).
  bool ReadChainUntilLoop(Cluster first, const std::function<void(ClusterRun)>& take);
  // The memo, emptied where the volume changed or failed places are to be read again since it
  // was filled.
  ChainMemo& Memo();
  bool MemoStands() const;
  // The chain a cluster at a time, each marked as it is met: up to its end, a link back to one
  // met (`loop`), or a cluster after the first that the table marks free or bad; with `lost`, also
  // up to a cluster after the first whose link lies in a sector that no copy reads.
  std::vector<ClusterRun> ReadChainMarked(Cluster first, std::optional<Loop>& loop, ErrorRef* lost);
  // Its walk, into `runs`, marking in met_ each cluster that it puts there, up to a cluster that
  // the memo holds, where the rest is the memo's.
  std::optional<ChainMemo::Place> MarkChain(Cluster first, std::optional<Loop>& loop,
                                            ErrorRef* lost, std::vector<ClusterRun>& runs);
  ClusterRun FindFreeRun(Cluster from, Cluster before, uint32_t most);
  void BeforeTaking();
  // The clusters from `cluster` up to the next one that starts on the grid of kGridBytes; none
  // where no cluster does.
  std::optional<uint32_t> ClustersToGrid(Cluster cluster) const;
  void Take(ClusterRun run);
  // When nothing else is free: writes the cache, then frees what was set aside.
  bool ReleaseFreedNow();
  BlockRef FetchFsInfo();

  BlockCache& cache_;
  const Geometry& geometry_;
  const uint64_t volume_start_;
  // The clusters in a step of the grid; 1 where a cluster is as large.
  const uint32_t grid_clusters_;

  // The part of the active table that is in use; held only during a call or a Use. Its bytes are
  // the active copy's block, or those read from another copy in its place.
  BlockRef window_;
  ConstByteSpan window_bytes_;
  int uses_ = 0;
  uint64_t window_offset_ = 0;
  // What was last read from another copy: its sector in the table, and the cache's changes() and
  // BlockCache::forgets() then, which tell whether it still stands.
  Bytes copy_window_;
  uint32_t copy_window_sector_ = 0;
  uint64_t copy_window_changes_ = 0;
  uint64_t copy_window_forgets_ = 0;
  // Windows that no copy reads whole, put together sector by sector, by their first sector in the
  // table, until the volume changes or failed places are to be read again.
  struct PiecedWindow {
    Bytes bytes;
    std::map<uint32_t, ErrorRef> unread;  // By the sector's index in the window.
    uint64_t changes = 0;
    uint64_t forgets = 0;
    bool asked = false;  // Whether its bad sectors have been asked about.
    // Put together beside the walk, as a count does, where a sector that had failed in a larger
    // read fails unread: the walk reads its bad sectors again before it takes any as lost.
    bool beside = false;
  };
  void UsePieced(uint32_t sector, PiecedWindow& pieced);
  // Reads the sector of the table from the first of `copies` that gives it, noting a copy that
  // stood in for the active one.
  bool ReadFromAnyCopy(std::span<const uint32_t> copies, uint32_t sector, ByteSpan bytes);
  // Reads the sector of the table from a copy other than the active one, without a question.
  bool ReadFromOtherCopies(uint32_t sector, ByteSpan bytes);
  // Of a window that the active copy could not give whole and `copy` gave: which of its sectors
  // the active copy cannot give alone, read once a window and a mount, asking nothing.
  void NoteUnreadInActive(uint32_t sector, uint32_t count, uint32_t copy);
  // Reads each bad sector of a window pieced beside the walk again from every copy, without a
  // question, once the walk itself uses it.
  void ReadAgainBesideWalk(uint32_t sector, PiecedWindow& pieced);
  ErrorRef ReadTableSector(uint32_t copy, uint32_t sector, ByteSpan bytes);
  std::map<uint32_t, PiecedWindow> pieced_;
  // See SectorsReadByCopy: by sector in the table, the copy read in the active one's place; and
  // the windows whose sectors were told apart so.
  std::map<uint32_t, uint32_t> read_by_copy_;
  std::set<uint32_t> windows_told_apart_;
  bool read_whole_ = false;
  // The chains read whole, while the cache's changes() and BlockCache::forgets() are these.
  ChainMemo memo_;
  uint64_t memo_changes_ = 0;
  uint64_t memo_forgets_ = 0;
  // Where ReadChainMarked marks the clusters that it met; clear between its calls.
  std::vector<bool> met_;
  // Those of the window in use; empty where it was read whole.
  const std::map<uint32_t, ErrorRef>* window_unread_ = nullptr;

  Cluster next_search_ = kFirstCluster;
  uint64_t entries_read_ = 0;
  std::function<void()> before_first_take_;
  // Clusters that the table marks free although a chain read since the mount leads into them, as
  // on a damaged volume: a chain ends before them, or in its first, and they are never handed out,
  // as a link or an entry still names them.
  std::set<Cluster> held_though_free_;
  // The count of free clusters is that at the time of mounting, once known, plus the change since.
  std::optional<int64_t> free_at_mount_;
  bool free_was_counted_ = false;
  bool count_left_out_entries_ = false;
  bool stored_count_trusted_ = true;
  bool store_count_ = false;
  int64_t free_change_ = 0;
  int64_t stored_free_change_ = 0;

  // Taken since the mount, by cluster; a cluster freed again stays marked.
  std::vector<bool> taken_;
  // Freed, but still taken in the table; by cluster, and as the runs to free.
  std::vector<bool> set_aside_;
  std::vector<ClusterRun> set_aside_runs_;
  uint32_t set_aside_count_ = 0;
};

}  // namespace fat
