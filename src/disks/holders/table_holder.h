// A partition-table sector in the tree of a disk. Each used entry owns the holder that it
// describes: a partition, or the table of the next extended boot record.
#pragma once

#include <array>
#include <memory>

#include "disks/holders/holder.h"
#include "disks/holders/table_sector.h"
#include "runtime/base/error.h"

namespace disks {

// Why the reader gave a used entry no holder, or only a cut one. Such an entry stays in its table
// as it was read.
enum class EntryFault : uint8_t {
  kNone,
  kPastDiskEnd,      // What it names ends behind the disk's last sector.
  kCutAtDiskEnd,     // A partition that ends behind the disk's last sector: its holder stops there.
  kOutsideExtended,  // A link to a table outside the extended partition of its chain.
  kLoop,             // A link to a table that the chain has already read.
  kTooLong,          // A link behind the most tables that a disk may have.
};

struct TableEntry {
  PartitionEntry stored{};  // With its real type, even where the disk hides it.
  EntryHiding hiding = EntryHiding::kVisible;
  std::unique_ptr<holder> child;
  EntryFault fault = EntryFault::kNone;
  uint64_t named_sector = 0;  // Of a faulty entry: the first sector that it names.

  // Null when the entry describes something else.
  table_holder* Table() const;
  holder* Partition() const;
};

class table_holder : public holder {
 public:
  // Put links it into a parent.
  table_holder(stddisk* disk, uint32_t sector) : holder(disk, sector, 1) {}
  // Destroys the tables behind it one after another: a chain may be thousands of tables deep.
  ~table_holder() override;

  bool IsFree() const override { return false; }
  bool IsTable() const override { return true; }
  bool IsTypePresent() const override { return true; }
  uint32_t Number(uint32_t scheme) const override;

  // Whether the entries say what the sector says: it was read, or made in memory.
  bool IsValid() const { return valid_; }
  void MarkValid() override { valid_ = true; }
  // The table differs from its sector; the next write of the disk's tables stores it.
  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }

  std::array<TableEntry, kTableEntries>& Entries() { return entries_; }
  const std::array<TableEntry, kTableEntries>& Entries() const { return entries_; }
  // Replaces an entry, and tells its holder where it now hangs.
  void Put(uint8_t index, TableEntry entry);
  // Leaves the entry empty.
  TableEntry Take(uint8_t index) { return std::exchange(entries_[index], {}); }

  // Empties an entry by shifting its neighbours towards the nearest empty one, a lower one first.
  // False when the table is full.
  bool MakeRoom(uint8_t index);

  // Why the table's sector could not be read, while `errors` holds kReadFailed.
  ErrorRef read_error;

 private:
  bool valid_ = false;
  bool dirty_ = false;
  std::array<TableEntry, kTableEntries> entries_;
};

}  // namespace disks
