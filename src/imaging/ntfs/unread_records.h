// The words that name a sector of the MFT that cannot be read, by the records that it held.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "framework/text/format_message.h"
#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// Of `sectors`, ascending and from the volume's start, those that lie in the MFT's data, each with
// its words: "сектор 2228 раздела в MFT не прочитан, а в нем часть файловой записи MFT 74".
// Reads nothing but what the volume holds already.
std::vector<std::pair<uint64_t, Processor::String>> NameUnreadMftSectors(
    const Volume& volume, std::span<const uint64_t> sectors);

}  // namespace resizer::ntfs
