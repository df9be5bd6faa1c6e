/*
 * Reads a volume's file-system structures and, where they are accepted, copies the file system
 * onto a blank disk of another size in memory. The read settles the type that the copy is then
 * told to use, so it has to come first.
 */
#include "processor.h"

#include "imaging/resizer/operations.h"
#include "volume.h"

namespace fuzz {

void ProcessVolume(Input input, uint32_t types) {
  // Odd sizes shrink and even ones grow, so that both directions are reached.
  ProcessDisk(*VolumeOf(input), types, input.size() % 2);
}

void ProcessDisk(Fdisk::SimpleDisk& disk, uint32_t types, bool shrink) {
  using namespace resizer;
  const auto sectors = static_cast<uint32_t>(disk.sector_count());
  PartitionParameters source = {.device = &disk,
                                .sector_size = disk.sector_size(),
                                .partition_sectors = sectors,
                                .candidate_types = types};
  // A refused volume is an ordinary outcome and ends the run quietly.
  if (ReadFileSystemStructures(source) || !source.valid) return;

  // 800 sectors become 700 or 1200. The division rounds down, so fewer than 8 sectors would not
  // shrink at all.
  const uint32_t target_sectors = shrink ? sectors - sectors / 8 : sectors + sectors / 2;
  support::MemoryDisk target_disk(Bytes(size_t{target_sectors} * 512, 0));
  PartitionParameters target = {.device = &target_disk,
                                .sector_size = 512,
                                .partition_sectors = target_sectors,
                                .candidate_types = types};
  bool modified = false;
  // The copy may fail on damaged structures; neither its result nor the flag is judged.
  std::ignore = CopyPartition(target, source, {.FS = source.type}, modified);
}

}  // namespace fuzz
