/*
 * Builds an empty volume through one VolumeWriter: superblock fields first, then the two directory
 * inodes, then the two directory blocks. FormatExt2 drives the work and needs that order, since
 * the inodes carry the block numbers that Allocate returned and the blocks are filled through the
 * writer that Begin returns. FinishFormat comes last, when inodes and directory contents are in
 * place.
 */
#include "imaging/ext2/format.h"

#include "imaging/ext2/directory.h"
#include "imaging/ext2/volume_writer.h"
#include "platform/random.h"

namespace resizer::ext2 {
namespace {

constexpr uint32_t kCheckInterval = 180 * 24 * 60 * 60;
constexpr uint16_t kMaxMountCount = 20;
constexpr uint32_t kReservedShare = 20;  // one block in that many is kept for the superuser
constexpr uint16_t kContinueOnErrors = 1;
constexpr uint8_t kTeaHash = 2;
constexpr uint32_t kSignedHashFlag = 0x1;

struct Link {
  std::string_view name;
  uint32_t index;
};

Inode MakeDirectoryInode(uint16_t permissions, uint16_t links, uint32_t block,
                         const Blueprint& blueprint, uint32_t time) {
  Inode inode{};
  inode.mode = ToNumber(FileType::kDirectory) | permissions;
  inode.links = links;
  inode.size = blueprint.geometry.block_bytes;
  inode.access_time = inode.change_time = inode.modification_time = time;
  inode.block_count = inode.size / Inode::kCountUnit;
  inode.pointers[0] = block;
  return inode;
}

// Packs the links from the start of the block, each record rounded up to 4 bytes, and gives the
// rest to one empty record. In a 4096-byte block, "." and ".." take 12 bytes each, so for
// lost+found the last record is 4072 long. Its inode is not set, so the block must come in zeroed.
void FillDirectory(ByteSpan block, std::initializer_list<Link> links, const Blueprint& blueprint) {
  const bool has_types = (blueprint.options & fs_option::kFileType) != 0;
  size_t offset = 0;
  for (const auto& [name, index] : links) {
    auto& entry = RecordAt<DirectoryEntry>(block, offset);
    entry.inode = index + 1;
    entry.record_length = RoundUp(sizeof(entry) + name.size(), 4u);
    entry.name_length = name.size();
    entry.file_type = has_types ? EntryTypeOf(FileType::kDirectory) : 0;
    std::ranges::copy(name, block.begin() + offset + sizeof(entry));
    offset += entry.record_length;
  }
  RecordAt<DirectoryEntry>(block, offset).record_length = block.size() - offset;
}

}  // namespace

void FormatExt2(FSProcessor& target, const Blueprint& blueprint) {
  VolumeWriter volume(target, blueprint, Superblock{});
  Superblock& superblock = volume.superblock();
  superblock.check_interval = kCheckInterval;
  superblock.max_mount_count = kMaxMountCount;
  superblock.reserved_blocks = volume.free_blocks().Count() / kReservedShare;
  superblock.on_errors = kContinueOnErrors;
  superblock.hash_version = kTeaHash;
  superblock.flags = kSignedHashFlag;
  superblock.creation_time = superblock.write_time;
  platform::FillRandom(superblock.hash_seed);

  // Indexes count from 0, so with 10 reserved inodes this is index 10, the first one behind them,
  // which directory entries store as number 11.
  const uint32_t lost_and_found = blueprint.reserved_inodes;
  const std::vector<uint32_t> blocks = volume.Allocate(kNewDirectories);
  const uint32_t now = superblock.check_time;
  std::vector<IndexedInode> inodes;
  for (uint32_t index = 0; index <= lost_and_found; ++index) inodes.push_back({index, {}});
  // The root's three links are its own two entries and the ".." of lost+found.
  inodes[kRootInode].inode = MakeDirectoryInode(0755, 3, blocks[0], blueprint, now);
  inodes[lost_and_found].inode = MakeDirectoryInode(0700, 2, blocks[1], blueprint, now);
  volume.SetInodes(std::move(inodes));

  BlockWriter& writer = volume.Begin(kNewDirectories);
  FillDirectory(writer.Add(blocks[0]),
                {{".", kRootInode}, {"..", kRootInode}, {"lost+found", lost_and_found}}, blueprint);
  FillDirectory(writer.Add(blocks[1]), {{".", lost_and_found}, {"..", kRootInode}}, blueprint);
  volume.FinishFormat();
}

}  // namespace resizer::ext2
