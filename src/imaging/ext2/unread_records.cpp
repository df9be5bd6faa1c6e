#include "imaging/ext2/unread_records.h"

#include <algorithm>
#include <set>

#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ext2 {

namespace {

// "'\\dir' (i-node 13)", or "i-node 13 (путь к нему не найден)".
Processor::String SubjectOf(const TreeNames& names, uint32_t index) {
  const std::optional<std::u16string> path = names.PathOf(index);
  return path ? Processor::format_message(CatalogueText(texts::kSubjectPathInode),
                                          Processor::String(*path), uint64_t{index} + 1)
              : Processor::format_message(CatalogueText(texts::kSubjectInode), uint64_t{index} + 1);
}

// The index of the first inode whose record lies in `sector`, from the volume's start; nothing for
// a sector of no inode table.
std::optional<uint32_t> FirstInodeOfTableSector(const Volume& volume, uint64_t sector) {
  const Geometry& geometry = volume.geometry();
  const uint64_t per_block = geometry.block_bytes / volume.sector_size();
  const uint64_t block = sector / per_block;
  for (uint32_t group = 0; group < geometry.Groups(); ++group) {
    const uint64_t table = volume.Descriptor(group).inode_table;
    if (block < table || block >= table + geometry.inode_table_blocks) continue;
    const uint64_t in_table = sector - table * per_block;
    return static_cast<uint32_t>(uint64_t{group} * geometry.InodesPerGroup() +
                                 in_table * (volume.sector_size() / sizeof(Inode)));
  }
  return std::nullopt;
}

// The group whose inode bitmap `block` is; nothing for a block of no such bitmap.
std::optional<uint32_t> GroupOfInodeBitmap(const Volume& volume, uint64_t block) {
  for (uint32_t group = 0; group < volume.geometry().Groups(); ++group) {
    if (volume.Descriptor(group).inode_bitmap == block) return group;
  }
  return std::nullopt;
}

// Whether the block reads now, asking nothing.
bool BlockReads(const Volume& volume, uint32_t block, ByteSpan buffer) {
  try {
    const Fdisk::UnaskedReads unasked;
    volume.ReadBlockListJ(std::span(&block, 1), buffer);
    return true;
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    return false;
  }
}

// The inodes in use as the bitmaps mark them, but in a group whose bitmap does not read now,
// asking nothing, as an image's zeros in its place do not: there, as their records give them, as
// the checker counts them. Of those groups, the inodes whose records cannot be read either are
// `unknown`: neither in use nor free.
struct InodesInUse {
  Bitmap used;
  Bitmap unknown;
};
InodesInUse ReadInodesInUse(const Volume& volume) {
  const Geometry& geometry = volume.geometry();
  const uint64_t per_group = geometry.InodesPerGroup();
  InodesInUse inodes{.used = Bitmap(geometry.Inodes()), .unknown = Bitmap(geometry.Inodes())};
  AlignedBuffer bits(geometry.block_bytes);
  for (uint32_t group = 0; group < geometry.Groups(); ++group) {
    if (BlockReads(volume, volume.Descriptor(group).inode_bitmap, bits.span())) {
      inodes.used.LoadBytes(group * per_group, bits.span().first(per_group / 8));
    } else {
      inodes.unknown.SetRange(group * per_group, (group + 1) * per_group);
    }
  }
  if (inodes.unknown.Count() == 0) return inodes;
  const Bitmap by_records = inodes.unknown;
  try {
    const Fdisk::UnaskedReads unasked;
    volume.ForEachInode(
        by_records,
        [&](uint32_t index, const Inode& inode) {
          inodes.unknown.SetBit(index, false);
          if (inode.links != 0 && inode.mode != 0 && inode.deletion_time == 0) {
            inodes.used.SetBit(index);
          }
        },
        false, [](uint64_t, std::span<const uint32_t>) {});
  } catch (const Error& error) {
    // Past the most sectors that a walk gives up, the records read so far tell.
    if (!error.Is(ErrorCode::kRead)) throw;
  }
  return inodes;
}

}  // namespace

Processor::String UnreadRecordsText(const Volume& volume, const TreeNames& names, uint64_t sector,
                                    std::span<const uint32_t> inodes) {
  Processor::String held;
  for (const uint32_t index : inodes) {
    if (!held.isEmpty()) held.append(u", ");
    held.append(SubjectOf(names, index));
  }
  const uint32_t per_sector = volume.sector_size() / sizeof(Inode);
  const uint64_t first = inodes.empty() ? 0 : uint64_t{inodes.front()} / per_sector * per_sector;
  return Processor::format_message(CatalogueText(texts::kInodeTableSectorUnread), sector, first + 1,
                                   first + per_sector, held);
}

Processor::String UnreadFolderBlockText(const TreeNames& names, uint64_t sector, uint32_t folder) {
  return Processor::format_message(CatalogueText(texts::kFolderBlockSectorUnread), sector,
                                   SubjectOf(names, folder));
}

std::vector<UnreadRecordSector> NameUnreadRecordSectors(const Volume& volume,
                                                        std::span<const uint64_t> sectors) {
  if (sectors.empty()) return {};
  const Geometry& geometry = volume.geometry();
  InodesInUse in_use = ReadInodesInUse(volume);
  Bitmap& used = in_use.used;
  used.SetRange(0, std::min<uint64_t>(volume.superblock().ReservedInodes(), used.size()));
  // The used inodes whose records lie in those sectors.
  const uint64_t per_block = geometry.block_bytes / volume.sector_size();
  Bitmap asked(used.size());
  std::set<uint64_t> holding_used;
  ForEachSetBit(used, [&](uint32_t index) {
    const uint64_t sector =
        uint64_t{volume.InodeBlock(index)} * per_block +
        index % geometry.InodesPerBlock() * sizeof(Inode) / volume.sector_size();
    if (!std::ranges::binary_search(sectors, sector)) return;
    asked.SetBit(index);
    holding_used.insert(sector);
  });
  std::vector<std::pair<uint64_t, std::vector<uint32_t>>> unread;
  if (asked.Count() != 0) {
    try {
      const Fdisk::UnaskedReads unasked;
      volume.ForEachInode(
          asked, [](uint32_t, const Inode&) {}, false,
          [&](uint64_t sector, std::span<const uint32_t> inodes) {
            unread.emplace_back(sector, std::vector(inodes.begin(), inodes.end()));
          });
    } catch (const Error& error) {
      // Past the most that a walk gives up, those told so far are named.
      if (!error.Is(ErrorCode::kRead)) throw;
    }
  }
  // The others may hold free inodes alone, which the bitmap tells, or lie in blocks of folders,
  // which the folders' maps tell.
  std::vector<UnreadRecordSector> named;
  const auto name = [&named](uint64_t sector, const Processor::String& text, bool free_alone) {
    named.push_back(
        {.sector = sector, .text = std::u16string(text.View()), .free_alone = free_alone});
  };
  std::vector<uint64_t> rest;
  for (const uint64_t sector : sectors) {
    const uint64_t block = sector / per_block;
    if (holding_used.contains(sector)) continue;
    if (const std::optional<uint32_t> group = GroupOfInodeBitmap(volume, block)) {
      name(sector,
           Processor::format_message(CatalogueText(texts::kInodeBitmapSectorUnread), sector,
                                     uint64_t{*group}),
           /*free_alone=*/false);
    } else if (const std::optional<uint32_t> first = FirstInodeOfTableSector(volume, sector)) {
      const uint32_t per_sector = volume.sector_size() / sizeof(Inode);
      // Whether its inodes were free, neither their bitmap nor their records tell.
      if (in_use.unknown.Count(*first, uint64_t{*first} + per_sector) != 0) continue;
      name(sector,
           Processor::format_message(CatalogueText(texts::kInodeTableSectorOfFreeInodes), sector,
                                     uint64_t{*first} + 1, uint64_t{*first} + per_sector),
           /*free_alone=*/true);
    } else if (block < volume.metadata().size() && !volume.metadata().Test(block)) {
      rest.push_back(sector);
    }
  }
  // The paths are read only where a sector names a file or folder.
  if (!unread.empty() || !rest.empty()) {
    const TreeNames names(volume, used);
    for (const auto& [sector, inodes] : unread) {
      name(sector, UnreadRecordsText(volume, names, sector, inodes), /*free_alone=*/false);
    }
    AlignedBuffer block(geometry.block_bytes);
    for (const uint64_t sector : rest) {
      const auto number = static_cast<uint32_t>(sector / per_block);
      const std::optional<uint32_t> folder = names.FolderHolding(number);
      if (!folder || BlockReads(volume, number, block.span())) continue;
      name(sector, UnreadFolderBlockText(names, sector, *folder), /*free_alone=*/false);
    }
  }
  std::ranges::sort(named, {}, &UnreadRecordSector::sector);
  return named;
}

}  // namespace resizer::ext2
