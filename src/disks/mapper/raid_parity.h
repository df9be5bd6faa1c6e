// Plexes with parity: RAID-4 keeps it on the last member, RAID-5 rotates it. Reads go straight to
// the members and rebuild a missing chunk from the others; writes go through a one-stripe cache
// that reads what the parity needs, recomputes it and writes back only the rows that changed.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "disks/mapper/chunk_index.h"
#include "disks/mapper/plex_io.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/scheduler/mutex.h"

namespace Fdisk::DM {

// The data of one stripe while it is written. Member m, row s is bit and slot m × chunk + s.
class StripeCache {
 public:
  StripeCache(uint32_t members, uint32_t chunk_size);

  uint32_t members() const { return members_; }
  uint64_t stripe() const { return stripe_; }
  // Clears the bits and keeps the bytes.
  void Take(uint64_t stripe);

  uint8_t* Slot(uint32_t member, uint32_t row) {
    return data_.data() + (size_t{member} * chunk_size_ + row) * kSectorSize;
  }
  // Written by the caller since the stripe was taken.
  std::vector<bool>::reference Dirty(uint32_t member, uint32_t row) {
    return dirty_[size_t{member} * chunk_size_ + row];
  }
  // Read from the member since the stripe was taken.
  std::vector<bool>::reference Loaded(uint32_t member, uint32_t row) {
    return loaded_[size_t{member} * chunk_size_ + row];
  }
  // The member failed during this stripe.
  bool Failed(uint32_t member) const { return failed_[member]; }
  void SetFailed(uint32_t member) { failed_[member] = true; }
  uint32_t FailedCount() const;
  uint32_t FirstFailed() const;
  // Rows that some member has dirty.
  std::vector<bool> DirtyRows() const;

 private:
  uint32_t members_;
  uint32_t chunk_size_;
  uint64_t stripe_ = 0;
  std::vector<bool> dirty_;
  std::vector<bool> loaded_;
  std::vector<bool> failed_;
  AlignedBuffer data_;
};

class RaidParityBase : public PlexIO {
 public:
  // The largest stripe that a write may cache.
  static constexpr uint64_t kLargestStripeBytes = 256 << 20;

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  // The volume's sectors in one stripe: D × chunk size, or 0 for a plex that cannot serve.
  uint64_t StripeDataSectors() const;
  // Rewrites the parity of the stripe that holds `sector` from its data members.
  ErrorRef RecalculateStripeParity(uint64_t sector);

  uint32_t GetChunkSize() const { return chunk_size_; }
  LayoutType GetLayout() const { return layout_; }
  // A member that missed a write: the parity stands for what it should hold, so its chunks are
  // rebuilt from the others from then on, as long as the objects live.
  bool IsStale(uint32_t member) const { return stale_.contains(member); }
  const std::set<uint32_t>& StaleColumns() const override { return stale_; }

 protected:
  // Reads "ChunkSize" and "LayoutName".
  RaidParityBase(const NamedVars::VarContainer& properties, const Members& members,
                 std::unique_ptr<ChunkIndex> index, bool rotates);

 private:
  using Rows = std::vector<bool>;

  // At least two columns, a chunk and a known layout.
  bool CanServe() const;
  uint32_t Columns() const { return ColumnCount(*members_); }
  ChunkResult Map(uint64_t chunk);
  SubIO* Member(uint32_t index) const;
  uint32_t ParityOfHeldStripe();

  ErrorRef ReadRange(uint64_t first_sector, uint8_t* buffer, uint64_t count);
  ErrorRef ReconstructRead(uint64_t member_sector, uint8_t* buffer, uint64_t count,
                           const ChunkResult& mapping, AlignedBuffer& work);

  ErrorRef Write(uint64_t first_sector, const uint8_t* buffer, uint64_t count);
  ErrorRef EnsureCache();
  ErrorRef WriteToCache(uint64_t first_sector, const uint8_t* buffer, uint64_t count);
  ErrorRef SwitchStripe(uint64_t stripe);
  ErrorRef Flush();
  void ReadForWrite(const Rows& rows, uint32_t parity);
  ErrorRef LoadMemberRows(uint32_t member, const Rows& rows);
  ErrorRef RecoverFailedMember(const Rows& rows, uint32_t parity);
  ErrorRef ReconstructMember(uint32_t failed, const Rows& rows);
  void ComputeParity(const Rows& rows, uint32_t parity);
  ErrorRef WriteStripe();
  ErrorRef WriteMember(uint32_t member);

  const Members* members_;
  uint32_t chunk_size_;
  LayoutType layout_;
  bool rotates_;
  // Keeps its last result; Compute reaches no interrupt point, so no other thread can see it half
  // made.
  std::unique_ptr<ChunkIndex> index_;
  // Held by writes and recalculations, which share the stripe cache, and by reads that rebuild a
  // chunk from the rest of its stripe.
  Mutex cache_mutex_;
  std::unique_ptr<StripeCache> cache_;
  std::set<uint32_t> stale_;
};

class Raid4PlexIO final : public RaidParityBase {
 public:
  Raid4PlexIO(const NamedVars::VarContainer& properties, const Members& members)
      : RaidParityBase(properties, members, std::make_unique<ChunkIndex4>(), false) {}
  void Accept(PlexIoVisitor& visitor) override { visitor.VisitRaid4(*this); }
};

class Raid5PlexIO final : public RaidParityBase {
 public:
  Raid5PlexIO(const NamedVars::VarContainer& properties, const Members& members)
      : RaidParityBase(properties, members, std::make_unique<ChunkIndex5>(), true) {}
  void Accept(PlexIoVisitor& visitor) override { visitor.VisitRaid5(*this); }
};

// dst ^= src over `size` bytes; either may be unaligned.
void XorInto(uint8_t* dst, const uint8_t* src, size_t size);

}  // namespace Fdisk::DM
