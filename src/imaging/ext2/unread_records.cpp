#include "imaging/ext2/unread_records.h"

#include <algorithm>

#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ext2 {

Processor::String UnreadRecordsText(const Volume& volume, const TreeNames& names, uint64_t sector,
                                    std::span<const uint32_t> inodes) {
  Processor::String held;
  for (const uint32_t index : inodes) {
    if (!held.isEmpty()) held.append(u", ");
    const std::optional<std::u16string> path = names.PathOf(index);
    held.append(
        path ? Processor::format_message(CatalogueText(texts::kSubjectPathInode),
                                         Processor::String(*path), uint64_t{index} + 1)
             : Processor::format_message(CatalogueText(texts::kSubjectInode), uint64_t{index} + 1));
  }
  const uint32_t per_sector = volume.sector_size() / sizeof(Inode);
  const uint64_t first = inodes.empty() ? 0 : uint64_t{inodes.front()} / per_sector * per_sector;
  return Processor::format_message(CatalogueText(texts::kInodeTableSectorUnread), sector, first + 1,
                                   first + per_sector, held);
}

std::vector<std::pair<uint64_t, Processor::String>> NameUnreadRecordSectors(
    const Volume& volume, std::span<const uint64_t> sectors) {
  if (sectors.empty()) return {};
  const Geometry& geometry = volume.geometry();
  Bitmap used;
  try {
    used = volume.ReadInodeBitmap();
  } catch (const Error& error) {
    if (!error.Is(ErrorCode::kRead)) throw;
    return {};
  }
  used.SetRange(0, std::min<uint64_t>(volume.superblock().ReservedInodes(), used.size()));
  // The used inodes whose records lie in those sectors.
  const uint64_t per_block = geometry.block_bytes / volume.sector_size();
  Bitmap asked(used.size());
  ForEachSetBit(used, [&](uint32_t index) {
    const uint64_t sector =
        uint64_t{volume.InodeBlock(index)} * per_block +
        index % geometry.InodesPerBlock() * sizeof(Inode) / volume.sector_size();
    if (std::ranges::binary_search(sectors, sector)) asked.SetBit(index);
  });
  if (asked.Count() == 0) return {};
  std::vector<std::pair<uint64_t, std::vector<uint32_t>>> unread;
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
  if (unread.empty()) return {};
  const TreeNames names(volume, used);
  std::vector<std::pair<uint64_t, Processor::String>> named;
  for (const auto& [sector, inodes] : unread) {
    named.emplace_back(sector, UnreadRecordsText(volume, names, sector, inodes));
  }
  return named;
}

}  // namespace resizer::ext2
