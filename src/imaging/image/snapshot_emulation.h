// With the whole machine to itself, the system needs no real snapshots: nothing changes a
// partition while it is being read.

#pragma once

#include "imaging/volume/partition_parameters.h"
#include "imaging/volume/snapshot_volume.h"
#include "runtime/base/aligned_buffer.h"

// A read-only window on a partition, which is always consistent and has nothing pending.
class SnapshotEmulation : public snapshot_volume {
 public:
  explicit SnapshotEmulation(const resizer::PartitionParameters& partition);

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector,
                                                    uint64_t count) override {
    return partition_.HandOverRead(first_sector, count);
  }

  bool IsReady() override { return true; }
  bool IsDataValid() override { return true; }
  bool IsConsistent() override { return true; }
  bool Begin(uint32_t, uint32_t, uint32_t, const Bitmap*) override { return true; }
  bool GetPending(Pending& pending) override;
  bool GetIdentity(uint64_t& identity) override;
  uint32_t GetSectorsPerUnit() override { return 1; }
  uint32_t GetMaxTransfer() override { return UINT32_MAX; }
  ByteSpan GetBuffer(size_t size) override;

 private:
  Fdisk::ContiguousDisk partition_;
  AlignedBuffer buffer_;
};
