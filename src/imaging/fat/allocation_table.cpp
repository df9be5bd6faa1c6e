/*
 * Loads a FAT of 12-, 16- or 32-bit entries into a bitmap of allocated clusters and an array of
 * links, and writes it back. In memory clusters count from 0, so stored entry 2 is cluster 0. Read
 * tries the copies whole, the active one first; a failed read moves it on to the next, and where
 * none will do, LoadAround builds the table from what each copy still gives. Both ways go through
 * LoadPieces, which starts the table afresh and decodes each entry in use; WriteCopy goes back
 * through Encode.
 */
#include "imaging/fat/allocation_table.h"

#include <algorithm>

#include "disks/holders/zeroed_reads.h"

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/simple_disk.h"

namespace resizer::fat {
namespace {

// A multiple of 3, so that no 12-bit entry straddles two pieces.
constexpr uint32_t kPieceSectors = 126;
// The top four bits of a FAT32 entry are reserved and no part of the cluster number.
constexpr uint32_t kFat32Mask = 0x0FFFFFFF;

// The special values, as distances below the largest value of an entry.
constexpr uint32_t kBadDistance = 8;
constexpr uint32_t kFixedDiskDistance = 7;
// In 12 bits, the first entry is usual from 0xFF0 to 0xFFF: its low byte carries the media type.
constexpr uint32_t kLowestMediaDistance = 15;

uint32_t LoadEntry(ConstByteSpan piece, uint32_t index, uint32_t bits) {
  if (bits == 32) return LoadRecord<le32>(piece, index * 4) & kFat32Mask;
  if (bits == 16) return LoadRecord<le16>(piece, index * 2);
  // Two 12-bit entries share three bytes. Entry 4 is the low 12 bits of the pair at byte 6, and
  // entry 5 the high 12 bits of the pair at byte 7.
  const uint32_t pair = LoadRecord<le16>(piece, index * 3 / 2);
  return index % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

// `piece` starts out zeroed.
void StoreEntry(ByteSpan piece, uint32_t index, uint32_t bits, uint32_t value) {
  if (bits == 32) {
    StoreRecord<le32>(piece, index * 4, value);
  } else if (bits == 16) {
    StoreRecord<le16>(piece, index * 2, value);
  } else {
    // Neighbouring entries share a byte, so the bits are added to those stored before, which works
    // only on a zeroed piece.
    RecordAt<le16>(piece, index * 3 / 2) |= index % 2 == 0 ? value & 0xFFF : value << 4;
  }
}

// Calls `visit(first_sector, sectors, first_entry, entries)` for each piece of a table's `sectors`.
template <typename Visitor>
void ForEachPiece(const Layout& layout, uint32_t sectors, Visitor&& visit) {
  const uint32_t all_entries = layout.clusters + kFirstStoredCluster;
  const uint32_t piece_entries = kPieceSectors * kSectorSize * 8 / layout.EntryBits();
  uint32_t entry = 0;
  for (uint32_t sector = 0; sector < sectors; sector += kPieceSectors) {
    // Once the entries run out, this is 0 and the visits go on: the sectors of a table longer than
    // its entries still reach WriteCopy, which writes them as zeros.
    const uint32_t entries = std::min(piece_entries, all_entries - entry);
    visit(sector, std::min(kPieceSectors, sectors - sector), entry, entries);
    entry += entries;
  }
}

}  // namespace

// FAT32 takes the mask, because its entries have 28 usable bits; the others give 0xFFF and 0xFFFF.
AllocationTable::AllocationTable(const Layout& layout)
    : layout_(layout),
      all_ones_(layout.is_fat32 ? kFat32Mask : (1u << layout.EntryBits()) - 1),
      allocated_(layout.clusters) {
  next_.Init(layout.clusters, layout.clusters);
}

void AllocationTable::SetNext(uint32_t cluster, int32_t next) {
  allocated_.SetBit(cluster);
  next_.Set(cluster, next);
}

int32_t AllocationTable::Decode(uint32_t value) const {
  // In 16 bits, 0xFFF7 is bad and 0xFFF8 to 0xFFFF end a chain. A stored 5 links to cluster 3. A
  // stored 1 wraps around in the subtraction to a huge number, fails the range check and is no
  // link.
  if (value == all_ones_ - kBadDistance) return kBad;
  if (value > all_ones_ - kBadDistance) return kEndOfChain;
  const uint32_t cluster = value - kFirstStoredCluster;
  return cluster < layout_.clusters ? cluster : kNoLink;
}

// The values for entries 0 and 1 are 32 bits wide and are cut to the entry's width when stored:
// 0xFFFFFFF8 becomes 0xFFF8 in 16 bits. Cluster 3 followed by cluster 4 is entry 5 with the value
// 6.
uint32_t AllocationTable::Encode(uint32_t index) const {
  if (index == 0) return UINT32_MAX - kFixedDiskDistance;
  if (index == 1) return UINT32_MAX;
  const uint32_t cluster = index - kFirstStoredCluster;
  if (!allocated_.Test(cluster)) return 0;
  const int32_t next = Next(cluster);
  if (next == kEndOfChain) return all_ones_;
  return next < 0 ? all_ones_ - kBadDistance : next + kFirstStoredCluster;
}

template <typename Visitor>
void AllocationTable::ReadFatCopy(const FSProcessor& volume, uint32_t copy, Visitor&& visit) const {
  const uint32_t bits = layout_.EntryBits();
  ForEachPiece(layout_, layout_.GetMinFatSectors(),
               [&](uint32_t sector, uint32_t sectors, uint32_t first, uint32_t entries) {
                 const auto piece = volume.LoadSectors(layout_.FatSector(copy) + sector, sectors);
                 for (uint32_t i = 0; i < entries; ++i) visit(first + i, LoadEntry(piece, i, bits));
               });
}

bool AllocationTable::Read(const FSProcessor& volume) {
  loaded_copy_ = layout_.active_fat;
  unreadable_.assign(layout_.fat_count, false);
  lost_sectors_.clear();
  lost_cause_ = NoError;
  sectors_from_copies_.clear();
  unread_active_sector_.reset();
  // The active copy first, then the others, none of them asking.
  std::vector<uint32_t> order{layout_.active_fat};
  // Copies that are not mirrored may differ, so none may stand in for the active one.
  if (layout_.mirrored) {
    for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
      if (copy != layout_.active_fat) order.push_back(copy);
    }
  }
  for (size_t at = 0; at < order.size(); ++at) {
    const uint32_t copy = order[at];
    try {
      const ::Fdisk::UnaskedReads unasked;
      const bool usual = Load(volume, copy);
      loaded_copy_ = copy;
      // Only the copies after this one are tried, as those before it failed to read.
      if (!usual && LoadUsualMirror(volume, std::span(order).subspan(at + 1))) return true;
      return usual;
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      unreadable_[copy] = true;
      // Where another copy stands in for the active one, the sector that it could not read is
      // named: what the volume lacks there is no copy's but the one loaded.
      if (at == 0 && failed_piece_ && order.size() > 1) {
        unread_active_sector_ =
            FirstUnreadSector(volume, copy, failed_piece_->first, failed_piece_->second);
      }
    }
  }
  unread_active_sector_.reset();
  return LoadAround(volume, order);
}

// A copy whose leading entries hold unusual values was written over, and its checker reads the
// volume by a mirror whose entries are usual: so is it read here. Where none is, the copy loaded
// first is loaded again.
bool AllocationTable::LoadUsualMirror(const FSProcessor& volume, std::span<const uint32_t> others) {
  const uint32_t first = loaded_copy_;
  for (const uint32_t copy : others) {
    try {
      const ::Fdisk::UnaskedReads unasked;
      if (Load(volume, copy)) {
        loaded_copy_ = copy;
        return true;
      }
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      unreadable_[copy] = true;
    }
  }
  // Each try wrote over the table in memory, so the first copy is read in again. loaded_copy_
  // still names it, and the UnaskedReads of Read is still in force; should this read fail, the
  // error reaches the handler in Read, which goes on from there.
  Load(volume, first);
  return false;
}

std::optional<uint32_t> AllocationTable::LostSectorOf(uint32_t cluster) const {
  if (lost_sectors_.empty()) return std::nullopt;
  const uint64_t bits = layout_.EntryBits();
  // A 12-bit entry may lie in two sectors, so both its ends are looked up. Cluster 339 is entry
  // 341, bits 4092 to 4103, which are in bytes 511 and 512: sectors 0 and 1 of 512 bytes.
  const uint64_t first_bit = (uint64_t{cluster} + kFirstStoredCluster) * bits;
  for (const uint64_t bit : {first_bit, first_bit + bits - 1}) {
    const auto sector = static_cast<uint32_t>(bit / 8 / kSectorSize);
    if (std::ranges::find(lost_sectors_, sector) != lost_sectors_.end()) return sector;
  }
  return std::nullopt;
}

template <typename PieceReader>
bool AllocationTable::LoadPieces(PieceReader&& read_piece) {
  // An earlier load may have stopped halfway, so nothing of it may remain.
  allocated_ = Bitmap(layout_.clusters);
  next_.Init(layout_.clusters, layout_.clusters);
  bool usual = true;
  const uint32_t bits = layout_.EntryBits();
  ForEachPiece(layout_, layout_.GetMinFatSectors(),
               [&](uint32_t sector, uint32_t sectors, uint32_t first, uint32_t entries) {
                 const AlignedBuffer piece = read_piece(sector, sectors);
                 for (uint32_t i = 0; i < entries; ++i) {
                   const uint32_t index = first + i;
                   const uint32_t value = LoadEntry(piece, i, bits);
                   if (index < kFirstStoredCluster) {
                     leading_[index] = value;
                     // The first entry may lie up to 15 below the largest value; the second must
                     // equal it.
                     usual &= value >= all_ones_ - (index == 0 ? kLowestMediaDistance : 0);
                   } else if (value != 0) {
                     SetNext(index - kFirstStoredCluster, Decode(value));
                   }
                 }
               });
  return usual;
}

bool AllocationTable::Load(const FSProcessor& volume, uint32_t copy) {
  failed_piece_.reset();
  return LoadPieces([&](uint32_t sector, uint32_t sectors) {
    try {
      return volume.LoadSectors(layout_.FatSector(copy) + sector, sectors);
    } catch (const Error& error) {
      // Only the place of the failure is noted here; the error goes on to Read, which then looks
      // for the failing sector within this piece.
      if (error.Is(ErrorCode::kRead)) failed_piece_.emplace(sector, sectors);
      throw;
    }
  });
}

std::optional<uint32_t> AllocationTable::FirstUnreadSector(const FSProcessor& volume, uint32_t copy,
                                                           uint32_t sector,
                                                           uint32_t sectors) const {
  AlignedBuffer bytes(kSectorSize);
  for (uint32_t at = 0; at < sectors; ++at) {
    try {
      const ::Fdisk::UnaskedReads unasked;
      volume.ReadSectors(layout_.FatSector(copy) + sector + at, bytes.span());
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      return sector + at;
    }
  }
  return std::nullopt;
}

bool AllocationTable::LoadAround(const FSProcessor& volume, std::span<const uint32_t> copies) {
  return LoadPieces([&](uint32_t sector, uint32_t sectors) {
    return ReadPieceAround(volume, copies, sector, sectors);
  });
}

AlignedBuffer AllocationTable::ReadPieceAround(const FSProcessor& volume,
                                               std::span<const uint32_t> copies, uint32_t sector,
                                               uint32_t sectors) {
  try {
    const ::Fdisk::UnaskedReads unasked;
    return volume.LoadSectors(layout_.FatSector(copies.front()) + sector, sectors);
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
  }
  AlignedBuffer piece(uint64_t{sectors} * kSectorSize);
  for (uint32_t at = 0; at < sectors; ++at) {
    const ByteSpan bytes = piece.span().subspan(uint64_t{at} * kSectorSize, kSectorSize);
    // The search reads as it goes: each try reads into `bytes`, and the first copy that succeeds
    // ends it with its data in place.
    const auto from = std::ranges::find_if(copies, [&](uint32_t copy) {
      try {
        const ::Fdisk::UnaskedReads unasked;
        volume.ReadSectors(layout_.FatSector(copy) + sector + at, bytes);
        return true;
      } catch (const Error& error) {
        if (!error.Is(ErrorCode::kRead)) throw;
        return false;
      }
    });
    if (from == copies.begin()) continue;
    // The limit holds for both lists together and is tested before a sector is added, so the 17th
    // ends the reading.
    if (lost_sectors_.size() + sectors_from_copies_.size() == kMostLostSectors) {
      Throw(ErrorCode::kRead);
    }
    if (from != copies.end()) {
      sectors_from_copies_.push_back({sector + at, *from});
      continue;
    }
    // No copy reads there: the active one is read as usual, which asks. A Retry may read it and a
    // Cancel ends the reading; the zeros of a Skip are no entries, and the sector is lost. So is
    // one whose read was declined where the run goes on, as a script declines the reads of a
    // volume's records: the reading names the chains that it cut, never the read alone.
    uint64_t zeroed = 0;
    bool declined = false;
    {
      disks::ZeroedReadWatch watch;
      try {
        volume.ReadSectors(layout_.FatSector(copies.front()) + sector + at, bytes);
      } catch (const Error& error) {
        if (!error.Is(ErrorCode::kRead)) throw;
        // A cancelled run must not count as a declined read, so this comes before the sector is
        // given up.
        volume.CheckCancel();
        declined = true;
        if (!lost_cause_) lost_cause_ = error.Cause() ? error.Cause() : ErrorRef(error);
      }
      zeroed = watch.Take();
    }
    if (zeroed == 0 && !declined) continue;
    // They stay noted for whoever watches the reads around this one.
    for (uint64_t count = 0; count < zeroed; ++count) disks::NoteZeroedRead();
    // A failed read may have left part of a sector behind; zeros make its entries read as free.
    std::ranges::fill(bytes, uint8_t{0});
    lost_sectors_.push_back(sector + at);
  }
  return piece;
}

std::optional<uint32_t> AllocationTable::FirstDifferenceFrom(const FSProcessor& volume,
                                                             uint32_t index) const {
  std::optional<uint32_t> first;
  ReadFatCopy(volume, index, [&](uint32_t entry, uint32_t value) {
    if (entry < kFirstStoredCluster || first) return;
    const uint32_t cluster = entry - kFirstStoredCluster;
    // Links are compared by meaning, so 0xFFF8 and 0xFFFF agree as ends of a chain. The test for 0
    // is needed because Decode turns 0 into kNoLink, which would match an allocated cluster
    // without a link.
    const bool equal =
        allocated_.Test(cluster) ? value != 0 && Decode(value) == Next(cluster) : value == 0;
    if (!equal) first = cluster;
  });
  return first;
}

void AllocationTable::WriteAllCopies(FSProcessor& volume) const {
  for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) WriteCopy(volume, copy);
}

void AllocationTable::WriteCopy(FSProcessor& volume, uint32_t index) const {
  const uint32_t bits = layout_.EntryBits();
  // All sectors of the copy are written, not just the fewest that hold the entries, so no old
  // bytes stay behind the last one.
  ForEachPiece(layout_, layout_.fat_sectors,
               [&](uint32_t sector, uint32_t sectors, uint32_t first, uint32_t entries) {
                 AlignedBuffer piece(sectors * kSectorSize);
                 for (uint32_t i = 0; i < entries; ++i) {
                   StoreEntry(piece, i, bits, Encode(first + i));
                 }
                 volume.WriteSectors(layout_.FatSector(index) + sector, piece);
               });
  volume.ReportProgress();
}

}  // namespace resizer::fat
