// The words that name a sector of an ext2 inode table that cannot be read, by the inodes whose
// records it held: the same for the reading of a volume, which meets the sector, and for the zeros
// that an image holds in its place; and a sector of a folder's block, by its folder.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "framework/text/format_message.h"
#include "imaging/ext2/tree_names.h"
#include "imaging/volume/unread_record_sector.h"

namespace resizer::ext2 {

// "сектор 171 раздела в таблице i-node не прочитан, а в нем записи i-node 13–16: '\\dir' (i-node
// 13), i-node 14 (путь к нему не найден)". `sector` counts from the volume's start; `inodes` are
// the indexes, ascending, of the used inodes whose records lay there.
Processor::String UnreadRecordsText(const Volume& volume, const TreeNames& names, uint64_t sector,
                                    std::span<const uint32_t> inodes);

// "сектор 166 раздела в блоке записей папки '\\dir' (i-node 13) не прочитан", of the folder with
// the index `folder`.
Processor::String UnreadFolderBlockText(const TreeNames& names, uint64_t sector, uint32_t folder);

// Of `sectors`, ascending and from the volume's start, those of the inode tables and those of
// folders' blocks, which cannot be read, each with its words ("сектор 166 раздела в блоке записей
// папки '\\dir' (i-node 13) не прочитан" for a folder's; one of a table whose records are all of
// free inodes says that it cost no file, and is `free_alone`). Reads those sectors, and the folders
// for the paths where there is a sector of a file or folder; asks nothing. The inodes of a group
// whose bitmap cannot be read are taken by their records; past Volume::kMostUnreadSectors of the
// tables that hold used inodes, the rest of those are not named.
std::vector<UnreadRecordSector> NameUnreadRecordSectors(const Volume& volume,
                                                        std::span<const uint64_t> sectors);

}  // namespace resizer::ext2
