// What a backup of a volume's files would keep as read, found by walking its folders as the backup
// does: files whose maps name another's blocks or their own tables, chains that cross; and what it
// would keep whole though what the volume says of it is damaged: a folder whose size is wrong, an
// index entry whose file its record confirms; and what it would keep up to the damage: a FAT file
// longer than its chain or whose chain loops, a FAT folder whose chain loops, an ext2 file whose
// size runs past its map; and what it would keep with zeros: an ext2 file whose map names blocks
// that cannot hold its data. A map that cannot be read is named where the backup reads it. Listing
// a folder reads the maps of its files (an ext2 file's tables of pointers, a FAT volume's table),
// never their data, and the drivers note each such file in its folder's listing.
#pragma once

#include <vector>

#include "runtime/base/directory.h"
#include "runtime/base/error.h"
#include "runtime/base/file_error.h"
#include "runtime/base/string.h"

namespace launcher {

using Processor::String;

struct KeptEntry {
  String path;  // "D:\d\[общие блоки f2]"
  ErrorRef error;
  Kept how;
};

// Of the volume under `letter` of the name space whose root is `names`, in the order of the walk;
// empty where it has no volume. Each folder is entered once, however many entries lead to it.
// Nothing is asked: what cannot be read is passed over, as the backup names it itself.
std::vector<KeptEntry> KeptEntriesOf(rio_dir& names, char16_t letter);

// Of the volume of the machine's disks mounted under `letter`.
std::vector<KeptEntry> KeptEntriesOf(char letter);

}  // namespace launcher
