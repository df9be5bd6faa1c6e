// A hostile dynamic disk is read by the scheme drivers as a refresh layers them, and every volume
// that its database describes is read at both ends: none may crash, hang, read outside the disk or
// write. The database lies at the disk's end, far from its tables, so the input is cut in two: its
// first kHeadSectors are the disk's first sectors, the rest its last ones.
#include "disks/ldm/ps_ldm_driver.h"
#include "fuzz.h"
#include "scheme_disk.h"

namespace {

constexpr size_t kHeadSectors = 64;
constexpr size_t kDiskSectors = 32768;
constexpr size_t kTailSectors = 2048;

}  // namespace

FUZZ_TARGET(dynamic_disks) {
  Bytes content(kDiskSectors * 512);
  const size_t head = std::min(input.size(), kHeadSectors * 512);
  std::copy_n(input.begin(), head, content.begin());
  const size_t tail = std::min(input.size() - head, kTailSectors * 512);
  std::copy_n(input.begin() + head, tail, content.end() - kTailSectors * 512);
  support::MemoryDisk disk(std::move(content));
  fuzz::AllowOnlyReadsInside(disk);

  fuzz::Survive([&] {
    const Fdisk::PortionMap raw = fuzz::WholeDiskLayer(disk, Fdisk::ObjectId{100});
    fuzz::PartitionTables tables(raw);
    Fdisk::PSLdmDriver ldm;
    std::ignore = ldm.ProcessLayers(raw, tables.gpt.GetPortions());
    Bytes sector(512);
    for (const auto& [id, portion] : ldm.GetPortions()) {
      Fdisk::SimpleDisk* device = portion.GetLocation().GetSimpleDisk();
      if (device == nullptr || device->sector_size() != sector.size()) continue;
      std::ignore = device->Read(0, sector);
      std::ignore = device->Read(device->last_sector(), sector);
    }
  });
}
