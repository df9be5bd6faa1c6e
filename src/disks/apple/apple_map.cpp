/*
 * Reads an Apple partition map into a list of entries, edits the list in memory and writes it
 * back. Load and CreateNewMap fill the list; the editing methods find an entry by its start block
 * and set entries_changed_, and nothing reaches the disk before Write. ApplePartitionsSafe keeps
 * free space as entries of its own, so adding, deleting or moving a partition also splits or joins
 * its free neighbours. ApplePartitionsRemover refuses edits and overwrites the head of the map
 * instead. Load returns its errors, while the other methods throw them.
 */
#include "disks/apple/apple_map.h"

#include <algorithm>
#include <cstring>

#include "disks/model/scheme_constants.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::ApplePT {

namespace {

constexpr uint8_t kDriverSignature[2] = {'E', 'R'};
constexpr uint8_t kEntrySignature[2] = {'P', 'M'};
constexpr size_t npos = static_cast<size_t>(-1);
const ApplePartitionType kMapType = CopyName32("Apple_partition_map");

// Clears the field before copying, so no bytes of a longer former text remain. Text beyond 32
// bytes is cut, and a text of exactly 32 leaves no closing zero.
void CopyField(char (&field)[32], std::string_view text) {
  std::memset(field, 0, sizeof(field));
  std::copy_n(text.begin(), std::min(text.size(), sizeof(field)), field);
}

MapEntry FreeEntry(uint64_t start, uint64_t size) {
  MapEntry entry = MakeEntry(start, size, 0, kAppleFreeTypeName, {});
  NormalizeFreeEntry(entry);
  return entry;
}

}  // namespace

ApplePartitionType MapEntry::type() const {
  ApplePartitionType type;
  std::memcpy(type.data(), pmParType, type.size());
  return type;
}

// Compares the whole 32-byte field, not just the text up to its first zero; a type with other
// bytes after the name does not match.
bool MapEntry::IsFree() const { return type() == kAppleFreeTypeName; }
bool MapEntry::IsMap() const { return type() == kMapType; }

MapEntry MakeEntry(uint64_t start, uint64_t size, uint32_t status, const ApplePartitionType& type,
                   std::string_view name) {
  MapEntry entry{};
  std::memcpy(entry.pmSig, kEntrySignature, 2);
  entry.pmPyPartStart = static_cast<uint32_t>(start);
  entry.pmPartBlkCnt = static_cast<uint32_t>(size);
  entry.pmDataCnt = static_cast<uint32_t>(size);
  entry.pmPartStatus = status;
  std::memcpy(entry.pmParType, type.data(), type.size());
  // Cuts the name at its first zero. Without one, find gives npos and the minimum falls back to
  // the full length.
  CopyField(entry.pmPartName, name.substr(0, std::min(name.find('\0'), name.size())));
  return entry;
}

// Must follow each change of a free entry's size, because status and name depend on it: up to
// kSmallFreeLimit blocks the status is 0 and the name starts with zeros, above it the entry is
// marked and named. The six bytes copied are "Extra" and its closing zero.
void NormalizeFreeEntry(MapEntry& entry) {
  entry.pmDataCnt = entry.pmPartBlkCnt.value();
  if (entry.pmPartBlkCnt <= kSmallFreeLimit) {
    entry.pmPartStatus = 0;
    entry.pmPartName[0] = entry.pmPartName[1] = 0;
  } else {
    entry.pmPartStatus = kLargeFreeStatus;
    std::memcpy(entry.pmPartName, "Extra", 6);
  }
}

// Reading and writing

ErrorRef ApplePartitionsBase::Load() {
  entries_.clear();
  entries_changed_ = false;
  const uint32_t sector_size = disk_->sector_size();
  // One sector holds one entry, so a sector smaller than the record could not be read as one.
  if (sector_size < sizeof(MapEntry)) return make_error(ErrorCode::kBadBlockSize);
  AlignedBuffer sector(sector_size);
  if (ErrorRef error = disk_->Read(0, sector.span())) return error;
  const Block0 block0 = LoadRecord<Block0>(sector.span());
  if (std::memcmp(block0.sbSig, kDriverSignature, 2) != 0) {
    return make_error(ErrorCode::kNoDriverDescriptor);
  }
  block0_ = block0;
  block0_changed_ = false;
  block_size_ = block0.sbBlkSize;
  block_count_ = block0.sbBlkCount;
  // Blocks are taken for sectors, so the two must be one size.
  if (block_size_ != sector_size) return make_error(ErrorCode::kBadBlockSize);

  // Entry k of the map is in sector k, counted from 1 because sector 0 holds the driver
  // descriptor. The list keeps this order, so index i came from sector i + 1.
  const auto read_entry = [&](uint64_t k) -> ErrorRef {
    if (ErrorRef error = disk_->Read(k, sector.span())) return error;
    const MapEntry entry = LoadRecord<MapEntry>(sector.span());
    if (std::memcmp(entry.pmSig, kEntrySignature, 2) != 0) return make_error(ErrorCode::kBadEntry);
    entries_.push_back(entry);
    return NoError;
  };
  if (disk_->last_sector() < 1) return make_error(ErrorCode::kBadEntry);
  if (ErrorRef error = read_entry(1)) return error;
  // The first entry alone decides how many follow and how many fit. With a count of 3 and a
  // capacity of 63, sectors 1 to 3 are read; a count of 64 would be refused, as would one that
  // runs past the last sector.
  entry_count_ = entries_.front().pmMapBlkCnt;
  capacity_ = entries_.front().pmDataCnt;
  if (entry_count_ == 0 || entry_count_ > capacity_ || entry_count_ > disk_->last_sector()) {
    return make_error(ErrorCode::kBadEntry);
  }
  for (uint64_t k = 2; k <= entry_count_; ++k) {
    if (ErrorRef error = read_entry(k)) return error;
  }
  // With less_equal, equal starts count as out of order too, so the list is left as read only if
  // the starts strictly rise.
  if (!std::ranges::is_sorted(entries_, std::less_equal<>(), &MapEntry::start)) Normalize();
  return NoError;
}

// Lays out a fresh map in memory: the map takes the rest of the first track and one free entry
// takes everything after it. With 63 sectors a track and 1000 sectors, the map starts at 1 with 63
// blocks and the free entry at 64 with 936. Both change flags are set, so the next Write stores
// the descriptor as well.
void ApplePartitionsBase::CreateNewMap() {
  const uint64_t sectors = static_cast<uint32_t>(disk_->last_sector()) + uint64_t{1};
  const uint32_t track = disk_->geometry().sector;
  block0_ = Block0{};
  std::memcpy(block0_.sbSig, kDriverSignature, 2);
  block0_.sbBlkSize = static_cast<uint16_t>(disk_->sector_size());
  block0_.sbBlkCount = static_cast<uint32_t>(sectors);
  block_size_ = disk_->sector_size();
  block_count_ = static_cast<uint32_t>(sectors);
  entries_.clear();
  entries_.push_back(MakeEntry(1, track, kMapStatus, kMapType, "Apple"));
  entries_.push_back(
      MakeEntry(track + 1, sectors - (track + 1), kLargeFreeStatus, kAppleFreeTypeName, {}));
  capacity_ = track;
  entry_count_ = 2;
  entries_changed_ = block0_changed_ = true;
}

void ApplePartitionsBase::Write() {
  const uint32_t sector_size = disk_->sector_size();
  bool written = false;
  if (entries_changed_) {
    const std::vector<MapEntry> entries = GetEntries();
    // Tested before the first write, so a map that is too large leaves the disk as it was.
    if (entries.size() > capacity_) throw Error(ErrorCode::kMapFull);
    // Every entry names the count of the map, so the map goes out in one request: one stopped
    // between two entries would leave a map that no reader takes.
    AlignedBuffer map(entries.size() * sector_size);
    for (size_t i = 0; i < entries.size(); ++i) {
      MapEntry entry = entries[i];
      // The count is put into a copy of each entry at the last moment, so the editing methods need
      // not keep it up to date.
      entry.pmMapBlkCnt = static_cast<uint32_t>(entries.size());
      StoreRecord(map.span(), i * sector_size, entry);
    }
    if (ErrorRef error = disk_->Write(1, map.span())) throw Error(error);
    // Cleared only after the write went through; if it throws, the change stays pending for
    // another Write.
    entries_changed_ = false;
    written = true;
  }
  if (block0_changed_) {
    AlignedBuffer sector(sector_size);
    StoreRecord(sector.span(), 0, block0_);
    if (ErrorRef error = disk_->Write(0, sector.span())) throw Error(error);
    block0_changed_ = false;
    written = true;
  }
  if (written) {
    if (ErrorRef error = disk_->Flush()) throw Error(error);
  }
}

// For callers that name an entry that must exist: it throws where FindStarting returns npos. The
// index holds only until entries are erased or moved.
size_t ApplePartitionsBase::FindEntry(uint64_t start) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].start() == start) return i;
  }
  throw Error(ErrorCode::kNoSuchEntry);
}

void ApplePartitionsBase::AddNewEntry(uint64_t start, uint64_t size, uint32_t status,
                                      const ApplePartitionType& type, std::string_view name) {
  AddEntry(MakeEntry(start, size, status, type, name));
}

void ApplePartitionsBase::SetEntryType(uint64_t start, const ApplePartitionType& type) {
  MapEntry& entry = entries_[FindEntry(start)];
  std::memcpy(entry.pmParType, type.data(), type.size());
  entries_changed_ = true;
}

void ApplePartitionsBase::SetEntryName(uint64_t start, std::string_view name) {
  CopyField(entries_[FindEntry(start)].pmPartName, name);
  entries_changed_ = true;
}

void ApplePartitionsBase::SetEntryStatus(uint64_t start, uint32_t status) {
  entries_[FindEntry(start)].pmPartStatus = status;
  entries_changed_ = true;
}

// A map that keeps its free space as entries

std::unique_ptr<ApplePartitionsBase> ApplePartitionsSafe::Clone() const {
  return std::make_unique<ApplePartitionsSafe>(*this);
}

size_t ApplePartitionsSafe::FindEnding(uint64_t end) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // An empty entry ends where it starts and would pass for a neighbour that ends here, so it is
    // skipped.
    if (entries_[i].end() == end && entries_[i].size() != 0) return i;
  }
  return npos;
}

size_t ApplePartitionsSafe::FindStarting(uint64_t start) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].start() == start) return i;
  }
  return npos;
}

void ApplePartitionsSafe::CheckRoom(size_t count) const {
  if (count > capacity_) throw Error(ErrorCode::kMapFull);
}

// Carves the new entry out of the one free entry that covers it whole. From free blocks 64 up to
// 1000, adding 200 blocks at 100 leaves 36 free blocks at 64 and 700 at 300, so the map grows by
// two entries. If the range fills the free entry exactly, the count stays the same.
void ApplePartitionsSafe::AddEntry(const MapEntry& entry) {
  const uint64_t s = entry.start(), m = entry.size();
  if (m == 0) throw Error(ErrorCode::kBadExtent);
  const auto covers = [&](const MapEntry& f) {
    return f.IsFree() && f.start() <= s && s + m <= f.end();
  };
  const auto first = std::ranges::find_if(entries_, covers);
  if (first == entries_.end()) throw Error(ErrorCode::kNoSuchEntry);
  // Overlapping free entries could both cover the range; carving one would leave the other
  // claiming the same blocks, so this is refused.
  if (std::find_if(first + 1, entries_.end(), covers) != entries_.end()) {
    throw Error(ErrorCode::kAmbiguousRange);
  }
  // A copy, because push_back may move the list and make the iterator first invalid. The tail
  // piece is built from it after that.
  const MapEntry free = *first;
  const bool head = free.start()<s, tail = free.end()> s + m;
  // Each piece left over costs one more entry. The check comes before any change, so a full map is
  // left untouched.
  CheckRoom(entries_.size() + head + tail);
  if (head) {
    first->pmPartBlkCnt = static_cast<uint32_t>(s - free.start());
    NormalizeFreeEntry(*first);
    entries_.push_back(entry);
  } else {
    *first = entry;
  }
  if (tail) {
    MapEntry piece = free;
    piece.pmPyPartStart = static_cast<uint32_t>(s + m);
    piece.pmPartBlkCnt = static_cast<uint32_t>(free.end() - (s + m));
    NormalizeFreeEntry(piece);
    entries_.push_back(piece);
  }
  entries_changed_ = true;
}

// Turns the entry into free space and joins it with free neighbours. With free 64 to 100, the
// entry 100 to 200 and free 200 to 300, the following one is taken in first, then the preceding
// one grows to 64 up to 300, 236 blocks, and one entry is left of three.
void ApplePartitionsSafe::DeleteEntry(uint64_t start) {
  size_t index = FindEntry(start);
  if (entries_[index].IsMap()) throw Error(ErrorCode::kMapEntryFixed);
  uint64_t end = entries_[index].end();
  if (const size_t next = FindStarting(end); next != npos && entries_[next].IsFree()) {
    end = entries_[next].end();
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(next));
    // The erased neighbour may have stood before this entry in the list, which need not follow
    // disk order, so the index is looked up again.
    index = FindEntry(start);
  }
  if (const size_t prev = FindEnding(start); prev != npos && entries_[prev].IsFree()) {
    entries_[prev].pmPartBlkCnt = static_cast<uint32_t>(end - entries_[prev].start());
    entries_[prev].pmDataCnt = entries_[prev].pmPartBlkCnt.value();
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(index));
  } else {
    MapEntry& entry = entries_[index];
    std::memcpy(entry.pmParType, kAppleFreeTypeName.data(), kAppleFreeTypeName.size());
    entry.pmPartBlkCnt = static_cast<uint32_t>(end - start);
    NormalizeFreeEntry(entry);
  }
  entries_changed_ = true;
}

// Moves or resizes an entry and hands the freed blocks to its free neighbours. All work is done on
// a copy that replaces the list at the very end, so any throw leaves the map as it was.
void ApplePartitionsSafe::ChangeEntry(uint64_t start, uint64_t new_start, uint64_t new_size) {
  const size_t index = FindEntry(start);
  const MapEntry old = entries_[index];
  if (old.IsMap()) throw Error(ErrorCode::kMapEntryFixed);
  // Start and size are stored in 32-bit fields, so the end has to fit as well.
  if (new_size == 0 || new_start + new_size > UINT32_MAX) throw Error(ErrorCode::kBadExtent);
  const uint64_t new_end = new_start + new_size;
  size_t prev = FindEnding(old.start());
  size_t next = FindStarting(old.end());
  if (prev != npos && !entries_[prev].IsFree()) prev = npos;
  if (next != npos && !entries_[next].IsFree()) next = npos;
  // From lo to hi is the room the entry can use without leaving its place: its own blocks and the
  // free entries that touch it.
  const uint64_t lo = prev != npos ? entries_[prev].start() : old.start();
  const uint64_t hi = next != npos ? entries_[next].end() : old.end();
  std::vector<MapEntry> result = entries_;
  MapEntry& moved = result[index];
  moved.pmPyPartStart = static_cast<uint32_t>(new_start);
  moved.pmPartBlkCnt = static_cast<uint32_t>(new_size);
  moved.pmDataCnt = static_cast<uint32_t>(new_size);

  // Free space on either side of [from, to): grows or shrinks the free neighbour, or is added.
  std::vector<size_t> gone;
  const auto free_before = [&](size_t neighbour, uint64_t from, uint64_t to) {
    if (neighbour != npos) {
      if (to > from) {
        result[neighbour].pmPyPartStart = static_cast<uint32_t>(from);
        result[neighbour].pmPartBlkCnt = static_cast<uint32_t>(to - from);
        NormalizeFreeEntry(result[neighbour]);
      } else {
        gone.push_back(neighbour);
      }
    } else if (to > from) {
      result.push_back(FreeEntry(from, to - from));
    }
  };

  // With the entry at 100 to 200 and free space 64 to 100 and 200 to 300, a change to 80 to 250
  // shrinks the neighbours to 64 to 80 and 250 to 300. Taking all of 64 to 300 drops both.
  if (lo <= new_start && new_end <= hi) {
    free_before(prev, lo, new_start);
    free_before(next, new_end, hi);
  } else {
    const auto covers = [&](const MapEntry& f) {
      return f.IsFree() && f.start() <= new_start && new_end <= f.end();
    };
    const auto target = std::ranges::find_if(entries_, covers);
    if (target == entries_.end()) throw Error(ErrorCode::kBadExtent);
    const size_t f = static_cast<size_t>(target - entries_.begin());
    // The target and the entry itself are left out, as they are expected to meet the new range;
    // any other entry that overlaps it stops the move.
    for (size_t i = 0; i < entries_.size(); ++i) {
      const uint64_t a = entries_[i].start(), b = entries_[i].end();
      if (i != f && i != index && a < new_end && new_start < b) {
        throw Error(ErrorCode::kAmbiguousRange);
      }
    }
    // The old range joins its free neighbours, or becomes free by itself.
    if (prev != npos) {
      free_before(prev, lo, hi);
      if (next != npos) gone.push_back(next);
    } else if (next != npos) {
      free_before(next, old.start(), hi);
    } else {
      result.push_back(FreeEntry(old.start(), old.size()));
    }
    const MapEntry target_entry = entries_[f];
    // The target is dropped whole, and what the moved entry leaves of it before and after is added
    // as new free entries.
    gone.push_back(f);
    if (target_entry.start() < new_start) {
      result.push_back(FreeEntry(target_entry.start(), new_start - target_entry.start()));
    }
    if (new_end < target_entry.end()) {
      result.push_back(FreeEntry(new_end, target_entry.end() - new_end));
    }
  }
  // Erasing from the highest index down keeps the lower ones valid. Entries added meanwhile stand
  // at the end, behind every index in gone.
  std::ranges::sort(gone, std::greater<>());
  for (const size_t i : gone) result.erase(result.begin() + static_cast<ptrdiff_t>(i));
  CheckRoom(result.size());
  entries_ = std::move(result);
  entries_changed_ = true;
}

void ApplePartitionsSafe::SetEntryPosition(uint64_t start, int32_t position) {
  const size_t index = FindEntry(start);
  // Position 0 is not given out, and the highest is the last index, since the entry is taken out
  // before it is put back in.
  if (position <= 0 || static_cast<size_t>(position) >= entries_.size()) {
    throw Error(ErrorCode::kMapEntryFixed);
  }
  const MapEntry entry = entries_[index];
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(index));
  entries_.insert(entries_.begin() + position, entry);
  entries_changed_ = true;
}

// A map that goes

std::unique_ptr<ApplePartitionsBase> ApplePartitionsRemover::Clone() const {
  return std::make_unique<ApplePartitionsRemover>(*this);
}

// Overwrites sectors 0 and 1, the descriptor and the first map entry, which Load needs before it
// looks at anything else. Entries from sector 2 on are not touched. If the second write fails, the
// first has already been made.
void ApplePartitionsRemover::Write() {
  AlignedBuffer sector(disk_->sector_size());
  for (const uint64_t lba : {uint64_t{0}, uint64_t{1}}) {
    if (ErrorRef error = disk_->Write(lba, sector.span())) throw Error(error);
  }
  if (ErrorRef error = disk_->Flush()) throw Error(error);
}

void ApplePartitionsRemover::AddEntry(const MapEntry& /*entry*/) {
  throw Error(ErrorCode::kNoDriver);
}
void ApplePartitionsRemover::DeleteEntry(uint64_t /*start*/) {
  throw Error(ErrorCode::kNoSuchEntry);
}
void ApplePartitionsRemover::ChangeEntry(uint64_t, uint64_t, uint64_t) {
  throw Error(ErrorCode::kNoSuchEntry);
}
void ApplePartitionsRemover::SetEntryPosition(uint64_t, int32_t) {
  throw Error(ErrorCode::kNoSuchEntry);
}
size_t ApplePartitionsRemover::FindEntry(uint64_t /*start*/) const {
  throw Error(ErrorCode::kNoSuchEntry);
}

}  // namespace Fdisk::ApplePT
