// A hostile dynamic disk is read by the scheme drivers as a refresh layers them, and every volume
// that its database describes is read at both ends: none may crash, hang, read outside the disk or
// write. The database lies at the disk's end, far from its tables, so the input is cut in two: its
// first kHeadSectors are the disk's first sectors, the rest its last ones.
#include <cstdio>
#include <cstdlib>

#include "disks/gpt/ps_gpt_driver.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "fuzz.h"
#include "support/test_disk.h"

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
  disk.fails = [](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    if (code == Fdisk::IoCode::kWrite || first > kDiskSectors || count > kDiskSectors - first) {
      std::fprintf(stderr, "a scheme driver wrote or read outside the disk\n");
      std::abort();
    }
    return false;
  };

  fuzz::Survive([&] {
    Fdisk::PortionMap raw;
    Fdisk::PSPortion whole(Fdisk::ObjectId{0x7FFFFFFF},
                           std::make_unique<Fdisk::RawLocation>(Fdisk::ObjectId{100}, disk), false,
                           Fdisk::PSPortion::AccessMode::kPassThrough);
    raw.emplace(whole.GetId(), std::move(whole));
    Fdisk::PSMbrDriver mbr;
    Fdisk::PSGptDriver gpt;
    Fdisk::PSLdmDriver ldm;
    std::ignore = mbr.ProcessLayers(raw, raw);
    std::ignore = gpt.ProcessLayers(raw, mbr.GetPortions());
    std::ignore = ldm.ProcessLayers(raw, gpt.GetPortions());
    Bytes sector(512);
    for (const auto& [id, portion] : ldm.GetPortions()) {
      Fdisk::SimpleDisk* device = portion.GetLocation().GetSimpleDisk();
      if (device == nullptr || device->sector_size() != sector.size()) continue;
      std::ignore = device->Read(0, sector);
      std::ignore = device->Read(device->last_sector(), sector);
    }
  });
}
