#include "files/fat/fat_table.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "files/driver/record_reads.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {
namespace {

constexpr Cluster kFree = 0;
constexpr uint32_t kFat12Mask = 0x0FFF;
constexpr uint32_t kFat32Mask = 0x0FFFFFFF;
constexpr uint32_t kBadDistance = 8;

// In entry 1: set once the volume was dismounted cleanly.
constexpr uint16_t kFat16CleanBit = 0x8000;
constexpr uint32_t kFat32CleanBit = 0x08000000;
constexpr size_t kFat16MarkOffset = 2;
constexpr size_t kFat32MarkOffset = 4;

// FAT12 entries straddle sector edges, so one window must take in the largest FAT12 table.
constexpr uint32_t kWindowSectors = 16;

// Marks the failure of an entry in a sector of the table that no copy reads.
constexpr char kLostSectorMark[] = "_FatSectorLost";

// Of two FAT12 entries that share three bytes, the odd one has the high bits.
int Fat12Shift(Cluster cluster) { return cluster % 2 == 0 ? 0 : 4; }

}  // namespace

Table::Table(BlockCache& cache, const Geometry& geometry, uint64_t volume_start)
    : cache_(cache),
      geometry_(geometry),
      volume_start_(volume_start),
      grid_clusters_(std::max<uint32_t>(1, kGridBytes / geometry.cluster_size())),
      memo_(geometry.end_cluster()),
      memo_changes_(cache.changes()),
      memo_forgets_(BlockCache::forgets()) {
  if (!geometry.mirror_fats) return;
  std::vector<uint64_t> copies;
  for (uint32_t copy = 0; copy < geometry.fat_count; ++copy) {
    copies.push_back(geometry.SectorOfFat(copy));
  }
  cache.SetMirrors(geometry.SectorOfFat(geometry.active_fat), geometry.fat_sectors, copies);
}

// Returns the offset of the cluster's entry in the window.
size_t Table::LoadWindowOf(Cluster cluster, bool change) {
  const uint64_t offset = uint64_t{cluster} * static_cast<uint32_t>(geometry_.type) / 8;
  if (offset - window_offset_ >= window_bytes_.size() || (change && !window_)) {
    const auto sector =
        static_cast<uint32_t>(RoundDown(offset / geometry_.sector_size, kWindowSectors));
    // A fetch may write blocks back, and the window is not to be held then.
    ReleaseWindow();
    FetchWindow(sector, std::min(kWindowSectors, geometry_.fat_sectors - sector), change);
    window_offset_ = uint64_t{sector} * geometry_.sector_size;
  }
  return offset - window_offset_;
}

std::vector<uint32_t> Table::CopiesToRead() const {
  std::vector<uint32_t> copies{geometry_.active_fat};
  if (!geometry_.mirror_fats) return copies;
  for (uint32_t copy = 0; copy < geometry_.fat_count; ++copy) {
    if (copy != geometry_.active_fat) copies.push_back(copy);
  }
  return copies;
}

void Table::FetchWindow(uint32_t sector, uint32_t count, bool change) {
  const uint64_t active = geometry_.SectorOfFat(geometry_.active_fat) + sector;
  const auto fetch_active = [&] {
    window_ = cache_.FetchBlock(active, count);
    window_bytes_ = window_.bytes();
  };
  if (change) return fetch_active();
  if (const auto pieced = pieced_.find(sector); pieced != pieced_.end()) {
    if (pieced->second.changes == cache_.changes() &&
        pieced->second.forgets == BlockCache::forgets()) {
      return UsePieced(sector, pieced->second);
    }
    pieced_.erase(pieced);
  }
  if (!copy_window_.empty() && copy_window_sector_ == sector &&
      copy_window_changes_ == cache_.changes() && copy_window_forgets_ == BlockCache::forgets()) {
    window_bytes_ = copy_window_;
    return;
  }
  {
    const Fdisk::UnaskedReads unasked;
    // A place that has failed since the volume last changed is not read again here.
    if (!cache_.ReadFailedAt(active, count)) {
      try {
        fetch_active();
        if (!window_.passed_over()) return;
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead)) throw;
      }
      ReleaseWindow();
    }
    copy_window_.resize(size_t{count} * geometry_.sector_size);
    const std::vector<uint32_t> copies = CopiesToRead();
    for (const uint32_t copy : std::span(copies).subspan(1)) {
      if (cache_.ReadFailedAt(geometry_.SectorOfFat(copy) + sector, count)) continue;
      if (ReadTableSector(copy, sector, copy_window_)) continue;
      NoteUnreadInActive(sector, count, copy);
      copy_window_sector_ = sector;
      copy_window_changes_ = cache_.changes();
      copy_window_forgets_ = BlockCache::forgets();
      window_bytes_ = copy_window_;
      return;
    }
    copy_window_.clear();
  }
  // Work done ahead asks nothing and keeps nothing of this: the reads in their turn ask about the
  // sector, and only their answer may stand in the table.
  if (cache_.quiet()) throw Common::Error(make_error(FileError::kRead));
  PieceWindow(sector, count);
}

// Zeros of a Skip would read as free clusters and end the chains there: they fail as the read.
// The read's own answer, not the cache's count of zeros, which a read of another thread moves too.
// Zeros that the user chose at the disk's question fail as passed over there.
ErrorRef Table::ReadTableSector(uint32_t copy, uint32_t sector, ByteSpan bytes) {
  try {
    if (!cache_.ReadSectors(geometry_.SectorOfFat(copy) + sector, bytes)) {
      return PassedOverAtItsQuestion(make_error(FileError::kRead));
    }
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead)) throw;
    return error;
  }
  return NoError;
}

void Table::PieceWindow(uint32_t sector, uint32_t count) {
  const uint32_t sector_size = geometry_.sector_size;
  PiecedWindow pieced{.bytes = Bytes(size_t{count} * sector_size)};
  const std::vector<uint32_t> copies = CopiesToRead();
  {
    const Fdisk::UnaskedReads unasked;
    for (uint32_t index = 0; index < count; ++index) {
      const ByteSpan bytes =
          ByteSpan(pieced.bytes).subspan(size_t{index} * sector_size, sector_size);
      if (ReadFromAnyCopy(copies, sector + index, bytes)) continue;
      std::fill(bytes.begin(), bytes.end(), uint8_t{0});
      pieced.unread.emplace(
          index, make_error_wtext(
                     FileError::kRead,
                     Processor::format_message(
                         CatalogueText(texts::kFatSectorUnread),
                         geometry_.SectorOfFat(geometry_.active_fat) + sector + index),
                     {{kLostSectorMark, int64_t{1}}, {Processor::kCausesUntoldMark, int64_t{1}}}));
    }
  }
  pieced.changes = cache_.changes();
  pieced.forgets = BlockCache::forgets();
  pieced.beside = Fdisk::ReadsBeside::Active();
  const auto [place, added] = pieced_.insert_or_assign(sector, std::move(pieced));
  UsePieced(sector, place->second);
}

bool Table::ReadFromAnyCopy(std::span<const uint32_t> copies, uint32_t sector, ByteSpan bytes) {
  for (const uint32_t copy : copies) {
    if (ReadTableSector(copy, sector, bytes)) continue;
    if (copy != geometry_.active_fat) read_by_copy_.try_emplace(sector, copy);
    return true;
  }
  return false;
}

bool Table::ReadFromOtherCopies(uint32_t sector, ByteSpan bytes) {
  const Fdisk::UnaskedReads unasked;
  const std::vector<uint32_t> copies = CopiesToRead();
  return ReadFromAnyCopy(std::span(copies).subspan(1), sector, bytes);
}

void Table::NoteUnreadInActive(uint32_t sector, uint32_t count, uint32_t copy) {
  if (!windows_told_apart_.insert(sector).second) return;
  Bytes bytes(geometry_.sector_size);
  for (uint32_t index = 0; index < count; ++index) {
    if (ReadTableSector(geometry_.active_fat, sector + index, bytes)) {
      read_by_copy_.try_emplace(sector + index, copy);
    }
  }
}

const std::map<uint32_t, uint32_t>* Table::SectorsReadByCopy() {
  if (read_whole_ || geometry_.fat_count < 2 || !geometry_.mirror_fats) return &read_by_copy_;
  read_whole_ = true;
  const Fdisk::UnaskedReads unasked;
  const Use use(*this);
  for (uint32_t sector = 0; sector < geometry_.fat_sectors; sector += kWindowSectors) {
    ReleaseWindow();
    window_offset_ = 0;
    try {
      FetchWindow(sector, std::min(kWindowSectors, geometry_.fat_sectors - sector),
                  /*change=*/false);
      window_offset_ = uint64_t{sector} * geometry_.sector_size;
      // Beside the walk, a sector that failed in a larger read of a copy fails there unread: which
      // copy gives it is known only once the walk itself reads it.
      if (Fdisk::ReadsBeside::Active() && window_unread_ && !window_unread_->empty()) {
        read_whole_ = false;
      }
    } catch (const Common::Error& error) {
      // Work done ahead may not piece a window: the answer waits for the reads in their turn.
      if (!error.Is(FileError::kRead)) throw;
      ReleaseWindow();
      read_whole_ = false;
    }
  }
  return read_whole_ ? &read_by_copy_ : nullptr;
}

// A window put together without a question, as a listing does, asks about its bad sectors once it
// is read where questions may be asked.
void Table::ReadAgainBesideWalk(uint32_t sector, PiecedWindow& pieced) {
  if (!pieced.beside || Fdisk::ReadsBeside::Active() || cache_.quiet()) return;
  pieced.beside = false;
  const uint32_t sector_size = geometry_.sector_size;
  const std::vector<uint32_t> copies = CopiesToRead();
  const Fdisk::UnaskedReads unasked;
  std::erase_if(pieced.unread, [&](const auto& unread) {
    const ByteSpan bytes =
        ByteSpan(pieced.bytes).subspan(size_t{unread.first} * sector_size, sector_size);
    const bool read = ReadFromAnyCopy(copies, sector + unread.first, bytes);
    if (!read) std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    return read;
  });
}

void Table::UsePieced(uint32_t sector, PiecedWindow& pieced) {
  ReadAgainBesideWalk(sector, pieced);
  // Work done ahead leaves the question to the reads in their turn.
  if (!pieced.asked && !Fdisk::UnaskedReads::Active() && !cache_.quiet()) {
    pieced.asked = true;
    const uint32_t sector_size = geometry_.sector_size;
    // One question a window, as its one read asked before it was pieced: once the user has been
    // asked about a sector of it, the others that fail fail unasked.
    std::optional<Fdisk::UnaskedReads> after_question;
    for (auto unread = pieced.unread.begin(); unread != pieced.unread.end();) {
      const ByteSpan bytes =
          ByteSpan(pieced.bytes).subspan(size_t{unread->first} * sector_size, sector_size);
      // The failure is named by what it cost; the question about it said how the read failed, and
      // its cause, a Cancel say, goes with it. Where the user passed over the sector there, that
      // answer stands for every chain that the sector cuts.
      // A window pieced beside the walk, as a count does, took a sector that had failed in a
      // larger read of another copy as failed there too, unread: the other copies are read first.
      if (ReadFromOtherCopies(sector + unread->first, bytes)) {
        unread = pieced.unread.erase(unread);
        continue;
      }
      if (const ErrorRef failure =
              ReadTableSector(geometry_.active_fat, sector + unread->first, bytes)) {
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        unread->second = unread->second.CausedBy(failure);
        if (!after_question) after_question.emplace();
        ++unread;
      } else {
        unread = pieced.unread.erase(unread);
      }
    }
  }
  window_bytes_ = pieced.bytes;
  window_unread_ = &pieced.unread;
}

void Table::RequireEntryRead(size_t offset, size_t size) const {
  if (window_unread_ == nullptr || window_unread_->empty()) return;
  const uint32_t sector_size = geometry_.sector_size;
  for (size_t at = offset / sector_size; at <= (offset + size - 1) / sector_size; ++at) {
    const auto unread = window_unread_->find(static_cast<uint32_t>(at));
    if (unread != window_unread_->end()) throw Common::Error(unread->second);
  }
}

Cluster Table::GetEntry(Cluster cluster) {
  const Use use(*this);
  ++entries_read_;
  const size_t offset = LoadWindowOf(cluster);
  RequireEntryRead(offset, geometry_.type == FatType::kFat32 ? sizeof(le32) : sizeof(le16));
  if (geometry_.type == FatType::kFat32) {
    return LoadRecord<le32>(window_bytes_, offset) & kFat32Mask;
  }
  const uint32_t word = LoadRecord<le16>(window_bytes_, offset);
  return geometry_.type == FatType::kFat16 ? word : (word >> Fat12Shift(cluster)) & kFat12Mask;
}

void Table::SetEntry(Cluster cluster, Cluster value) {
  const Use use(*this);
  const size_t offset = LoadWindowOf(cluster, /*change=*/true);
  if (geometry_.type == FatType::kFat32) {
    RecordAt<le32>(window_.Modify(), offset) = value & kFat32Mask;
    return;
  }
  le16& word = RecordAt<le16>(window_.Modify(), offset);
  if (geometry_.type == FatType::kFat12) {
    const int shift = Fat12Shift(cluster);
    value = (word & ~(kFat12Mask << shift)) | (value & kFat12Mask) << shift;
  }
  word = static_cast<uint16_t>(value);
}

std::vector<ClusterRun> Table::ReadChain(Cluster first) {
  std::vector<ClusterRun> runs;
  ReadChain(first, [&](ClusterRun run) { runs.push_back(run); });
  return runs;
}

void Table::ReadChain(Cluster first, const std::function<void(ClusterRun)>& take) {
  if (!ReadChainUntilLoop(first, take)) throw Common::Error(FileError::kDamaged);
}

ChainMemo::Rest Table::ReadChainEnd(Cluster first, uint64_t most) {
  const Use use(*this);
  ChainMemo::Rest rest;
  if (const std::optional<ChainMemo::Rest> known = KnownChainEnd(first)) {
    if (known->loops) throw Common::Error(FileError::kDamaged);
    rest = *known;
  } else {
    ReadChain(first, [&](ClusterRun run) {
      rest.last = run.end - 1;
      rest.clusters += run.size();
      if (rest.clusters > most) throw Common::Error(FileError::kDamaged);
    });
  }
  if (rest.clusters > most) throw Common::Error(FileError::kDamaged);
  return rest;
}

bool Table::MemoStands() const {
  return memo_changes_ == cache_.changes() && memo_forgets_ == BlockCache::forgets();
}

std::optional<ChainMemo::Rest> Table::KnownChainEnd(Cluster first) {
  const std::optional<ChainMemo::Place> known = Memo().Find(first);
  if (!known) return std::nullopt;
  return memo_.RestFrom(*known);
}

ChainMemo& Table::Memo() {
  if (!MemoStands()) {
    memo_.Clear();
    memo_changes_ = cache_.changes();
    memo_forgets_ = BlockCache::forgets();
  }
  return memo_;
}

bool Table::ReadChainUntilLoop(Cluster first, const std::function<void(ClusterRun)>& take) {
  const Use use(*this);
  ChainMemo& memo = Memo();
  // Runs go to `take` as they are read, so that a `take` that throws ends the reads there; only
  // the last that the walk read waits for the memo's first, which may go on from it.
  std::optional<ClusterRun> pending;
  const auto hand = [&](ClusterRun run) {
    if (pending && pending->end == run.first) {
      pending->end = run.end;
      return;
    }
    if (pending) take(*pending);
    pending = run;
  };
  std::optional<ChainMemo::Place> into = memo.Find(first);
  if (into && memo.RestFrom(*into).loops) return false;
  std::vector<ClusterRun> own;
  bool keep = !into;
  // Moved on at each power of two, a landmark is soon inside a loop and then met again.
  Cluster landmark = kFree;
  size_t runs = 0;
  for (Cluster link = first; !into && geometry_.IsCluster(link);) {
    if (link == landmark) {
      // Read again cluster by cluster, which finds where it loops, for the memo to keep, so that
      // each chain that leads into the loop knows at once that it loops. That is for the memo
      // alone: it asks nothing, and what it could not read again is read in its turn.
      try {
        const Fdisk::UnaskedReads unasked;
        std::optional<Loop> loop;
        ReadChainMarked(first, loop, nullptr);
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead)) throw;
      }
      return false;
    }
    ClusterRun run{link, link};
    while (link == run.end && geometry_.IsCluster(link)) {
      if (link != first && (into = memo.Find(link))) break;
      link = GetEntry(run.end++);
      // A walk from a cluster that no chain may go on into is not kept for others to go on by.
      if (run.end - 1 == first && IsUnusable(link)) keep = false;
    }
    if (into) {
      if (memo.RestFrom(*into).loops) return false;
      if (run.size() != 0) {
        own.push_back(run);
        pending = run;
      }
      break;
    }
    // A cluster after the first that is marked free or bad is no file's, and so not the chain's.
    // The first is the entry's own, and stays, as ever.
    if (IsUnusable(link) && run.end - 1 != first) {
      LeaveUnusable(--run.end, link);
      if (run.size() != 0) {
        own.push_back(run);
        take(run);
      }
      break;
    }
    if (link == kFree) held_though_free_.insert(run.end - 1);
    own.push_back(run);
    take(run);
    if (std::has_single_bit(++runs)) landmark = run.first;
  }
  if (into) memo.Replay(*into, hand);
  if (pending) take(*pending);
  if (keep && MemoStands()) memo_.Keep(own, into);
  return true;
}

bool Table::IsUnusable(Cluster entry) const { return entry == kFree || entry == BadMark(); }

// A checker cuts the chain before such a cluster. One marked free stays out of reach of new
// chains, since the link before it still names it.
void Table::LeaveUnusable(Cluster cluster, Cluster entry) {
  if (entry == kFree) held_though_free_.insert(cluster);
}

bool Table::LinksNowhere(Cluster last) {
  const Cluster link = GetEntry(last);
  return !geometry_.IsCluster(link) && !IsUnusable(link) && link < BadMark();
}

std::optional<Cluster> Table::UnusableStart(Cluster first) {
  if (!geometry_.IsCluster(first)) return std::nullopt;
  const Use use(*this);
  const Cluster entry = GetEntry(first);
  if (!IsUnusable(entry)) return std::nullopt;
  LeaveUnusable(first, entry);
  return first;
}

std::optional<Cluster> Table::UnusableAfter(Cluster last) {
  const Use use(*this);
  const Cluster link = GetEntry(last);
  if (!geometry_.IsCluster(link) || !IsUnusable(GetEntry(link))) return std::nullopt;
  return link;
}

std::vector<ClusterRun> Table::ReadChainCutAtLoop(Cluster first, std::optional<Loop>& loop) {
  loop.reset();
  std::vector<ClusterRun> runs;
  if (ReadChainUntilLoop(first, [&](ClusterRun run) { runs.push_back(run); })) return runs;
  // Rare, and so read again cluster by cluster.
  return ReadChainMarked(first, loop, nullptr);
}

std::vector<ClusterRun> Table::ReadChainCutAtLoss(Cluster first, std::optional<Loop>& loop,
                                                  ErrorRef& lost) {
  lost = NoError;
  try {
    return ReadChainCutAtLoop(first, loop);
  } catch (const Common::Error& error) {
    // Only a sector that no copy gives cuts the chain: any other failure, or a cancel given as the
    // answer to its question, ends the read as before.
    if (!IsLostSector(error) || cache_.quiet()) throw;
  }
  // Again cluster by cluster, up to the one whose link cannot be read: the sector's window keeps
  // its failure, and is not read again.
  return ReadChainMarked(first, loop, &lost);
}

std::vector<ClusterRun> Table::ReadChainMarked(Cluster first, std::optional<Loop>& loop,
                                               ErrorRef* lost) {
  const Use use(*this);
  loop.reset();
  ChainMemo& memo = Memo();
  std::vector<ClusterRun> own;
  if (met_.empty()) met_.resize(geometry_.end_cluster());
  // Cleared by what was met, so that a short chain costs no walk over the whole volume's marks.
  const auto unmark = [&] {
    for (const ClusterRun run : own) {
      for (Cluster cluster = run.first; cluster < run.end; ++cluster) met_[cluster] = false;
    }
  };
  std::optional<ChainMemo::Place> into;
  try {
    into = MarkChain(first, loop, lost, own);
  } catch (...) {
    unmark();
    throw;
  }
  unmark();
  const bool whole = !lost || !*lost;
  if (whole && MemoStands()) {
    if (into) {
      memo.Keep(own, into);
    } else if (loop) {
      memo.KeepLooped(own, *loop);
    }
  }
  if (!into) return own;
  // The rest as the walk that read it found it.
  std::vector<ClusterRun> runs = own;
  loop = memo.Replay(*into, [&](ClusterRun run) {
    if (!runs.empty() && runs.back().end == run.first) {
      runs.back().end = run.end;
    } else {
      runs.push_back(run);
    }
  });
  return runs;
}

std::optional<ChainMemo::Place> Table::MarkChain(Cluster first, std::optional<Loop>& loop,
                                                 ErrorRef* lost, std::vector<ClusterRun>& runs) {
  std::vector<bool>& met = met_;
  const auto keep = [&](Cluster cluster) {
    met[cluster] = true;
    if (!runs.empty() && runs.back().end == cluster) {
      ++runs.back().end;
    } else {
      runs.push_back({cluster, cluster + 1});
    }
  };
  for (Cluster cluster = first; geometry_.IsCluster(cluster);) {
    if (std::optional<ChainMemo::Place> known = memo_.Find(cluster)) return known;
    Cluster link = kFree;
    try {
      link = GetEntry(cluster);
    } catch (const Common::Error& error) {
      // The first cluster, named by the folder's entry, is the folder's own even where its link
      // is lost: its entries are kept, and only where the chain goes on from it is unknown.
      if (!lost || !IsLostSector(error)) throw;
      *lost = error;
      keep(cluster);
      break;
    }
    if (cluster != first && IsUnusable(link)) {
      LeaveUnusable(cluster, link);
      break;
    }
    keep(cluster);
    if (!geometry_.IsCluster(link)) break;
    if (met[link]) {
      loop = Loop{.from = cluster, .to = link};
      break;
    }
    cluster = link;
  }
  return std::nullopt;
}

bool Table::IsLostSector(const ErrorRef& error) {
  if (!error.Is(FileError::kRead) || error.Record()->GetNumber(kLostSectorMark) != 1) return false;
  for (ErrorRef cause = error.Cause(); cause; cause = cause.Cause()) {
    if (cause.Is(FileError::kCancelled)) return false;
  }
  return true;
}

bool Table::EntryPassedOver(Cluster cluster) {
  if (Fdisk::SurveyReads::Active()) return true;
  const uint32_t bytes = geometry_.type == FatType::kFat32 ? sizeof(le32) : sizeof(le16);
  const uint64_t offset = uint64_t{cluster} * static_cast<uint32_t>(geometry_.type) / 8;
  const uint64_t first = offset / geometry_.sector_size;
  const uint64_t last = (offset + bytes - 1) / geometry_.sector_size;
  return cache_.PassedOverAt(geometry_.SectorOfFat(geometry_.active_fat) + first, last - first + 1);
}

// The first free run that starts in [from, before), cut to `most`; empty when there is none.
ClusterRun Table::FindFreeRun(Cluster from, Cluster before, uint32_t most) {
  const Use use(*this);
  const auto is_free = [&](Cluster cluster) {
    return GetEntry(cluster) == kFree && !held_though_free_.contains(cluster);
  };
  while (from < before && !is_free(from)) ++from;
  ClusterRun run{from, from};
  if (from >= before) return run;
  while (run.size() < most && geometry_.IsCluster(run.end) && is_free(run.end)) ++run.end;
  return run;
}

std::optional<uint32_t> Table::ClustersToGrid(Cluster cluster) const {
  const uint32_t cluster_size = geometry_.cluster_size();
  const uint64_t offset = (volume_start_ + geometry_.SectorOf(cluster)) * geometry_.sector_size;
  // Sizes are powers of two, so a cluster smaller than the grid starts on it only where all of
  // them lie on multiples of their size.
  if (offset % cluster_size != 0) return std::nullopt;
  return static_cast<uint32_t>((kGridBytes - offset % kGridBytes) % kGridBytes / cluster_size);
}

void Table::Take(ClusterRun run) {
  const Use use(*this);
  if (taken_.empty()) taken_.resize(geometry_.end_cluster());
  for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
    SetEntry(cluster, cluster + 1 < run.end ? cluster + 1 : kEndOfChain);
    taken_[cluster] = true;
    --free_change_;
  }
  next_search_ = run.end;
}

void Table::BeforeTaking() {
  if (!before_first_take_) return;
  // Cleared first, as the call reads the table and may take nothing itself.
  const std::function<void()> call = std::exchange(before_first_take_, nullptr);
  try {
    call();
  } catch (...) {
    before_first_take_ = call;
    throw;
  }
}

ClusterRun Table::AllocateRun(uint32_t most, Cluster previous) {
  BeforeTaking();
  // A chain that ends in a free cluster would be handed that very cluster.
  if (previous != 0 && GetEntry(previous) == kFree) throw Common::Error(FileError::kDamaged);
  // Room to pass over what lies before the grid.
  const uint32_t slack = previous == 0 && most >= grid_clusters_ ? grid_clusters_ - 1 : 0;
  const uint32_t wanted = most + slack;
  ClusterRun run = FindFreeRun(next_search_, geometry_.end_cluster(), wanted);
  if (run.size() == 0) run = FindFreeRun(kFirstCluster, next_search_, wanted);
  if (run.size() == 0 && ReleaseFreedNow()) {
    run = FindFreeRun(kFirstCluster, geometry_.end_cluster(), wanted);
  }
  if (run.size() == 0) throw Common::Error(FileError::kDiskFull);
  if (slack != 0) {
    const std::optional<uint32_t> skip = ClustersToGrid(run.first);
    if (skip && run.size() >= *skip + grid_clusters_) run.first += *skip;
  }
  run.end = std::min(run.end, run.first + most);
  const Use use(*this);
  Take(run);
  if (previous != 0) SetEntry(previous, run.first);
  return run;
}

ClusterRun Table::AllocateContiguous(uint32_t count) {
  BeforeTaking();
  for (bool released = false;; released = true) {
    for (Cluster from = kFirstCluster; from < geometry_.end_cluster();) {
      const ClusterRun run = FindFreeRun(from, geometry_.end_cluster(), count);
      if (run.size() == count) {
        Take(run);
        return run;
      }
      from = run.end;
    }
    if (released || !ReleaseFreedNow()) throw Common::Error(FileError::kDiskFull);
  }
}

void Table::FreeRun(ClusterRun run) {
  if (set_aside_.empty()) set_aside_.resize(geometry_.end_cluster());
  {
    const Use use(*this);
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      if (set_aside_[cluster] || GetEntry(cluster) == kFree) continue;
      set_aside_[cluster] = true;
      ++set_aside_count_;
      ++free_change_;
    }
  }
  set_aside_runs_.push_back(run);
  cache_.DiscardBlocks(geometry_.SectorOf(run.first),
                       uint64_t{run.size()} * geometry_.sectors_per_cluster);
}

bool Table::ReleaseFreed() {
  const bool any = set_aside_count_ != 0;
  const Use use(*this);
  // A run stays listed until all of it is free, so that a table that cannot be read loses none.
  while (!set_aside_runs_.empty()) {
    const ClusterRun run = set_aside_runs_.back();
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      if (!set_aside_[cluster]) continue;
      SetEntry(cluster, kFree);
      set_aside_[cluster] = false;
      --set_aside_count_;
    }
    set_aside_runs_.pop_back();
  }
  return any;
}

// The entries that named the clusters set aside may still wait in the cache; they go first.
bool Table::ReleaseFreedNow() {
  if (set_aside_count_ == 0 || cache_.Flush()) return false;
  return ReleaseFreed();
}

// Null when the volume has no FSInfo sector, or a damaged one.
BlockRef Table::FetchFsInfo() {
  if (geometry_.fs_info_sector == 0) return {};
  BlockRef block = cache_.FetchBlock(geometry_.fs_info_sector, 1);
  return LoadRecord<FsInfo>(block.bytes()).IsValid() ? block : BlockRef();
}

uint32_t Table::CountFreeClusters() {
  if (!free_at_mount_ && stored_count_trusted_) {
    if (const BlockRef info = FetchFsInfo()) {
      free_at_mount_ = LoadRecord<FsInfo>(info.bytes()).free_clusters.value();
    }
  }
  // The stored count is a hint. A FAT32 root takes a cluster, so they cannot all be free.
  const auto is_possible = [&](int64_t count) {
    return count >= 0 && count < geometry_.cluster_count;
  };
  const bool trusted =
      free_at_mount_ && is_possible(*free_at_mount_) && is_possible(*free_at_mount_ + free_change_);
  if (!trusted && !free_was_counted_) {
    int64_t free = 0;
    const Use use(*this);
    for (Cluster cluster = kFirstCluster; cluster < geometry_.end_cluster(); ++cluster) {
      // An entry that no copy of the table reads is not counted as free.
      try {
        if (GetEntry(cluster) == kFree) ++free;
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead)) throw;
        count_left_out_entries_ = true;
      }
    }
    free += set_aside_count_;
    free_at_mount_ = free - free_change_;
    free_was_counted_ = true;
  }
  return static_cast<uint32_t>(*free_at_mount_ + free_change_);
}

void Table::StoreFreeCount() {
  if (free_change_ == stored_free_change_ && !store_count_) return;
  if (const BlockRef info = FetchFsInfo()) {
    uint32_t count = CountFreeClusters();
    if (count_left_out_entries_) count = FsInfo::kUnknownCount;
    if (LoadRecord<FsInfo>(info.bytes()).free_clusters != count) {
      RecordAt<FsInfo>(info.Modify()).free_clusters = count;
    }
  }
  stored_free_change_ = free_change_;
  store_count_ = false;
}

void Table::DistrustStoredCount(bool store) {
  stored_count_trusted_ = false;
  free_at_mount_.reset();
  free_was_counted_ = false;
  count_left_out_entries_ = false;
  store_count_ = store_count_ || store;
}

std::optional<bool> Table::InUseIn(const Geometry& geometry, ConstByteSpan first_fat_sector) {
  switch (geometry.type) {
    case FatType::kFat12:
      return std::nullopt;
    case FatType::kFat16:
      return (LoadRecord<le16>(first_fat_sector, kFat16MarkOffset) & kFat16CleanBit) == 0;
    case FatType::kFat32:
      return (LoadRecord<le32>(first_fat_sector, kFat32MarkOffset) & kFat32CleanBit) == 0;
  }
  return std::nullopt;
}

// Entry 1 is written whole: on FAT32 its top four bits are kept.
void Table::SetInUse(bool in_use) {
  if (geometry_.type == FatType::kFat12) return;
  const Use use(*this);
  const size_t offset = LoadWindowOf(0, /*change=*/true);
  if (InUseIn(geometry_, window_.bytes().subspan(offset)) == in_use) return;
  if (geometry_.type == FatType::kFat16) {
    le16& entry = RecordAt<le16>(window_.Modify(), offset + kFat16MarkOffset);
    entry = static_cast<uint16_t>(in_use ? entry & ~kFat16CleanBit : entry | kFat16CleanBit);
  } else {
    le32& entry = RecordAt<le32>(window_.Modify(), offset + kFat32MarkOffset);
    entry = in_use ? entry & ~kFat32CleanBit : entry | kFat32CleanBit;
  }
}

void Table::RewriteFatSector(uint32_t sector) {
  const uint64_t byte = uint64_t{sector} * geometry_.sector_size;
  // The first entry that lies wholly in that sector; a FAT12 window holds its neighbours too.
  const auto cluster =
      static_cast<Cluster>(DivideRoundingUp(byte * 8, static_cast<uint32_t>(geometry_.type)));
  const Use use(*this);
  LoadWindowOf(cluster, /*change=*/true);
  window_.Modify();
}

Cluster Table::BadMark() const {
  const uint32_t all_ones = geometry_.type == FatType::kFat32   ? kFat32Mask
                            : geometry_.type == FatType::kFat16 ? 0xFFFF
                                                                : kFat12Mask;
  return all_ones - kBadDistance;
}

}  // namespace fat
