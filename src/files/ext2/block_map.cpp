#include "files/ext2/block_map.h"

#include "files/ext2/allocation.h"
#include "files/ext2/directory_inode.h"
#include "files/ext2/ext2_inode.h"

namespace parter_ext2 {
namespace {

constexpr uint32_t kDefaultPreallocation = 8;
constexpr size_t kSlotCount = std::tuple_size_v<BlockPointers>;

uint32_t PointerAt(ConstByteSpan table, uint64_t index) {
  return LoadRecord<le32>(table, index * sizeof(le32));
}

// A block that a table of pointers takes on reaches the medium in it before the inode whose size
// covers that block, and after the bitmap that takes it: a write-back that stops between them
// leaves a block beyond the size, or taken but named by nothing, never a size over a block that no
// pointer names. One that the table gives up goes after the inode, which no longer reaches it.
void SetPointer(const BlockRef& table, uint64_t index, uint32_t block) {
  StoreRecord<le32>(block != 0 ? table.Modify(StructureOrder::kRecordTable) : table.Modify(),
                    index * sizeof(le32), block);
}

// Whether `next` goes on with `run`.
bool Continues(const BlockMap::Run& run, const BlockMap::Run& next) {
  return next.bad == run.bad && next.unread == run.unread &&
         next.first == (run.first == 0 ? 0 : run.first + run.count);
}

// The run that the pointers from `index` on describe; a pointer that `sound` refuses is a bad hole.
template <typename Sound>
BlockMap::Run RunInTable(ConstByteSpan table, uint64_t index, uint64_t limit, const Sound& sound) {
  limit = std::min(limit, table.size() / sizeof(le32) - index);
  const auto at = [&](uint64_t place) -> BlockMap::Run {
    const uint32_t pointer = PointerAt(table, place);
    if (pointer != 0 && !sound(pointer)) return {0, 1, true};
    return {pointer, 1};
  };
  BlockMap::Run run = at(index);
  while (run.count < limit && Continues(run, at(index + run.count))) ++run.count;
  return run;
}

}  // namespace

uint64_t BlocksReachable(uint32_t block_size) {
  const uint64_t pointers = block_size / sizeof(le32);
  uint64_t capacity = kDirectBlocks;
  uint64_t span = 1;
  for (size_t slot = kDirectBlocks; slot < kSlotCount; ++slot) capacity += span *= pointers;
  return capacity;
}

bool MayMapPastSize(const Inode& record, uint32_t block_size) {
  const uint64_t held = BlocksTheSizeHolds(record.Size(), block_size);
  const uint64_t pointers = block_size / sizeof(le32);
  uint64_t first = 0;
  uint64_t span = 1;
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    if (slot >= kDirectBlocks) span *= pointers;
    if (record.pointers[slot] != 0 && first + span > held) return true;
    first += span;
  }
  return false;
}

void DescribeLimits(const ext2Super& super, VolumeLimitsRequest& limits) {
  limits.file_system = super.superblock().HasJournal() ? u"ext3" : u"ext2";
  limits.largest_file = BlocksReachable(super.block_size()) * super.block_size();
  limits.longest_name = kLongestName;
  limits.name_in_bytes = true;
}

uint32_t BlockMap::PointersPerBlock() const { return inode_.super().block_size() / sizeof(le32); }

uint64_t BlockMap::SpanOfSlot(size_t slot) const {
  uint64_t span = 1;
  for (size_t level = kDirectBlocks; level <= slot; ++level) span *= PointersPerBlock();
  return span;
}

BlockRef BlockMap::ReadTable(uint32_t block) {
  BlockRef table = inode_.super().ReadBlock(block);
  if (table.passed_over()) throw Common::Error(FileError::kRead);
  return table;
}

std::optional<BlockMap::ReadTableBytes> BlockMap::ReadTableIfAny(uint32_t block) {
  if (const auto known = pieced_.find(block); known != pieced_.end()) {
    return ReadTableBytes{.pieced = known->second};
  }
  try {
    return ReadTableBytes{.whole = ReadTable(block)};
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) || !inode_.super().FailedReadsAreFinal()) throw;
  }
  std::optional<ext2Super::PiecedBlock> pieced = inode_.super().ReadBlockBySectors(block);
  if (!pieced) return std::nullopt;
  const auto kept = std::make_shared<const ext2Super::PiecedBlock>(std::move(*pieced));
  pieced_.emplace(block, kept);
  return ReadTableBytes{.pieced = kept};
}

BlockMap::SectorOfPointers BlockMap::SectorOf(const ext2Super::PiecedBlock& table, uint64_t offset,
                                              uint64_t span) const {
  const uint32_t sector_size = inode_.super().driver().sector_size();
  const uint64_t per_sector = sector_size / sizeof(le32);
  const uint64_t index = offset / span;
  const uint64_t end = (index / per_sector + 1) * per_sector;
  const size_t byte = index * sizeof(le32);
  return {end * span - offset, table.Failed(byte, byte + sizeof(le32), sector_size)};
}

uint64_t BlockMap::Capacity() const { return BlocksReachable(inode_.super().block_size()); }

BlockMap::Branch BlockMap::BranchOf(uint64_t logical) const {
  if (logical < kDirectBlocks) return {logical, 1, 0};
  logical -= kDirectBlocks;
  for (size_t slot = kDirectBlocks; slot < kSlotCount; ++slot) {
    const uint64_t span = SpanOfSlot(slot);
    if (logical < span) return {slot, span, logical};
    logical -= span;
  }
  ThrowDamagedData();
}

// A run as far as one table of pointers tells it.
BlockMap::Run BlockMap::PieceAt(uint64_t logical, uint64_t limit, BadPointers bad) {
  const bool holes = bad == BadPointers::kHoles;
  const ext2Super& super = inode_.super();
  const auto sound = [&](uint32_t block) { return !holes || super.AreFileBlocks(block, 1); };
  const BlockPointers& pointers = inode_.record().pointers;
  auto [slot, span, offset] = BranchOf(logical);
  if (span == 1) {
    return RunInTable(BytesOf(pointers).first(kDirectBlocks * sizeof(le32)), slot, limit, sound);
  }
  for (uint32_t block = pointers[slot]; block != 0; offset %= span) {
    // What is left of the table's blocks from `logical` on, and the first of them all.
    const uint64_t rest = std::min(limit, span - offset);
    const uint64_t first = logical - offset;
    if (!sound(block)) return {0, rest, true};
    super.CheckFileBlocks(block, 1);
    const std::optional<ReadTableBytes> table =
        holes ? ReadTableIfAny(block) : ReadTableBytes{.whole = ReadTable(block)};
    if (!table) return {0, rest, true, true};
    span /= PointersPerBlock();
    if (holes && IsGarbage(block, table->bytes(), first, span)) return {0, rest, true};
    // Of a table put together from its sectors, a sector that failed loses what its own pointers
    // name, and no run goes on past the sector that tells it.
    if (table->pieced) {
      const SectorOfPointers sector = SectorOf(*table->pieced, offset, span);
      if (sector.unread) return {0, std::min(limit, sector.blocks), true, true};
      limit = std::min(limit, sector.blocks);
    }
    if (span == 1) return RunInTable(table->bytes(), offset, limit, sound);
    block = PointerAt(table->bytes(), offset / span);
  }
  return {0, std::min(limit, span - offset)};
}

bool BlockMap::IsGarbage(uint32_t block, ConstByteSpan table, uint64_t first, uint64_t span) {
  const auto [found, added] = garbage_.try_emplace({block, first}, false);
  if (!added) return found->second;
  const uint64_t file_blocks = inode_.GetBlockCount();
  uint64_t sound = 0;
  uint64_t bad = 0;
  for (uint64_t index = 0; index < PointersPerBlock() && first + index * span < file_blocks;
       ++index) {
    const uint32_t pointer = PointerAt(table, index);
    if (pointer != 0) ++(inode_.super().AreFileBlocks(pointer, 1) ? sound : bad);
  }
  return found->second = bad > sound;
}

bool BlockMap::UnderEmptyTable(uint64_t logical, uint64_t blocks) {
  const ext2Super& super = inode_.super();
  auto [slot, span, offset] = BranchOf(logical);
  uint64_t first = logical - offset;
  for (uint32_t block = span == 1 ? 0u : uint32_t{inode_.record().pointers[slot]}; block != 0;) {
    // A table past the volume, unread or of garbage is the map's damage, told elsewhere.
    if (!super.AreFileBlocks(block, 1)) return false;
    const std::optional<ReadTableBytes> table = ReadTableIfAny(block);
    const uint64_t below = span / PointersPerBlock();
    // Zeros in place of a sector that failed tell nothing of what it named.
    if (!table || table->pieced || IsGarbage(block, table->bytes(), first, below)) return false;
    const uint32_t next = PointerAt(table->bytes(), offset / below);
    if (next == 0) {
      for (uint64_t index = 0; index < PointersPerBlock() && first + index * below < blocks;
           ++index) {
        if (PointerAt(table->bytes(), index) != 0) return false;
      }
      return true;
    }
    if (below == 1) return false;
    first += offset / below * below;
    offset %= below;
    span = below;
    block = next;
  }
  return false;
}

// Every table's blocks begin where the direct ones end or a whole number of tables' blocks after.
uint64_t BlockMap::TableAfter(uint64_t logical) const {
  if (logical < kDirectBlocks) return kDirectBlocks;
  const uint64_t per_table = PointersPerBlock();
  return kDirectBlocks + ((logical - kDirectBlocks) / per_table + 1) * per_table;
}

std::vector<uint32_t> BlockMap::Tables(uint64_t blocks, BadPointers bad) {
  const bool holes = bad == BadPointers::kHoles;
  std::vector<uint32_t> tables;
  // A table, the first file block below it, and the file blocks below it that are still wanted.
  const auto walk = [&](auto& self, uint32_t block, uint64_t first, uint64_t span,
                        uint64_t wanted) -> void {
    if (block == 0 || wanted == 0) return;
    if (holes && !inode_.super().AreFileBlocks(block, 1)) return;
    inode_.super().CheckFileBlocks(block, 1);
    tables.push_back(block);
    span /= PointersPerBlock();
    if (span == 1) return;
    // One that cannot be read is the file's still, but names nothing that could be told.
    const std::optional<ReadTableBytes> table =
        holes ? ReadTableIfAny(block) : ReadTableBytes{.whole = ReadTable(block)};
    if (!table || (holes && IsGarbage(block, table->bytes(), first, span))) return;
    for (uint64_t index = 0; index < PointersPerBlock() && wanted > 0; ++index) {
      self(self, PointerAt(table->bytes(), index), first + index * span, span,
           std::min(wanted, span));
      wanted -= std::min(wanted, span);
    }
  };
  if (blocks <= kDirectBlocks) return tables;
  uint64_t left = blocks - kDirectBlocks;
  uint64_t first = kDirectBlocks;
  for (size_t slot = kDirectBlocks; slot < kSlotCount && left > 0; ++slot) {
    const uint64_t span = SpanOfSlot(slot);
    walk(walk, inode_.record().pointers[slot], first, span, std::min(left, span));
    left -= std::min(left, span);
    first += span;
  }
  return tables;
}

std::vector<BlockMap::Run> BlockMap::DataRuns(uint64_t blocks, BadPointers bad) {
  std::vector<Run> runs;
  for (uint64_t logical = 0; logical < blocks;) {
    const Run run = RunAt(logical, blocks - logical, bad);
    if (run.first != 0) runs.push_back(run);
    logical += run.count;
  }
  return runs;
}

BlockMap::Places BlockMap::HolesPastTheCount(uint64_t blocks) {
  // ext4's flag of a count in blocks rather than sectors, and the high half of a larger count.
  constexpr uint32_t kCountInBlocksFlag = 0x40000;
  const Inode& record = inode_.record();
  if ((record.flags & kCountInBlocksFlag) != 0 || record.fragment_place != 0) return {};
  const uint32_t units = inode_.super().block_size() / Inode::kCountUnit;
  const auto counted = [&](uint64_t tables) {
    uint64_t mapped = record.attribute_block != 0 ? 1 : 0;
    for (const Run& run : DataRuns(blocks, BadPointers::kHoles)) mapped += run.count;
    return (mapped + tables) * units;
  };
  // Most maps hold what the count says with the tables that their data lie below; the others
  // with every table that the pointers reach, as e2fsck counts them.
  if (record.block_count <= counted(Tables(blocks, BadPointers::kHoles).size()) ||
      record.block_count <= counted(Tables(Capacity(), BadPointers::kHoles).size())) {
    return {};
  }
  Places holes;
  for (uint64_t logical = 0; logical < blocks;) {
    const Run run = RunAt(logical, blocks - logical, BadPointers::kHoles);
    if (run.first == 0 && !run.bad) holes.emplace_back(logical, run.count);
    logical += run.count;
  }
  return holes;
}

BlockMap::LostRuns BlockMap::BadHoles(uint64_t blocks) {
  LostRuns lost;
  for (uint64_t logical = 0; logical < blocks;) {
    const Run run = RunAt(logical, blocks - logical, BadPointers::kHoles);
    if (run.bad) {
      (run.unread ? lost.unread_tables : lost.bad_pointers).emplace_back(logical, run.count);
    }
    logical += run.count;
  }
  return lost;
}

uint64_t BlockMap::MappedEnd(uint64_t from) {
  const uint64_t capacity = Capacity();
  uint64_t end = 0;
  for (uint64_t logical = from; logical < capacity;) {
    const Run run = RunAt(logical, capacity - logical, BadPointers::kHoles);
    logical += run.count;
    if (run.first != 0) end = logical;
  }
  return end;
}

BlockMap::Run BlockMap::RunAt(uint64_t logical, uint64_t limit, BadPointers bad) {
  Run run = PieceAt(logical, limit, bad);
  while (run.count < limit) {
    const Run next = PieceAt(logical + run.count, limit - run.count, bad);
    if (!Continues(run, next)) break;
    run.count += next.count;
  }
  if (run.first != 0) inode_.super().CheckFileBlocks(run.first, run.count);
  return run;
}

uint32_t BlockMap::FillHole(uint64_t logical, Transfers transfers) {
  garbage_.clear();
  if (preallocated_.first == 0 && logical != 0) preallocated_.first = MapBlock(logical - 1);
  auto [slot, span, offset] = BranchOf(logical);
  const std::optional<GridPlace> place =
      transfers == Transfers::kLarge ? GridPlaceOf(inode_.super(), logical) : std::nullopt;
  const auto allocate = [&](uint64_t blocks_below) {
    if (!place) return blocks_below == 1 ? AllocateBlock() : AllocateZeroedBlock();
    // Data is taken up to the end of its step of the grid.
    if (blocks_below == 1) return AllocateDataBlock(place, place->step - logical % place->step);
    return AllocateTableAside();
  };

  uint32_t block = inode_.record().pointers[slot];
  if (block == 0) {
    block = allocate(span);
    inode_.Change().pointers[slot] = block;
  }
  for (; span > 1; offset %= span) {
    const BlockRef table = ReadTable(block);
    span /= PointersPerBlock();
    block = PointerAt(table.bytes(), offset / span);
    if (block == 0) {
      block = allocate(span);
      SetPointer(table, offset / span, block);
    }
  }
  return block;
}

BlockRef BlockMap::GetBlockForWrite(uint64_t logical) {
  if (const uint32_t block = MapBlock(logical)) return inode_.super().ReadBlock(block);
  return inode_.super().ZeroBlock(FillHole(logical));
}

BlockRef BlockMap::GetBlockForOverwrite(uint64_t logical) {
  uint32_t block = MapBlock(logical);
  if (block == 0) block = FillHole(logical);
  return inode_.super().ZeroBlock(block);
}

uint32_t BlockMap::AllocateBlock() { return AllocateDataBlock(std::nullopt, 0); }

// With `place`, a new run of `wanted_on_grid` blocks is taken there where the free run allows.
uint32_t BlockMap::AllocateDataBlock(std::optional<GridPlace> place, uint32_t wanted_on_grid) {
  uint32_t wanted = inode_.super().superblock().file_preallocation;
  if (wanted == 0) wanted = kDefaultPreallocation;
  if (inode_.record().type() != FileType::kRegular) wanted = 1;
  if (place) wanted = wanted_on_grid;
  return TakeFrom(preallocated_, Goal(), wanted, place);
}

uint32_t BlockMap::AllocateZeroedBlock() {
  const uint32_t block = AllocateBlock();
  inode_.super().ZeroBlock(block);
  return block;
}

// Behind the data taken so far, which ends where its step of the grid does, so that the data
// after the tables goes on on the grid.
uint32_t BlockMap::AllocateTableAside() {
  const std::optional<GridPlace> step_start = GridPlaceOf(inode_.super(), 0);
  const uint32_t block =
      TakeFrom(tables_, Goal() + preallocated_.count, step_start->step, step_start);
  inode_.super().ZeroBlock(block);
  return block;
}

// Where the file's next data block had best go.
uint32_t BlockMap::Goal() const {
  if (preallocated_.first != 0) return preallocated_.first;
  const ext2Super& super = inode_.super();
  return super.groups()[super.GroupOfInode(inode_.number())].first_block();
}

// The next block of `reserve`, which takes up to `wanted` blocks from the volume first where it has
// none left.
uint32_t BlockMap::TakeFrom(BlockRun& reserve, uint32_t goal, uint32_t wanted,
                            std::optional<GridPlace> place) {
  BlockRun* from = &reserve;
  if (reserve.count == 0) {
    try {
      reserve = AllocateBlocks(inode_.super(), goal, wanted, place);
    } catch (const Common::Error& error) {
      // What the other reserve holds is all that a full volume has left.
      from = &reserve == &tables_ ? &preallocated_ : &tables_;
      if (!error.Is(FileError::kDiskFull) || from->count == 0) throw;
    }
  }
  CountBlocks(1);
  --from->count;
  return from->first++;
}

void BlockMap::ReleasePreallocation() {
  for (BlockRun* reserve : {&preallocated_, &tables_}) {
    if (reserve->count == 0) continue;
    FreeBlocks(inode_.super(), {reserve->first, std::exchange(reserve->count, 0)});
  }
}

void BlockMap::CountBlocks(int64_t change) {
  const int64_t units =
      inode_.record().block_count + change * (inode_.super().block_size() / Inode::kCountUnit);
  if (!std::in_range<uint32_t>(units)) ThrowDamagedData();
  inode_.Change().block_count = units;
}

void BlockMap::CheckTruncate(uint64_t kept) {
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    const uint64_t span = SpanOfSlot(slot);
    CheckPrune(inode_.record().pointers[slot], span, kept);
    kept -= std::min(kept, span);
  }
}

void BlockMap::CheckPrune(uint32_t block, uint64_t span, uint64_t kept) {
  if (block == 0 || kept >= span) return;
  const Superblock& volume = inode_.super().superblock();
  if (block < volume.first_data_block || block >= volume.blocks) ThrowDamagedData();
  if (span == 1) return;
  const BlockRef table = ReadTable(block);
  const uint64_t child_span = span / PointersPerBlock();
  for (uint64_t index = kept / child_span; index < PointersPerBlock(); ++index) {
    CheckPrune(PointerAt(table.bytes(), index), child_span,
               kept - std::min(kept, index * child_span));
  }
}

void BlockMap::Truncate(uint64_t kept, bool named) {
  garbage_.clear();
  CheckTruncate(kept);
  ReleasePreallocation();
  preallocated_ = tables_ = {};
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    const uint64_t span = SpanOfSlot(slot);
    if (Prune(inode_.record().pointers[slot], span, kept, named)) {
      inode_.Change().pointers[slot] = 0;
    }
    kept -= std::min(kept, span);
  }
}

// Frees what `block` maps beyond its first `kept` blocks; true when it has gone itself.
bool BlockMap::Prune(uint32_t block, uint64_t span, uint64_t kept, bool named) {
  if (block == 0 || kept >= span) return false;
  if (span > 1) {
    const BlockRef table = ReadTable(block);
    const uint64_t child_span = span / PointersPerBlock();
    for (uint64_t index = kept / child_span; index < PointersPerBlock(); ++index) {
      const uint64_t child_kept = kept - std::min(kept, index * child_span);
      if (Prune(PointerAt(table.bytes(), index), child_span, child_kept, named))
        SetPointer(table, index, 0);
    }
    if (!IsAllZero(table.bytes())) return false;
  }
  if (named) {
    FreeNamedBlocks(inode_.super(), {block, 1}, inode_.number());
  } else {
    FreeBlocks(inode_.super(), {block, 1});
  }
  CountBlocks(-1);
  return true;
}

}  // namespace parter_ext2
