#include "imaging/image/snapshot_emulation.h"

#include "imaging/volume/errors.h"

SnapshotEmulation::SnapshotEmulation(const resizer::PartitionParameters& partition)
    : snapshot_volume(partition.device->sector_size(), partition.partition_sectors,
                      partition.device->geometry()),
      partition_(*partition.device, partition.start_sector, partition.partition_sectors) {}

ErrorRef SnapshotEmulation::IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                                 uint64_t count) {
  if (code != Fdisk::IoCode::kRead) return resizer::MakeInternalError("only read is supported");
  if (count == 0 || buffer == nullptr) return {};
  return partition_.IoOp(code, first_sector, buffer, count);
}

bool SnapshotEmulation::GetPending(Pending& pending) {
  pending = {};
  return true;
}

bool SnapshotEmulation::GetIdentity(uint64_t& identity) {
  identity = 0;
  return true;
}

ByteSpan SnapshotEmulation::GetBuffer(size_t size) {
  if (buffer_.size() < size) buffer_ = AlignedBuffer(size);
  return buffer_.span().first(size);
}
