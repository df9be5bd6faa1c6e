// The words that name a sector of the MFT that cannot be read, by the records that it held, and
// one of a folder's index block, by the block and the folder.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "framework/text/format_message.h"
#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// Of `sectors`, ascending and from the volume's start, those that lie in the MFT's data, each with
// its words: "сектор 2228 раздела в MFT не прочитан, а в нем часть файловой записи MFT 74", and
// those of folders' index blocks: "сектор 70656 раздела в блоке индекса 1 папки (запись MFT 64) не
// прочитан". Reads the folders' records for the second, once; asks nothing.
std::vector<std::pair<uint64_t, Processor::String>> NameUnreadMftSectors(
    const Volume& volume, std::span<const uint64_t> sectors);

}  // namespace resizer::ntfs
