// NTFS volumes in the states that make imaging and resizing hard.
#pragma once

#include "support/volume_fixture/volume_fixture.h"

namespace support {

// Swaps short stretches of a file until its runs fill its record to the brim.
void Shred(const Path& image, const std::string& name);

// Many records, a large folder, files whose runs fill a record or need an attribute list, a sparse
// file; or, with `compressed`, compressed files in place of those. It holds about 8 MiB.
FileTree MakeHardNtfs(const Path& image, uint32_t mib, uint32_t cluster_sectors,
                      bool compressed = false);

// The checkers are content, the files are these, and our own reading agrees with `information`.
testing::AssertionResult IsSoundNtfs(const Path& image, const FileTree& tree,
                                     const resizer::PartitionParameters* information = nullptr);

// Takes the label's attribute out of the volume's record, so that no label has a place there.
void DropLabelAttribute(const Path& image);

// Where a record or the data of a system file lies in the image.
uint64_t OffsetOfRecord(const Path& image, uint32_t number);
uint64_t OffsetOfData(const Path& image, uint32_t number);

}  // namespace support
