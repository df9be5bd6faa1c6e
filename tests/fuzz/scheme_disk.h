// A hostile disk in memory as the storage model's scheme drivers meet it.
#pragma once

#include "disks/gpt/ps_gpt_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/portion.h"
#include "support/test_disk.h"

namespace fuzz {

// The drivers only read: a write to the disk, or a read outside it, ends the run.
void AllowOnlyReadsInside(support::MemoryDisk& disk);

// The first layer of a refresh: one portion over the whole disk, at location `location`.
Fdisk::PortionMap WholeDiskLayer(Fdisk::SimpleDisk& disk, Fdisk::ObjectId location);

// The partition tables of a whole-disk layer, read as a refresh reads them: the MBR, then the
// GPT over the MBR's portions. The next driver takes `gpt.GetPortions()`.
struct PartitionTables {
  explicit PartitionTables(const Fdisk::PortionMap& raw);

  Fdisk::PSMbrDriver mbr;
  Fdisk::PSGptDriver gpt;
};

}  // namespace fuzz
