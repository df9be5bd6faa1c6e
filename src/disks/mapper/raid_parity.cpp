/*
 * Serves a plex in which one chunk of each stripe is the XOR of the others, so that one missing
 * member can be worked out. Reads go straight to the data member and fall back on XORing the rest.
 * Writes gather in a cache that holds a single stripe; moving to another stripe, or reaching the
 * end of the request, flushes it. A flush reads the rows it lacks, rebuilds those of one failed
 * member, computes parity and writes, in that order. Members that miss a write become stale and
 * are treated as absent from then on. The cache mutex guards all use of the cache.
 */
#include "disks/mapper/raid_parity.h"

#include <algorithm>
#include <cstring>

namespace Fdisk::DM {
namespace {

ErrorRef PlexFailed() { return make_error(ErrorCode::kPlexFailed); }

// Calls `run(first, count)` for each run of consecutive set rows; stops at the first error.
template <typename Run>
ErrorRef ForEachRun(const std::vector<bool>& rows, Run run) {
  const auto size = static_cast<uint32_t>(rows.size());
  for (uint32_t row = 0; row < size;) {
    if (!rows[row]) {
      ++row;
      continue;
    }
    // For rows 0, 1, 1, 0, 1 the calls are run(1, 2) and run(4, 1).
    uint32_t end = row;
    while (end < size && rows[end]) ++end;
    if (ErrorRef error = run(row, end - row)) return error;
    row = end;
  }
  return NoError;
}

}  // namespace

void XorInto(uint8_t* dst, const uint8_t* src, size_t size) {
  size_t i = 0;
  // Eight bytes at a time, copied through locals so that neither pointer needs to be aligned; a
  // size of 20 takes two such steps and leaves 4 bytes to the loop below.
  for (; i + 8 <= size; i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, dst + i, 8);
    std::memcpy(&b, src + i, 8);
    a ^= b;
    std::memcpy(dst + i, &a, 8);
  }
  for (; i < size; ++i) dst[i] ^= src[i];
}

// The flags lie member after member: with 128-sector chunks, row 5 of member 2 is entry 261.
// Widening to size_t before multiplying keeps the products from wrapping at 32 bits.
StripeCache::StripeCache(uint32_t members, uint32_t chunk_size)
    : members_(members),
      chunk_size_(chunk_size),
      dirty_(size_t{members} * chunk_size),
      loaded_(size_t{members} * chunk_size),
      failed_(members),
      data_(size_t{members} * chunk_size * kSectorSize) {}

// Only the flags are reset. The bytes of the previous stripe stay in the slots, so a row means
// something only once it is marked dirty or loaded, or has been computed.
void StripeCache::Take(uint64_t stripe) {
  stripe_ = stripe;
  std::fill(dirty_.begin(), dirty_.end(), false);
  std::fill(loaded_.begin(), loaded_.end(), false);
  std::fill(failed_.begin(), failed_.end(), false);
}

uint32_t StripeCache::FailedCount() const {
  return static_cast<uint32_t>(std::ranges::count(failed_, true));
}

// Gives the number of members when none has failed, so callers check FailedCount first.
uint32_t StripeCache::FirstFailed() const {
  return static_cast<uint32_t>(std::ranges::find(failed_, true) - failed_.begin());
}

std::vector<bool> StripeCache::DirtyRows() const {
  std::vector<bool> rows(chunk_size_);
  for (uint32_t member = 0; member < members_; ++member) {
    for (uint32_t row = 0; row < chunk_size_; ++row) {
      if (dirty_[size_t{member} * chunk_size_ + row]) rows[row] = true;
    }
  }
  return rows;
}

RaidParityBase::RaidParityBase(const NamedVars::VarContainer& properties, const Members& members,
                               std::unique_ptr<ChunkIndex> index, bool rotates)
    : PlexIO(properties),
      members_(&members),
      chunk_size_(properties.GetOr(keys::ChunkSize, kDefaultChunkSize)),
      layout_(properties.GetOr(keys::LayoutName, LayoutType::kLeftAsymmetric)),
      rotates_(rotates),
      index_(std::move(index)) {}

// Parity needs at least one data column beside it. The layout comes from the properties and
// matters only where parity rotates, so its range is checked only there.
bool RaidParityBase::CanServe() const {
  return Columns() >= 2 && chunk_size_ != 0 &&
         (!rotates_ || static_cast<uint32_t>(layout_) < kLayoutCount);
}

// Four columns with 128-sector chunks give 384. The 0 for a plex that cannot serve tells the
// caller there is nothing to step through.
uint64_t RaidParityBase::StripeDataSectors() const {
  return CanServe() ? uint64_t{Columns() - 1} * chunk_size_ : 0;
}

ChunkResult RaidParityBase::Map(uint64_t chunk) {
  const uint32_t columns = Columns();
  return index_->Compute(layout_, chunk, columns - 1, columns);
}

SubIO* RaidParityBase::Member(uint32_t index) const {
  const auto member = members_->find(index);
  return member == members_->end() ? nullptr : member->second.get();
}

ErrorRef RaidParityBase::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kFlush) return FlushMembers(*members_);
  if (code != IoCode::kRead && code != IoCode::kWrite) return NoError;
  if (count == 0) return NoError;
  if (!CanServe()) return PlexFailed();
  if (code == IoCode::kRead) return ReadRange(first_sector, static_cast<uint8_t*>(buffer), count);
  return Write(first_sector, static_cast<const uint8_t*>(buffer), count);
}

ErrorRef RaidParityBase::ReadRange(uint64_t first_sector, uint8_t* buffer, uint64_t count) {
  AlignedBuffer work;  // Made when a chunk must be rebuilt, and kept for the rest of the request.
  while (count != 0) {
    const uint64_t offset = first_sector % chunk_size_;
    const uint64_t n = std::min(count, chunk_size_ - offset);
    const ChunkResult mapping = Map(first_sector / chunk_size_);
    const uint64_t member_sector = mapping.stripe * chunk_size_ + offset;
    // A stale member may still answer, but with old content, so it is handled as if it were
    // missing.
    SubIO* data = IsStale(mapping.data) ? nullptr : Member(mapping.data);
    if (!data || data->IoOp(IoCode::kRead, member_sector, buffer, n)) {
      SetStatus(PlexStatus::kDegraded);
      // A write to another part of the stripe must not be half done while the others are read.
      const MutexGuard guard(cache_mutex_);
      if (ReconstructRead(member_sector, buffer, n, mapping, work)) {
        SetStatus(PlexStatus::kFailed);
        return PlexFailed();
      }
    }
    first_sector += n;
    count -= n;
    buffer += n * kSectorSize;
  }
  return NoError;
}

ErrorRef RaidParityBase::ReconstructRead(uint64_t member_sector, uint8_t* buffer, uint64_t count,
                                         const ChunkResult& mapping, AlignedBuffer& work) {
  const size_t bytes = count * kSectorSize;
  // No larger than the caller's buffer, whatever chunk size the array claims.
  if (work.size() < bytes) work = AlignedBuffer(bytes);
  std::memset(buffer, 0, bytes);
  const uint32_t columns = Columns();
  // The missing chunk is the XOR of all other members, parity included: with data 0x0F and 0x3C
  // the parity is 0x33, and 0x33 ^ 0x0F gives 0x3C back. A second missing member makes this
  // impossible, hence the error.
  for (uint32_t member = 0; member < columns; ++member) {
    if (member == mapping.data) continue;
    SubIO* other = IsStale(member) ? nullptr : Member(member);
    if (!other || other->IoOp(IoCode::kRead, member_sector, work.data(), count)) {
      return PlexFailed();
    }
    XorInto(buffer, work.data(), bytes);
  }
  return NoError;
}

ErrorRef RaidParityBase::Write(uint64_t first_sector, const uint8_t* buffer, uint64_t count) {
  // Held over both steps because all requests share the one cached stripe. Writes to different
  // chunks of a stripe do not overlap for the region lock, yet they update the same parity.
  const MutexGuard guard(cache_mutex_);
  if (ErrorRef error = WriteToCache(first_sector, buffer, count)) return error;
  return Flush();
}

ErrorRef RaidParityBase::EnsureCache() {
  const uint32_t columns = Columns();
  // The cache is sized by the column count and is made anew when that changes.
  if (cache_ && cache_->members() == columns) return NoError;
  // Checked before allocating, since the chunk size and the highest column decide how much memory
  // a stripe takes.
  if (uint64_t{columns} * chunk_size_ * kSectorSize > kLargestStripeBytes) return PlexFailed();
  cache_ = std::make_unique<StripeCache>(columns, chunk_size_);
  return NoError;
}

ErrorRef RaidParityBase::WriteToCache(uint64_t first_sector, const uint8_t* buffer,
                                      uint64_t count) {
  if (GetStatus() == PlexStatus::kFailed) return PlexFailed();
  if (ErrorRef error = EnsureCache()) return error;
  while (count != 0) {
    const auto offset = static_cast<uint32_t>(first_sector % chunk_size_);
    const uint64_t n = std::min<uint64_t>(count, chunk_size_ - offset);
    const ChunkResult mapping = Map(first_sector / chunk_size_);
    // Must come before the copy: the slots may still hold another stripe, which is flushed first.
    // A request that spans several stripes thus writes each one as it moves on to the next.
    if (ErrorRef error = SwitchStripe(mapping.stripe)) return error;
    std::memcpy(cache_->Slot(mapping.data, offset), buffer, n * kSectorSize);
    for (uint64_t row = offset; row < offset + n; ++row) {
      cache_->Dirty(mapping.data, static_cast<uint32_t>(row)) = true;
    }
    first_sector += n;
    count -= n;
    buffer += n * kSectorSize;
  }
  return NoError;
}

ErrorRef RaidParityBase::SwitchStripe(uint64_t stripe) {
  if (cache_->stripe() == stripe) return NoError;
  ErrorRef result = Flush();
  // The new stripe is taken even if the flush failed; the caller learns of that from the returned
  // error and stops.
  cache_->Take(stripe);
  return result;
}

uint32_t RaidParityBase::ParityOfHeldStripe() {
  // Any chunk of the stripe would do; this takes the first. With 4 columns, stripe 5 starts at
  // chunk 15.
  return Map(cache_->stripe() * (Columns() - 1)).parity;
}

ErrorRef RaidParityBase::Flush() {
  // Collected before parity is computed. A row written on any member is needed on all of them,
  // since its parity covers every one.
  const Rows rows = cache_->DirtyRows();
  if (std::ranges::find(rows, true) == rows.end()) return NoError;
  const uint32_t parity = ParityOfHeldStripe();
  // Taking a stripe cleared the failure marks, so members known to be stale are marked again
  // before anything is read or counted.
  for (const uint32_t member : stale_) {
    if (member < cache_->members()) cache_->SetFailed(member);
  }
  // Comes before the recovery because a member that fails to read here is marked failed, and that
  // is what the recovery looks for. Parity must wait until both have filled every data row.
  ReadForWrite(rows, parity);
  if (ErrorRef error = RecoverFailedMember(rows, parity)) return error;
  ComputeParity(rows, parity);
  return WriteStripe();
}

void RaidParityBase::ReadForWrite(const Rows& rows, uint32_t parity) {
  for (uint32_t member = 0; member < cache_->members(); ++member) {
    if (member == parity || cache_->Failed(member)) continue;
    // A read error is not final here: it only degrades the plex, and the recovery that follows
    // decides whether the stripe can be saved.
    if (LoadMemberRows(member, rows)) SetStatus(PlexStatus::kDegraded);
  }
}

ErrorRef RaidParityBase::LoadMemberRows(uint32_t member, const Rows& rows) {
  Rows needed(rows.size());
  for (uint32_t row = 0; row < rows.size(); ++row) {
    // Rows the caller wrote are skipped, as reading them would overwrite the new content. A member
    // written in full is not read at all.
    needed[row] = rows[row] && !cache_->Dirty(member, row);
  }
  SubIO* io = IsStale(member) ? nullptr : Member(member);
  const uint64_t base = cache_->stripe() * chunk_size_;
  return ForEachRun(needed, [&](uint32_t row, uint32_t count) -> ErrorRef {
    ErrorRef error = io ? io->IoOp(IoCode::kRead, base + row, cache_->Slot(member, row), count)
                        : make_error(ErrorCode::kSubDiskFailed);
    if (error) {
      cache_->SetFailed(member);
      return error;
    }
    for (uint32_t s = row; s < row + count; ++s) cache_->Loaded(member, s) = true;
    return NoError;
  });
}

ErrorRef RaidParityBase::RecoverFailedMember(const Rows& rows, uint32_t parity) {
  const uint32_t failed = cache_->FailedCount();
  if (failed == 0) return NoError;
  if (failed > 1) {
    SetStatus(PlexStatus::kFailed);
    return PlexFailed();
  }
  const uint32_t member = cache_->FirstFailed();
  // With only the parity member lost, all data rows are at hand and there is nothing to rebuild.
  if (member == parity) return NoError;
  return ReconstructMember(member, rows);
}

// The failed member's rows that the caller did not write are rebuilt from what the others hold on
// their disks, which is still the content before the pending writes. Its written rows stay, so
// that the parity encodes them and a later read rebuilds them.
ErrorRef RaidParityBase::ReconstructMember(uint32_t failed, const Rows& rows) {
  Rows target(rows.size());
  for (uint32_t row = 0; row < rows.size(); ++row) {
    target[row] = rows[row] && !cache_->Dirty(failed, row);
  }
  const uint64_t base = cache_->stripe() * chunk_size_;
  // One chunk is enough, as a run never exceeds the rows of a chunk.
  AlignedBuffer work(size_t{chunk_size_} * kSectorSize);
  return ForEachRun(target, [&](uint32_t row, uint32_t count) -> ErrorRef {
    uint8_t* slot = cache_->Slot(failed, row);
    std::memset(slot, 0, size_t{count} * kSectorSize);
    for (uint32_t member = 0; member < cache_->members(); ++member) {
      if (member == failed) continue;
      SubIO* io = IsStale(member) ? nullptr : Member(member);
      // Read into the work buffer and not taken from the cache, whose rows may already be new
      // while the parity on disk still matches the old ones.
      if (!io || io->IoOp(IoCode::kRead, base + row, work.data(), count)) {
        SetStatus(PlexStatus::kFailed);
        return PlexFailed();
      }
      XorInto(slot, work.data(), size_t{count} * kSectorSize);
    }
    for (uint32_t s = row; s < row + count; ++s) cache_->Loaded(failed, s) = true;
    return NoError;
  });
}

void RaidParityBase::ComputeParity(const Rows& rows, uint32_t parity) {
  const size_t chunk_bytes = size_t{chunk_size_} * kSectorSize;
  uint8_t* target = cache_->Slot(parity, 0);
  // The slot may hold old bytes, and XOR adds to what is there.
  std::memset(target, 0, chunk_bytes);
  for (uint32_t member = 0; member < cache_->members(); ++member) {
    // Covers whole chunks, though only the given rows are filled on every member. The other parity
    // rows come out meaningless, but they are not marked dirty below and so are not written.
    if (member != parity) XorInto(target, cache_->Slot(member, 0), chunk_bytes);
  }
  for (uint32_t row = 0; row < chunk_size_; ++row) {
    cache_->Dirty(parity, row) = rows[row];
    cache_->Loaded(parity, row) = false;
  }
}

ErrorRef RaidParityBase::WriteStripe() {
  for (uint32_t member = 0; member < cache_->members(); ++member) {
    // The result is dropped on purpose: one lost member must not keep the others from being
    // written. The status decides below, so a degraded plex reports success and a failed one does
    // not.
    static_cast<void>(WriteMember(member));
  }
  return GetStatus() == PlexStatus::kFailed ? PlexFailed() : NoError;
}

ErrorRef RaidParityBase::WriteMember(uint32_t member) {
  Rows dirty(chunk_size_);
  for (uint32_t row = 0; row < chunk_size_; ++row) dirty[row] = cache_->Dirty(member, row);
  if (cache_->Failed(member)) {
    // Its rows are left to the parity, and its disk keeps what they held before.
    if (std::ranges::find(dirty, true) != dirty.end()) stale_.insert(member);
    return NoError;
  }
  SubIO* io = Member(member);
  const uint64_t base = cache_->stripe() * chunk_size_;
  return ForEachRun(dirty, [&](uint32_t row, uint32_t count) -> ErrorRef {
    ErrorRef error = io ? io->IoOp(IoCode::kWrite, base + row, cache_->Slot(member, row), count)
                        : make_error(ErrorCode::kSubDiskFailed);
    if (!error) return NoError;
    cache_->SetFailed(member);
    stale_.insert(member);
    // The count includes this member and those marked before the write. With one member already
    // stale, a new failure makes two, more than a single parity can make up for.
    if (cache_->FailedCount() == 1) {
      SetStatus(PlexStatus::kDegraded);
      return error;
    }
    SetStatus(PlexStatus::kFailed);
    return PlexFailed();
  });
}

ErrorRef RaidParityBase::RecalculateStripeParity(uint64_t sector) {
  const MutexGuard guard(cache_mutex_);
  if (!CanServe()) return PlexFailed();
  if (ErrorRef error = EnsureCache()) return error;
  const ChunkResult mapping = Map(sector / chunk_size_);
  if (ErrorRef error = SwitchStripe(mapping.stripe)) return error;
  const Rows all(chunk_size_, true);
  for (uint32_t member = 0; member < cache_->members(); ++member) {
    if (member == mapping.parity) continue;
    // Stops before parity is touched: if a data member cannot be read, the parity on disk is what
    // its content could still be rebuilt from.
    if (ErrorRef error = LoadMemberRows(member, all)) return error;
  }
  ComputeParity(all, mapping.parity);
  // Only the parity member is written, and its error goes to the caller instead of being absorbed
  // as in a normal write.
  return WriteMember(mapping.parity);
}

}  // namespace Fdisk::DM
