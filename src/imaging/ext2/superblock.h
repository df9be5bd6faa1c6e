// Reading and making ext2 superblocks.
#pragma once

#include "imaging/ext2/geometry.h"
#include "imaging/volume/block_writer.h"

namespace resizer::ext2 {

// Throws InvalidFileSystem when the partition is too short to have one.
Superblock LoadSuperblock(const FSProcessor& volume);
// Whether ParseSuperblock would find the magic number, or LoadSuperblock would refuse the volume.
bool HasSuperblockMagic(const FSProcessor& volume);
// Where the primary superblock cannot be read or is none of a volume of this type, the first copy
// that is, as e2fsck looks for one: in the groups that keep copies, for each block size with the
// groups that mke2fs gives it.
struct SuperblockCopy {
  Superblock superblock;
  uint32_t block;
};
// With `primary`, only a copy that mends its damaged features (see MendsDamagedFeatures) and that
// ParseSuperblock takes whole.
std::optional<SuperblockCopy> FindSuperblockCopy(const FSProcessor& volume,
                                                 const Superblock* primary = nullptr);
// Whether ParseSuperblock takes it as one of a volume of this type, usable or not; not one whose
// first data block is out of its place, which is the record's damage.
bool IsSuperblockOf(const Superblock& superblock, const FSProcessor& volume);

// Replaces the primary one.
void StoreSuperblock(FSProcessor& volume, const Superblock& superblock);

// Throws InvalidFileSystem unless the superblock is sound and of the type of `volume`, and
// ErrorInSuperblock when it exceeds the partition or has a feature that we do not understand.
Geometry ParseSuperblock(const Superblock& superblock, const FSProcessor& volume);

// Revision 0 has no field for it.
uint32_t InodeSizeOf(const Superblock& superblock);
// Whether ParseSuperblock refuses the volume for the size of its inodes alone, as mke2fs makes
// ext3 by default: with inodes of ours it would take it.
bool RefusedForInodeSizeAlone(const Superblock& superblock, const FSProcessor& volume);

// Its features as fs_option bits.
uint32_t OptionsOf(const Superblock& superblock);

// What a volume that we write is to be like.
struct Blueprint {
  Geometry geometry;
  uint32_t options = 0;
  uint32_t reserved_inodes = kMinReservedInodes;
  bool has_journal = false;
  uint32_t new_journal_size = 0;  // in blocks; 0 when there is none or the source's is kept
};

// Gives the superblock the blueprint's shape and the names of `volume`, and marks it clean.
void FillSuperblock(Superblock& superblock, const Blueprint& blueprint, const FSProcessor& volume);

// Records the internal journal, with the spare copy of its block map that checkers keep.
void SetJournalInode(Superblock& superblock, uint32_t index, const Inode& inode);

// Writes the superblock and descriptor blocks that belong at the start of `group`, if any. Where
// the superblock of group 0 lies inside its block, `head` fills the bytes before it.
void WriteGroupCopies(BlockWriter& writer, const Geometry& geometry, uint32_t group,
                      Superblock superblock, ConstByteSpan descriptor_blocks,
                      ConstByteSpan head = {});

}  // namespace resizer::ext2
