// Presents the partitions of an image as the drives of a name space of their own.
#pragma once

#include <vector>

#include "files/driver/mount_manager.h"
#include "operations/model/holder.h"
#include "runtime/utilities/uuid.h"

namespace DaProcessor {

// A partition has the letter that it had, or else the first free one from C on. Those that a disk
// imaged whole holds in its GPT, as they were found on the disk, come after the rest, with free
// letters too: the image keeps no letter of theirs. A swap partition, or one of the GPT that holds
// no volume, is no drive. Null when the archive has no partition. The archive must stay open for
// as long as the drives are there.
std::unique_ptr<MountManager> CreatePartitionMounter(const AutoRef<Holder>& archive);

// A partition that the GPT of a disk imaged whole holds, with the letter that a restore of files
// out of the image gives it. `disk` counts the disks of the point from 1, in the image's order.
struct TableDrive {
  char16_t letter = 0;
  uint32_t disk = 0;
  uint64_t first = 0;
  uint64_t count = 0;
  Uuid type{};              // of the partition, as its entry has it
  bool whole_disk = false;  // No table: the volume fills the disk from its sector 0.
};

// In the order of their letters; empty where the point holds no such partition.
std::vector<TableDrive> TableDrivesOf(const AutoRef<Holder>& archive);

}  // namespace DaProcessor
