/*
 * Redirects transfers that start at sector 0 to sector 1 while the disk's sector 0 is relocated.
 */
#include "disks/holders/plain_disk.h"

namespace disks {

using Fdisk::IoCode;

ErrorRef plain_disk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  const bool relocated = first_sector == 0 && count != 0 && tables_->sector_zero_relocated;
  if (!relocated) return stddisk::IoOp(code, first_sector, buffer, count);

  if (ErrorRef error = stddisk::IoOp(code, 1, buffer, 1)) return error;
  if (count == 1) return NoError;
  void* rest = buffer ? static_cast<uint8_t*>(buffer) + sector_size_ : nullptr;
  // Sector 1 is also transferred as itself: three sectors from 0 come from sectors 1, 1 and 2.
  return stddisk::IoOp(code, 1, rest, count - 1);
}

std::optional<Fdisk::ConcurrentRead> plain_disk::HandOverRead(uint64_t first_sector,
                                                              uint64_t count) {
  // Such a read needs two transfers, so it is not handed over as one.
  if (first_sector == 0 && tables_->sector_zero_relocated) return std::nullopt;
  return stddisk::HandOverRead(first_sector, count);
}

}  // namespace disks
