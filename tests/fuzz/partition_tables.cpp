// A disk whose first sectors are hostile: the local computer is opened on it, its partitions are
// mounted and read, and none of this may write to a disk that has a signature.
#include <cstdio>
#include <cstdlib>

#include "disks/bios/local_computer.h"
#include "disks/holders/computer.h"
#include "disks/holders/lookups.h"
#include "disks/mount/volume_mount_manager.h"
#include "fuzz.h"
#include "platform/memory/scoped_machine.h"

namespace {

constexpr uint64_t kDiskSectors = 128 * 1024;  // 64 MiB

bool Signed(fuzz::Input input) {
  return input.size() >= 512 && input[510] == 0x55 && input[511] == 0xAA &&
         (input[440] | input[441] | input[442] | input[443]) != 0;
}

}  // namespace

FUZZ_TARGET(partition_tables) {
  [[maybe_unused]] static const bool started = (disks::StartVolumeMounting(), true);
  platform::memory::ScopedMachine machine;
  auto& device = machine.AddDisk(kDiskSectors);
  Bytes sectors(input.begin(), input.end());
  sectors.resize((sectors.size() + 511) / 512 * 512);
  if (!sectors.empty()) std::ignore = device.Write(0, sectors);
  const uint64_t writes = device.counters().writes;

  fuzz::Survive([&] {
    disks::da_computer& computer = disks::OpenLocalComputer();
    std::ignore = disks::AllHolders(&computer).size();
    if (rio_dir* root = disks::mount_manager_root()) fuzz::ReadTree(*root);
  });
  std::ignore = disks::ShutDownDisks();
  if (Signed(input) && device.counters().writes != writes) {
    std::fprintf(stderr, "looking at a signed disk wrote to it\n");
    std::abort();
  }
}
