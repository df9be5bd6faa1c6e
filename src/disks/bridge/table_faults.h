// What is wrong with a disk's partition tables, in lines for the user: a chain of EBRs that the
// reader had to stop, an entry that it could not take, a GPT of which no copy reads.
#pragma once

#include <vector>

#include "disks/holders/stddisk.h"
#include "runtime/base/string.h"

namespace disks {

// `number` is the disk's number as the user counts it. Reads the disk's tables if need be.
std::vector<Processor::String> TableFaultLines(stddisk& disk, uint32_t number);

}  // namespace disks
