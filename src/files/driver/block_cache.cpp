#include "files/driver/block_cache.h"

#include <algorithm>
#include <atomic>

#include "platform/disks.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/file_error.h"

namespace {

// Held and dirty blocks cannot be evicted; however many there are, this much stays for the others.
constexpr size_t kIdleReserve = 512 * kKiB;
// A cache writes back when it has gathered this much, which is also the largest merged write.
constexpr size_t kWriteBackSize = kMiB;
// How often the failed places of all caches have been forgotten. Operations begin on other threads
// than those that read.
std::atomic<uint64_t> failed_reads_forgotten{0};

// What the caches share. Eviction reaches into foreign caches, yet no lock is needed: threads
// change only at interrupt points, which here are the device calls, and nothing below keeps an
// iterator or an idle block across one.
struct SharedState {
  // Clean and unheld, the longest unused first. The blocks link themselves, so that a block
  // that is fetched and let go again costs no allocation.
  CacheBlock* oldest_idle = nullptr;
  CacheBlock* newest_idle = nullptr;
  size_t idle_bytes = 0;
  size_t total_bytes = 0;

  void AddIdle(CacheBlock& block, size_t size) {
    block.older_idle = newest_idle;
    block.newer_idle = nullptr;
    (newest_idle ? newest_idle->newer_idle : oldest_idle) = &block;
    newest_idle = &block;
    idle_bytes += size;
  }
  void RemoveIdle(CacheBlock& block, size_t size) {
    (block.older_idle ? block.older_idle->newer_idle : oldest_idle) = block.newer_idle;
    (block.newer_idle ? block.newer_idle->older_idle : newest_idle) = block.older_idle;
    block.older_idle = block.newer_idle = nullptr;
    idle_bytes -= size;
  }
};

// Never destroyed, because a driver may live until the process ends.
SharedState& Shared() {
  static SharedState& state = *new SharedState;
  return state;
}

}  // namespace

BlockRef::BlockRef(const BlockRef& other) : block_(other.block_), bytes_(other.bytes_) {
  if (block_) ++block_->holders;
}

BlockRef& BlockRef::operator=(BlockRef other) noexcept {
  std::swap(block_, other.block_);
  std::swap(bytes_, other.bytes_);
  return *this;
}

BlockRef::~BlockRef() {
  if (block_) block_->cache->Release(*block_);
}

uint64_t BlockRef::first_sector() const {
  return block_->first_sector + (bytes_.data() - block_->data.get()) / block_->cache->sector_size_;
}

ByteSpan BlockRef::Modify(std::optional<StructureOrder> order) const {
  if (block_->guessed) throw Common::Error(FileError::kRead);
  BlockCache& cache = *block_->cache;
  cache.KeepStoredBytes(*block_);
  ++cache.changes_;
  if (!block_->dirty) cache.MarkDirty(*block_);
  const StructureOrder given = order.value_or(cache.current_order_);
  // One write holds all the block's changes, so it goes as early as the earliest needs.
  const bool keeps = cache.ordered_ && block_->ordered && block_->order < given;
  if (!keeps) block_->order = given;
  block_->ordered = true;
  return bytes_;
}

ByteSpan BlockRef::ModifyData(uint64_t owner) const {
  if (block_->guessed) throw Common::Error(FileError::kRead);
  ++block_->cache->changes_;
  if (!block_->dirty) block_->cache->MarkDirty(*block_);
  block_->cache->SetOwner(*block_, owner);
  return bytes_;
}

BlockCache::BlockCache(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count)
    : device_(device),
      start_sector_(start_sector),
      sector_count_(sector_count),
      sector_size_(device.sector_size()) {}

BlockCache::~BlockCache() {
  while (!blocks_.empty()) RemoveBlock(blocks_.begin());
}

BlockRef BlockCache::FetchBlock(uint64_t first_sector, uint32_t sector_count) {
  return Fetch(first_sector, sector_count, /*read=*/true);
}

BlockRef BlockCache::FetchZeroedBlock(uint64_t first_sector, uint32_t sector_count) {
  PrepareBlockWrite(first_sector);
  BlockRef block = Fetch(first_sector, sector_count, /*read=*/false);
  ++changes_;
  // Zeros are no change of a structure yet: only what the caller writes into them is.
  if (!block.block_->dirty) MarkDirty(*block.block_);
  std::ranges::fill(block.bytes_, 0);
  // A change that is not yet written keeps its place in the order.
  if (!ordered_ || !block.block_->ordered) block.block_->order = StructureOrder::kNames;
  block.block_->fresh = true;
  return block;
}

BlockRef BlockCache::Fetch(uint64_t first_sector, uint32_t sector_count, bool read) {
  if (sector_count == 0) throw Common::Error(FileError::kDamaged);
  CheckRange(first_sector, sector_count);
  if (unheld_dirty_bytes_ >= kWriteBackSize && !write_error_ && write_back_holds_ == 0) {
    WriteBack(/*held=*/false, /*flushing=*/false);
  }

  const uint64_t end_sector = first_sector + sector_count;
  if (BlockRef cached = FindCached(first_sector, end_sector)) return cached;
  DropOverlapping(first_sector, end_sector);

  BlockMap::node_type node = NewBlock(sector_count);
  bool whole = true;
  if (read) {
    try {
      whole = ReadDevice(first_sector, {node.mapped().data.get(), BytesIn(sector_count)});
    } catch (...) {
      KeepSpare(std::move(node));
      throw;
    }
  }
  BlockRef fetched = AddBlock(first_sector, std::move(node));
  fetched.block_->guessed = !whole;
  fetched.block_->guessed_at = forgets();
  return fetched;
}

void BlockCache::ReadAhead(uint64_t first_sector, uint32_t block_sectors, uint32_t block_count) {
  if (quiet_) return;
  const auto cached = FirstBlockReaching(first_sector);
  const uint64_t limit = cached == blocks_.end() ? sector_count_ : cached->first;
  if (limit <= first_sector) return;
  const uint64_t count = std::min<uint64_t>(block_count, (limit - first_sector) / block_sectors);
  if (count < 2) return;

  // What has failed is left to the fetches, which do not ask about it again.
  const uint64_t end_sector = first_sector + count * block_sectors;
  if (Failed().Meets(first_sector, end_sector) || StandInsMeet(first_sector, end_sector)) return;
  const size_t size = BytesIn(block_sectors);
  run_buffer_.resize(count * size);
  // A read ahead asks nothing: the user's Skip would give zeros that no block may keep, and the
  // fetch that needs the sectors would then fail unasked, losing what the answer was for. The
  // fetches ask in their turn, each for what it reads.
  const Fdisk::UnaskedReads unasked;
  const uint64_t passed_over = device_.passed_over_reads();
  if (device_.Read(start_sector_ + first_sector, run_buffer_) ||
      device_.passed_over_reads() != passed_over) {
    Failed().Note(first_sector, end_sector, /*asked=*/false);
    return;
  }
  for (uint64_t index = 0; index < count; ++index) {
    BlockMap::node_type node = NewBlock(block_sectors);
    std::copy_n(run_buffer_.data() + index * size, size, node.mapped().data.get());
    AddBlock(first_sector + index * block_sectors, std::move(node));
  }
}

// A spare of that size where there is one, the most recently given up.
BlockCache::BlockMap::node_type BlockCache::NewBlock(uint32_t sector_count) {
  for (auto spare = spares_.rbegin(); spare != spares_.rend(); ++spare) {
    if (spare->mapped().sector_count != sector_count) continue;
    BlockMap::node_type node = std::move(*spare);
    spares_.erase(std::next(spare).base());
    spare_bytes_ -= BytesIn(sector_count);
    return node;
  }
  BlockMap made;
  CacheBlock& block = made[0];
  block.sector_count = sector_count;
  block.data = std::make_unique_for_overwrite<uint8_t[]>(BytesIn(sector_count));
  return made.extract(made.begin());
}

void BlockCache::KeepSpare(BlockMap::node_type node) {
  const size_t size = BytesIn(node.mapped().sector_count);
  if (spare_bytes_ + size > kSpareBytes) return;
  spare_bytes_ += size;
  spares_.push_back(std::move(node));
}

// The node's block, whatever it held before, becomes the sectors' only holder's.
BlockRef BlockCache::AddBlock(uint64_t first_sector, BlockMap::node_type node) {
  node.key() = first_sector;
  CacheBlock& block = blocks_.insert(std::move(node)).position->second;
  std::unique_ptr<uint8_t[]> data = std::move(block.data);
  const uint32_t sector_count = block.sector_count;
  block = CacheBlock{.cache = this,
                     .first_sector = first_sector,
                     .sector_count = sector_count,
                     .data = std::move(data),
                     .holders = 1};
  const ByteSpan bytes(block.data.get(), BytesIn(sector_count));
  Shared().total_bytes += bytes.size();
  EvictOverBudget();
  return BlockRef(block, bytes);
}

BlockRef BlockCache::FindCached(uint64_t first_sector, uint64_t end_sector) {
  // Blocks never overlap, so the last one found, where it holds the range, is the one.
  const auto holds = [&](const CacheBlock& block) {
    return block.first_sector <= first_sector && block.end_sector() >= end_sector;
  };
  if (!last_found_ || !holds(*last_found_)) {
    const auto place = FirstBlockReaching(first_sector);
    if (place == blocks_.end() || !holds(place->second)) return {};
    last_found_ = &place->second;
  }
  CacheBlock& block = *last_found_;
  // The zeros of a Skip answered an earlier operation's question: this one reads the sectors anew,
  // while those who hold the block keep what they were given.
  if (block.guessed && block.guessed_at != forgets()) {
    last_found_ = nullptr;
    block.orphan = true;
    orphans_.push_back(blocks_.extract(block.first_sector));
    return {};
  }

  const size_t size = BytesIn(block.sector_count);
  if (block.idle()) {
    Shared().RemoveIdle(block, size);
  } else if (block.holders == 0) {
    unheld_dirty_bytes_ -= size;
  }
  ++block.holders;
  return BlockRef(block, BytesOf(block, first_sector, end_sector));
}

void BlockCache::DropOverlapping(uint64_t first_sector, uint64_t end_sector) {
  for (;;) {
    const auto place = FirstBlockReaching(first_sector);
    if (place == blocks_.end() || place->first >= end_sector) return;
    CacheBlock* block = &place->second;
    if (block->holders > 0) throw Common::Error(FileError::kDamaged);
    if (block->dirty) {
      const ErrorRef failure = WriteBackRun({&block, 1});
      KeepWriteError(failure);
      ThrowIfError(failure);
    } else {
      RemoveBlock(place);
    }
  }
}

bool BlockCache::ReadSectors(uint64_t first_sector, ByteSpan buffer) {
  const uint64_t end_sector = first_sector + buffer.size() / sector_size_;
  CheckRange(first_sector, end_sector - first_sector);
  bool whole = true;
  for (uint64_t sector = first_sector; sector < end_sector;) {
    const ByteSpan rest = buffer.subspan(BytesIn(sector - first_sector));
    const auto next = FirstBlockReaching(sector);
    uint64_t piece_end = end_sector;
    if (next != blocks_.end() && next->first <= sector) {
      piece_end = std::min(piece_end, next->second.end_sector());
      const ConstByteSpan cached = BytesOf(next->second, sector, piece_end);
      std::copy(cached.begin(), cached.end(), rest.begin());
    } else {
      if (next != blocks_.end()) piece_end = std::min(piece_end, next->first);
      // Zeros that the user chose go to the caller, whose read that was; the cache keeps none.
      whole = ReadDevice(sector, rest.first(BytesIn(piece_end - sector))) && whole;
    }
    sector = piece_end;
  }
  return whole;
}

void BlockCache::ReadSectorsOfAskedBlock(uint64_t first_sector, ByteSpan buffer,
                                         uint64_t block_sector, uint32_t block_sectors) {
  const uint64_t end_sector = first_sector + buffer.size() / sector_size_;
  FailedReads& failed = Failed();
  if (!failed.MeetsAsked(block_sector, block_sector + block_sectors) ||
      failed.Holds(first_sector, end_sector)) {
    ++failed_reads_;
    throw Common::Error(FileError::kRead);
  }
  in_asked_block_ = true;
  try {
    ReadSectors(first_sector, buffer);
  } catch (...) {
    in_asked_block_ = false;
    throw;
  }
  in_asked_block_ = false;
}

std::optional<Fdisk::ConcurrentRead> BlockCache::HandOverRead(uint64_t first_sector,
                                                              uint64_t sector_count) {
  CheckRange(first_sector, sector_count);
  const uint64_t end_sector = first_sector + sector_count;
  if (StandInsMeet(first_sector, end_sector)) return std::nullopt;
  // Blocks never overlap, so only the last dirty one that begins before the end can reach in.
  auto dirty = dirty_.lower_bound(end_sector);
  if (dirty != dirty_.begin() && std::prev(dirty)->second->end_sector() > first_sector) {
    return std::nullopt;
  }
  return device_.HandOverRead(start_sector_ + first_sector, sector_count);
}

void BlockCache::WriteSectors(uint64_t first_sector, ConstByteSpan data) {
  if (data.empty()) return;
  const uint64_t end_sector = first_sector + data.size() / sector_size_;
  CheckRange(first_sector, end_sector - first_sector);
  PrepareBlockWrite(first_sector);
  changed_ = true;
  ++changes_;
  ThrowIfError(WriteDevice(first_sector, data));

  DiscardBlocks(first_sector, end_sector - first_sector);
  for (auto place = FirstBlockReaching(first_sector);
       place != blocks_.end() && place->first < end_sector; ++place) {
    const uint64_t from = std::max(first_sector, place->first);
    const ByteSpan cached =
        BytesOf(place->second, from, std::min(end_sector, place->second.end_sector()));
    std::copy_n(data.begin() + BytesIn(from - first_sector), cached.size(), cached.begin());
  }
}

void BlockCache::DiscardBlocks(uint64_t first_sector, uint64_t sector_count) {
  auto place = blocks_.lower_bound(first_sector);
  while (place != blocks_.end() && place->second.end_sector() <= first_sector + sector_count) {
    place = place->second.holders == 0 ? RemoveBlock(place) : std::next(place);
  }
}

void BlockCache::PrepareBlockWrite(uint64_t probe_sector) {
  if (read_only_) throw Common::Error(make_error(FileError::kReadOnly).CausedBy(read_only_reason_));
  if (!modified_) {
    CheckRange(probe_sector, 1);
    Bytes sector(sector_size_);
    ReadWhole(probe_sector, sector);
    if (const ErrorRef error = device_.Write(start_sector_ + probe_sector, sector)) {
      // Only a protected medium makes the volume read-only; any other failure is the medium's.
      const bool refused = error.Is(Fdisk::DeviceError::kWriteProtected);
      throw Common::Error(
          make_error(refused ? FileError::kReadOnly : FileError::kWrite).CausedBy(error));
    }
    modified_ = true;
  }
  // The hook's own changes come here too.
  if (!before_first_change_ || in_first_change_) return;
  in_first_change_ = true;
  try {
    before_first_change_();
  } catch (...) {
    in_first_change_ = false;
    throw;
  }
  in_first_change_ = false;
  before_first_change_ = nullptr;
}

void BlockCache::SetMirrors(uint64_t first_sector, uint64_t sector_count,
                            std::vector<uint64_t> copies) {
  mirrored_first_ = first_sector;
  mirrored_end_ = first_sector + sector_count;
  mirror_copies_ = std::move(copies);
}

void BlockCache::SetStandIns(uint32_t block_sectors, std::map<uint64_t, StandIn> stand_ins) {
  for (auto place = blocks_.begin(); place != blocks_.end();) {
    if (!place->second.idle()) throw Common::Error(FileError::kDamaged);
    place = RemoveBlock(place);
  }
  stand_in_sectors_ = block_sectors;
  stand_ins_ = std::move(stand_ins);
  // What was learnt of the volume before, and of the reads that failed, was of other bytes.
  ++changes_;
}

bool BlockCache::StandInsMeet(uint64_t first_sector, uint64_t end_sector) const {
  if (stand_ins_.empty()) return false;
  const auto place = stand_ins_.lower_bound(first_sector - first_sector % stand_in_sectors_);
  return place != stand_ins_.end() && place->first < end_sector;
}

ErrorRef BlockCache::Flush() {
  // Drivers hold on to their directories and tables, so these follow the data that they describe,
  // and stay as they were when that could not be written.
  // What no file's writer has claimed was taken for done.
  for (const auto& [owner, error] : std::exchange(owner_errors_, {})) KeepWriteError(error);
  WriteBack(/*held=*/false, /*flushing=*/true);
  // Held blocks may be halfway through a change, and go only where nothing else is left, or where
  // they are content that holds back the structures.
  if (unheld_dirty_bytes_ == 0 || (structures_last_ && HoldsUnwrittenContent())) {
    WriteBack(/*held=*/true, /*flushing=*/true);
    if (unheld_dirty_bytes_ != 0 && !HoldsUnwrittenContent()) {
      WriteBack(/*held=*/false, /*flushing=*/true);
    }
  }
  if (std::exchange(unsynced_, false)) {
    const ErrorRef error = device_.Flush();
    if (error && !error.Is(Fdisk::DeviceError::kUnsupportedRequest)) {
      KeepWriteError(make_error(FileError::kWrite).CausedBy(error));
    }
  }
  if (!write_error_ && dirty_.empty()) {
    stored_bytes_.clear();
    stored_bytes_size_ = 0;
    ++settled_flushes_;
  }
  return write_error_;
}

ErrorRef BlockCache::WriteOutData(uint64_t owner) {
  // The device has had its say about those blocks already.
  if (auto failed = owner_errors_.extract(owner)) return failed.mapped();
  std::vector<CacheBlock*> blocks;
  for (auto place = owned_dirty_.lower_bound({owner, 0});
       place != owned_dirty_.end() && place->first == owner; ++place) {
    blocks.push_back(dirty_.at(place->second));
  }
  for (size_t first = 0; first < blocks.size();) {
    const size_t end = RunEnd(blocks, first);
    if (ErrorRef failure = WriteBackRun(std::span(blocks).subspan(first, end - first))) {
      return failure;
    }
    first = end;
  }
  return NoError;
}

bool BlockCache::VolumeBlocksWritten() const {
  return std::ranges::none_of(dirty_, [](const auto& entry) { return entry.second->owner == 0; });
}

void BlockCache::KeepWriteError(const ErrorRef& error) {
  if (write_error_ || !error) return;
  write_error_ =
      error.Is(FileError::kWrite) ? error : make_error(FileError::kWrite).CausedBy(error);
}

ByteSpan BlockCache::BytesOf(CacheBlock& block, uint64_t first_sector, uint64_t end_sector) const {
  return {block.data.get() + BytesIn(first_sector - block.first_sector),
          BytesIn(end_sector - first_sector)};
}

void BlockCache::CheckRange(uint64_t first_sector, uint64_t sector_count) const {
  if (!RangeFits(first_sector, sector_count, sector_count_)) {
    throw Common::Error(FileError::kDamaged);
  }
}

BlockCache::BlockMap::iterator BlockCache::FirstBlockReaching(uint64_t sector) {
  const auto after = blocks_.upper_bound(sector);
  if (after == blocks_.begin()) return after;
  const auto before = std::prev(after);
  return before->second.end_sector() > sector ? before : after;
}

BlockCache::BlockMap::iterator BlockCache::RemoveBlock(BlockMap::iterator place) {
  CacheBlock& block = place->second;
  const size_t size = BytesIn(block.sector_count);
  if (block.idle()) {
    Shared().RemoveIdle(block, size);
  } else {
    dirty_.erase(block.first_sector);
    unheld_dirty_bytes_ -= size;
    // Data whose space has been given up needs no writing, and its failure loses nothing.
    const uint64_t owner = std::exchange(block.owner, 0);
    owned_dirty_.erase({owner, block.first_sector});
    if (owner != 0 && !OwnsDirtyData(owner)) owner_errors_.erase(owner);
  }
  Shared().total_bytes -= size;
  if (last_found_ == &block) last_found_ = nullptr;
  const auto next = std::next(place);
  KeepSpare(blocks_.extract(place));
  return next;
}

void BlockCache::EvictOverBudget() {
  SharedState& shared = Shared();
  while (shared.total_bytes > kBudget && shared.idle_bytes > kIdleReserve) {
    const CacheBlock& oldest = *shared.oldest_idle;
    oldest.cache->RemoveBlock(oldest.cache->blocks_.find(oldest.first_sector));
  }
}

void BlockCache::KeepStoredBytes(CacheBlock& block) {
  if (!put_back_ || given_up_ || stored_bytes_size_ > kLargestPutBack ||
      stored_bytes_.contains(block.first_sector)) {
    return;
  }
  // A refused change keeps nothing.
  PrepareBlockWrite(block.first_sector);
  Bytes stored;
  if (block.dirty) {
    // Zeros or a file's data, which the medium does not hold yet.
    stored.resize(BytesIn(block.sector_count));
    ReadWhole(block.first_sector, stored);
  } else {
    stored.assign(block.data.get(), block.data.get() + BytesIn(block.sector_count));
  }
  stored_bytes_size_ += stored.size();
  if (stored_bytes_size_ > kLargestPutBack) {
    // Putting back only some of them would mix two states: put back none.
    stored_bytes_.clear();
    return;
  }
  stored_bytes_.emplace(block.first_sector, std::move(stored));
}

// The sectors that fail to take their old bytes again are the ones that failed the write: all the
// others get back what they held.
void BlockCache::PutBack(const ErrorRef& failure) {
  given_up_ = true;
  given_up_reason_ = failure;
  if (stored_bytes_size_ > kLargestPutBack) return;
  for (const auto& [first_sector, stored] : stored_bytes_) {
    if (IsMirrored(first_sector)) {
      for (const uint64_t copy : mirror_copies_) {
        static_cast<void>(
            device_.Write(start_sector_ + copy + (first_sector - mirrored_first_), stored));
      }
    } else {
      static_cast<void>(device_.Write(start_sector_ + first_sector, stored));
    }
  }
  unsynced_ = true;
  stored_bytes_.clear();
}

void BlockCache::MarkDirty(CacheBlock& block) {
  PrepareBlockWrite(block.first_sector);
  changed_ = true;
  dirty_.emplace(block.first_sector, &block);
  block.dirty = true;
}

void BlockCache::SetOwner(CacheBlock& block, uint64_t owner) {
  if (block.owner == owner) return;
  owned_dirty_.erase({block.owner, block.first_sector});
  block.owner = owner;
  if (owner != 0) owned_dirty_.emplace(owner, block.first_sector);
}

bool BlockCache::OwnsDirtyData(uint64_t owner) const {
  const auto place = owned_dirty_.lower_bound({owner, 0});
  return place != owned_dirty_.end() && place->first == owner;
}

void BlockCache::Release(CacheBlock& block) {
  if (--block.holders > 0) return;
  const size_t size = BytesIn(block.sector_count);
  if (block.guessed) {
    // Never idle, so in no list but the map or the orphans.
    Shared().total_bytes -= size;
    if (last_found_ == &block) last_found_ = nullptr;
    if (!block.orphan) {
      KeepSpare(blocks_.extract(block.first_sector));
      return;
    }
    std::erase_if(orphans_,
                  [&](const BlockMap::node_type& node) { return &node.mapped() == &block; });
    return;
  }
  if (block.dirty) {
    unheld_dirty_bytes_ += size;
  } else {
    Shared().AddIdle(block, size);
    EvictOverBudget();
  }
}

// Writes either the held or the unheld dirty blocks, in ascending order, and the structures among
// them after the content. Before a flush, a failure to write a file's data is left for its writer
// to claim, and its blocks wait for that.
void BlockCache::WriteBack(bool held, bool flushing) {
  std::vector<CacheBlock*> content;
  std::vector<CacheBlock*> structures;
  for (const auto& [sector, block] : dirty_) {
    if ((block->holders > 0) != held) continue;
    if (!flushing && block->owner != 0 && owner_errors_.contains(block->owner)) continue;
    (IsStructure(*block) ? structures : content).push_back(block);
  }
  if (!content.empty() || !structures.empty()) ++write_backs_;
  if (ordered_) {
    std::ranges::stable_sort(content, {},
                             [this](const CacheBlock* block) { return RankOf(*block); });
  }
  for (size_t first = 0; first < content.size();) {
    const size_t end = RunEnd(content, first);
    const std::span run = std::span(content).subspan(first, end - first);
    if (const ErrorRef failure = WriteBackRun(run)) {
      // A write that held some of the volume's own structures is the volume's failure.
      const bool only_data =
          std::ranges::none_of(run, [](auto* block) { return block->owner == 0; });
      if (!only_data || flushing) {
        KeepWriteError(failure);
      } else {
        for (const CacheBlock* block : run) owner_errors_.try_emplace(block->owner, failure);
      }
    }
    first = end;
  }
  if (structures.empty() || structures_failed_ || HoldsUnwrittenContent()) return;
  std::ranges::stable_sort(structures, {}, &CacheBlock::order);
  for (size_t first = 0; first < structures.size();) {
    const size_t end = RunEnd(structures, first);
    if (const ErrorRef failure = WriteBackRun(std::span(structures).subspan(first, end - first))) {
      structures_failed_ = true;
      return KeepWriteError(failure);
    }
    first = end;
  }
}

StructureOrder BlockCache::RankOf(const CacheBlock& block) const {
  return block.owner == 0 ? block.order : StructureOrder::kNames;
}

bool BlockCache::HoldsUnwrittenContent() const {
  return std::ranges::any_of(dirty_,
                             [this](const auto& entry) { return !IsStructure(*entry.second); });
}

// Neighbours that are mirrored alike, up to the largest merged write.
size_t BlockCache::RunEnd(std::span<CacheBlock* const> blocks, size_t first) const {
  const CacheBlock& head = *blocks[first];
  size_t end = first + 1;
  while (end < blocks.size() && blocks[end]->first_sector == blocks[end - 1]->end_sector() &&
         IsMirrored(blocks[end]->first_sector) == IsMirrored(head.first_sector) &&
         BytesIn(blocks[end]->end_sector() - head.first_sector) <= kWriteBackSize) {
    ++end;
  }
  return end;
}

ErrorRef BlockCache::WriteBackRun(std::span<CacheBlock* const> run) {
  run_buffer_.clear();
  for (const CacheBlock* block : run) {
    const uint8_t* data = block->data.get();
    run_buffer_.insert(run_buffer_.end(), data, data + BytesIn(block->sector_count));
  }

  const uint64_t first_sector = run.front()->first_sector;
  ErrorRef failure;
  if (IsMirrored(first_sector)) {
    for (const uint64_t copy : mirror_copies_) {
      const ErrorRef error = WriteDevice(copy + (first_sector - mirrored_first_), run_buffer_);
      if (error) failure = error;
    }
  } else {
    failure = WriteDevice(first_sector, run_buffer_);
  }
  if (failure) {
    if (put_back_ && !given_up_ &&
        std::ranges::any_of(run, [](const CacheBlock* block) { return block->owner == 0; })) {
      PutBack(failure);
    }
    return failure;
  }

  for (CacheBlock* block : run) {
    dirty_.erase(block->first_sector);
    SetOwner(*block, 0);
    block->dirty = false;
    block->fresh = false;
    block->ordered = false;
    if (block->holders > 0) continue;
    unheld_dirty_bytes_ -= BytesIn(block->sector_count);
    Shared().AddIdle(*block, BytesIn(block->sector_count));
  }
  return NoError;
}

bool BlockCache::IsMirrored(uint64_t first_sector) const {
  return first_sector >= mirrored_first_ && first_sector < mirrored_end_;
}

// Each block that has a stand-in is read from there, the rest from its own place.
bool BlockCache::ReadDevice(uint64_t first_sector, ByteSpan buffer) {
  if (stand_ins_.empty()) return ReadMedium(first_sector, buffer);
  const uint64_t end_sector = first_sector + buffer.size() / sector_size_;
  bool whole = true;
  for (uint64_t sector = first_sector; sector < end_sector;) {
    const ByteSpan rest = buffer.subspan(BytesIn(sector - first_sector));
    const uint64_t block = sector - sector % stand_in_sectors_;
    const auto stand_in = stand_ins_.lower_bound(block);
    if (stand_in == stand_ins_.end() || stand_in->first != block) {
      const uint64_t piece_end =
          stand_in == stand_ins_.end() ? end_sector : std::min(end_sector, stand_in->first);
      whole = ReadMedium(sector, rest.first(BytesIn(piece_end - sector))) && whole;
      sector = piece_end;
      continue;
    }
    const uint64_t piece_end = std::min(end_sector, block + stand_in_sectors_);
    const ByteSpan piece = rest.first(BytesIn(piece_end - sector));
    whole = ReadMedium(stand_in->second.first_sector + (sector - block), piece) && whole;
    const ConstByteSpan head = stand_in->second.head;
    const size_t skipped = BytesIn(sector - block);
    if (skipped < head.size()) {
      const ConstByteSpan over = head.subspan(skipped);
      std::copy_n(over.begin(), std::min(over.size(), piece.size()), piece.begin());
    }
    sector = piece_end;
  }
  return whole;
}

// False where the device passed over sectors at the user's word: the buffer holds zeros in their
// place, which answer that one read.
bool BlockCache::ReadMedium(uint64_t first_sector, ByteSpan buffer) {
  const uint64_t end_sector = first_sector + buffer.size() / sector_size_;
  FailedReads& failed = Failed();
  // Empty where the device cannot read without a question. A place that has been read enough fails
  // without a read.
  const auto hand_over = [&]() -> std::optional<bool> {
    const auto read = device_.HandOverRead(start_sector_ + first_sector, end_sector - first_sector);
    if (!read) return std::nullopt;
    if (failed.ReadEnough(first_sector, end_sector)) return false;
    if (!read->reader->ReadAt(read->lba, buffer)) return false;
    failed.Mended(first_sector, end_sector);
    return true;
  };

  // Work done ahead asks nothing, and leaves a place that has failed to the reads in its turn.
  const auto fail = [this](ErrorRef cause = {}) {
    ++failed_reads_;
    throw Common::Error(make_error(FileError::kRead).CausedBy(std::move(cause)));
  };
  if (quiet_) {
    if (failed.Holds(first_sector, end_sector)) fail();
    const std::optional<bool> read = hand_over();
    if (read == false) failed.Note(first_sector, end_sector, /*asked=*/false);
    if (read != true) fail();
    return true;
  }
  if (Fdisk::ReadsBeside::Active() && !in_asked_block_ && failed.Meets(first_sector, end_sector)) {
    fail();
  }
  if (failed.MeetsAsked(first_sector, end_sector)) {
    // Without a question where the device can read without one.
    const std::optional<bool> read = hand_over();
    if (read == true) return true;
    if (read == false) {
      failed.Note(first_sector, end_sector, /*asked=*/true);
      fail();
    }
    // Where it cannot, each read asks, and the user's answer bounds them.
  }
  const uint64_t passed_over = device_.passed_over_reads();
  if (ErrorRef error = device_.Read(start_sector_ + first_sector, buffer)) {
    // A read that asked nothing leaves the question to the next one.
    failed.Note(first_sector, end_sector, /*asked=*/!Fdisk::UnaskedReads::Active());
    fail(std::move(error));
  }
  if (device_.passed_over_reads() != passed_over) {
    failed.Note(first_sector, end_sector, /*asked=*/true);
    ++passed_over_;
    return false;
  }
  failed.Mended(first_sector, end_sector);
  return true;
}

// For bytes that go back to the medium: zeros of a Skip there would overwrite what the sector
// holds.
void BlockCache::ReadWhole(uint64_t first_sector, ByteSpan buffer) {
  if (!ReadDevice(first_sector, buffer)) throw Common::Error(FileError::kRead);
}

void BlockCache::ForgetFailedReads() {
  failed_reads_forgotten.fetch_add(1, std::memory_order_relaxed);
}

uint64_t BlockCache::forgets() { return failed_reads_forgotten.load(std::memory_order_relaxed); }

FailedReads& BlockCache::Failed() {
  const uint64_t forgets = failed_reads_forgotten.load(std::memory_order_relaxed);
  if (failed_since_ != changes_ || failed_forgets_ != forgets) {
    failed_.Clear();
    failed_since_ = changes_;
    failed_forgets_ = forgets;
  }
  return failed_;
}

bool BlockCache::ReadFailedAt(uint64_t first_sector, uint64_t sector_count) {
  return Failed().Meets(first_sector, first_sector + sector_count);
}

bool BlockCache::PassedOverAt(uint64_t first_sector, uint64_t sector_count) {
  return Failed().MeetsAsked(first_sector, first_sector + sector_count);
}

ErrorRef BlockCache::WriteDevice(uint64_t first_sector, ConstByteSpan data) {
  if (given_up_) return given_up_reason_;
  if (write_first_) {
    if (ErrorRef error = WriteAhead(*write_first_)) return error;
    write_first_.reset();
  }
  unsynced_ = true;
  const ErrorRef error = device_.Write(start_sector_ + first_sector, data);
  return error ? make_error(FileError::kWrite).CausedBy(error) : NoError;
}

ErrorRef BlockCache::WriteAhead(uint64_t sector) {
  const auto place = FirstBlockReaching(sector);
  if (place == blocks_.end() || place->first > sector) return make_error(FileError::kWrite);
  const ConstByteSpan data = BytesOf(place->second, sector, sector + 1);
  const bool mirrored = IsMirrored(sector);
  std::vector<uint64_t> places = mirrored ? mirror_copies_ : std::vector<uint64_t>{};
  for (uint64_t& copy : places) copy += sector - mirrored_first_;
  if (!mirrored) places.push_back(sector);
  unsynced_ = true;
  for (const uint64_t at : places) {
    if (const ErrorRef error = device_.Write(start_sector_ + at, data)) {
      return make_error(FileError::kWrite).CausedBy(error);
    }
  }
  return NoError;
}
