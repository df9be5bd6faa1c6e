// A hostile dynamic disk is read by the scheme drivers as a refresh layers them, and every volume
// that its database describes is read at both ends: none may crash, hang, read outside the disk or
// write. The database lies far from the disk's tables: at its end on an MBR disk, in a partition of
// its own on a GPT disk. So the input is cut in three: its first kHeadSectors are the disk's first
// sectors, the next kTailSectors its last ones, and the rest the sectors from kMetadataSector on,
// where the metadata partition of a GPT disk lies in the seeds.
#include "disks/ldm/ps_ldm_driver.h"
#include "fuzz.h"
#include "scheme_disk.h"

namespace {

constexpr size_t kHeadSectors = 64;
constexpr size_t kDiskSectors = 32768;
constexpr size_t kTailSectors = 2048;
constexpr size_t kMetadataSector = 6144;

}  // namespace

FUZZ_TARGET(dynamic_disks) {
  Bytes content(kDiskSectors * 512);
  const size_t head = std::min(input.size(), kHeadSectors * 512);
  std::copy_n(input.begin(), head, content.begin());
  const size_t tail = std::min(input.size() - head, kTailSectors * 512);
  std::copy_n(input.begin() + head, tail, content.end() - kTailSectors * 512);
  const size_t metadata =
      std::min(input.size() - head - tail, (kDiskSectors - kTailSectors - kMetadataSector) * 512);
  std::copy_n(input.begin() + head + tail, metadata, content.begin() + kMetadataSector * 512);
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
