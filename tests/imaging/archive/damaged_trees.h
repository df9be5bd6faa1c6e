// Volumes whose trees are damaged in ways that only a byte editor makes: entries that lead to a
// folder that the tree holds elsewhere already, or to the folder itself or its parent. Each works
// on a volume image made by the file system's own tools, before anything mounts it.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/volumes.h"

namespace Archive {

// A chain of `depth` nested folders named "a", each of which holds, beside "a", an entry "b" for
// the same next folder, and the file "a/…/a/leaf" at its bottom: a walk that followed every entry
// would go through 2^depth folders. On ext2/ext3 (debugfs adds the second names) and FAT (an
// empty file "B" becomes a second entry of the folder's first cluster). Gives the paths of the "b"
// entries below the volume's root, with backslashes, in the order of the walk, deepest first.
std::vector<std::u16string> MakeFoldersReachedTwice(const support::Path& image,
                                                    support::VolumeType type, int depth);
// The file that MakeFoldersReachedTwice places, and the tree that a walk that enters each folder
// once finds, as FileTree paths.
std::string LeafOfFoldersReachedTwice(support::VolumeType type, int depth);

// The place of an entry's record in a volume image: a 32-byte FAT folder entry, found by its short
// name, or the NTFS index entries of a name, which an index block may hold again in its unused
// part. Throws when no entry has that name.
size_t FatEntryOf(ConstByteSpan image, std::string_view short_name);
std::vector<size_t> NtfsIndexEntriesOf(ConstByteSpan image, std::u16string_view name);
// The first of those of a name that several folders hold, in the folder of the entry `parent`.
size_t NtfsIndexEntryIn(ConstByteSpan image, size_t parent, std::u16string_view name);

// Makes the FAT entry at `entry` a folder entry whose first cluster is `cluster`.
void MakeFatFolderEntry(ByteSpan image, size_t entry, uint32_t cluster);
uint32_t FatFirstClusterOf(ConstByteSpan image, size_t entry);

// Makes every NTFS index entry of `name` name the record that the entry at `target` names, as a
// folder, keeping its own name, so that the index stays in order.
void PointNtfsIndexEntries(ByteSpan image, std::u16string_view name, size_t target);

}  // namespace Archive
