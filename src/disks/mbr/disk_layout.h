// The MBR tables of one disk in memory: every data partition, extended partition and EBR link as a
// record, sorted by start, with the MBR itself (the root) first. Changes only mark the tables they
// touch; Commit writes the marked ones.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "disks/mbr/mbr_table.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk::Mbr {

class DiskLayout;

// One table entry. A record of extended type also stands for the table at its start.
class Partition {
 public:
  Partition() = default;
  // Decoded from a table; start, table sector and chain base are the caller's.
  Partition(const DiskLayout& layout, const Entry& entry, uint8_t saved_byte);
  // A fresh entry of `size` sectors from `start`, not yet placed.
  Partition(const DiskLayout& layout, uint64_t start, uint64_t size);
  // A free region: no owner and type 0.
  static Partition FreeRegion(uint64_t start, uint64_t size);

  const Entry& entry() const { return entry_; }
  uint64_t start() const { return start_; }
  uint64_t size() const { return entry_.count; }
  uint64_t end() const { return start_ + size(); }  // One past the last sector.
  uint64_t table_sector() const { return table_sector_; }
  bool in_mbr() const { return in_mbr_; }
  uint64_t chain_base() const { return chain_base_; }
  int slot() const { return slot_; }
  bool table_changed() const { return table_changed_; }
  EbrState state() const { return state_; }
  HiddenMode hidden_mode() const { return mode_; }
  uint32_t type() const { return type_; }
  bool record_valid() const { return record_valid_; }
  const std::optional<TableTail>& tail() const { return tail_; }
  bool IsFreeRegion() const { return !owned_ && type_ == 0; }
  // Of extended type and not the MBR: a primary extended partition or an EBR link.
  bool IsTable() const { return IsExtendedType(type_) && start_ != 0; }

  void SetType(uint32_t type);
  void SetHiddenMode(HiddenMode mode);
  void SetStart(uint64_t start);
  void SetSize(uint64_t count);
  void SetInMbr(bool in_mbr);
  void SetBase(uint64_t base);
  void SetStartField(uint64_t value) { entry_.start = static_cast<uint32_t>(value); }
  void SetStatus(uint8_t status) { entry_.status = status; }
  void SetTableSector(uint64_t sector) { table_sector_ = sector; }
  void SetChainBase(uint64_t base) { chain_base_ = base; }
  void SetSlot(int slot) { slot_ = slot; }
  void Mark() { table_changed_ = true; }
  void Unmark() { table_changed_ = false; }
  void NewTail() { tail_ = TableTail::Empty(); }

  // The table that this record heads.
  void ReadTableSector(DiskLayout& layout);
  void WriteTableSector(DiskLayout& layout);
  void PutEntry(Partition& entry, int slot);
  void ClearSlot(int slot);
  TableTail& Tail();

 private:
  friend class DiskLayout;

  void ApplyForm();
  void UpdateChs();
  void UpdateHiddenRecord(int slot, uint8_t saved);
  void ComputeState();

  Entry entry_{};
  uint64_t start_ = 0;
  uint64_t table_sector_ = 0;
  bool in_mbr_ = false;
  uint64_t chain_base_ = 0;
  int slot_ = -1;
  bool table_changed_ = false;
  EbrState state_ = EbrState::EbrNormal;
  HiddenMode mode_ = HiddenMode::Visible;
  uint32_t type_ = 0;
  bool record_valid_ = false;
  std::optional<TableTail> tail_;
  bool owned_ = false;
  ChsAddress geometry_{};
  uint64_t chs_reach_ = 0;
};

// The developers' trace of a load that failed for a reason other than the table's own: the user is
// told of the disk by its table's fault line.
inline constexpr char kLoadFailureTrace[] = "Error while working mbr driver";

class DiskLayout {
 public:
  static constexpr size_t kMaxTables = 16384;  // A chain is read up to so many tables.

  explicit DiskLayout(SimpleDisk& disk) : disk_(&disk) {}

  SimpleDisk& disk() const { return *disk_; }
  const std::vector<Partition>& partitions() const { return partitions_; }
  const Bytes& image() const { return image_; }

  void CreateEmptyTable();
  // Reads the disk; a damaged table is returned, never thrown.
  ErrorRef Load();
  void ReadSectorZero();
  ErrorRef ReadSectors(uint64_t first, ByteSpan buffer);
  ErrorRef WriteSectors(uint64_t first, ConstByteSpan buffer);
  // Writes the marked tables, then a marked sector-0 image. Failures are thrown.
  ErrorRef Commit();
  // Sector 0 becomes zeros at the next Commit.
  void ZeroImage();
  // Nothing stays marked for writing.
  void ForgetChanges();

  // Walks the tables from sector 0, breadth first; records heading tables come out too when asked.
  std::vector<Partition> WalkChain(bool yield_tables);

  // The data partitions and the free regions between them, by start.
  std::vector<Partition> ListRegions() const;
  const Partition& CreateAt(uint64_t start, uint64_t size, bool primary, uint32_t type, bool align);
  const Partition& CreatePrimary(uint64_t start, uint64_t size, uint32_t type, bool align);
  const Partition& CreateLogical(uint64_t start, uint64_t size, uint32_t type, bool align);
  bool DeleteAndRepair(uint64_t start);
  Partition MoveAt(uint64_t start, uint64_t& new_start, uint64_t& new_size);
  // Changes the count of the entry in place; the start, the EBR and the status byte stay.
  void ResizeAt(uint64_t start, uint64_t new_size);
  const Partition& SetTypeAt(uint64_t start, uint32_t type);
  Partition SetHiddenAt(uint64_t start, HiddenMode mode);
  Partition SetPrimaryAt(uint64_t start, bool primary);
  void Repair();

 private:
  friend class Partition;

  size_t FindByStart(uint64_t sector) const;  // An index past the end when none.
  size_t FindDataAt(uint64_t start) const;
  size_t RequireDataAt(uint64_t start) const;
  size_t FindParent(size_t index) const;
  size_t FindChainHead(size_t index) const;
  void PutIntoParent(size_t index);
  uint64_t ExtentEnd(size_t table_index) const;
  void Rebase(size_t from, uint64_t new_base);
  size_t Insert(Partition record);
  Partition MakeLogicalEntry(uint64_t ebr, uint64_t size, uint32_t type, uint64_t base) const;
  size_t InsertEbr(uint64_t start, uint64_t size, size_t parent, std::optional<size_t> next);
  void MoveTableStart(size_t index, uint64_t new_start);
  void CheckRegion(uint64_t start, uint64_t last) const;
  void CheckNoStranger(uint64_t from, uint64_t to, uint64_t chain_base) const;
  uint64_t Round(int mode, uint64_t sector) const;
  bool TryRound(int mode, uint64_t& sector) const;
  Partition MakeRoot() const;

  SimpleDisk* disk_;
  Bytes image_ = Bytes(kSectorSize);
  std::vector<Partition> partitions_;
  bool image_changed_ = false;
};

}  // namespace Fdisk::Mbr
