// The slots of one FAT directory, held in the cache, with an index that makes finding a name or a
// free place independent of the directory's size. An entry is known by the slot of its short name.

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/fat/fat_table.h"

namespace fat {

using Slot = uint32_t;

// A cluster that a directory takes into use, written at once: `head`, then zeros. What is put into
// it afterwards changes the volume's structures, which reach the medium only after the table that
// takes the clusters they name; as mere content it could go ahead of that table.
BlockRef StartDirectoryCluster(BlockCache& cache, const Geometry& geometry, Cluster cluster,
                               ConstByteSpan head = {});

class EntryTable {
 public:
  // `first_cluster` is 0 for the fixed root of FAT12/16. A cluster of the chain that cannot be
  // read is read again sector by sector: a sector that cannot be read holds no entries, and the
  // listing names it in their place and goes on with the next one; where none of them reads, the
  // cluster is named as one place. So is a read that gave zeros of a Skip in place of sectors,
  // which would read as the folder's end.
  //
  // A chain that leads into the first cluster of a file ends before it (see FileStarts): of a file
  // that `file_starting_at` names, by its name, or of one that the blocks read before hold.
  // So does one that runs into a later cluster of a file whose own chain is whole (see FileStarts):
  // `file_joined` gives, of the folder's chain, the cluster where it joins such a file's, and the
  // file's name.
  using FileStartLookup = std::function<std::optional<std::u16string>(Cluster)>;
  using FileJoinLookup =
      std::function<std::optional<std::pair<Cluster, std::u16string>>(std::span<const ClusterRun>)>;
  EntryTable(BlockCache& cache, const Geometry& geometry, Table& table, Cluster first_cluster,
             const FileStartLookup& file_starting_at = {}, const FileJoinLookup& file_joined = {});
  // A folder that the volume does not store, of the entries `made`, held in memory: it takes no
  // change.
  EntryTable(BlockCache& cache, const Geometry& geometry, Table& table,
             std::span<const DirEntry> made);
  // Whether the entry is one of a file of some bytes, which names a cluster of the volume as the
  // first of its own.
  static bool IsFileStart(const DirEntry& entry, const Geometry& geometry);

  // The block, or the sector of a block, that could not be read, by which a listing names the
  // place of its entries.
  struct Unread {
    std::u16string name;
    ErrorRef error;
    uint64_t sector = 0;  // Its first.
    uint32_t sector_count = 0;
    size_t block = 0;
    Slot first_slot = 0;
    Slot slot_count = 0;
    // It reads now, and its entries are the table's: an iterator that stood on it keeps it, and
    // fails there once more with `read_again`, ListingError::kPlaceRead.
    bool healed = false;
    ErrorRef read_again;
    // It stands for the volume's boot sector, which was read through its copy.
    bool lost_boot_sector = false;
    // A note that a later look found untrue: a walk passes over it.
    bool withdrawn = false;
    // A note of the listing that opening the file makes again: a walk that opens the files it
    // takes as it lists them passes over one that no opening made again, of a file it left out.
    bool until_opened = false;
    // Its sectors read, but held no entries where the folder's entries stood, as zeros before
    // live entries: reading them again gives nothing more.
    bool lost = false;
    // It stands for the folder in which the root offers the chains found lost, listed as a folder
    // of its own, whose questions fail with no reason.
    bool found_folder = false;
    // A place of the tail that stands for one that could not be read behind the end mark: a walk
    // passes over it once that place reads, or the end moves past it.
    bool behind_end = false;
  };
  // What the place of `slot` lost, where it could not be read.
  const Unread* UnreadAt(Slot slot) const;
  // Places that stand behind the entries, each as one more entry that fails with its reason: where
  // a chain of clusters that came back to a cluster of its own was cut, which makes the folder
  // refuse changes, and what the owner adds. Null past the last.
  const Unread* TailAt(size_t index) const {
    return index < tail_.size() ? &tail_[index] : nullptr;
  }
  void AddTail(Unread place) { tail_.push_back(std::move(place)); }
  size_t tail_size() const { return tail_.size(); }
  // A file whose entry counts more bytes than its chain holds is named so once, behind the
  // entries, as a walk meets it; it reads as what its chain holds.
  void NoteCutFile(Slot slot, const std::u16string& name, uint64_t kept, uint64_t size);
  // The same for a file whose chain comes back to a cluster of its own: it reads as what its chain
  // holds up to there, as a checker cuts it, and is named by the same place.
  void NoteLoopedFile(Slot slot, const std::u16string& name, const Table::Loop& loop, uint64_t kept,
                      uint64_t size);
  // The same for a file whose chain runs into a folder's clusters, by `damage`: it reads as the
  // clusters before the folder's hold. A note made of the same file before stands no longer.
  void NoteCutFileBecause(Slot slot, const std::u16string& name, const Processor::String& damage) {
    NoteCut(slot, Processor::String(name), damage);
  }
  // The same for a file whose chain goes on from a cluster whose link lies in a sector of the table
  // that no copy gives back, as `lost` tells: it reads as the clusters up to there hold, and the
  // note keeps `lost` as its cause, so that a sector passed over is known as what the file lost.
  void NoteCutAtLostSector(Slot slot, const std::u16string& name, const ErrorRef& lost,
                           uint64_t kept, uint64_t size, bool until_opened = false);
  // A file of the folder was opened: a walk opens the files that it takes as it lists them.
  void NoteFileOpened() { files_opened_ = true; }
  // Whether a walk passes over `place` of the tail.
  bool PassesOver(const Unread& place) const {
    return place.withdrawn || (place.until_opened && files_opened_) ||
           (place.behind_end && (place.first_slot < end_ || !UnreadAt(place.first_slot)));
  }
  // The file's note stands no longer: it is left out whole, for a reason that opening it gives.
  void WithdrawCutNote(Slot slot);
  // The files whose chains a file's crosses, as its note names them: `others`, each by its name in
  // this folder or its path from the root, and more files unnamed where `more_others`. Made once
  // for the many files that cross the same others.
  struct CrossedOthers {
    Processor::String text;  // One name alone, or several after commas with "и другие" at the end.
    bool several = false;
    // The note's text in pieces, between each two of which the crossing file's name stands; none
    // where the note is formatted whole.
    std::vector<Processor::String> around;
  };
  static CrossedOthers JoinCrossedOthers(const std::vector<std::u16string>& others,
                                         bool more_others);
  // The same for a file whose chain crosses those of the files that `others` names.
  void NoteCrossedFile(Slot slot, const std::u16string& name, const CrossedOthers& others);
  // A file whose chain goes on past the clusters that its entry's count of bytes needs, where
  // nothing else is told of it, is named once with the `clusters` that the chain holds: it reads
  // as its entry counts, and the clusters past that are no part of it, as a checker frees them.
  void NoteChainPastSize(Slot slot, const std::u16string& name, uint64_t clusters, uint64_t size,
                         uint64_t needed);
  // Whether slots of a long name stand before the entry and do not make one for it: a piece lost,
  // out of order, or made for another short name. The entry is listed by its short name then.
  bool HasBrokenLongName(Slot slot) const;
  // The same for an entry whose long name is broken: it is kept whole under `short_name`, and
  // named with what its long name's slots still hold.
  void NoteBrokenLongName(Slot slot, const std::u16string& short_name);
  // Whether the other entries of the block that holds `slot` are half written ones at least (see
  // IsHalfWritten).
  bool OthersAreWritten(Slot slot) const;
  // The name by which `slot` is listed where an earlier entry of the folder is listed by its name,
  // in any case, as a damaged folder may hold a name twice: its short name where no entry answers
  // to that, else a new one such as "A~1.BIN". A look-up by that name finds it. Nothing for an
  // entry whose name is its own.
  std::optional<std::u16string> SecondNameOf(Slot slot) const;
  // The same entry, which `name` lists twice, is named once behind the entries, kept whole under
  // `second`.
  void NoteSecondOfName(Slot slot, const std::u16string& name, const std::u16string& second);
  // Whether `slot` is listed by another name because its own cannot be written (see
  // IsWritableName): its short name, each byte that cannot be written as '_', where no entry
  // answers to that, else a number after it as for a second of a name.
  bool ListedUnderWritableName(Slot slot) const {
    FindSecondNames();
    return second_names_->renamed.contains(slot);
  }
  // The entry whose `stored` name cannot be written is named once behind the entries, kept whole
  // under `kept`.
  void NoteRenamed(Slot slot, const std::u16string& stored, const std::u16string& kept);
  // Whether the entry at `slot` is flagged as a folder and holds a file: a count of bytes that its
  // chain holds exactly, and a first cluster that lacks the dot entries that open a folder. Such an
  // entry lists, reads and changes as a file.
  bool IsFileFlaggedAsFolder(Slot slot) const { return flagged_files_.contains(slot); }
  // The same entry is named once behind the entries, kept whole as a file.
  void NoteFileFlaggedAsFolder(Slot slot, const std::u16string& name);
  // For a first block that holds no entries of a folder, as one that lacks the dot entries that
  // open a folder: where blocks after it hold entries, most of them written ones, the block is
  // named as a part of the folder lost and theirs are kept. False, changing nothing, otherwise.
  bool LoseFirstBlock();
  // For a first block that lacks the dot entries but lists entries past their slots, most of
  // them written ones (see ListsEntriesPastDots): the folder's own, which lost its dot entries
  // alone. Their slots read as '.' and '..' then, the others as they stand; the loss is named once
  // behind the entries, and the folder takes no change. False, changing nothing, otherwise.
  bool StandInForDots();
  // Reads the places that could not be read again, as a new listing and a look-up that would
  // miss do: the medium may have been mended, and what they hold was there all along.
  // Whether some place reads now.
  bool ReadUnreadAgain() const;
  // The most clusters that a folder's chain may have; a longer one is damage.
  static uint32_t MostClusters(const Geometry& geometry);
  // Blocks are the clusters of the chain, or the sectors of the fixed root.
  Slot slots_per_block() const { return slots_per_block_; }
  size_t block_count() const { return blocks_.size(); }

  // The clusters of the chain that the directory was read from, in order; none for the fixed root.
  // Those it takes into use later are not among them.
  const std::vector<ClusterRun>& runs() const { return runs_; }
  // The last cluster of the directory's chain; 0 for the fixed root of FAT12/16.
  Cluster last_cluster() const { return last_cluster_; }
  // The slot of the end mark, or the number of slots when the directory is full; past entries
  // that stand behind the mark, where there are such.
  Slot end() const { return end_; }
  DirEntry operator[](Slot slot) const;
  // To change anything but the name.
  DirEntry& Modify(Slot slot);
  uint64_t VolumePositionOf(Slot slot) const;

  // Empty when the entry has no valid long name.
  std::u16string ReadLongName(Slot slot) const;
  // The long name, or else the short one.
  std::u16string NameOf(Slot slot) const;
  // The same into `name`, whose room is used again.
  void ReadName(Slot slot, std::u16string& name) const;

  // By short or long name, in any case. A name that is not found may lie in a block that could not
  // be read: the read's error then, rather than none.
  std::optional<Slot> FindEntry(std::u16string_view name) const;
  std::optional<Slot> FindShortEntry(const ShortName& name) const;
  // A short name for `long_name` that no entry but `ignored` answers to.
  ShortName MakeAlias(std::u16string_view long_name, std::optional<Slot> ignored) const;

  // Stores `entry` under a name that is not in use, unless by `ignored`. Throws kCreate for a bad
  // name or a directory that cannot grow.
  Slot CreateEntry(std::u16string_view name, DirEntry entry, std::optional<Slot> ignored = {});
  void RemoveEntry(Slot slot);
  void SetShortNameBytes(Slot slot, const ShortName& name);

  // Puts these entries, without their long names, into the first slots and moves others out of the
  // way. Returns the new slot of everything that moved, by its old one.
  std::map<Slot, Slot> MoveToFront(std::span<const Slot> slots);

 private:
  Slot slot_count() const { return static_cast<Slot>(blocks_.size()) * slots_per_block_; }
  size_t OffsetOf(Slot slot) const { return slot % slots_per_block_ * sizeof(DirEntry); }
  LongNameSlot LongNameSlotAt(Slot slot) const;
  // The first slot of the entry's valid long name; `slot` itself when it has none.
  Slot StartOfEntry(Slot slot) const;
  static constexpr size_t kLongestName = LongNameSlot::kMaxSlots * LongNameSlot::kUnits;
  // The units of the entry's valid long name into `units`; 0 where it has none.
  size_t LongNameUnits(Slot slot, std::span<char16_t, kLongestName> units) const;
  std::u16string FoldedNameOf(Slot slot) const;

  // Names the file at `slot` by `name_text` behind the entries, with its `damage`, once for
  // each slot that `noted` holds.
  void NoteFile(std::set<Slot>& noted, Slot slot, const Processor::String& shown, TextId name_text,
                const Processor::String& damage, Kept kept = Kept::kAsRead);
  // The units that the slots of a long name just before `slot` hold, as they stand, broken or not.
  std::u16string BrokenLongNameUnits(Slot slot) const;
  // Whether the chain, with the blocks read so far, has run past what a folder may hold, and the
  // entries read end before its next cluster: a block holds the end mark past that limit, or the
  // most that is read has been read. The chain is then cut there, and named so.
  bool EntriesEndBefore();
  // The block's bytes; kRead where they could not be read whole.
  BlockRef FetchRead(uint64_t first_sector, uint32_t sector_count) const;
  // The sector into `bytes`, outside the cache; the failure where it could not be read whole.
  ErrorRef ReadSectorAlone(uint64_t sector, ByteSpan bytes) const;
  uint32_t block_sectors() const;
  // Names the places of the block that could not be read, which `cause` failed as a whole.
  void ReadInSectors(size_t block, uint64_t first_sector, const ErrorRef& cause);
  void NoteChainCut(Cluster first_cluster);
  // Blocks of zeros that live entries follow held entries that were lost; each is named as a part
  // of the folder lost, and the walk goes on past it.
  void LoseZeroBlocks();
  // The block stands as a place whose entries were lost, for `damage`.
  void LoseBlock(size_t block, const Processor::String& damage);
  // The cluster of the data area that holds the sector.
  Cluster ClusterAt(uint64_t sector) const;
  // A file's first cluster that the folder's chain met: by the file's name, or its slot here.
  struct FileStartMet {
    Cluster cluster = 0;
    std::u16string name;
    std::optional<Slot> slot;
    bool later_cluster = false;  // One after the file's first.
  };
  static std::optional<FileStartMet> FileStartAt(
      Cluster cluster, const FileStartLookup& file_starting_at,
      const std::unordered_map<Cluster, Slot>& own_starts);
  void NoteOwnStarts(size_t block, std::unordered_map<Cluster, Slot>& own_starts) const;
  void NoteChainIntoFile(const FileStartMet& met);
  void AddUnread(size_t block, uint64_t block_sector, uint32_t first, uint32_t count,
                 const ErrorRef& cause) const;
  Unread MakeUnread(size_t block, uint64_t block_sector, uint32_t first, uint32_t count,
                    const ErrorRef& cause) const;
  // A block that failed whole and fails again is read sector by sector, as its first read was:
  // what reads now is listed, and each sector that still fails stands alone, the first in the
  // block's own place. Whether some sector read.
  bool SplitUnread(Unread& whole) const;
  ErrorRef HealedError(const Unread& unread) const;
  // The record's bytes, of a block in the cache or one read in sectors.
  ConstByteSpan RecordBytes(Slot slot) const;
  // The block in the cache, to be changed; the reason where it is not there, as one that was read
  // in sectors is not.
  const BlockRef& CachedBlock(size_t block) const;
  uint64_t FirstSectorOf(size_t block) const;
  void BuildIndex() const;
  void NoteHiddenEntries();
  void NoteUnreadBehindTheEnd();
  bool HasUnread() const;
  std::optional<Slot> FindListedEntry(std::u16string_view name) const;
  // By the names that the entries hold alone.
  std::optional<Slot> FindStoredEntry(std::u16string_view name) const;
  void FindSecondNames() const;
  std::optional<Slot> FindOrRefuse(const std::function<std::optional<Slot>()>& find) const;
  void Index() const;
  void AddNames(Slot slot) const;
  void AddToIndex(Slot slot);
  void RemoveFromIndex(Slot slot);
  Slot FindRoom(Slot count) const;
  void GrowTo(Slot count);

  DirEntry StoredAt(Slot slot) const;
  bool HoldsFileFlaggedAsFolder(const DirEntry& entry) const;
  void FindFilesFlaggedAsFolders() const;

  // A directory that lost entries takes no new names, which may be among those lost.
  void RefuseIfDamaged() const;

  BlockCache& cache_;
  const Geometry& geometry_;
  Table& table_;
  mutable std::vector<BlockRef> blocks_;  // Those that could not be read are read again.
  Slot slots_per_block_ = 0;
  Cluster last_cluster_ = 0;
  std::vector<ClusterRun> runs_;

  // A damaged directory may hold a name twice; the earlier entry is found.
  mutable std::set<std::pair<ShortName, Slot>> by_short_name_;
  // By the hash of the name in upper case, which a lookup compares with the entry's.
  mutable std::set<std::pair<uint64_t, Slot>> by_folded_name_;
  // The entries whose names, as they would be listed, cannot be written.
  mutable std::set<Slot> unwritable_;
  mutable bool indexed_ = false;
  mutable std::set<Slot> deleted_;
  mutable Slot end_ = 0;
  // The entries listed behind the first end mark, which `end_` then lies past.
  mutable Slot hidden_ = 0;
  mutable std::map<Slot, Unread> unread_;  // By their first slots.
  // Iterators keep pointers into it while it grows.
  std::deque<Unread> tail_;
  void NoteCut(Slot slot, const Processor::String& shown, const Processor::String& damage,
               const ErrorRef& cause = NoError, bool until_opened = false);
  bool files_opened_ = false;

  // Each cut file's note by its place in the tail, and what it says of the cut.
  struct CutNote {
    size_t at = 0;
    Processor::String damage;
    ErrorRef cause;
  };
  std::map<Slot, CutNote> cut_files_;
  void FillCutNote(Slot slot);
  // Each file's note of the faults below, by its place in the tail.
  struct FileNote {
    size_t at = 0;
    Processor::String damage;
    Kept kept = Kept::kWhole;
  };
  std::map<Slot, FileNote> file_notes_;
  std::set<Slot> crossed_files_;
  std::set<Slot> chains_past_size_;
  std::set<Slot> broken_names_;
  // The entries listed by another name than they hold, once found: by their slots, and their
  // slots by those names in upper case, each of which one entry alone takes.
  struct SecondNames {
    std::map<Slot, std::u16string> by_slot;
    std::map<std::u16string, Slot> by_folded;
    std::set<Slot> renamed;  // Those whose own names cannot be written.
  };
  mutable std::optional<SecondNames> second_names_;
  std::set<Slot> seconds_noted_;
  std::set<Slot> renamed_noted_;
  mutable std::set<Slot> flagged_files_;
  std::set<Slot> flagged_noted_;
  ErrorRef loop_;                // Where the chain was cut at a loop.
  ErrorRef cut_;                 // Where a sector of the table that cannot be read cut the chain.
  ErrorRef too_long_;            // Where a chain that ran on past the entries' end was cut.
  uint64_t chain_clusters_ = 0;  // Of the chain as the table gives it.
  ErrorRef hidden_error_;        // What the note of the entries behind an end mark says.
  std::optional<size_t> hidden_note_;  // Its place in the tail.
  bool made_ = false;                  // In memory, of no blocks of the volume.
  bool dots_stood_in_ = false;         // See StandInForDots.
  // The blocks read sector by sector, some of whose sectors could not be read, by their indices:
  // they are not in the cache, which would hold them whole, until each of their sectors reads.
  struct Pieced {
    uint64_t first_sector;
    Bytes bytes;
  };
  mutable std::map<size_t, Pieced> pieced_;
};

}  // namespace fat
