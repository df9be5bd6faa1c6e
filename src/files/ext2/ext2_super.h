// The state of a whole ext2 volume: superblock, groups, and the inodes in use. An ext3 journal is
// just another inode here. Only the primary superblock and descriptors are ever written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/ext2/attribute_blocks.h"
#include "files/ext2/ext2_group.h"
#include "runtime/base/file_request.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"

namespace parter_ext2 {

class ext2InodeImpl;
class BlockClaims;
struct JournalLog;
using InodeRef = std::shared_ptr<ext2InodeImpl>;

inline constexpr uint32_t kRootInodeNumber = 2;

class ext2Super {
 public:
  // Throws kDamaged unless the volume is one that this driver understands. One with unknown
  // read-only features, or longer than its device, or not cleanly unmounted, is mounted read-only.
  // One whose journal waits to be replayed holds changes that its own places lack: it reads, read-
  // only, as the replay of the journal's committed transactions would leave it, each block that
  // they hold read from its newest copy in the log, and the medium is never written. Where the
  // journal cannot be understood it is mounted only to say so, as `Unclean`, and neither reads nor
  // changes anything. One flagged so whose journal holds nothing to replay reads as it stands,
  // read-only.
  // `volume_start` is the device's sector where the volume begins.
  ext2Super(FileSystemDriver& driver, uint64_t volume_start);
  ~ext2Super();

  // Why no folder of the volume opens; none for a volume that reads.
  const ErrorRef& Unclean() const { return unclean_; }

  // Where the primary superblock or descriptors are lost, the volume is read through the first
  // sound copy of them, and is changed in nothing. What was lost and which copy was read. A volume
  // of one group has no copy: an inode count that its groups do not give is read without, with
  // theirs, and its place is named as a record read without its copy.
  struct CopyNote {
    TextId name;          // Of the lost record, as a listing of the root names it.
    TextId reason;        // With the copy's block.
    uint32_t copy_block;  // Or, for a count taken from the groups, that count.
    ErrorRef cause;
    // The sectors of the volume that the lost record lies in.
    uint64_t first_sector = 0;
    uint64_t sector_count = 0;
    // What the superblock said of a count taken from the groups, the reason's second number.
    uint32_t said = 0;
    bool count_from_groups = false;  // No copy was read: the groups gave it.
  };
  const std::optional<CopyNote>& copy_note() const { return copy_note_; }
  // Whether the volume is flagged as waiting for its journal, which holds nothing to replay, or is
  // read as the replay of its committed transactions would leave it.
  bool journal_not_replayed() const { return journal_not_replayed_ || replayed_transactions_ != 0; }
  // How many committed transactions of its journal the volume is read after; 0 where none.
  uint64_t replayed_transactions() const { return replayed_transactions_; }

  const Superblock& superblock() const { return superblock_; }
  uint32_t block_size() const { return block_size_; }
  uint32_t sectors_per_block() const { return sectors_per_block_; }
  uint64_t volume_start() const { return volume_start_; }
  const std::vector<ext2Group>& groups() const { return groups_; }
  uint32_t GroupOfInode(uint32_t number) const {
    return (number - 1) / superblock_.inodes_per_group;
  }
  ext2AttrBlockCache& attribute_blocks() { return attribute_blocks_; }
  BlockClaims& block_claims() { return *block_claims_; }
  // Counts every change to the cache: what was learnt of the volume before holds while it stays.
  uint64_t changes() const { return driver_.cache().changes(); }
  FileSystemDriver& driver() const { return driver_; }
  // Whether a read that fails now stays failed: work done ahead, and reads that ask nothing, leave
  // the place to the read in its turn, which asks about it; a survey has no such turn after it.
  bool FailedReadsAreFinal() const {
    return !driver_.cache().quiet() &&
           (!Fdisk::UnaskedReads::Active() || Fdisk::SurveyReads::Active());
  }

  // The number that the root's folder of found inodes goes by: past every inode of a volume.
  static constexpr uint32_t kFoundFolderNumber = 0xFFFFFFFF;
  // Inodes in use that no folder reaches, where a walk has lost a folder's inode: those
  // at the top of what was lost, and how many there are with all that they hold. Found once, the
  // first time they are asked for after a loss, or where the caller asks for them
  // by name; none before.
  struct Found {
    std::vector<uint32_t> top;
    uint64_t count = 0;
    // All that the walk before the search could not reach lay behind places that the run passed
    // over at the disk's questions: the files found are what those answers cost.
    bool behind_passed_over = false;
  };
  const Found& FoundInodes(bool even_without_loss);
  // A listing that meets an entry whose inode cannot be read, or names none, says so.
  void NoteLoss() { lost_ = true; }
  // Where the root's listing first comes to its end: a walk of the volume's folders alone looks
  // for signs that something in use lies out of reach (a folder's block or entry that holds no
  // sound records, or that could not be read, an entry whose inode names no file or cannot be
  // read, counts of links, folders and inodes that the folders met fall short of), and where it
  // finds one, the inodes that nothing reaches are looked for. Once a mount, at that one point,
  // which every walk of the root passes alike whatever it reads after, unless a place that could
  // not be read then reads since (see NoteFolderRead).
  void DecideFound();
  // A walk that lists the root whole before its folders comes to that point before it asks about
  // the places that could not be read, and a Retry may then read one: the search is made again
  // where it is wanted next, over what reads now, and the folder of found inodes that the root
  // offered before stands as a place read again where nothing is found any more.
  // A folder has been read, with so many of its places still unread; an inode's record read.
  void NoteFolderRead(uint32_t number, uint64_t unread);
  void NoteRecordRead(uint32_t number) {
    if (!unread_records_.empty() && !searching_ && unread_records_.contains(number)) stale_ = true;
  }
  // Counts each search that the root's note of found inodes tells of, so that it tells the last.
  uint64_t found_searches() const { return found_searches_; }
  // The root offers the folder of found inodes.
  void NoteFoundOffered() { found_offered_ = true; }
  // The search that the root's first note of found inodes told of; 0 before it. A walk that met
  // that note may have been through its folders since, and a Retry there made the search again.
  void NoteFoundTold(uint64_t search) {
    if (found_told_ == 0) found_told_ = search;
  }
  uint64_t found_told() const { return found_told_; }
  // Throws ListingError::kPlaceRead where the root offered the folder of found inodes and a search
  // made again finds none.
  void ThrowIfFoundWithdrawn();
  // A retry that reads a folder's block again names these inodes once more: they are reached,
  // whatever a search made before it took them for.
  void NoteNamedAgain(uint32_t number) { named_again_.insert(number); }
  bool NamedAgain(uint32_t number) const { return named_again_.contains(number); }
  // What the folder of found inodes tells of itself.
  Inode FoundFolderRecord() const;
  // A root whose stored record is no folder's, as e2fsck clears it, stands as an empty folder of no
  // blocks: what it held is found by the inodes, and a volume so read is changed in nothing. The
  // stored mode, once the root has been read so; none for a sound root.
  const std::optional<uint16_t>& lost_root_mode() const { return lost_root_mode_; }
  // Every change begins with one of these, which throw kReadOnly before anything has changed.
  void MarkDirty();
  Superblock& ChangeSuperblock();
  ext2Group& ChangeGroup(uint32_t index);

  // Throws kDamaged, with the reason, unless these blocks may hold a file's data or a table of its
  // pointers: inside the volume, past the boot block, and clear of the volume's own structures (a
  // copy of the superblock and the descriptors with the room kept behind them, the bitmaps and the
  // inode tables). A block map that names such a block is damaged: reading it would give those
  // structures as the file's bytes, and writing it would overwrite them.
  void CheckFileBlocks(uint32_t first, uint64_t count) const;
  bool AreFileBlocks(uint32_t first, uint64_t count) const;

  // The blocks of the volume that its device holds: fewer than the superblock counts where the
  // volume was cut short.
  uint64_t HeldBlocks() const;
  // Blocks beyond those are kSeek. The direct forms pass the cache by.
  BlockRef ReadBlock(uint32_t block);
  // Whether a read of the block failed and the user passed it over at the disk's question (see
  // BlockCache::PassedOverAt): a later read that fails there is what that answer stands for.
  bool BlockPassedOver(uint32_t block);
  // A block whose read failed whole, put together from those of its sectors that read, with zeros
  // in place of the others, each named with why it failed. None for a block of one sector, where no
  // sector reads, or for work done ahead, which leaves failures to the read in its turn. The cache
  // keeps where reads failed, so a failing sector is read a bounded number of times, the others
  // once.
  struct PiecedBlock {
    Bytes bytes;
    std::vector<std::pair<uint32_t, ErrorRef>> failed;  // By the sector's place in the block.
    bool Failed(size_t first_byte, size_t end_byte, uint32_t sector_size) const;
  };
  std::optional<PiecedBlock> ReadBlockBySectors(uint32_t block);
  BlockRef ZeroBlock(uint32_t block);
  void ReadBlocksDirect(uint32_t first, ByteSpan buffer);
  // For another thread: see BlockCache::HandOverRead.
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint32_t first, uint64_t count);
  void WriteBlocksDirect(uint32_t first, ConstByteSpan data);
  // Reads these blocks into the cache in one device call, up to the first one cached already.
  void ReadAhead(uint32_t first, uint32_t count);
  void DiscardBlocks(uint32_t first, uint32_t count);

  // The one object of that inode. It stores itself, or is deleted, when its last user lets it go.
  InodeRef GetInode(uint32_t number);
  // What GetInode's object would tell of the inode's record and times, without making one where
  // there is none: a listing looks at every entry and keeps none of them.
  void PeekInode(uint32_t number, Inode& record, FileTimes& times);
  // What the stored inode holds behind its 128-byte record; empty for inodes of 128 bytes.
  Bytes ReadInodeRoom(uint32_t number);
  // Gives a free inode its first content. Nothing of the slot's earlier life survives.
  InodeRef InitialiseInode(uint32_t number, const Inode& record);
  // With the extra fields that `inode` has, where it is given.
  void WriteInode(uint32_t number, const Inode& record, const ext2InodeImpl* inode = nullptr);
  // A new inode is stored as deleted until a write-out has put the entries that name it on the
  // medium, since the cache writes records before names: a write-out that stops between the two
  // then leaves an entry that names a deleted inode, which a checker clears unasked, and never an
  // inode in use that nothing names, which it would have to be asked to take in. StoreAll writes
  // the cache out and then stores them in use, once nothing of the volume's own is left unwritten.
  void AwaitName(uint32_t number) { unnamed_[number]; }
  // Whether the inode has its object in memory now.
  bool HoldsInode(uint32_t number) const { return inodes_.contains(number); }
  bool AwaitsNames() const { return !unnamed_.empty(); }
  size_t awaiting_names() const { return unnamed_.size(); }
  // Before a new inode, between two changes, when there are kMostAwaitingNames of them: the open
  // inodes' records go into the cache and a write-out stores the names of those that wait, which
  // are then stored in use. So a volume that takes many new files between two of its own
  // write-outs keeps a bounded record of them, at the cost of a write-out for each so many.
  void BoundAwaitingNames();
  static constexpr size_t kMostAwaitingNames = 8192;

  // Writes what the cache holds to the medium, before space that it no longer names is freed.
  ErrorRef WriteOutCache();
  // How many of those have left none of the volume's own blocks unwritten. As nothing written is
  // ever put back, what they stored stays on the medium, even where files' data failed.
  uint64_t stored_write_outs() const { return stored_write_outs_; }

  // Blocks that a stored inode still names, by pointers or through its tables, are freed by
  // `inode` but held: they stay taken in the bitmaps and the counts, and nothing gets them, until
  // its record without them has been put into the cache and a write-out has stored that.
  // Otherwise a write-out that stops after a new file's data and before the cut inode would leave
  // that inode with its old size over the new file's bytes. A write-out that stops before the
  // release leaves at worst blocks taken that nothing names.
  void HoldFreed(uint32_t inode, uint32_t count);
  uint64_t held_blocks() const { return held_blocks_; }
  // Frees the held blocks once that is safe; whether there were any.
  bool ReleaseHeld();
  // For a volume that has no other free block: stores what the cache holds and writes it out, then
  // frees the held blocks. Whether it freed some; a failed write-out that frees none is thrown.
  bool StoreAndReleaseHeld();
  // Before a change that may take up to `blocks` blocks, where the others may not do: so that the
  // write-out comes before the change, and not halfway through it.
  void MakeRoom(uint64_t blocks) {
    if (held_blocks_ != 0 && superblock_.free_blocks < blocks) StoreAndReleaseHeld();
  }

  // Puts the changed groups and the superblock into the cache.
  void WriteBack();
  // The same, after every inode in use has given back its reserved blocks and stored itself, and
  // the held blocks have been freed, after a write-out of their own where they wait for one.
  void StoreAll();

 private:
  // What the walk of the folders met.
  struct FolderSigns {
    uint64_t folders = 0;        // Met, the root among them.
    uint64_t inodes = 0;         // Named, past the reserved ones, each once.
    uint64_t lost_places = 0;    // Folder blocks and entries that hold no sound records.
    uint64_t lost_inodes = 0;    // Entries whose inode names no file.
    uint64_t unread = 0;         // Folder blocks, folders and inodes that could not be read.
    uint64_t short_links = 0;    // Folders whose count of links names more folders than they hold.
    bool short_folders = false;  // The groups count more folders than the walk met.
    bool short_inodes = false;   // The groups count more inodes in use than the walk met.
    bool Any() const {
      return unread != 0 || lost_places != 0 || lost_inodes != 0 || short_links != 0 ||
             short_folders || short_inodes;
    }
  };
  // The inodes that the root's folders reach, each folder read once, and what the walk met.
  std::unordered_set<uint32_t> WalkFolders(FolderSigns& signs);
  // Where a place that a search took as unread has been read since: forgets that search, so that
  // the next one that is wanted looks again.
  void ReviseFound();
  // Reads the groups' bitmaps and tables of inodes.
  friend class BlockClaims;

  struct Place {
    BlockRef block;
    size_t offset;
  };
  // An inode's slot in the table, for reading: in its block where that could be read, else read
  // from the slot's own sectors alone, as a sector that cannot be read fails only the inodes that
  // lie in it and not the others of its block.
  struct Slot {
    BlockRef block;  // Empty where the slot was read alone.
    ConstByteSpan bytes;
  };

  void MountThroughRecordsOrCopies();
  void ReadAsAfterReplay();
  void MountThroughJournal(const JournalLog& log);
  // Whether a copy was found and read; they leave no groups where none was.
  bool ReadGroupsFromCopy(const ErrorRef& lost);
  // With `primary`, only a copy that mends its damaged features (see MendsDamagedFeatures).
  bool MountFromSuperblockCopy(const ErrorRef& lost, const Superblock* primary = nullptr);
  bool TakeInodeCountFromGroups(const Superblock& primary);
  void ThrowIfFirstDataBlockAlone(const Superblock& primary, const ErrorRef& lost);
  // `error`, or a read's where reads gave zeros of a Skip since `passed_over` was counted.
  ErrorRef UnreadWhereSkipped(const Common::Error& error, uint64_t passed_over) const;
  void ForgetGroups();
  void CheckSuperblock();
  // From the descriptors that begin in that block.
  void ReadGroups(uint32_t table);
  void NoteStructures();
  bool HoldsSuperblockCopy(uint32_t group) const;
  // What the volume's records use: each block by its number, each inode by its number less one,
  // and how many folders each group holds.
  struct InUse {
    Bitmap blocks;
    Bitmap inodes;
    Bitmap folders;  // Of those inodes.
    std::vector<uint32_t> directories;
  };
  // kDamaged when a bitmap offers a block or an inode that is in use.
  InUse CheckUsage();
  // A write-out that stopped midway leaves space taken in the bitmaps that nothing names: the
  // blocks and new inodes of files whose records or names it did not reach, and counts that lag
  // behind the bitmaps. Frees them and counts again, so that the next run leaves the volume as its
  // checker wants it; whether there was any. A volume with orphans still holds their blocks by
  // inodes without links, and is left alone.
  bool TakeBackUnused(InUse& used);
  // Where such a write-out also stored the names of new inodes that it did not store in use, or a
  // folder's count of links to a new folder whose name it did not store, drops those names and
  // counts the links again, as the checker does unasked. Only counts that the names leave too high
  // are lowered, of inodes that are named; a damaged folder keeps its own names, and every count
  // as it is.
  void MendNames(const InUse& used);
  uint64_t SectorOfBlocks(uint32_t first, uint64_t count) const;
  Place SuperblockPlace();
  Place DescriptorPlace(uint32_t group);
  // For a change: the block must be read, as a change is never made to one put together from
  // the sectors that could be read.
  Place InodePlace(uint32_t number);
  // Valid until the next call; the same for an inode whose block failed until the cache changes.
  // Throws kRead, naming the inode and the sector of the table, where the record's sector cannot
  // be read or the user passed over it.
  Slot ReadInodeSlot(uint32_t number);
  static ErrorRef RecordUnread(uint32_t number, uint64_t sector);
  // The inode table's block and the slot's offset in it.
  std::pair<uint32_t, size_t> InodeLocation(uint32_t number) const;
  InodeRef Adopt(uint32_t number, const Inode& record, ConstByteSpan slot);
  static std::pair<InodeExtra, size_t> ExtraOf(ConstByteSpan slot);
  // The room of a slot beyond the record.
  size_t ExtraRoom() const;
  // Once a write-out has put every waiting inode's names on the medium, stores them in use.
  void StoreNamedInUse();
  void Forget(ext2InodeImpl* inode);

  // Storage of one size that was given up, for the next of that size: a walk over the volume
  // makes and lets go an inode object for each file, and would otherwise allocate and free it,
  // its counts and its entry among the inodes in use each time.
  class SpareStorage {
   public:
    SpareStorage() = default;
    SpareStorage(const SpareStorage&) = delete;
    SpareStorage& operator=(const SpareStorage&) = delete;
    ~SpareStorage();
    void* Take(size_t size);
    void Give(void* storage, size_t size);

   private:
    size_t size_ = 0;  // Of every spare: that of the first given.
    std::vector<void*> spares_;
  };
  template <typename T>
  struct SpareAllocator;
  // As many as a walk holds open at once, and more.
  static constexpr size_t kMostSpareInodes = 64;

  // What PeekInode read last from the inode table, for as long as the cache has not changed.
  struct Peeked {
    uint32_t number = 0;
    uint64_t changes = 0;
    Inode record;
    FileTimes times;
  };

  FileSystemDriver& driver_;
  const uint64_t volume_start_;
  Superblock superblock_;
  // What was stored last, with what mounting fills in for revision 0.
  Superblock stored_superblock_;
  ErrorRef unclean_;
  std::optional<CopyNote> copy_note_;
  bool journal_not_replayed_ = false;
  uint64_t replayed_transactions_ = 0;
  // Whether the root's record is lost: no folder's, or of entries that the volume cannot hold.
  static bool IsLostRoot(const Inode& record);
  // The record that the root stands as where its own is lost.
  Inode RootStandIn(const Inode& stored);
  std::optional<uint16_t> lost_root_mode_;
  bool lost_ = false;        // Told by NoteLoss.
  bool signs_lost_ = false;  // Found by DecideFound's walk.
  // The last walk's signs were places that could not be read alone, and reads were passed over.
  bool walk_behind_passed_over_ = false;
  bool decided_ = false;    // Whether DecideFound has walked the folders.
  bool searching_ = false;  // While the folders are walked for the search.
  bool stale_ = false;      // A place that the last search could not read reads since.
  bool found_offered_ = false;
  uint64_t found_searches_ = 0;
  uint64_t found_told_ = 0;
  // What the last walk for the search could not read: each folder by its inode, with its places
  // unread (all of them where its own record was), and the records that failed.
  std::unordered_map<uint32_t, uint64_t> unread_folders_;
  std::unordered_set<uint32_t> unread_records_;
  // What the walk of the folders reached, kept for the search that its signs start.
  std::optional<std::unordered_set<uint32_t>> reached_;
  std::set<uint32_t> named_again_;
  std::optional<Found> found_;
  const Found no_found_;
  uint32_t descriptor_table_ = 0;  // The block where the descriptors that were read begin.
  uint32_t block_size_ = 0;
  uint32_t sectors_per_block_ = 0;
  bool dirty_ = false;
  enum class Usage { kUnchecked, kSound, kDamaged } usage_ = Usage::kUnchecked;
  std::vector<ext2Group> groups_;
  // The runs of blocks that the volume's own structures take, in order, apart from one another.
  std::vector<BlockRun> structures_;
  std::set<uint32_t> changed_groups_;
  SpareStorage spare_files_;
  SpareStorage spare_counts_;
  using InodeMap = std::map<uint32_t, std::weak_ptr<ext2InodeImpl>>;
  InodeMap inodes_;
  std::vector<InodeMap::node_type> spare_entries_;
  // By number, the record in use of each inode that is stored as deleted, once there is one.
  std::map<uint32_t, std::optional<Inode>> unnamed_;
  // How many may wait before BoundAwaitingNames tries again: a write-out that failed leaves them
  // waiting, and the next try comes only after as many more.
  size_t names_bound_ = kMostAwaitingNames;
  uint64_t held_blocks_ = 0;
  // The inodes that gave held blocks up and have not put their record into the cache since.
  std::set<uint32_t> unstored_cuts_;
  // The stored write-outs when the last of them did, or when blocks were last held.
  uint64_t held_since_ = 0;
  uint64_t stored_write_outs_ = 0;
  ext2AttrBlockCache attribute_blocks_{*this};
  std::unique_ptr<BlockClaims> block_claims_;
  Peeked peeked_;
  Bytes slot_alone_;
};

}  // namespace parter_ext2
