// What is wrong with a disk's partition tables, in lines for the user: a chain of EBRs that the
// reader had to stop, an entry that it could not take, a GPT of which no copy reads.
#pragma once

#include <optional>
#include <vector>

#include "disks/holders/stddisk.h"
#include "runtime/base/string.h"

namespace disks {

// `number` is the disk's number as the user counts it. Reads the disk's tables if need be.
std::vector<Processor::String> TableFaultLines(stddisk& disk, uint32_t number);

// Whether the tables describe a partition that is shown with damage: one that runs past the
// disk's end, one over the MBR itself, the room of logical partitions behind an EBR that was lost,
// a GPT entry past the disk's end, or a GPT whose protective MBR was lost. Every run that meets
// such a disk ends in doubt.
bool ShowsDamagedPartitions(stddisk& disk);

// The line of the first table that could not be read, of the tables that have been read; a disk
// that has one is no blank disk, and nothing may be written onto it as if it were.
std::optional<Processor::String> UnreadTableLine(const stddisk& disk, uint32_t number);

}  // namespace disks
