/*
 * Chooses a block group for new blocks and inodes and has that group hand them out. Files go
 * beside their directory, while directories are placed by how the groups compare with the average;
 * each choice falls back to weaker conditions until any group with a free inode will do. Blocks
 * are sought from a goal onwards through all groups. Freed blocks that a stored inode may still
 * name are held back, and an allocation that finds nothing else has the volume written out to get
 * them.
 */
#include "files/ext2/allocation.h"

#include "files/ext2/ext2_inode.h"
#include "runtime/base/byte_reader.h"
#include "runtime/utilities/random_bytes.h"

namespace parter_ext2 {
namespace {

constexpr uint16_t kNewDirectoryPermissions = 0750;
constexpr uint16_t kNewFilePermissions = 0640;
// Nothing checks a link's own permissions; Linux gives every link these.
constexpr uint16_t kNewLinkPermissions = 0777;

// What one directory is reckoned to use up, for the placement debt.
constexpr uint32_t kBlocksPerDirectory = 256;
constexpr uint32_t kInodesPerDirectory = 64;

using GroupIndex = std::optional<uint32_t>;

// The first group from `start` on, wrapping round, that has a free inode and satisfies `suits`.
template <typename Predicate>
GroupIndex FindGroup(const ext2Super& super, uint32_t start, Predicate suits) {
  const std::vector<ext2Group>& groups = super.groups();
  for (uint32_t step = 0; step < groups.size(); ++step) {
    const uint32_t index = (start + step) % groups.size();
    if (groups[index].descriptor().free_inodes != 0 && suits(groups[index])) return index;
  }
  return std::nullopt;
}

bool AnyGroup(const ext2Group&) { return true; }

// Beside its directory; the files of a full one scatter by a quadratic probe.
GroupIndex ChooseGroupForFile(const ext2Super& super, const ext2InodeImpl& parent) {
  // A new file will want blocks as well as its inode, so a group without either is passed over
  // while there is a choice.
  const auto has_room = [&](uint32_t index) {
    const GroupDescriptor& group = super.groups()[index].descriptor();
    return group.free_blocks != 0 && group.free_inodes != 0;
  };
  const uint32_t count = super.groups().size();
  const uint32_t home = super.GroupOfInode(parent.number());
  if (has_room(home)) return home;
  // Adding the parent's number gives directories of one group different probe sequences. With 8
  // groups, home 2 and parent 17 the start is 19 % 8 = 3, and the steps 1, 2 and 4 try groups 4, 6
  // and 2. The sum is taken in 64 bits so that it cannot wrap.
  uint32_t index = (uint64_t{home} + parent.number()) % count;
  for (uint32_t step = 1; step < count; step *= 2) {
    index = (index + step) % count;
    if (has_room(index)) return index;
  }
  // The probe visits only some of the groups. This pass visits all, the home group last, and asks
  // for no more than a free inode.
  return FindGroup(super, home + 1, AnyGroup);
}

struct Averages {
  // Free counts of the whole volume divided by the number of groups, rounded down.
  uint32_t free_inodes;
  uint32_t free_blocks;
};

// Trees that have nothing to do with each other are spread over the emptier groups.
GroupIndex ChooseGroupForTopDirectory(const ext2Super& super, uint32_t start, Averages average) {
  const std::vector<ext2Group>& groups = super.groups();
  GroupIndex best;
  uint32_t fewest_directories = super.superblock().inodes_per_group;
  for (uint32_t step = 0; step < groups.size(); ++step) {
    const uint32_t index = (start + step) % groups.size();
    const GroupDescriptor& group = groups[index].descriptor();
    // Only groups at or above both averages compete, and the fewest directories win. The strict
    // comparison keeps the first of equals, so the random start decides between groups that are
    // equally empty. Where no group reaches both averages, the result is empty.
    if (group.free_inodes != 0 && group.free_inodes >= average.free_inodes &&
        group.free_blocks >= average.free_blocks && group.directories < fewest_directories) {
      best = index;
      fewest_directories = group.directories;
    }
  }
  return best;
}

// Near its parent, unless that group is clearly fuller than the others.
GroupIndex ChooseGroupForSubdirectory(const ext2Super& super, uint32_t start, Averages average) {
  const Superblock& volume = super.superblock();
  uint32_t directories = 0;
  for (const ext2Group& group : super.groups()) directories += group.descriptor().directories;
  // The count is a divisor below and must not be zero.
  directories = std::max(directories, 1u);

  const uint32_t inodes = volume.inodes_per_group, blocks = volume.blocks_per_group;
  // The average per group and some slack: 40 directories in 10 groups of 8192 inodes allow fewer
  // than 4 + 512 = 516.
  const uint32_t most_directories = directories / super.groups().size() + inodes / 16;
  // On a nearly full volume these wrap, no group suits, and the caller's fallback decides.
  const uint32_t least_inodes = average.free_inodes - inodes / 4;
  const uint32_t least_blocks = average.free_blocks - blocks / 4;
  // The blocks in use for each directory so far, but no less than the fixed estimate.
  const uint32_t directory_cost =
      std::max((volume.blocks - volume.free_blocks) / directories, kBlocksPerDirectory);
  // How many directories' worth of debt a group may carry. With 32768 blocks and 8192 inodes in a
  // group and a cost of 500 blocks, it is min(65, 128) = 65. The lower bound of 1 keeps a group
  // without debt eligible even where the division gives 0.
  const uint32_t most_debt = std::clamp<uint32_t>(
      std::min(blocks / directory_cost, inodes / kInodesPerDirectory), 1, UINT8_MAX);

  return FindGroup(super, start, [&](const ext2Group& group) {
    const GroupDescriptor& counts = group.descriptor();
    return counts.directories < most_directories && counts.free_inodes >= least_inodes &&
           counts.free_blocks >= least_blocks && group.placement_debt() < most_debt;
  });
}

GroupIndex ChooseGroupForDirectory(const ext2Super& super, const ext2InodeImpl& parent) {
  const uint32_t count = super.groups().size();
  const Averages average{super.superblock().free_inodes / count,
                         super.superblock().free_blocks / count};
  uint32_t start = super.GroupOfInode(parent.number());
  GroupIndex chosen;
  // Directories in the root, or in one flagged as a top directory, count as unrelated trees and
  // start from a random group; others start from their parent's group. The fallbacks below go on
  // from the same start.
  if (parent.number() == kRootInodeNumber || (parent.record().flags & Inode::kTopDirectory) != 0) {
    le32 random;
    RandomBytes(WritableBytesOf(random));
    start = random % count;
    chosen = ChooseGroupForTopDirectory(super, start, average);
  } else {
    chosen = ChooseGroupForSubdirectory(super, start, average);
  }
  if (!chosen) {
    chosen = FindGroup(super, start, [&](const ext2Group& group) {
      return group.descriptor().free_inodes >= average.free_inodes;
    });
  }
  // Empty only when no group's descriptor counts a free inode.
  return chosen ? chosen : FindGroup(super, start, AnyGroup);
}

Inode NewRecord(const Inode& parent, FileType type) {
  const bool directory = type == FileType::kDirectory;
  // Everything not set below stays zero, the link count among it.
  Inode record{};
  const uint16_t permissions = directory                         ? kNewDirectoryPermissions
                               : type == FileType::kSymbolicLink ? kNewLinkPermissions
                                                                 : kNewFilePermissions;
  record.mode = static_cast<uint16_t>(type) | permissions;
  record.user = parent.user;
  record.group = parent.group;
  record.access_time = record.change_time = record.modification_time = NowInSeconds();
  // The parent's flags pass through a mask for the kind of the new inode, so that it takes on only
  // those meant for its kind.
  const uint32_t inherited = directory                    ? Inode::kInheritedByFolders
                             : type == FileType::kRegular ? Inode::kInheritedByFiles
                                                          : Inode::kInheritedByOthers;
  record.flags = parent.flags & inherited;
  return record;
}

uint32_t GroupOfBlock(const Superblock& volume, uint32_t block) {
  // With a first data block of 1 and 8192 blocks in a group, block 8192 lies in group 0 and block
  // 8193 in group 1. A block before the first data block would wrap.
  return (block - volume.first_data_block) / volume.blocks_per_group;
}

void Free(ext2Super& super, BlockRun run, std::optional<uint32_t> holder) {
  const Superblock& volume = super.superblock();
  // The whole run is checked before any group is changed, so a bad run frees nothing.
  if (run.first < volume.first_data_block || !RangeFits(run.first, run.count, volume.blocks)) {
    ThrowDamagedData();
  }
  // Blocks held before, which may be free by now, must not wait for these.
  if (holder) super.ReleaseHeld();
  while (run.count != 0) {
    ext2Group& group = super.ChangeGroup(GroupOfBlock(volume, run.first));
    // A run may cross into the next group and is freed piece by piece: 10 blocks from 8190 on, in
    // a group that ends at 8193, go as 3 and then 7.
    const uint32_t count = std::min(run.count, group.end_block() - run.first);
    group.FreeBlocks({run.first, count}, holder.has_value());
    if (holder) super.HoldFreed(*holder, count);
    super.DiscardBlocks(run.first, count);
    run = {run.first + count, run.count - count};
  }
}

}  // namespace

std::optional<GridPlace> GridPlaceOf(const ext2Super& super, uint64_t logical) {
  const uint32_t block_size = super.block_size();
  // The volume's start on the device in bytes: its first sector times the sector size.
  const uint64_t start = super.volume_start() * (block_size / super.sectors_per_block());
  const uint32_t step = kGridBytes / block_size;
  // Sizes are powers of two, so a block smaller than the grid starts on it only where all of them
  // lie on multiples of their size.
  if (step <= 1 || start % block_size != 0) return std::nullopt;
  const uint64_t phase = start / block_size % step;
  // With blocks of 4 KiB a step is 8 blocks. On a volume that starts at device block 257 the phase
  // is 1, so logical block 0 gets place 7: volume block 7 is device block 264, a multiple of 8.
  return GridPlace{step, static_cast<uint32_t>((logical % step + step - phase) % step)};
}

BlockRun AllocateBlocks(ext2Super& super, uint32_t goal, uint32_t wanted,
                        std::optional<GridPlace> place) {
  const Superblock& volume = super.superblock();
  // A goal outside the volume's data, such as 0 from a caller without a preference, means the
  // first data block.
  if (goal < volume.first_data_block || goal >= volume.blocks) goal = volume.first_data_block;
  const uint32_t count = super.groups().size();
  super.ReleaseHeld();
  do {
    for (uint32_t step = 0; step < count; ++step) {
      const uint32_t index = (GroupOfBlock(volume, goal) + step) % count;
      if (super.groups()[index].descriptor().free_blocks == 0) continue;
      const BlockRun run = super.ChangeGroup(index).AllocateBlocks(wanted, goal, place);
      // The first group that yields anything ends the search, even with fewer blocks than wanted;
      // a caller that needs more has to ask again.
      if (run.count != 0) return run;
    }
  } while (super.StoreAndReleaseHeld());
  // Wrong counts must not pass for a full volume.
  for (uint32_t index = 0; index < count; ++index) super.ChangeGroup(index).VerifyCounts();
  throw Common::Error(FileError::kDiskFull);
}

void FreeBlocks(ext2Super& super, BlockRun run) { Free(super, run, std::nullopt); }

void FreeNamedBlocks(ext2Super& super, BlockRun run, uint32_t inode) { Free(super, run, inode); }

InodeRef NewInode(ext2Super& super, const ext2InodeImpl& parent, FileType type) {
  super.MarkDirty();
  super.BoundAwaitingNames();
  const bool directory = type == FileType::kDirectory;
  const GroupIndex chosen =
      directory ? ChooseGroupForDirectory(super, parent) : ChooseGroupForFile(super, parent);
  const uint32_t count = super.groups().size();
  // A descriptor may count a free inode where the group then yields none, so the groups after the
  // chosen one are tried in turn. Without a chosen group the loop is skipped and the volume counts
  // as full.
  for (uint32_t step = 0; chosen && step < count; ++step) {
    if (const auto number = super.ChangeGroup((*chosen + step) % count).AllocateInode(directory)) {
      InodeRef inode = super.InitialiseInode(*number, NewRecord(parent.record(), type));
      super.AwaitName(*number);
      inode->MarkDirty();
      inode->MarkUnlinked();
      return inode;
    }
  }
  throw Common::Error(FileError::kDiskFull);
}

}  // namespace parter_ext2
