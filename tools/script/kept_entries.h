// The lost records of a volume that a backup of its files would read it through their copies by: a
// superblock or group descriptors, a boot sector, a record of the MFT. What it would keep as read,
// found by walking its folders as the backup does: files whose maps name another's blocks or their
// own tables, chains that cross; and what it would keep whole though what the volume says of it is
// damaged: a folder whose size is wrong, an index entry whose file its record confirms; and what it
// would keep up to the damage: a FAT file longer than its chain or whose chain loops, a FAT folder
// whose chain loops, an ext2 file whose size runs past its map; and what it would keep with zeros:
// an ext2 file whose map names blocks that cannot hold its data or whose table of pointers cannot
// be read. And what it would leave out: an entry that its folder's listing, or opening it, cannot
// read, such as a FAT file whose chain runs through a sector of the table that fails in every copy,
// or a damaged index entry, and a part of a folder that cannot be read. Listing a folder reads the
// maps of its files (an ext2 file's tables of pointers, a FAT volume's table), and opening a file
// its chain, never their data, and the drivers note each such file in its folder's listing.
#pragma once

#include <functional>
#include <optional>

#include "runtime/base/directory.h"
#include "runtime/base/error.h"
#include "runtime/base/file_error.h"
#include "runtime/base/string.h"

namespace launcher {

using Processor::String;

struct KeptEntry {
  String path;  // "D:\d\[общие блоки f2]"
  ErrorRef error;
  std::optional<Kept> how;  // None for an entry, or a part of a folder, that it would leave out.
};

// `met` hears of each of the volume under `letter` of the name space whose root is `names`, in the
// order of the walk, as the walk meets it: none is kept, so a volume of many costs no more memory
// than one of a few. Nothing where it has no volume. Each folder is entered once, however many
// entries lead to it. Nothing is asked: what cannot be read is named as left out, as a backup that
// skipped it would.
void ForEachKeptEntry(rio_dir& names, char16_t letter,
                      const std::function<void(const KeptEntry&)>& met);

// Of the volume of the machine's disks mounted under `letter`.
void ForEachKeptEntry(char letter, const std::function<void(const KeptEntry&)>& met);

}  // namespace launcher
