// A disk whose first sectors are hostile: the local computer is opened on it, its partitions are
// mounted and read, a volume that fills it from sector 0 is opened and read as an image of the
// disk opens it, and none of this may write to a disk that has a signature.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "disks/bios/local_computer.h"
#include "disks/holders/computer.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"
#include "disks/mount/volume_mount_manager.h"
#include "files/factory/driver_factory.h"
#include "fuzz.h"
#include "platform/memory/scoped_machine.h"

namespace {

constexpr uint64_t kDiskSectors = 128 * 1024;  // 64 MiB

bool Signed(const Bytes& sectors) {
  return sectors.size() >= 512 && sectors[510] == 0x55 && sectors[511] == 0xAA &&
         (sectors[440] | sectors[441] | sectors[442] | sectors[443]) != 0;
}

// The disk's first sectors. An input shorter than a sector ends where the first sector ends: its
// few bytes are then the partition entries and the signature, not boot code that nothing reads,
// and the fuzzer gets somewhere while it still grows its inputs a few bytes at a time.
Bytes FirstSectors(fuzz::Input input) {
  if (input.empty() || input.size() >= 512) {
    Bytes sectors(input.begin(), input.end());
    sectors.resize((sectors.size() + 511) / 512 * 512);
    return sectors;
  }
  Bytes sector(512);
  std::ranges::copy(input, sector.end() - static_cast<ptrdiff_t>(input.size()));
  return sector;
}

// No partition stands for a volume that fills its disk from sector 0: its file system is opened
// over the whole disk.
void ReadWholeDiskVolumes() {
  for (disks::stddisk* disk : disks::AllDisks()) {
    if (disk->GetUnsupported() != disks::partition_type::kWholeDiskVolume) continue;
    ErrorRef refusal;
    if (const auto driver = create_fs_driver(*disk, 0, disk->sector_count(), refusal)) {
      if (const auto root = driver->GetRoot()) fuzz::ReadTree(*root);
    }
  }
}

}  // namespace

FUZZ_TARGET(partition_tables) {
  [[maybe_unused]] static const bool started = (disks::StartVolumeMounting(), true);
  platform::memory::ScopedMachine machine;
  auto& device = machine.AddDisk(kDiskSectors);
  const Bytes sectors = FirstSectors(input);
  if (!sectors.empty()) std::ignore = device.Write(0, sectors);
  const uint64_t writes = device.counters().writes;

  fuzz::Survive([&] {
    disks::da_computer& computer = disks::OpenLocalComputer();
    std::ignore = disks::AllHolders(&computer).size();
    if (rio_dir* root = disks::mount_manager_root()) fuzz::ReadTree(*root);
    ReadWholeDiskVolumes();
  });
  std::ignore = disks::ShutDownDisks();
  if (Signed(sectors) && device.counters().writes != writes) {
    std::fprintf(stderr, "looking at a signed disk wrote to it\n");
    std::abort();
  }
}
