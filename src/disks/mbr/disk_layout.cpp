/*
 * Reads the partition tables of an MBR disk into one list of records, edits them in memory and
 * writes back the tables that changed. Load checks sector 0, walks from its table down the chain
 * of extended partitions and sorts by start, which puts the root record, standing for sector 0, at
 * the front, where Commit looks for it. Table edits go through PutEntry, ClearSlot and SetBase,
 * which mark the record that holds the table; Commit writes the marked records and flushes the
 * disk. image_ keeps a copy of sector 0, which supplies the bytes before the table and the former
 * extent of the extended partition.
 */
#include "disks/mbr/disk_layout.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "disks/holders/chs.h"
#include "disks/holders/whole_disk_volume.h"
#include "framework/text/trace.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::Mbr {

namespace {

// Data entries fill the slots from the first, links from the second.
int FindFreeSlot(const TableTail& tail, bool data) {
  static constexpr int kDataOrder[] = {0, 1, 2, 3};
  // A link takes slot 0 only when the other three are in use.
  static constexpr int kLinkOrder[] = {1, 2, 3, 0};
  for (const int slot : data ? kDataOrder : kLinkOrder) {
    if (tail.entries[slot].IsFree()) return slot;
  }
  return -1;
}

std::optional<uint64_t> RoundSector(int mode, uint64_t sector, const ChsAddress& geometry) {
  // Without a usable geometry there is nothing to round to; ComputeState then keeps its position
  // as it was.
  if (geometry.sector == 0) return std::nullopt;
  return disks::RoundPosition(static_cast<disks::Rounding>(mode), sector, geometry);
}

}  // namespace

// Records

Partition::Partition(const DiskLayout& layout, const Entry& entry, uint8_t saved_byte)
    : entry_(entry),
      slot_(0),
      owned_(true),
      geometry_(layout.disk().geometry()),
      chs_reach_(ChsReach(geometry_)) {
  // start_ is left to the caller, since entry.start counts from a base that WalkChain works out.
  const DecodedType decoded = DecodeType(entry.type, saved_byte);
  type_ = decoded.type;
  mode_ = decoded.mode;
}

Partition::Partition(const DiskLayout& layout, uint64_t start, uint64_t size)
    : start_(start),
      owned_(true),
      geometry_(layout.disk().geometry()),
      chs_reach_(ChsReach(geometry_)) {
  // The entry takes the low 32 bits of both values, while start_ keeps the full start.
  entry_.start = static_cast<uint32_t>(start);
  entry_.count = static_cast<uint32_t>(size);
  UpdateChs();
}

Partition Partition::FreeRegion(uint64_t start, uint64_t size) {
  Partition region;
  region.start_ = start;
  region.entry_.count = static_cast<uint32_t>(size);
  return region;
}

void Partition::SetType(uint32_t type) {
  if (type > 0xFF) throw Error(ErrorCode::kBadType);
  type_ = type;
  entry_.type = TypeByteFor(type_, mode_);
  // May turn the type just set into its other form: 0x0B on an MBR entry that ends beyond CHS
  // reach becomes 0x0C.
  ApplyForm();
}

void Partition::SetHiddenMode(HiddenMode mode) {
  if (table_sector_ == 0 && !record_valid_) throw Error(ErrorCode::kHiddenRefused);
  mode_ = mode;
  entry_.type = TypeByteFor(type_, mode_);
}

void Partition::SetStart(uint64_t start) {
  start_ = start;
  UpdateChs();
  ApplyForm();
}

void Partition::SetSize(uint64_t count) {
  entry_.count = static_cast<uint32_t>(count);
  UpdateChs();
  ApplyForm();
}

void Partition::SetInMbr(bool in_mbr) {
  in_mbr_ = in_mbr;
  ApplyForm();
}

void Partition::SetBase(uint64_t base) {
  const uint64_t old_base = chain_base_;
  chain_base_ = base;
  // The first table of a chain is its own base, and its entry holds the absolute start; the entry
  // of a later table holds the distance from the base.
  if (IsExtendedType(entry_.type)) {
    in_mbr_ = start_ == base;
    SetStartField(in_mbr_ ? base : start_ - base);
    ApplyForm();
  }
  // Links count from the base, so they shift against its move and still name the same sectors:
  // when the base goes from 2048 to 1024, a link of 5000 becomes 6024, and both mean sector 7048.
  // A base that moves up works too, because the 32-bit sum wraps. Data entries count from their
  // own table and stay.
  if (tail_) {
    for (Entry& entry : tail_->entries) {
      if (IsExtendedType(entry.type)) entry.start += static_cast<uint32_t>(old_base - base);
    }
    Mark();
  }
}

// An entry of the MBR that ends beyond CHS reach takes the LBA form of its type; every other entry
// the CHS form.
void Partition::ApplyForm() {
  if (!owned_) return;
  // An empty record is taken to end where it starts, as size() - 1 would wrap.
  const uint64_t last = start_ + (size() == 0 ? 0 : size() - 1);
  const bool lba = in_mbr_ && last > chs_reach_;
  uint32_t form = type_;
  if (lba) {
    if (type_ == 0x05) form = 0x0F;
    if (type_ == 0x0B) form = 0x0C;
    if (type_ == 0x04) form = 0x0E;
  } else {
    if (type_ == 0x0E) form = 0x04;
    if (type_ == 0x0F) form = 0x05;
    if (type_ == 0x0C) form = 0x0B;
  }
  if (form != type_) {
    type_ = form;
    entry_.type = TypeByteFor(type_, mode_);
  }
}

void Partition::UpdateChs() {
  if (!owned_ || geometry_.sector == 0) return;
  EncodeChs(entry_.first_chs, start_, geometry_);
  EncodeChs(entry_.last_chs, start_ + (size() == 0 ? 0 : size() - 1), geometry_);
}

TableTail& Partition::Tail() {
  // A record without a table gets a new one on first use, so PutEntry works on a fresh extended
  // partition too.
  if (!tail_) NewTail();
  return *tail_;
}

// Sector 0 may hold another system's boot code where the record stands: only a valid or blank
// record is ours to rewrite there.
void Partition::UpdateHiddenRecord(int slot, uint8_t saved) {
  HiddenRecord& record = Tail().hidden;
  if (start_ == 0 && !record.IsValid() && !record.IsBlank()) return;
  record.saved_types[slot] = saved;
  record.Seal();
}

void Partition::ComputeState() {
  if (start_ == 0 || !tail_) {
    state_ = EbrState::EbrNormal;
    return;
  }
  uint64_t position = start_ + 1;
  position = RoundSector(0, position, geometry_).value_or(position);
  position = RoundSector(4, position, geometry_).value_or(position);
  // How far rounding moved the sector behind the table; 0 when the geometry is unusable.
  const uint64_t threshold = position - (start_ + 1);
  int count = 0;
  bool detached = true;
  for (const Entry& entry : tail_->entries) {
    if (entry.IsFree()) continue;
    if (IsExtendedType(entry.type)) {
      ++count;
    } else {
      count = 2;
      if (entry.start < threshold) detached = false;
    }
  }
  // A link adds one and a data entry sets the count to two, so fewer than two means no data and at
  // most one link. Detached needs each data entry to start at or beyond the threshold; a single
  // one below it makes the table normal. Two links without data come out detached.
  if (count < 2) {
    state_ = EbrState::EbrEmpty;
  } else {
    state_ = detached ? EbrState::EbrDetached : EbrState::EbrNormal;
  }
}

void Partition::ReadTableSector(DiskLayout& layout) {
  AlignedBuffer sector(kSectorSize);
  // A table beyond the last sector is refused without a read, under the same outer code as a
  // failed read.
  if (start_ > layout.disk().last_sector()) {
    throw Common::Error(
        make_error(ErrorCode::kTableTransfer).CausedBy(make_error(DeviceError::kOutsideDevice)));
  }
  if (ErrorRef error = layout.ReadSectors(start_, sector.span())) {
    throw Common::Error(make_error(ErrorCode::kTableTransfer).CausedBy(error));
  }
  tail_ = LoadRecord<TableTail>(sector.span(), kTailOffset);
  if (tail_->signature != TableTail::kSignature) {
    // Dropped so that the record does not keep a table from an unsigned sector.
    tail_.reset();
    throw Error(ErrorCode::kTableUnsigned);
  }
  record_valid_ = tail_->hidden.IsValid();
  ComputeState();
}

void Partition::WriteTableSector(DiskLayout& layout) {
  AlignedBuffer sector(kSectorSize);
  // The bytes before the table in sector 0 are not part of the tail, so they come from the image;
  // without this the write would lose them.
  if (start_ == 0) std::copy_n(layout.image_.begin(), kTailOffset, sector.begin());
  StoreRecord(sector.span(), kTailOffset, Tail());
  if (ErrorRef error = layout.WriteSectors(start_, sector.span())) {
    throw Common::Error(make_error(ErrorCode::kTableTransfer).CausedBy(error));
  }
  // Reached only after a successful write, so a table that failed keeps its mark and is tried
  // again by the next commit.
  Unmark();
}

void Partition::PutEntry(Partition& entry, int slot) {
  TableTail& tail = Tail();
  // A slot outside 0 to 3 asks for a free one, and type 0 is then placed like a link. A slot
  // within range is overwritten, even if in use.
  if (slot < 0 || slot > 3) {
    slot = FindFreeSlot(tail, entry.type_ != 0 && !IsExtendedType(entry.type_));
    if (slot < 0) throw Error(ErrorCode::kTableFull);
  }
  // The table gets a copy: changing the record afterwards does not change the table.
  tail.entries[slot] = entry.entry_;
  entry.slot_ = slot;
  UpdateHiddenRecord(slot, SavedByteFor(entry.type_, entry.mode_));
  entry.table_sector_ = start_;
  ComputeState();
  Mark();
}

void Partition::ClearSlot(int slot) {
  if (slot < 0 || slot > 3) return;
  Tail().entries[slot] = Entry{};
  UpdateHiddenRecord(slot, 0);
  ComputeState();
  Mark();
}

// The layout

Partition DiskLayout::MakeRoot() const {
  // Sector 0 is treated as an extended partition over the disk, so its table is read, edited and
  // written by the same methods as those of the chain.
  Partition root(*this, 0, static_cast<uint32_t>(disk_->last_sector()));
  root.SetInMbr(true);
  root.SetType(kPlainExtended);
  return root;
}

void DiskLayout::CreateEmptyTable() {
  image_.assign(kSectorSize, 0);
  image_[0x1FE] = 0x55;
  image_[0x1FF] = 0xAA;
  partitions_.clear();
  partitions_.push_back(MakeRoot());
}

ErrorRef DiskLayout::ReadSectors(uint64_t first, ByteSpan buffer) {
  return disk_->Read(first, buffer);
}

ErrorRef DiskLayout::WriteSectors(uint64_t first, ConstByteSpan buffer) {
  ErrorRef error = disk_->Write(first, buffer);
  // The table on disk now matches, and clearing the flag keeps Commit from writing sector 0 twice.
  // Copying the tail is enough, since WriteTableSector and Commit take the bytes before it from
  // image_ anyway.
  if (!error && first == 0 && buffer.size() >= kSectorSize) {
    std::copy(buffer.begin() + kTailOffset, buffer.begin() + kSectorSize,
              image_.begin() + kTailOffset);
    image_changed_ = false;
  }
  return error;
}

void DiskLayout::ReadSectorZero() {
  // Pending changes to the image are given up even if the read below fails.
  image_changed_ = false;
  AlignedBuffer sector(kSectorSize);
  if (ErrorRef error = ReadSectors(0, sector.span())) {
    throw Common::Error(make_error(ErrorCode::kSectorZeroTransfer).CausedBy(error));
  }
  image_.assign(sector.begin(), sector.end());
  if (image_[0x1FE] != 0x55 || image_[0x1FF] != 0xAA) throw Error(ErrorCode::kSectorZeroUnsigned);
  // The boot sector of a volume that fills the disk ends in the same word, but is no table.
  disks::TableSector table;
  std::memcpy(&table, image_.data(), sizeof(table));
  if (disks::HoldsWholeDiskVolume(*disk_, table)) throw Error(ErrorCode::kSectorZeroUnsigned);
}

std::vector<Partition> DiskLayout::WalkChain(bool yield_tables) {
  std::vector<Partition> result;
  std::deque<Partition> queue;
  std::set<uint32_t> seen{0};               // Nothing but the MBR starts at sector 0.
  std::map<uint64_t, uint64_t> chain_ends;  // By chain base: the end of its extended partition.
  size_t tables = 0;

  // Queues the entries of the table that `table` heads.
  const auto parse = [&](const Partition& table, uint64_t a, uint64_t b, bool in_mbr) {
    // a is the start field of the table's own entry and b the base of its chain. Take an extended
    // partition at 2048 whose table links to 10240: the link means 2048 + 10240 = 12288. That
    // second table is parsed with a = 10240 and b = 2048, so its data entry of 63 starts at 12288
    // + 63 = 12351. In the first table a already is absolute, hence no b.
    const uint64_t data_base = in_mbr ? a : a + b;
    for (int slot = 0; slot < 4; ++slot) {
      const Entry& entry = table.tail()->entries[slot];
      const uint8_t saved = table.record_valid() ? table.tail()->hidden.saved_types[slot] : 0;
      Partition record(*this, entry, saved);
      record.SetSlot(slot);
      // Judged by the decoded type, not by the raw byte of the entry.
      if (record.type() == 0) continue;
      record.in_mbr_ = a == 0;
      record.table_sector_ = table.start();
      if (IsExtendedType(record.type())) {
        record.start_ = static_cast<uint32_t>(b + entry.start);
        record.chain_base_ = record.in_mbr_ ? entry.start.value() : b;
      } else {
        record.start_ = static_cast<uint32_t>(entry.start + data_base);
        record.chain_base_ = record.in_mbr_ ? 0 : b;
      }
      const bool is_table = IsExtendedType(record.type());
      // A chain ends at a link that leaves its extended partition, or behind the most tables.
      if (is_table && !record.in_mbr_ &&
          (record.start_ < b || record.start_ >= chain_ends[b] || tables >= kMaxTables)) {
        continue;
      }
      // A start sector is taken once, which ends chains that loop back. It also drops a link of 0,
      // which would lead to the chain's first table again.
      if (!seen.insert(static_cast<uint32_t>(record.start_)).second) continue;
      if (is_table) {
        if (record.in_mbr_) chain_ends[record.start_] = record.start_ + entry.count;
        ++tables;
        // Read before it is queued, because parse needs its entries later. A table that cannot be
        // read ends the whole walk with its error.
        record.ReadTableSector(*this);
      }
      queue.push_back(std::move(record));
    }
  };

  Partition root = MakeRoot();
  try {
    root.ReadTableSector(*this);
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kTableTransfer) || error.Is(ErrorCode::kTableUnsigned)) {
      throw Error(make_error(ErrorCode::kSectorZeroUnsigned).CausedBy(error));
    }
    throw;
  }
  parse(root, 0, 0, false);
  if (yield_tables) result.push_back(std::move(root));
  while (!queue.empty()) {
    Partition record = std::move(queue.front());
    queue.pop_front();
    const bool table = IsExtendedType(record.type());
    // Has to come before the move below, since parse still reads the record's table.
    if (table) parse(record, record.entry().start, record.chain_base(), record.in_mbr());
    if (!table || yield_tables) result.push_back(std::move(record));
  }
  return result;
}

ErrorRef DiskLayout::Load() {
  try {
    ReadSectorZero();
    // If the walk throws, the list stays empty; a failure in sector 0 comes earlier and leaves the
    // former list.
    partitions_.clear();
    partitions_ = WalkChain(true);
    std::stable_sort(partitions_.begin(), partitions_.end(),
                     [](const Partition& a, const Partition& b) { return a.start() < b.start(); });
    Repair();
  } catch (const Error& error) {
    return error;
  } catch (const Common::Error& error) {
    Processor::trace_message(4, 0, static_cast<int>(error.Code()), kLoadFailureTrace);
    return error;
  }
  return NoError;
}

namespace {

// The first and the end sector of the extended partition that sector 0 names.
std::optional<std::pair<uint64_t, uint64_t>> ExtendedOf(const TableTail& tail) {
  // The first extended entry in slot order counts. The end is one past the last sector: start 2048
  // and count 1000 give 3048.
  for (const Entry& entry : tail.entries) {
    if (IsExtendedType(entry.type)) {
      return std::pair<uint64_t, uint64_t>{entry.start, uint64_t{entry.start} + entry.count};
    }
  }
  return std::nullopt;
}

}  // namespace

// A table goes out before the table that links to it, sector 0 last, so that a write that fails,
// or a program that ends on the way, never leaves a link to a table that is not on the disk yet:
// the disk keeps a chain that reads, the old one or the new. An extended partition that only
// grows from the same first table is the exception: it grows first, so that a link to a new
// logical partition never lies outside it. What was written reaches the medium before the commit
// succeeds.
ErrorRef DiskLayout::Commit() {
  // Which table holds the entry of each table but sector 0.
  std::map<uint64_t, uint64_t> linked_from;
  for (const Partition& record : partitions_) {
    if (record.start() != 0 && IsExtendedType(record.type())) {
      linked_from[record.start()] = record.table_sector();
    }
  }
  const auto depth = [&](uint64_t table) {
    size_t links = 0;
    // With sector 0 linking to 2048 and that to 12288, the depths are 0, 1 and 2, so 12288 is
    // written first. The bound on links ends the loop even if the records link in a circle.
    while (table != 0 && links <= linked_from.size()) {
      const auto link = linked_from.find(table);
      if (link == linked_from.end()) break;
      table = link->second;
      ++links;
    }
    return links;
  };
  bool grows_first = false;
  if (partitions_.front().table_changed() && partitions_.front().tail()) {
    // The image still has the former table, the root record the new one. An extent of 2048 to
    // 10000 that becomes 2048 to 20000 grows first; one that shrinks or starts elsewhere waits
    // until the other tables are out.
    const auto before = ExtendedOf(LoadRecord<TableTail>(image_, kTailOffset));
    const auto after = ExtendedOf(*partitions_.front().tail());
    grows_first =
        before && after && after->first == before->first && after->second >= before->second;
  }
  std::vector<Partition*> tables;
  for (Partition& record : partitions_) {
    if (record.table_changed()) tables.push_back(&record);
  }
  std::ranges::stable_sort(tables, std::greater{}, [&](const Partition* record) {
    return record->start() == 0 && grows_first ? SIZE_MAX : depth(record->start());
  });
  bool written = false;
  for (Partition* record : tables) {
    // A failure is thrown from here: tables already written have lost their mark, the rest keep
    // it.
    record->WriteTableSector(*this);
    written = true;
  }
  // A table write to sector 0 has cleared the flag, so this write is for an image changed by
  // itself, as by ZeroImage.
  if (image_changed_) {
    if (ErrorRef error = WriteSectors(0, image_)) {
      throw Common::Error(make_error(ErrorCode::kSectorZeroTransfer).CausedBy(error));
    }
    written = true;
  }
  if (written) {
    if (ErrorRef error = disk_->Flush()) {
      throw Common::Error(make_error(ErrorCode::kTableTransfer).CausedBy(error));
    }
  }
  return NoError;
}

void DiskLayout::ZeroImage() {
  image_.assign(kSectorSize, 0);
  image_changed_ = true;
  // A marked record would make Commit write its table again, and the root's would put one back
  // into the blank sector 0.
  for (Partition& record : partitions_) record.Unmark();
}

void DiskLayout::ForgetChanges() {
  // Only the marks go: edited records and the image keep their contents.
  for (Partition& record : partitions_) record.Unmark();
  image_changed_ = false;
}

}  // namespace Fdisk::Mbr
