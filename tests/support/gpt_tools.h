// GUID partition tables as sgdisk, which we did not write, reads and judges them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/scratch.h"

namespace support {

// A partition as sgdisk -i tells of it.
struct SgdiskEntry {
  std::string unique;  // the partition's unique GUID, in sgdisk's capitals
  uint64_t first = 0;
  uint64_t last = 0;
  std::u16string name;  // of ASCII letters
  uint64_t attributes = 0;
};

// A sparse image of `size` bytes on which sgdisk has carried out `options`; with none it stays
// blank.
void MakeGptImage(const Path& image, uint64_t size, const Command& options);

// Each partition that sgdisk -p lists, in the order of that list.
std::vector<SgdiskEntry> SgdiskPartitions(const Path& image);

// Whether sgdisk -v finds no problem with the table.
testing::AssertionResult SgdiskIsClean(const Path& image);

}  // namespace support
