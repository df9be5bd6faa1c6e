// The entries of a directory, with an index of their names in memory.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "files/ext2/ext2_inode.h"
#include "files/ext2/name_index.h"
#include "texts/file_errors.h"

namespace parter_ext2 {

// The bytes of a name that a directory can hold: at most 255 of them, neither NUL nor a slash.
constexpr size_t kLongestName = 255;
bool IsStorableName(std::u16string_view name, std::string& stored);

// Names are stored as Linux names (see LinuxNameToText) and compared exactly. "." and ".." are not
// among them.
// A hashed directory reads like any other; changing it makes it a plain one.
//
// A damaged folder loses only what is damaged: a block that cannot be read, or the rest of a block
// from a record that is none, or one entry whose name cannot be read. A size that does not fit the
// folder's blocks (no whole number of them, more than the volume has, or fewer than its map holds)
// is the inode's damage: the whole blocks that it gives within the volume are read, and the size
// stands behind them as one damaged place. A size of 0 gives none, and the folder is read by the
// blocks that its map holds. Each such place is kept with
// its reason, and a listing gives it, ahead of the names, as an entry that fails with that reason,
// so that every walk names it once and goes on with the folder's other entries.
class ext2InodeDirImpl final : public ext2InodeImpl {
 public:
  struct Entry {
    std::u16string name;
    uint32_t inode;
  };

  // A place of the folder whose entries could not be read.
  struct Damage {
    uint32_t offset;  // In the directory.
    std::u16string name;
    ErrorRef error;
    // A block, or its rest, whose bytes hold no records: many of them are named as one place.
    bool bad_block = false;
    // One sector of a block that could not be read.
    bool sector = false;
  };

  using ext2InodeImpl::ext2InodeImpl;

  // Throws kDamaged when the inode is no directory.
  static std::shared_ptr<ext2InodeDirImpl> From(InodeRef inode);

  std::optional<uint32_t> FindEntry(std::u16string_view name);
  // The inode that ".." names; none where the folder has no such entry.
  std::optional<uint32_t> ParentInode() {
    LoadIndex();
    return parent_entry_ ? std::optional(parent_entry_->inode) : std::nullopt;
  }
  // Whether this is the root of a volume where a walk lost folders whose inodes are found again:
  // its listing then gives, behind its names, the folder that holds them, and a note of how many.
  bool OffersFound();
  // In ascending order of code units; for none, the first entry.
  std::optional<Entry> EntryAfter(std::optional<std::u16string_view> name);
  // A listing's steps, in that order: the first entry, or the one after `entry`, where the cursor
  // stands on it, written into `entry`. False past the last, leaving both as they were.
  bool FirstEntry(Entry& entry, NameIndex::Cursor& cursor);
  bool NextEntry(Entry& entry, NameIndex::Cursor& cursor);
  // The blocks that a listing reads: those that the size gives whole, within the volume.
  uint64_t ListedBlocks() const;
  // Whether the folder is as it was where the cursor was set: its entry is still there.
  bool Holds(const NameIndex::Cursor& cursor) const { return names_.Holds(cursor); }

  // The first damaged place at or past `offset`; null for none. Good until the next call.
  const Damage* DamageFrom(uint32_t offset);
  // Files of the folder that a listing found sharing blocks with another file, or holding a table
  // of their own pointers as data, are named after the names, each as a place from this offset on.
  static constexpr uint32_t kFirstLateNote = 0xFFFF8000;
  static constexpr size_t kMostLateNotes = 0x4000;
  static bool IsLateNote(uint32_t offset) { return offset >= kFirstLateNote; }
  // The root's place of the volume's lost record, read through its copy.
  static bool IsCopyNote(uint32_t offset) { return offset == kCopyNoteOffset; }
  // For a regular file of the folder that a listing meets: notes what its map shares.
  void NoteClaims(std::u16string_view name, ext2InodeImpl& file);
  // For an entry of the folder that a listing meets, or the root itself: notes a block of extended
  // attributes that its record names where none can lie, or that holds none.
  void NoteAttributeBlock(std::u16string_view name, uint32_t inode, const Inode& record);
  // For an entry of the folder that a listing meets: notes a record, of anything but a folder,
  // that says it is a folder's index, as e2fsck takes that flag off.
  void NoteSpecialWithData(std::u16string_view name, uint32_t inode, const Inode& record);
  void NoteIndexFlag(std::u16string_view name, uint32_t inode, const Inode& record);
  void NoteSharedAttributes(std::u16string_view name, uint32_t inode, uint32_t block);
  // A note of a file whose map names blocks that the bitmap gives as free tells nothing of the
  // folder's names: a folder that holds only such notes takes changes, and a restore replaces
  // that file.
  bool IsDamaged() {
    LoadIndex();
    return damage_.size() > free_block_notes_.size();
  }
  // The parts of the folder that may have held entries and give none: a block, the rest of one, or
  // an entry, or a size that hides blocks; those that the medium did not read, and the others.
  struct Losses {
    uint32_t unread = 0;
    uint32_t damaged = 0;
    // The sectors of those that the medium did not read: a block read by its sectors since loses
    // fewer, though it counts as one place still.
    uint64_t unread_sectors = 0;
  };
  Losses LostPlaces();
  // The same of what has been read so far.
  Losses CountLosses() const;
  // For a retry: reads the block of that damaged place again and takes in what it holds now.
  void ReadAgain(uint32_t offset);
  // What a damaged place tells once a retry has read its block: its entries follow it.
  Damage HealedPlace(uint32_t offset) const {
    return PlaceDamage(offset, texts::kFolderBlockHealed);
  }
  // The same for every damaged place, as a listing from the start does: each listing reads the
  // disk again where it failed before.
  void ReadDamagedAgain();
  // A damaged folder is changed in nothing: a name that it may hold where it could not be read
  // would be there twice.
  void RefuseIfDamaged() {
    if (number() == ext2Super::kFoundFolderNumber) ThrowDamagedData();
    if (!IsDamaged()) return;
    // A volume read through a copy, or over a root that is no folder, or without the replay that
    // its flag asks for, refuses every change alike, and says why.
    if (super().copy_note() || super().lost_root_mode() || super().journal_not_replayed()) {
      super().MarkDirty();
    }
    ThrowDamagedData();
  }

  // These keep the link counts, and a directory's "." and "..", right. A new name must be free, and
  // nothing changes when there is no room for it.
  void Link(std::u16string_view name, ext2InodeImpl& inode);
  void Unlink(std::u16string_view name, ext2InodeImpl& inode);
  void Move(std::u16string_view name, ext2InodeImpl& inode, ext2InodeDirImpl& target,
            std::u16string_view new_name);
  // An entry that names an inode not in use, as a write-out cut short between the two leaves it,
  // goes without touching that inode.
  void DropEntry(std::u16string_view name) { RemoveName(name); }

 private:
  using Place = NameIndex::Place;

  // Names taken in once the folder's others are: those in the code page, which yield to a UTF-8
  // name that reads as they do, and those that hold a byte that ext2 never writes in a name, a
  // slash or a NUL, kept under a name that can be written and that no other entry of the folder
  // has, as e2fsck renames them.
  struct LateNames {
    struct Forbidden {
      std::string name;
      Place place;
      bool folder = false;
    };
    std::vector<std::pair<std::string, Place>> code_page;
    std::vector<Forbidden> forbidden;
  };
  using CodePageNames = LateNames;

  void CountHeldBlocks();
  // A folder flagged as indexed whose index of names is damaged is named once: its entries are
  // all read by its blocks, which the index does not change.
  void NoteIndexDamage();
  bool SizeFitsBlocks();
  // Whether the map holds a block behind those that the size gives.
  bool HidesBlocks();
  // Whether the last block that the size gives is a hole of the map.
  bool EndsInAHole();
  void LoadIndex();
  // Blocks of the folder that its map names no place for that could hold entries (past the volume,
  // among its own structures, or in a table of garbage), or that lie below a table of pointers
  // that could not be read. Each kind is named as one place, however many blocks it costs.
  struct MapLoss {
    static constexpr size_t kNamed = 4;
    std::vector<std::pair<uint64_t, uint64_t>> named;  // The first runs' first and last blocks.
    uint64_t runs = 0;
    uint64_t blocks = 0;
    uint64_t end = 0;  // Past the last block added.
    void Add(uint64_t index, uint64_t count);
  };
  // The run of blocks from `index` on, of at most `limit`, where it is holes or a map's loss, for
  // which nothing is read; none where its first block is read for entries.
  std::optional<BlockMap::Run> UnreadRun(uint64_t index, uint64_t limit);
  // Why the map loses blocks: pointers past the volume, told with a size that fits none of the
  // folder's blocks or without, a table of pointers that could not be read, or no block named.
  enum class MapLossKind { kPastVolume, kPastVolumeAndSize, kUnreadTable, kNoBlock };
  Damage MapDamage(const MapLoss& loss, MapLossKind kind) const;
  void NoteMapLoss(const MapLoss& loss, MapLossKind kind, std::map<uint32_t, Damage>& damage);
  // Names the first few blocks whose bytes hold no records each as its own place, and all the
  // others as one: a file of other data that its inode calls a folder is all such blocks.
  void FoldBadBlocks(std::map<uint32_t, Damage>& damage);
  // Indexes the entries of the folder's block `index` and returns the longest entry that it can
  // take. What cannot be read of it goes into `damage`, and takes nothing more.
  // The entries that it typed as folders, but for "." and "..", go into `folders`.
  uint16_t TakeBlock(uint32_t index, CodePageNames& old_names, std::map<uint32_t, Damage>& damage,
                     uint16_t& folders);
  // Tells the first lost part of the folder how many folders it held at least: those that the
  // folder's count of links has and its entries do not name.
  void CountLostFolders();
  void IndexOrNote(std::string_view name, Place place, std::map<uint32_t, Damage>& damage);
  Damage PlaceDamage(uint32_t offset, TextId reason, const ErrorRef& cause = NoError) const;
  Damage SectorDamage(uint32_t index, uint32_t sector, TextId reason, const ErrorRef& cause) const;
  Damage SizeDamage(uint32_t offset);
  static Damage LostRootDamage(uint16_t mode);
  // The path of `name` in the folder of inode `folder`, from the volume's root: "d\\e\\a.bin".
  std::u16string PathBelowRoot(uint32_t folder, std::u16string_view name);
  // As deep as an archive's tree may be.
  static constexpr size_t kDeepestPath = 4096;
  // The root names a volume's lost record that was read through a copy, at a place past all of
  // its blocks, which a read again leaves alone.
  static constexpr uint32_t kCopyNoteOffset = 0xFFFF0000;
  // The root's note of the inodes found, behind every other late note.
  static constexpr uint32_t kFoundNoteOffset = kFirstLateNote + kMostLateNotes;
  // The root's note of a journal that its volume is flagged to replay, which holds nothing to.
  static constexpr uint32_t kJournalNoteOffset = kCopyNoteOffset + 1;
  static_assert(kCopyNoteOffset + kMaxBlockBytes > kCopyNoteOffset);
  static_assert(kCopyNoteOffset < kFirstLateNote);
  // Whatever block size, a read again that passes the last of them stays within 32 bits.
  static_assert(uint64_t{kFirstLateNote} + kMostLateNotes + kMaxBlockBytes < (uint64_t{1} << 32));
  static Damage CopyDamage(const ext2Super::CopyNote& note);
  Damage JournalDamage() const;
  // What the root's note says of `count` inodes found.
  static Processor::String FoundNoteText(uint64_t count);
  // The note that counts the inodes found, with `code`.
  static ErrorRef FoundNote(const ext2Super::Found& found, ErrorOrigin code);
  // What a late note tells of a file; one of each kind is made for a file.
  enum LateNoteKind {
    kOwnTable,
    kBlockNamedTwice,
    kSharedBlocks,
    kBadPointers,
    kUnreadTable,
    kCutSize,
    kSizeBelowMap,
    kHolesPastTheCount,
    kAttributes,
    kIndexFlag,
    kSharedAttributes,
    kRenamed,
    kDoubtfulName,
    kIndexDamaged,
    kSpecialWithData,
    kOnFreeBlocks
  };
  // Made once for each `key` and kind: the file's inode, or for kRenamed and kDoubtfulName the
  // entry's offset, since each name of a file is renamed or doubted on its own.
  void AddLateNote(uint32_t key, LateNoteKind kind, Processor::String place,
                   Processor::String reason);
  bool HoldsAttributeBlock(uint32_t block);
  void IndexEntry(std::string_view name, Place place);
  void IndexLateNames(const LateNames& names, std::map<uint32_t, Damage>& damage);
  // An entry of a block whose rest is damaged, whose name holds control characters, which the
  // damage may have written: kept under that name, and named as such.
  void NoteDoubtfulName(std::string_view name, Place place, bool folder);
  // Each byte that ext2 never writes as a dot, as e2fsck has it, and a number after a tilde where
  // another entry has that name: named once among the late notes.
  void IndexUnderWritableName(const LateNames::Forbidden& entry,
                              std::map<uint32_t, Damage>& damage);
  void AddName(std::u16string_view name, const ext2InodeImpl& inode);
  void RemoveName(std::u16string_view name);
  uint32_t InsertEntry(std::string_view name, const ext2InodeImpl& inode);
  BlockRef ChangeBlock(uint32_t index);

  NameIndex names_;
  std::optional<Place> parent_entry_;
  std::vector<uint16_t> room_;     // For each indexed block, the longest entry that it can take.
  std::vector<uint16_t> folders_;  // For each indexed block, the entries that it types as folders.
  // The lost part that was told how many folders it held, and its error as it was before.
  struct Counted {
    uint32_t offset;
    ErrorRef error;
  };
  std::optional<Counted> counted_;
  std::u16string text_;                // The name that IndexEntry decodes, kept for its room.
  std::map<uint32_t, Damage> damage_;  // By offset.
  // The blocks where a place names many of them at once, which no read again changes.
  std::set<uint32_t> map_notes_;
  bool size_checked_ = false;  // Whether a damaged size is among them once it is.
  // The late notes made, by their key and what they told, so that each is made once.
  std::map<std::pair<uint32_t, int>, uint32_t> late_notes_;
  std::set<uint32_t> free_block_notes_;  // The places of those of kind kOnFreeBlocks.
  uint64_t held_blocks_ = 0;             // Those that a folder of size 0 is listed by.
  bool found_noted_ = false;             // Whether the root holds its note of the inodes found.
  // The search that the root's note, or the folder of found inodes, tells of.
  uint64_t found_search_ = 0;
  bool naming_again_ = false;  // Whether a retry reads a block again, whose names then count anew.
};

}  // namespace parter_ext2
