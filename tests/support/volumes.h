// Volume images, made, read and judged by tools that we did not write.
#pragma once

#include <cstdint>

#include "support/command.h"
#include "support/file_tree.h"

namespace support {

enum class VolumeType { kFat12, kFat16, kFat32, kNtfs, kExt2, kExt3, kExt4, kReiserFs, kSwap };

std::ostream& operator<<(std::ostream& stream, VolumeType type);

// The type of the MBR partition that holds a volume of that kind: 0x01, 0x06, 0x0C and 0x07 for
// FAT12, FAT16, FAT32 and NTFS, and 0x83 for any other.
uint8_t PartitionTypeOf(VolumeType type);

// Makes a sparse image of `size` bytes, formats it and fills it with `tree`. `options` go to the
// formatting tool. ext2 and ext3 get 128-byte inodes unless the options hold "-I". ReiserFS and
// swap cannot be filled.
void MakeVolume(const Path& image, VolumeType type, uint64_t size, const FileTree& tree = {},
                const Command& options = {});

// Gives the volume `to` the serial number or UUID of `from`, as its boot sector or superblock holds
// it, so that it counts as the volume that `from` was: files go back into their own folders only
// there.
void CopyVolumeSerial(const Path& from, const Path& to, VolumeType type);

// The same for ext2 and ext3 with `mke2fs -d`, which takes every name that Linux does, as one with
// a newline.
void MakeExtVolumeFrom(const Path& image, VolumeType type, uint64_t size, const FileTree& tree,
                       const Command& options = {});

// Adds or replaces files. On NTFS, a tree that brings new folders must share no name with the
// volume.
void AddFiles(const Path& image, VolumeType type, const FileTree& tree);

// The same files, all in the root.
FileTree FlatTree(const FileTree& tree);

// Every regular file of a FAT, NTFS or ext volume.
FileTree ExtractTree(const Path& image, VolumeType type);

// The verdict of the file system's own checker, which changes nothing.
testing::AssertionResult VolumeIsClean(const Path& image, VolumeType type);
// What `e2fsck -fy`, repairing a copy of an ext2 or ext3 volume whose sectors `unread` are zeros
// there, links into lost+found: each file by its path below the root's folder of found inodes,
// "[найденные файлы и папки]/#123/name", as the runs keep them.
FileTree FoundByTheExt2Checker(const Path& image, VolumeType type,
                               const std::vector<uint64_t>& unread = {});
// What `fsck.fat -a`, repairing a copy of a FAT volume, saves of the chains of clusters that no
// file reaches: each FSCKnnnn.REC of its root, below the root's folder of found files, as the runs
// keep them.
FileTree FoundByTheFatChecker(const Path& image);
// Of those chains, the ones that the runs keep among the found where they keep the files `named`
// by name: the checker took a folder's cluster whose link was lost for free, and saved the chains
// of its entries' files, which the runs keep in the folder. The rest keep their order of first
// clusters, and are named by it.
FileTree FatChainsFoundBesides(const FileTree& found, const FileTree& named);
// What the tools find on an NTFS volume that a stopped write-back must not leave: clusters in use
// that the bitmap gives as free, or that two files claim, every one of them; or the tool's output
// where it could not compare the bitmap with the files. Clusters taken but used by nothing may stay
// behind.
std::string NtfsReferencesToFreeClusters(const Path& image);
// Of an NTFS volume whose writes stopped anywhere: it mounts, and has none of those.
testing::AssertionResult NtfsIsSoundAfterCut(const Path& image);

// What another reader counts as free on an NTFS volume.
uint64_t NtfsFreeBytes(const Path& image);

// The sector of an NTFS volume, or of an image or disk that holds one, in which the index block of
// a folder holds the entry named `name`; it throws where no index block names it.
uint64_t NtfsIndexSectorOf(const Bytes& image, std::u16string_view name);
// The sector in which the MFT record of the folder named `name` begins, on the volume or in an
// image or disk that holds one: the first in-use folder record whose first sector holds a name of
// that folder, of ASCII letters. It throws where none does.
uint64_t NtfsFolderRecordSectorOf(const Bytes& image, std::string_view name);

}  // namespace support
