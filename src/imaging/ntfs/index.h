// The B-trees of directories and of the other indexes: reading, checking and renumbering them.
// Every fault is "Index corrupted".
#pragma once

#include "files/ntfs_format/name_order.h"
#include "imaging/ntfs/attribute_context.h"

namespace resizer::ntfs {

struct IndexNode {
  struct Entry {
    FileReference file;
    ConstByteSpan key;
  };
  struct Child {
    uint32_t block;
    size_t vcn_offset;  // from the node's header
  };

  bool is_leaf() const { return children.empty(); }

  std::vector<Entry> entries;
  std::vector<Child> children;
};

struct IndexShape {
  uint32_t block_sectors = 0;
  uint32_t vcns_per_block = 0;
};

struct CheckedIndexRoot {
  IndexShape shape;
  IndexNode node;
};
CheckedIndexRoot CheckIndexRoot(const Attribute& root, const Geometry& geometry);

// The name that a folder's index key holds, where it holds one whole. A name attribute's value has
// the same form.
std::optional<std::u16string> NameOfKey(ConstByteSpan key);

// The table of upper case that orders a volume's names: its own, or the standard one where that
// cannot be read, as the file roads take it. Then `damage` names the volume's table in the words
// of the file roads, unless its record cannot be read, which the walk over the records names, or
// its sectors gave a Skip's zeros, which are named with the sectors.
struct VolumeUpcase {
  UpcaseTable table;
  std::optional<std::u16string> damage;
};
VolumeUpcase LoadUpcase(const Volume& volume);

// The names that the entries of a folder's node hold, where whole and not empty.
std::vector<std::optional<std::u16string>> NamesOfEntries(const IndexNode& node);
// As the file roads read a node: the places of the named entries whose names lie out of the order
// of the others. "Index corrupted" where the rest do not lie in order either.
std::vector<size_t> EntriesOutOfOrder(std::span<const std::optional<std::u16string>> names,
                                      const UpcaseTable& upcase);

// A name as the check of entries against records compares it: one 64-bit sum of its units, which
// spares keeping every name of a volume.
uint64_t NameKey(std::u16string_view name);

// The name that the record of the file that an entry of `folder` names gives it there, where the
// record confirms the entry as a checker that rebuilds the index from the records would take it:
// a base record in use under the entry's sequence number, with a name outside the DOS name space
// whose parent is the folder and whose kind is the record's.
std::optional<std::u16string> NameFromRecord(const Volume& volume, const FileReference& file,
                                             const FileReference& folder);

// The blocks of an index whose root has children.
struct IndexAllocation {
  // Receives a checked block, without its update sequence, and the node in it.
  using Visitor = std::function<void(uint32_t number, ByteSpan block, const IndexNode& node)>;

  IndexShape shape;
  StoredRunlist runlist;
  Bitmap allocated;

  static IndexAllocation Load(AttributeContext& file, std::u16string_view name, IndexShape shape);

  // Reads, in one batch, allocated blocks from `first` on that follow each other. Returns their
  // end.
  uint64_t VisitBatch(const Volume& volume, uint64_t first, const Visitor& visit) const;
  void VisitAll(const Volume& volume, const Visitor& visit) const;
};

// Checks whole trees. The leaves of large directories are put off and then read in the order in
// which they lie, so Finish must be called.
class IndexChecker {
 public:
  using SectorsBySize = decltype(PartitionParameters::index_sectors);

  // Is told of damage in a block that was put off, with the record of its index; the check goes
  // on with the next block where it returns. Without one, the damage ends the check.
  using DamageNamer = std::function<void(const Error& error, uint32_t record)>;

  explicit IndexChecker(const Volume& volume, DamageNamer name_damage = {})
      : volume_(volume), name_damage_(std::move(name_damage)) {}

  // An entry of a folder whose key holds no whole name, or a name out of the order of the others,
  // where its file's record confirms it (see NameFromRecord): the file is kept by the record's
  // name, and the entry is named, with the record of its folder. So is one whose name is in order
  // but not the file's, where the record names the file in the folder under another name that no
  // other entry holds: the file is kept under the entry's name, as the file roads keep it. At most
  // kMostKeptEntries; any further one is damage, or left unnamed.
  struct KeptEntry {
    Processor::String text;
    uint32_t folder;
  };
  static constexpr size_t kMostKeptEntries = 64;
  const std::vector<KeptEntry>& kept_entries() const { return kept_entries_; }

  void Check(const Attribute& root, AttributeContext& file);
  void Finish();

  // Where the walk over the records tells what each holds, the entries of folders are checked
  // against it once every record is told (CheckEntriesLeadHome): an entry that leads to a record
  // that holds no file, free or another's extension, or to a file none of whose names has the
  // folder as its parent, or under a sequence number other than the record's (which grows each
  // time the record is used anew), is damage of the folder's index. A record that could not be
  // taken apart is told neither way, and its entries are left to what names it.
  // So is an entry whose record gives the file none of the entry's name, but another name in the
  // folder that the index gives an entry of its own: the record is a sibling's, whose bytes would
  // be taken for this entry's file.
  void WatchEntries() { watches_entries_ = true; }
  void NoteNoFile(uint32_t record);
  // A name of a file: the record of its folder, and the name as NameKey gives it.
  struct NameInFolder {
    uint32_t folder;
    uint64_t name;
  };
  // `directory`: whether the record says that it holds a folder.
  void NoteFile(const FileReference& record, std::span<const NameInFolder> names, bool directory);
  void CheckEntriesLeadHome();

  // Entry j: the sectors of those blocks of 2^(j + 1) sectors that hold a VCN other than 0.
  const SectorsBySize& sectors_by_size() const { return sectors_by_size_; }

 private:
  struct Leaf {
    uint32_t sector;
    uint32_t number;
    FileReference record;  // whose index it is
    bool of_folder;        // whose entries name its files
    bool of_names;         // the same, or the root's
  };

  // An entry of a folder that leads past the MFT, or whose key holds no whole name or a name out
  // of order, is damage that a listing passes over alone; here it is named, and the folder with it
  // by the caller. `block` is none for the index root, whose value `bytes` then is. The root
  // folder's entries are checked apart.
  void CheckFolderEntries(const IndexNode& node, ConstByteSpan bytes, std::optional<uint32_t> block,
                          const FileReference& folder);
  std::vector<size_t> RootOutOfOrder(const IndexNode& node);
  // LoadUpcase's, read once.
  const UpcaseTable& Upcase();

  bool PutOff(const IndexAllocation& blocks, uint32_t number, const FileReference& record,
              bool of_folder, bool of_names);
  void CountBlock(const IndexShape& shape);

  // An entry to check once every record is told, by its place: `block` is none in the root.
  struct Watched {
    uint32_t record;
    uint16_t sequence;
    bool named;  // Whether its key holds a whole name: the damage of one that does not comes first.
    bool dos;    // A DOS alias, which its long name's entry stands beside.
    bool folder_key;  // Whether its key says that it leads to a folder.
    uint64_t name;    // NameKey of it, where it is named.
    uint32_t folder;
    std::optional<uint32_t> block;
    uint32_t offset;
  };
  // `out_of_order`: the places of the entries whose names are damage, as if they held none.
  void Watch(const IndexNode& node, ConstByteSpan bytes, std::optional<uint32_t> block,
             const FileReference& folder, std::span<const size_t> out_of_order = {});
  std::optional<uint16_t> OtherSequence(const Watched& entry) const;
  bool LeadsToSibling(const Watched& entry) const;
  // What is wrong with an entry: `own` is its record's sequence number where the entry names
  // another.
  // Whether the record gives the file the entry's name in the entry's folder.
  bool NamesAsTheEntry(const Watched& entry) const;
  // Whether another file's record gives it the entry's name in the entry's folder: where the
  // folder's index holds a damaged entry, the entry leads away from that file's record, whose own
  // entry was lost with it. In a sound index it is what a rename cut short leaves where a new file
  // then took the old name, which the listing reads as the index gives it.
  bool OtherFileNamedSo(const Watched& entry);
  enum class Wrong { kLeadsAway, kSequence, kSibling, kKind, kOtherFile };
  // An entry whose file's record names it in the folder under another name only, which no other
  // entry holds: the file is kept under the entry's name, and the entry named.
  void KeepUnderTheEntrysName(const Watched& entry);
  // The name that the entry at `offset` of a block of a folder's index, or of its root, holds.
  std::optional<std::u16string> NameOfEntryAt(uint32_t folder, std::optional<uint32_t> block,
                                              uint32_t offset) const;
  static Processor::String EntryDamageText(const Watched& entry, Wrong wrong, uint16_t own);

  const Volume& volume_;
  DamageNamer name_damage_;
  bool watches_entries_ = false;
  std::vector<Watched> watched_;
  std::vector<uint32_t> no_file_;    // In the order in which they are told.
  std::vector<uint32_t> files_;      // The same.
  std::vector<uint64_t> sequences_;  // A file's record above its sequence number.
  std::vector<uint32_t> folders_;    // The records of files that say they hold a folder.
  // A file's record above its folder's, with the name that it has there: sorted, so that a
  // record's names are found together.
  std::vector<std::pair<uint64_t, uint64_t>> names_in_folders_;
  std::vector<uint64_t> index_names_;  // FolderNameKey of each named entry of a folder's index.
  // FolderNameKey of each name of a file, with its record, sorted; made only where needed.
  std::vector<std::pair<uint64_t, uint32_t>> names_by_folder_;
  // The record of the folder of each entry that holds no whole name, or one out of order.
  std::vector<uint32_t> damaged_folders_;
  std::vector<Leaf> leaves_;
  std::vector<KeptEntry> kept_entries_;
  std::optional<UpcaseTable> upcase_;
  SectorsBySize sectors_by_size_{};
};

// For another cluster size, at which a block takes `vcns_per_block` numbers.
Bytes RenumberIndexRoot(const Attribute& root, const Geometry& old_geometry,
                        uint32_t vcns_per_block);
void RenumberIndexBlocks(Volume& volume, const IndexAllocation& blocks, uint32_t vcns_per_block);

}  // namespace resizer::ntfs
