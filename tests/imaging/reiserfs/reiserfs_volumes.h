// No tool fills a ReiserFS volume without mounting it, so this builds a tree by hand.
#pragma once

#include "support/volume_fixture/volume_fixture.h"

namespace support {

// A volume with a journal of 32 MiB, and 18 MiB of files scattered over all the rest.
FileTree MakeScatteredReiserFs(const Path& image, uint32_t mib);

// reiserfsck is content, and grub-fstest reads these files.
testing::AssertionResult IsSoundReiserFs(const Path& image, const FileTree& tree);

}  // namespace support
