/*
 * Turns a block count and a demand for inodes and data into a group layout, and tells where the
 * superblock copies and descriptors of a layout lie. CalculateGeometry runs DoCalculateParameters,
 * which gives up inode table blocks or a last group until the data fits, tries again with the
 * smallest tables on failure, and passes a volume that is to be small on to Minimize. The sizing
 * steps take the layout by value, so a failed attempt leaves the former one intact.
 * SuperGroupCount and HasSuper must agree on the groups, because the overhead is summed from
 * either.
 */
#include "imaging/ext2/geometry.h"

#include "runtime/base/arithmetic.h"

namespace resizer::ext2 {
namespace {

constexpr uint32_t kSparseBases[] = {3, 5, 7};
constexpr uint32_t kDefaultBytesPerInode = 8192;
constexpr uint32_t kBitmapBlocks = 2;

// Counts groups 0 and 1 and the powers of 3, 5 and 7 below the group count, the same groups that
// HasSuper accepts. For 50 groups these are 0, 1, 3, 9, 27, 5, 25, 7 and 49, so 9.
uint32_t SuperGroupCount(const Geometry& geometry) {
  const uint32_t groups = geometry.Groups();
  if (!geometry.sparse_super || groups <= 2) return groups;
  uint32_t count = 2;
  for (const uint32_t base : kSparseBases) {
    for (uint64_t power = base; power < groups; power *= base) ++count;
  }
  return count;
}

uint32_t MaxPerGroup(const Geometry& geometry) { return MaxBlocksPerGroup(geometry.block_bytes); }

bool HasRoomForData(const Geometry& geometry, uint32_t group) {
  return geometry.GroupOverhead(group) + kBitmapBlocks + geometry.inode_table_blocks <
         geometry.GroupEnd(group) - geometry.GroupStart(group);
}

uint32_t WantedTableBlocks(const Geometry& geometry, const Demand& demand) {
  if (demand.minimize) return 0;
  const uint32_t bytes_per_inode =
      demand.bytes_per_inode != 0 ? demand.bytes_per_inode : kDefaultBytesPerInode;
  const uint32_t group_blocks = geometry.GroupEnd(0) - geometry.GroupStart(0);
  // The block size cancels out: 32768 blocks at 8192 bytes per inode, with inodes of 128 bytes,
  // give 512 table blocks. The larger divisor keeps the wish to one inode per block at most.
  return group_blocks * sizeof(Inode) / std::max(bytes_per_inode, geometry.block_bytes);
}

// Shortens the inode tables as far as the data needs, and drops a last group that is too small.
std::optional<Geometry> DoCalculateParameters(Geometry geometry, const Demand& demand) {
  const uint32_t largest = MaxPerGroup(geometry) / geometry.InodesPerBlock();
  const uint32_t all_needed = DivideRoundingUp(demand.inodes, geometry.InodesPerBlock());
  for (uint64_t reduction = 0;;) {
    const uint32_t groups = geometry.Groups();
    const uint32_t needed = std::max(DivideRoundingUp(all_needed, groups), 1u);
    const uint32_t wanted =
        demand.table_blocks != 0
            ? demand.table_blocks
            : std::min(std::max(WantedTableBlocks(geometry, demand), needed), largest);
    if (wanted < needed + reduction || (demand.table_blocks != 0 && reduction != 0)) {
      return std::nullopt;
    }
    geometry.inode_table_blocks = wanted - reduction;

    const uint64_t occupied = geometry.Overhead() + demand.data_blocks;
    // The first group cannot be dropped, so a lack of room there shortens the tables, while a last
    // group that is too small is cut off.
    if (!HasRoomForData(geometry, 0)) {
      ++reduction;
    } else if (!HasRoomForData(geometry, groups - 1)) {
      geometry.blocks = geometry.GroupStart(groups - 1);
    } else if (occupied > geometry.blocks) {
      // With 10 blocks too many in 4 groups, each table gives up 3.
      reduction += DivideRoundingUp(occupied - geometry.blocks, groups);
    } else {
      return geometry;
    }
  }
}

Geometry Minimize(Geometry geometry, const Demand& demand) {
  const auto shrink_to = [&](uint32_t blocks) {
    Geometry smaller = geometry;
    smaller.blocks = blocks;
    const auto result = DoCalculateParameters(smaller, demand);
    if (result) geometry = *result;
    return result.has_value();
  };
  const auto occupied = [&]() -> uint32_t { return geometry.Overhead() + demand.data_blocks; };

  // Cuts whole groups of spare blocks at once: of 100000 blocks with 30000 occupied and 32768 to a
  // group, 65536 go. If that fails, the layout stays and the loop drops one group at a time.
  shrink_to(geometry.blocks - RoundDown(geometry.blocks - occupied(), geometry.blocks_per_group));
  while (geometry.Groups() > 1 && shrink_to(geometry.GroupStart(geometry.Groups() - 1))) {
  }
  geometry.blocks = std::max(occupied(), geometry.NewDataStart(geometry.Groups() - 1) + 1);
  return geometry;
}

}  // namespace

uint32_t MaxBlocksPerGroup(uint32_t block_bytes) { return std::min(kMaxPerGroup, block_bytes * 8); }

bool Geometry::HasSuper(uint32_t group) const {
  if (!sparse_super || group <= 1) return true;
  return std::ranges::any_of(kSparseBases, [&](uint32_t base) {
    uint64_t power = base;
    while (power < group) power *= base;
    return power == group;
  });
}

uint32_t Geometry::DescriptorBlock(uint32_t index) const {
  if (index < DescriptorBlocks()) return FirstDataBlock() + 1 + index;
  const uint32_t group = index * DescriptorsPerBlock();
  return GroupStart(group) + HasSuper(group);
}

uint32_t Geometry::GroupOverhead(uint32_t group) const {
  if (!InMetaGroup(group)) return HasSuper(group) ? DescriptorBlocks() + 1 : 0;
  // A meta group keeps its descriptor block in its first, second and last group: with 128 groups
  // to each, the third has it in groups 256, 257 and 383.
  const uint32_t place = group % DescriptorsPerBlock();
  return HasSuper(group) + (place <= 1 || place == DescriptorsPerBlock() - 1);
}

uint64_t Geometry::Overhead() const {
  uint64_t total = FirstDataBlock() + uint64_t{Groups()} * (inode_table_blocks + kBitmapBlocks);
  if (!first_meta_group) return total + uint64_t{SuperGroupCount(*this)} * (DescriptorBlocks() + 1);
  for (uint32_t group = 0; group < Groups(); ++group) total += GroupOverhead(group);
  return total;
}

std::optional<Geometry> CalculateGeometry(Geometry room, const Demand& demand) {
  room.blocks_per_group =
      demand.blocks_per_group != 0 ? demand.blocks_per_group : MaxPerGroup(room);
  std::optional<Geometry> geometry = DoCalculateParameters(room, demand);
  if (!geometry) {
    // Tables of the wanted size may have cost the last group, which the smallest ones keep.
    geometry = DoCalculateParameters(room, {.inodes = demand.inodes,
                                            .data_blocks = demand.data_blocks,
                                            .minimize = true,
                                            .table_blocks = demand.table_blocks});
  }
  if (!geometry) return std::nullopt;
  if (demand.minimize) geometry = Minimize(*geometry, demand);
  // Done last, since the steps above measure in full groups.
  if (geometry->Groups() == 1) {
    const uint32_t blocks = geometry->blocks - geometry->FirstDataBlock();
    // Checkers want whole bytes in a bitmap.
    geometry->blocks_per_group = RoundUp(std::max(geometry->InodesPerGroup(), blocks), 8u);
  }
  return geometry;
}

}  // namespace resizer::ext2
