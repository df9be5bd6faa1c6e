// The slots of one FAT directory, held in the cache, with an index that makes finding a name or a
// free place independent of the directory's size. An entry is known by the slot of its short name.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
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
  // read holds no entries: the listing names it in their place, and goes on with the next one. So
  // does a cluster whose read gave zeros of a Skip in place of sectors, which would read as the
  // folder's end.
  EntryTable(BlockCache& cache, const Geometry& geometry, Table& table, Cluster first_cluster);

  // The block that could not be read, by which a listing names the place of its entries.
  struct Unread {
    std::u16string name;
    ErrorRef error;
    uint64_t sector = 0;  // Its first.
    // It reads now, and its entries are the table's: an iterator that stood on it keeps it, and
    // fails there once more with `read_again`, ListingError::kPlaceRead.
    bool healed = false;
    ErrorRef read_again;
  };
  // What the block of `slot` lost, where it could not be read.
  const Unread* UnreadAt(Slot slot) const;
  // Reads the blocks that could not be read again, as a new listing and a look-up that would
  // miss do: the medium may have been mended, and what they hold was there all along.
  // Whether some block reads now.
  bool ReadUnreadAgain() const;
  // Blocks are the clusters of the chain, or the sectors of the fixed root.
  Slot slots_per_block() const { return slots_per_block_; }
  size_t block_count() const { return blocks_.size(); }
  // The first slot of the block after that of `slot`.
  Slot NextBlockStart(Slot slot) const { return (slot / slots_per_block_ + 1) * slots_per_block_; }
  bool IsBlockStart(Slot slot) const { return slot % slots_per_block_ == 0; }

  // The last cluster of the directory's chain; 0 for the fixed root of FAT12/16.
  Cluster last_cluster() const { return last_cluster_; }
  // The slot of the end mark, or the number of slots when the directory is full.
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

  // The block's bytes; kRead where they could not be read whole.
  BlockRef FetchRead(uint64_t first_sector, uint32_t sector_count) const;
  void BuildIndex() const;
  bool HasUnread() const;
  std::optional<Slot> FindListedEntry(std::u16string_view name) const;
  std::optional<Slot> FindOrRefuse(const std::function<std::optional<Slot>()>& find) const;
  void Index() const;
  void AddNames(Slot slot) const;
  void AddToIndex(Slot slot);
  void RemoveFromIndex(Slot slot);
  Slot FindRoom(Slot count) const;
  void GrowTo(Slot count);

  // A directory that lost entries takes no new names, which may be among those lost.
  void RefuseIfDamaged() const;

  BlockCache& cache_;
  const Geometry& geometry_;
  Table& table_;
  mutable std::vector<BlockRef> blocks_;  // Those that could not be read are read again.
  Slot slots_per_block_ = 0;
  Cluster last_cluster_ = 0;

  // A damaged directory may hold a name twice; the earlier entry is found.
  mutable std::set<std::pair<ShortName, Slot>> by_short_name_;
  // By the hash of the name in upper case, which a lookup compares with the entry's.
  mutable std::set<std::pair<uint64_t, Slot>> by_folded_name_;
  mutable bool indexed_ = false;
  mutable std::set<Slot> deleted_;
  mutable Slot end_ = 0;
  mutable std::map<size_t, Unread> unread_;  // By the block's index.
};

}  // namespace fat
