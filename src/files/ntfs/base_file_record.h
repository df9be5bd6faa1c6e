// All FILE records of one file, in memory for as long as the file is in use.
//
// Every change runs inside Change(), and is made without regard to room. When the outermost one
// ends, what no longer fits is moved (attribute_placement.cpp) and the records are written. If it
// fails instead, the file is as it was and what it took from the volume is given back. Clusters and
// records that a change gives up are freed only after the records that named them were written.

#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>

#include "files/ntfs/attribute_list.h"
#include "runtime/base/file_request.h"

namespace ntfs {

class NTFSDriver;

class BaseFileRecord {
 public:
  enum class Store { kNow, kAtWriteBack };

  BaseFileRecord(NTFSDriver& driver, RecordSegment base);
  BaseFileRecord(const BaseFileRecord&) = delete;
  BaseFileRecord& operator=(const BaseFileRecord&) = delete;

  // Reads the records that the attribute list names. It is a step of its own because the MFT needs
  // its base record to find the others.
  void LoadExtensions();
  // Whether the list names a record for some of the file's names that is not one of its own
  // (past the MFT, another file's, or damaged): such a file is read without them, and every change
  // of it, its deletion too, is refused.
  bool LostNames() const { return !lost_segments_.empty(); }
  const std::set<uint32_t>& lost_records() const { return lost_segments_; }

  NTFSDriver& driver() const { return driver_; }
  uint32_t number() const { return number_; }
  FileReference GetFileReference() const { return base().reference(); }
  const FileRecordHeader& header() const { return base().header(); }
  bool IsDirectory() const { return (header().flags & FileRecordHeader::kDirectory) != 0; }
  // Whether the base record of a file (never a folder's) names another record as its base, though
  // it holds the file's own standard information and a name: it is read as the file's base, and
  // never changed.
  bool NamesOtherBase() const { return !header().base.IsNull(); }
  // Whether the base record was read by its update sequence's usual place, as its header describes
  // the sequence wrongly: it is never changed.
  const std::optional<MisplacedSequence>& misplaced_sequence() const {
    return base().misplaced_sequence();
  }
  size_t MaxAttributeSpace() const;

  // Entries stay where they are until one is inserted or erased, or room is made.

  // The resident attribute or the first extent; null when the file has no such attribute.
  const AttributeEntry* Find(const AttributeKey& key) const {
    const size_t slot = UnnamedSlot(key);
    if (slot < kUnnamedSlots && places_known_) return unnamed_.first[slot];
    return FindNoted(key, slot);
  }
  // How many entries hold the attribute: its extents, or 1 for a resident one.
  size_t CountEntries(const AttributeKey& key) const;
  // By VCN.
  std::vector<const AttributeEntry*> EntriesOf(const AttributeKey& key) const;
  // Each entry of every record of the file, in no set order.
  template <class Visit>
  void ForEachEntry(Visit visit) const {
    for (const auto& [number, segment] : segments_) {
      for (const AttributeEntry& entry : segment.entries) visit(entry);
    }
  }
  // In the order of their types and names.
  std::vector<AttributeKey> Keys() const;
  // Of one type, in the order of their names.
  std::vector<AttributeKey> KeysOf(AttributeType type) const;
  // Of a non-resident attribute. Whoever changes its runs extends the map or forgets it.
  ClusterMap& MapOf(const AttributeKey& key);
  // Whether the unnamed data of a user's file, which is not compressed: where such a value is
  // damaged, the rest of its bytes is still the file's, and is kept with the damage named.
  bool KeepsRestOfDamaged(const AttributeKey& key) const;
  // The same for compressed data, of which a damaged unit reads as zeros (see CompressedAttribute).
  bool KeepsRestOfDamagedUnits(const AttributeKey& key) const;
  // Throws kDamaged where the map of one of this file's attributes gives it clusters that the
  // MFT's own records take, but for a user's unnamed data, or for a file of the user those of a
  // system file that lies in place, as the boot sector or the log: reading them would give those
  // structures as its bytes, and writing them would overwrite them.
  void RequireClearOfSystemFiles(const AttributeKey& key, const ClusterMap& map);
  // Stands zeros in the map for the lost extents that start where it ends, up to `end` at most.
  void StandInForLost(const AttributeKey& key, ClusterMap& map, uint64_t end) const;
  void KeepWithout(const AttributeListEntry& listed);
  void ForgetMap(const AttributeKey& key) {
    maps_.erase(key);
    units_judged_ = {};
  }
  // What reads of the compressed unnamed data of a user's file have learned of its units, from
  // the first on (see CompressedAttribute): a file judged where it is listed and read where it is
  // copied expands each unit once. Any change of the file forgets it.
  struct UnitsJudged {
    uint64_t end = 0;  // The units before this byte are judged.
    std::vector<FileExtent> malformed;
  };
  UnitsJudged& units_judged() { return units_judged_; }
  // The runs of all attributes.
  ClusterRuns AllRuns() const;

  // The free bytes of the record that holds the entry; negative while too much is in it.
  int64_t RoomBeside(const AttributeEntry& entry) const { return SegmentOf(entry).room(); }
  // Whether the entry lies in the base record.
  bool IsInBase(const AttributeEntry& entry) const { return &SegmentOf(entry) == &base(); }
  // Whether moving the entry out of its record is worth it.
  bool IsMovable(const AttributeEntry& entry) const;

  // `store` counts only for the outermost change. What waits for WriteBack is stored in stages,
  // so that a power cut leaves a file that grew with its old size or its new one.
  void Change(const std::function<void()>& action, Store store = Store::kNow);
  void WriteBack();
  // Whether changes that are done wait for WriteBack, and whether one is being made now.
  bool HasWaitingChanges() const;
  bool InChange() const { return transaction_.has_value(); }
  // Frees the clusters and the records. Nothing may be done with the object afterwards.
  void DeleteFile();

  // The rest is for the inside of a change.

  FileRecordHeader& EditHeader() { return EditSegment(number_).header(); }
  AttributeEntry& Edit(const AttributeEntry& entry);
  void Insert(AttributeEntry entry);
  void MoveToNewRecord(std::vector<AttributeEntry> entries);
  void Erase(const AttributeEntry& entry);
  // Fewer when the volume is full. See NTFSDriver::AllocateClusters.
  ClusterRuns TakeClusters(uint64_t count, uint64_t vcn, std::optional<uint64_t> after);
  void ReleaseClusters(std::span<const ClusterRun> runs);
  // The same for clusters that the record stops naming where no value is cut short.
  void GiveUpClusters(std::span<const ClusterRun> runs);
  // Makes everything fit now, so that the change cannot fail for lack of room when it ends.
  void Settle();
  // Stores the extension records that the change adds, and a list that it moves, as they stand,
  // in a write-back of their own: a change that also names the file stores them before its names
  // go into the cache.
  void StoreNewExtensions() { StoreAhead(transaction_.value().backlog, true); }

 private:
  // What is still to be done on the volume.
  struct Backlog {
    void Add(Backlog later);

    std::set<uint32_t> segments;
    std::set<uint32_t> new_segments;  // Also among `segments`.
    std::set<uint32_t> stored;        // New ones that went to the cache as they stand.
    std::optional<Bytes> list;        // The value of a non-resident attribute list.
    bool list_moved = false;          // Into clusters that no base record on the medium names.
    bool list_stored = false;         // Went to the cache with the new records.
    ClusterRuns released_clusters;
    std::vector<uint32_t> released_records;
    bool in_stages = false;
    bool cuts_short = false;  // Extents were dropped or shortened.
  };

  struct Transaction {
    std::map<uint32_t, std::optional<RecordSegment>> originals;  // None for a new record.
    ClusterRuns taken_clusters;
    bool list_is_stale = false;
    Backlog backlog;
  };

  const RecordSegment& base() const { return *base_; }
  const RecordSegment& SegmentOf(const AttributeEntry& entry) const;
  RecordSegment& EditSegment(uint32_t number);
  void LoadExtension(const FileReference& reference);
  // Where the entries of the attributes without a name are, by their types from 0x10 to 0x100,
  // found in one pass: most look-ups are of those. Forgotten whenever an entry may move, come or
  // go.
  static constexpr size_t kUnnamedSlots = 16;
  struct Unnamed {
    std::array<const AttributeEntry*, kUnnamedSlots> first;
    std::array<uint8_t, kUnnamedSlots> entries;  // Each stops growing at its limit.
  };
  // kUnnamedSlots for a key of any other name or type.
  static size_t UnnamedSlot(const AttributeKey& key) {
    const auto code = static_cast<uint32_t>(key.type);
    return key.name.empty() && code % 0x10 == 0 && code - 0x10 <= 0xF0 ? code / 0x10 - 1
                                                                       : kUnnamedSlots;
  }
  void NotePlaces() const;
  const AttributeEntry* FindNoted(const AttributeKey& key, size_t slot) const;
  void ForgetPlaces() { places_known_ = false; }
  void RollBack() noexcept;
  void StoreBacklog(Backlog backlog);
  bool StoreAhead(Backlog& backlog, bool own_write_back);
  void StoreSegments(Backlog& backlog);

  void AddExtension(RecordSegment segment, std::vector<AttributeEntry> entries);
  bool SettleOneSegment();
  void MakeRoom(RecordSegment& segment);
  bool MoveAttributeOut(RecordSegment& segment, const AttributeEntry& entry);
  bool SplitMftData(const AttributeEntry& entry);
  void MoveTailOut(RecordSegment& segment);
  enum class ListPlace { kInPlace, kUnnamed, kBehind, kElsewhere };
  void UpdateList();
  ListPlace PlaceOfList(ConstByteSpan list);

  NTFSDriver& driver_;
  const uint32_t number_;
  RecordSegments segments_;
  // Records that the list names for some of the file's names but that are not its own: the file
  // is read without those names and never changed.
  std::set<uint32_t> lost_segments_;
  // Extents of the unnamed data that the list places in such a record, by their lowest VCN: a
  // user's file keeps its other extents, and reads these clusters as zeros.
  std::map<uint64_t, uint32_t> lost_extents_;
  // Never erased, nor moved in the map.
  const RecordSegment* base_ = nullptr;
  mutable Unnamed unnamed_{};
  mutable bool places_known_ = false;
  std::map<AttributeKey, ClusterMap> maps_;
  UnitsJudged units_judged_;
  std::optional<Transaction> transaction_;
  Backlog backlog_;
};

}  // namespace ntfs
