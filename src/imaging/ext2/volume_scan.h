// Checks every inode, block map, directory and bitmap of an ext2 volume against the others, and
// finds what a copy has to carry.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "framework/text/format_message.h"

#include "imaging/ext2/volume.h"

namespace resizer::ext2 {

// Besides regular files and directories.
struct SpecialFileCounts {
  uint32_t hard_links = 0;  // beyond the first name of each file
  uint32_t symbolic_links = 0;
  uint32_t block_devices = 0;
  uint32_t character_devices = 0;
  uint32_t sockets = 0;
  uint32_t fifos = 0;
};

// A folder whose size in its inode is wrong, or a file whose size falls short of the blocks that
// its map names, read and kept whole by its blocks.
struct KeptByItsBlocks {
  uint32_t index = 0;
  uint64_t size = 0;
  uint64_t blocks = 0;  // to the end of the last one
  bool is_folder = true;
  Processor::String subject;  // its path and inode
};

// A record whose count of links or of blocks is not what the folders and its map give, that is
// flagged as a folder's index and is none, a folder whose index of names is damaged, or whose
// block of attributes counts other references than the records that name it, which e2fsck only
// sets right: its data are sound, and the volume is kept by its used blocks.
struct WrongCount {
  enum class Kind : uint8_t { kLinks, kBlocks, kIndexFlag, kFolderIndex, kAttributeReferences };
  uint32_t index = 0;
  Kind kind = Kind::kLinks;
  uint64_t stored = 0;
  // The names that folders give it, the 512-byte units of its map, or the records that name its
  // block of attributes.
  uint64_t counted = 0;
  bool is_folder = false;
  Processor::String subject;  // its path and inode
  // Of the attributes: their block, and the second record that names it, if any.
  uint32_t block = 0;
  std::optional<std::pair<uint32_t, bool>> other;
  Processor::String other_subject;
  // What is wrong with a folder's index.
  Processor::String index_damage;
};

// What e2fsck -fy would set right in a record that the volume keeps as it is: a new volume that a
// resize writes takes it so.
struct RecordMend {
  std::optional<uint64_t> size;
  std::optional<uint16_t> links;
  std::optional<uint32_t> block_count;
  bool clears_index = false;
};

// Files that were deleted while open count as gone.
struct VolumeScan {
  Bitmap used_inodes;
  Bitmap dead_orphans;
  // All blocks of inodes, except the bad ones and those kept free for a later growth.
  Bitmap data_blocks;
  // Those of them that hold numbers.
  Bitmap directory_blocks;
  Bitmap indirect_blocks;
  std::map<uint32_t, uint32_t> attribute_blocks;  // and how many inodes share each

  uint32_t free_blocks = 0;
  uint32_t bad_blocks = 0;
  // The volume cannot be cut below this block without moving inodes or the journal.
  uint32_t safe_end = 0;
  uint32_t files = 0;
  uint32_t directories = 0;
  uint64_t file_bytes = 0;
  SpecialFileCounts special;
  bool large_files = false;
  uint32_t state_flags = 0;
  // The first few, and how many there are of each kind.
  std::vector<KeptByItsBlocks> kept_by_blocks;
  uint32_t whole_folder_count = 0;
  uint32_t whole_file_count = 0;
  // The first few, and how many there are.
  std::vector<WrongCount> wrong_counts;
  uint32_t wrong_count_count = 0;
  // By inode, every record kept whole by its blocks or with a wrong count or flag.
  std::map<uint32_t, RecordMend> mends;
};

VolumeScan ScanVolume(const Volume& volume);

// Throws kBlockBitmapCorrupted when `used` lacks a block of `claimed`.
void CheckBlockBitmap(const Bitmap& used, const Bitmap& claimed);

}  // namespace resizer::ext2
