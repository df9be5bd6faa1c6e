#include "disks/holders/table_io.h"

#include <algorithm>
#include <set>
#include <span>

#include "disks/holders/entry_walk.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/orphan_gpt.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_holder.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/whole_disk_volume.h"
#include "runtime/base/arithmetic.h"

namespace disks {
namespace {

using Fdisk::IoCode;
using namespace partition_type;

uint8_t UnsupportedTypeIn(const std::optional<TableSector>& sector) {
  if (!sector || !HoldsPartitionTable(*sector)) return 0;
  for (const PartitionEntry& entry : sector->entries) {
    if (IsUnsupportedPartitioningType(entry.type)) return entry.type;
  }
  return 0;
}

TableEntry RevealEntry(const PartitionEntry& stored, uint8_t saved_type) {
  TableEntry entry{.stored = stored};
  if (IsHiddenByExtension(stored, saved_type)) {
    entry.stored.type = saved_type;
    entry.hiding = stored.IsUsed() ? EntryHiding::kByType : EntryHiding::kBlanked;
  } else if ((stored.type & kHiddenBit) != 0 && IsHideableType(stored.type & ~kHiddenBit)) {
    entry.stored.type &= ~kHiddenBit;
    entry.hiding = EntryHiding::kByType;
  }
  return entry;
}

// Returns the type that the extension block must keep for the entry, or 0.
uint8_t ConcealEntry(PartitionEntry& entry, EntryHiding hiding, bool has_extension) {
  if (hiding == EntryHiding::kVisible || !entry.IsUsed()) return 0;
  if (hiding == EntryHiding::kByType && IsHideableType(entry.type)) {
    entry.type |= kHiddenBit;
    return 0;
  }
  if (!has_extension) return 0;
  return std::exchange(entry.type, hiding == EntryHiding::kByType ? kHiddenByExtension : kUnused);
}

// Reads the MBR and every chain of EBRs behind it. A disk says what it likes, so each table is
// read once at most, a chain's links stay inside its extended partition and the disk, and a chain
// has at most kMostTables tables: a link that breaks one of these rules ends its chain there, and
// its entry keeps the fault. The chains are walked depth first, in entry order, without recursion.
class ChainReader {
 public:
  explicit ChainReader(stddisk& disk) : disk_(disk) {}

  StoredTables Read() {
    StoredTables tables{.root = std::make_unique<table_holder>(&disk_, 0)};
    table_holder& root = *tables.root;
    const bool supported = DetermineUnsupported(disk_) == 0;
    const std::optional<TableSector> sector = Load(root);
    if (!sector) return tables;
    // Its sector 0 is the boot sector of the volume that fills it, whatever its entries seem to
    // say.
    if (disk_.GetUnsupported() == kWholeDiskVolume) return tables;

    const bool held_a_table = disk_.SectorZeroHeldATable() && sector->magic == TableSector::kMagic;
    if (!held_a_table && !HoldsPartitionTableOn(disk_, *sector)) {
      // A blank disk is ready to be partitioned.
      root.errors |= StructError::kNoSignature;
      root.MarkValid();
      return tables;
    }
    tables.nt_signature = sector->disk_signature;
    if (supported) {
      tables.extension = ParseMbrExtension(*sector, disk_.geometry());
      TakeEntries(root, *sector);
      ReadChains(root);
    }
    return tables;
  }

 private:
  // The sectors in which one chain's tables may lie.
  struct Extent {
    uint64_t begin = 0;
    uint64_t end = 0;
  };

  // A table whose entries are still to be placed.
  struct Frame {
    table_holder* table;
    uint32_t link_base;  // The sector from which the table's links count.
    Extent chain;
  };

  std::optional<TableSector> Load(table_holder& table) {
    TableSector sector;
    if (ErrorRef error = LoadTableSector(disk_, table.Begin(), sector)) {
      table.errors |= StructError::kReadFailed;
      table.read_error = std::move(error);
      return std::nullopt;
    }
    return sector;
  }

  bool LoadEbr(const Frame& frame, bool first) {
    table_holder& table = *frame.table;
    const std::optional<TableSector> sector = Load(table);
    if (!sector) return false;
    if (sector->magic != TableSector::kMagic) {
      table.errors |= StructError::kNoSignature;
      if (!first || VolumeBehind(frame)) table.errors |= StructError::kLostTable;
      return false;
    }
    TakeEntries(table, *sector);
    return true;
  }

  // An extended partition whose first sector holds no table is empty, as some tools leave a new
  // one, unless a volume's boot sector stands where its first logical partition would begin: then
  // the table was lost, and the partitions with it. A link of another EBR always names a table.
  bool VolumeBehind(const Frame& frame) {
    static constexpr uint64_t kLogicalOffsets[] = {63, 2048};
    const uint64_t ebr = frame.table->Begin();
    // A sector that fails here is only no evidence: nobody is asked about it.
    const Fdisk::UnaskedReads unasked;
    for (const uint64_t offset : kLogicalOffsets) {
      if (ebr + offset >= frame.chain.end) continue;
      TableSector sector;
      if (LoadTableSector(disk_, static_cast<uint32_t>(ebr + offset), sector)) continue;
      if (sector.magic == TableSector::kMagic && StartsLikeVolume(sector)) return true;
    }
    return false;
  }

  void TakeEntries(table_holder& table, const TableSector& sector) {
    const MbrExtension extension =
        ParseMbrExtension(sector, disk_.geometry()).value_or(MbrExtension{});
    for (uint8_t i = 0; i < kTableEntries; ++i) {
      table.Put(i, RevealEntry(sector.entries[i], extension.saved_types[i]));
    }
    table.MarkValid();
  }

  void ReadChains(table_holder& root) {
    WalkEntries(Frame{.table = &root, .link_base = 0}, [&](const Frame& frame, uint8_t index) {
      std::optional<Frame> next = PlaceEntry(frame, index);
      return next && LoadEbr(*next, frame.table->IsMbr()) ? next : std::nullopt;
    });
  }

  // Gives the entry its holder, or its fault. Returns the frame of a table that it links to.
  std::optional<Frame> PlaceEntry(const Frame& frame, uint8_t index) {
    table_holder& table = *frame.table;
    const PartitionEntry stored = table.Entries()[index].stored;
    const bool is_link = IsExtendedType(stored.type);
    const uint64_t begin =
        uint64_t{stored.first_sector} + (is_link ? frame.link_base : table.Begin());
    const uint32_t size = is_link ? 1 : stored.sector_count.value();
    if (!stored.IsUsed() || size == 0) return std::nullopt;

    const EntryFault fault = FaultOf(frame, begin, size, is_link);
    if (fault == EntryFault::kCutAtDiskEnd) {
      // The sectors that the disk holds are the partition's, whatever lies past them: shown as
      // free room they would be written over.
      TableEntry entry = table.Take(index);
      entry.fault = fault;
      entry.named_sector = begin;
      entry.child =
          std::make_unique<partition_holder>(&disk_, begin, disk_.TableSectorLimit() - begin, 0);
      table.Put(index, std::move(entry));
      table.errors |= StructError::kUnusableEntry;
      return std::nullopt;
    }
    if (fault != EntryFault::kNone) {
      TableEntry& entry = table.Entries()[index];
      entry.fault = fault;
      entry.named_sector = begin;
      table.errors |= StructError::kUnusableEntry;
      return std::nullopt;
    }

    TableEntry entry = table.Take(index);
    if (!is_link) {
      entry.child = std::make_unique<partition_holder>(&disk_, begin, size, 0);
      table.Put(index, std::move(entry));
      return std::nullopt;
    }
    auto next = std::make_unique<table_holder>(&disk_, begin);
    table_holder* next_table = next.get();
    entry.child = std::move(next);
    table.Put(index, std::move(entry));
    read_.insert(begin);
    if (!table.IsMbr()) return Frame{next_table, frame.link_base, frame.chain};
    // The MBR's entry is the extended partition, and the chain's links count from its start.
    const Extent chain{begin,
                       std::min<uint64_t>(begin + stored.sector_count, disk_.TableSectorLimit())};
    return Frame{next_table, next_table->Begin(), chain};
  }

  EntryFault FaultOf(const Frame& frame, uint64_t begin, uint32_t size, bool is_link) const {
    const uint64_t limit = disk_.TableSectorLimit();
    if (!is_link && begin < limit && !RangeFits(begin, size, limit)) {
      return EntryFault::kCutAtDiskEnd;
    }
    if (!RangeFits(begin, size, limit)) return EntryFault::kPastDiskEnd;
    if (!is_link) return EntryFault::kNone;
    if (read_.contains(begin)) return EntryFault::kLoop;
    if (!frame.table->IsMbr() && (begin < frame.chain.begin || begin >= frame.chain.end)) {
      return EntryFault::kOutsideExtended;
    }
    if (read_.size() >= kMostTables) return EntryFault::kTooLong;
    return EntryFault::kNone;
  }

  stddisk& disk_;
  std::set<uint64_t> read_{0};  // The tables placed so far; sector 0 holds the MBR.
};

bool IsDataEntry(const TableEntry& entry) {
  return entry.stored.IsUsed() && !IsExtendedType(entry.stored.type);
}

// Some firmware refuses a disk on which no entry is active.
void EnsureActiveEntry(table_holder& table) {
  auto& entries = table.Entries();
  const auto is_active = [](const TableEntry& e) { return IsDataEntry(e) && e.stored.IsActive(); };
  if (std::ranges::any_of(entries, is_active)) return;
  for (TableEntry& entry : entries) entry.stored.status = 0;
  if (!table.IsMbr()) return;

  // A swap area has no boot sector to start: it ranks below an unused entry and is never chosen.
  const auto is_swap = [](const TableEntry& entry) {
    return entry.stored.IsUsed() && entry.stored.type == kLinuxSwap;
  };
  const auto suitability = [&](const TableEntry& entry) {
    if (is_swap(entry)) return -1;
    return IsFatType(entry.stored.type) + IsDataEntry(entry) + entry.stored.IsUsed();
  };
  TableEntry& chosen = *std::ranges::max_element(entries, {}, suitability);
  // Nor is an empty entry marked in its place while the table holds swap areas.
  if (is_swap(chosen) || (!chosen.stored.IsUsed() && std::ranges::any_of(entries, is_swap))) return;
  chosen.stored.status = PartitionEntry::kActive;
}

// The sector into which the entries go: an EBR starts from zeros, the MBR keeps what it has.
ErrorRef PrepareSector(stddisk& disk, const table_holder& table, TableSector& sector) {
  sector = TableSector{};
  if (!table.IsMbr()) return NoError;
  if (ErrorRef error = LoadTableSector(disk, 0, sector)) return error;
  if (sector.magic != TableSector::kMagic) {
    sector = TableSector{.boot_code = kMbrBootCode};
    return NoError;
  }
  if (disk.IsMbrExt() && disk.Tables()->install_boot_code) sector.boot_code = kMbrBootCode;
  return NoError;
}

bool WriteTable(stddisk& disk, table_holder& table) {
  TableSector sector;
  if (ErrorRef error = PrepareSector(disk, table, sector)) {
    table.errors |= StructError::kReadFailed | StructError::kWriteFailed;
    disk.Tables()->write_failure = std::move(error);
    return false;
  }

  const bool has_extension = !table.IsMbr() || disk.IsMbrExt();
  MbrExtension extension;
  if (table.IsMbr()) extension.loader = disk.Tables()->loader;
  if (table.IsValid()) {
    EnsureActiveEntry(table);
    for (uint8_t i = 0; i < kTableEntries; ++i) {
      const TableEntry& entry = table.Entries()[i];
      sector.entries[i] = entry.stored;
      extension.saved_types[i] = ConcealEntry(sector.entries[i], entry.hiding, has_extension);
    }
  }
  if (has_extension) sector.extension = MakeExtensionBlock(extension);
  sector.magic = TableSector::kMagic;

  disk.NoteTableWritten();
  if (ErrorRef error = StoreTableSector(disk, table.Begin(), sector)) {
    table.errors |= StructError::kWriteFailed;
    disk.Tables()->write_failure = std::move(error);
    return false;
  }
  table.errors &= ~(StructError::kNoSignature | StructError::kWriteFailed);
  if (table.IsValid()) {
    table.errors &= ~StructError::kReadFailed;
    table.read_error = NoError;
  }
  table.SetDirty(false);
  return true;
}

// Each table after the tables behind it, without recursion: a chain may be thousands deep.
bool WriteSubtree(stddisk& disk, table_holder& root) {
  struct Frame {
    table_holder* table;
    uint8_t next_entry = 0;
  };
  std::vector<Frame> frames{{&root}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next_entry < kTableEntries) {
      table_holder* next = frame.table->Entries()[frame.next_entry++].Table();
      // An EBR that was never read must not be replaced by an empty one.
      if (next && next->IsValid()) frames.push_back({next});  // `frame` is stale from here.
      continue;
    }
    table_holder& table = *frame.table;
    frames.pop_back();
    if (table.IsDirty() && !WriteTable(disk, table)) return false;
  }
  return true;
}

}  // namespace

std::optional<TableSector> ReadTableSector(stddisk& disk, uint32_t sector) {
  TableSector content;
  if (LoadTableSector(disk, sector, content)) return std::nullopt;
  return content;
}

bool WriteTableSector(stddisk& disk, uint32_t sector, const TableSector& content) {
  return !StoreTableSector(disk, sector, content);
}

ErrorRef LoadTableSector(stddisk& disk, uint32_t sector, TableSector& content) {
  Bytes buffer(std::max<size_t>(disk.sector_size(), sizeof(TableSector)));
  if (ErrorRef error = disk.ExactIoOp(IoCode::kRead, sector, buffer.data(), 1)) return error;
  std::memcpy(&content, buffer.data(), sizeof(content));
  return NoError;
}

ErrorRef StoreTableSector(stddisk& disk, uint32_t sector, const TableSector& content) {
  if (disk.sector_size() < sizeof(content)) {
    return make_error(Fdisk::DeviceError::kUnsupportedRequest);
  }
  Bytes buffer(disk.sector_size());
  if (buffer.size() > sizeof(content)) {
    if (ErrorRef error = disk.ExactIoOp(IoCode::kRead, sector, buffer.data(), 1)) return error;
  }
  std::ranges::copy(BytesOf(content), buffer.begin());
  return disk.ExactIoOp(IoCode::kWrite, sector, buffer.data(), 1);
}

uint8_t DetermineUnsupported(stddisk& disk) {
  if (disk.GetUnsupported() != kUndeterminedPartitioning) return disk.GetUnsupported();
  PartitionTables& tables = *disk.Tables();
  tables.sector_zero_relocated = false;

  uint8_t type = 0;
  if (disk.sector_size() == kDefaultSectorSize) {
    const std::optional<TableSector> sector_zero = ReadTableSector(disk, 0);
    const bool whole_volume =
        sector_zero && !disk.SectorZeroHeldATable() && HoldsWholeDiskVolume(disk, *sector_zero);
    type = whole_volume ? kWholeDiskVolume : UnsupportedTypeIn(sector_zero);
    // Its partitions are the GPT's, though nothing in sector 0 says so any more.
    if (type == 0 && sector_zero && sector_zero->magic != TableSector::kMagic &&
        HoldsGptWithoutProtectiveMbr(disk)) {
      type = kGpt;
    }
  }
  if (type == kRelocatingOverlay) {
    // Without a table to show for it, relocation would only hide sector 0 from a backup.
    const std::optional<TableSector> real_table = ReadTableSector(disk, 1);
    if (real_table && HoldsPartitionTable(*real_table)) type = UnsupportedTypeIn(real_table);
    tables.sector_zero_relocated = type == 0;
  }
  disk.SetUnsupported(type);
  return type;
}

StoredTables ReadStoredTables(stddisk& disk) {
  StoredTables tables = ChainReader(disk).Read();
  MarkOverlaps(*tables.root);
  return tables;
}

void InstallTables(stddisk& disk, StoredTables stored) {
  for (holder* item : TreeHolders(stored.root.get())) {
    if (item->IsPartition() && item->Id() == 0) item->SetId(NewDiscoveredId());
  }
  // The whole disk is locked through the volume of its MBR.
  if (!stored.root->Volume()) {
    stored.root->SetVolume(std::make_shared<vol_handler>(LockBits::kNone));
  }

  PartitionTables& tables = *disk.Tables();
  disk.ClearHolders();
  tables.current = std::move(stored.root);
  tables.nt_signature = stored.nt_signature;
  tables.has_mbr_extension = stored.extension.has_value();
  tables.loader = stored.extension ? stored.extension->loader : LoaderLocation{};
  tables.install_boot_code = false;
}

namespace {

// The first and the end sector of the extended partition that an MBR names.
std::optional<std::pair<uint64_t, uint64_t>> ExtendedIn(std::span<const PartitionEntry> entries) {
  for (const PartitionEntry& entry : entries) {
    if (IsExtendedType(entry.type)) {
      return std::pair<uint64_t, uint64_t>{entry.first_sector,
                                           uint64_t{entry.first_sector} + entry.sector_count};
    }
  }
  return std::nullopt;
}

// Whether the MBR that is to be written names the extended partition that the disk has, from the
// same first table, only larger.
bool ExtendedGrows(stddisk& disk, const table_holder& mbr) {
  if (!mbr.IsMbr() || !mbr.IsDirty() || !mbr.IsValid()) return false;
  const std::optional<TableSector> stored = ReadTableSector(disk, 0);
  if (!stored || stored->magic != TableSector::kMagic) return false;
  std::array<PartitionEntry, kTableEntries> planned;
  for (uint8_t i = 0; i < kTableEntries; ++i) planned[i] = mbr.Entries()[i].stored;
  const auto before = ExtendedIn(stored->entries);
  const auto after = ExtendedIn(planned);
  return before && after && after->first == before->first && after->second > before->second;
}

}  // namespace

// The tables of a chain go out before the table that links to them, so that a write that fails
// never leaves a link to a table that is not on the disk yet. An extended partition that only
// grows goes first instead, so that no table of its chain names a partition outside it.
bool WriteDirtyTables(stddisk& disk) {
  table_holder* root = disk.GetRootTableHolder();
  if (!root) return true;
  disk.Tables()->write_failure = NoError;
  if (ExtendedGrows(disk, *root) && !WriteTable(disk, *root)) return false;
  return WriteSubtree(disk, *root);
}

}  // namespace disks
