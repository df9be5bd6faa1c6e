// A hostile disk is read by the storage model's scheme drivers, layered as a refresh layers them:
// none may crash, hang, read outside the disk or write.
#include "disks/apple/ps_apple_driver.h"
#include "disks/md/superblock.h"
#include "fuzz.h"
#include "scheme_disk.h"

namespace {

constexpr size_t kLeastSectors = 16;
constexpr size_t kMostSectors = 16 * 1024;

}  // namespace

FUZZ_TARGET(scheme_tables) {
  Bytes content(input.begin(), input.begin() + std::min(input.size(), kMostSectors * 512));
  content.resize(std::max((content.size() + 511) / 512, kLeastSectors) * 512);
  support::MemoryDisk disk(std::move(content));
  fuzz::AllowOnlyReadsInside(disk);

  fuzz::Survive([&] {
    const Fdisk::PortionMap raw = fuzz::WholeDiskLayer(disk, Fdisk::ObjectId{1});
    fuzz::PartitionTables tables(raw);
    Fdisk::PSAppleDriver apple;
    std::ignore = apple.ProcessLayers(raw, tables.gpt.GetPortions());
    std::ignore = static_cast<Fdisk::PSMbrDriver::StoreMbrLocation*>(tables.mbr.GetStoreLocation())
                      ->GetStoredSectors();
    // Every partition of the layers read as an md member.
    for (const auto& [id, portion] : apple.GetPortions()) {
      Fdisk::SimpleDisk* device = portion.GetLocation().GetSimpleDisk();
      if (device == nullptr) continue;
      const Fdisk::MD::MemberPortion member{.disk = device};
      for (const Fdisk::MD::MDCandidateDiskFactory* factory : Fdisk::MD::CandidateFactories()) {
        Fdisk::MD::MDCandidateDisk candidate = factory->Create(member);
        if (Fdisk::MD::Probe(candidate)) {
          std::ignore = candidate.super().GetRaidDisk();
          std::ignore = candidate.super().GetSize();
        }
      }
    }
  });
}
