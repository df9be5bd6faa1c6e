/*
 * Sets up a disk in memory for the scheme drivers: a guard on its transfers, a first layer of one
 * portion, and the tables read from that layer.
 */
#include "scheme_disk.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "disks/model/locations.h"

namespace fuzz {

void AllowOnlyReadsInside(support::MemoryDisk& disk) {
  const uint64_t sectors = disk.sector_count();
  disk.fails = [sectors](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    // The start is compared first, so the subtraction cannot wrap. With 16 sectors, 4 from sector
    // 12 pass and 5 do not.
    if (code == Fdisk::IoCode::kWrite || first > sectors || count > sectors - first) {
      std::fprintf(stderr, "a scheme driver wrote or read outside the disk\n");
      std::abort();
    }
    // A permitted read is never made to fail.
    return false;
  };
}

Fdisk::PortionMap WholeDiskLayer(Fdisk::SimpleDisk& disk, Fdisk::ObjectId location) {
  Fdisk::PortionMap layer;
  Fdisk::PSPortion whole(Fdisk::ObjectId{0x7FFFFFFF},
                         std::make_unique<Fdisk::RawLocation>(location, disk), false,
                         Fdisk::PSPortion::AccessMode::kPassThrough);
  layer.emplace(whole.GetId(), std::move(whole));
  return layer;
}

PartitionTables::PartitionTables(const Fdisk::PortionMap& raw) {
  // Results are ignored, as a damaged table is expected input.
  std::ignore = mbr.ProcessLayers(raw, raw);
  std::ignore = gpt.ProcessLayers(raw, mbr.GetPortions());
}

}  // namespace fuzz
