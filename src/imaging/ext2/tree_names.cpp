#include "imaging/ext2/tree_names.h"

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "imaging/ext2/directory.h"
#include "imaging/volume/runs.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/string.h"

namespace resizer::ext2 {
namespace {

constexpr size_t kBatchBytes = 1 * kMiB;
// Blocks of folders that fail alone before the rest is given up, as a scan gives up the sectors
// of the inode tables.
constexpr size_t kMostFailedBlocks = Volume::kMostUnreadSectors;

// What cannot be read names nothing; a cancel ends the run.
template <typename Action>
void Trying(Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
}

}  // namespace

TreeNames::TreeNames(const Volume& volume, const Bitmap& used_inodes) {
  Bitmap blocks(volume.geometry().blocks);
  // An inode whose record cannot be read has no folder blocks, nor a name in them.
  volume.ForEachInode(
      used_inodes,
      [&](uint32_t index, const Inode& inode) {
        if (inode.type() != FileType::kDirectory || index == kBootLoaderInode ||
            (inode.flags & Inode::kHasExtents) != 0) {
          return;
        }
        Trying([&] {
          volume.ProcessInodeBlocks(inode, [&](uint32_t block, std::optional<uint64_t> position) {
            if (!position || block >= blocks.size()) return;
            folders_.try_emplace(block, index);
            blocks.SetBit(block);
          });
        });
      },
      false, [](uint64_t, std::span<const uint32_t>) {});
  ReadNames(volume, blocks);
}

// A batch that fails is read again a block at a time, so that a block that cannot be read costs
// only the names that it holds. A disk that fails all over is not read so to its end.
void TreeNames::ReadNames(const Volume& volume, const Bitmap& blocks) {
  std::vector<uint32_t> list;
  ForEachSetBit(blocks, [&](uint32_t block) { list.push_back(block); });
  const size_t size = volume.geometry().block_bytes;
  const size_t per_batch = std::max<size_t>(kBatchBytes / size, 1);
  AlignedBuffer buffer(std::min(per_batch, list.size()) * size);
  size_t failed = 0;
  for (size_t first = 0; first < list.size(); first += per_batch) {
    const std::span<const uint32_t> batch =
        std::span(list).subspan(first, std::min(per_batch, list.size() - first));
    bool whole = false;
    Trying([&] {
      volume.ReadBlockListJ(batch, buffer.span().first(batch.size() * size));
      whole = true;
    });
    for (size_t index = 0; index < batch.size(); ++index) {
      const ByteSpan bytes = buffer.span().subspan(index * size, size);
      if (!whole) {
        bool read = false;
        Trying([&] {
          volume.ReadBlockListJ(batch.subspan(index, 1), bytes);
          read = true;
        });
        if (!read && ++failed == kMostFailedBlocks) return;
        if (!read) continue;
      }
      const uint32_t folder = folders_.at(batch[index]);
      Trying([&] {
        ForEachEntry(bytes, [&](size_t, const DirectoryEntry& entry, std::string_view name) {
          if (entry.inode == 0 || name == "." || name == "..") return;
          names_.try_emplace(entry.inode - 1, Name{folder, std::string(name)});
        });
      });
    }
  }
}

std::optional<std::u16string> TreeNames::PathOf(uint32_t index) const {
  std::u16string path;
  // A chain of names that loops never reaches the root.
  std::set<uint32_t> passed;
  while (index != kRootInode) {
    const auto found = names_.find(index);
    if (found == names_.end() || !passed.insert(index).second) return std::nullopt;
    path = u"\\" + std::u16string(Processor::String::FromUtf8(found->second.name).View()) + path;
    index = found->second.folder;
  }
  return path.empty() ? u"\\" : path;
}

std::optional<uint32_t> TreeNames::FolderHolding(uint32_t block) const {
  const auto found = folders_.find(block);
  if (found == folders_.end()) return std::nullopt;
  return found->second;
}

}  // namespace resizer::ext2
