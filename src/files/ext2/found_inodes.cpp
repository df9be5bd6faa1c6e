// Where a walk lost a folder's inode, the inodes in use that the folder held are still in the
// tables: as the volume's checker does, they are found by the bitmaps and offered under a folder of
// their own at the root, each by its number.
#include <algorithm>
#include <unordered_set>

#include "files/ext2/directory_inode.h"
#include "files/ext2/ext2_super.h"
#include "runtime/base/simple_disk.h"

namespace parter_ext2 {
namespace {

bool IsFileType(FileType type) {
  switch (type) {
    case FileType::kFifo:
    case FileType::kCharacterDevice:
    case FileType::kDirectory:
    case FileType::kBlockDevice:
    case FileType::kRegular:
    case FileType::kSymbolicLink:
    case FileType::kSocket:
      return true;
    default:
      return false;
  }
}

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) || error.Is(FileError::kSeek);
}

}  // namespace

Inode ext2Super::FoundFolderRecord() const {
  Inode record{};
  record.mode = static_cast<uint16_t>(static_cast<uint16_t>(FileType::kDirectory) | 0755);
  record.links = 2;
  const uint32_t now = superblock_.write_time;
  record.access_time = now;
  record.change_time = now;
  record.modification_time = now;
  return record;
}

// The folders that the root reaches, read as any listing reads them, and every inode that their
// names give; then the inodes that the bitmaps mark in use, with links, a kind and no deletion,
// that none of those names. Of these, a folder whose ".." names another of them lies in that one's
// tree, as does a file that one of them names: the rest are offered at the top.
const ext2Super::Found& ext2Super::FoundInodes(bool even_without_loss) {
  if (found_ || (!lost_ && !even_without_loss)) return found_ ? *found_ : no_found_;
  found_ = Found{};
  const Fdisk::ReadsBeside beside;
  const uint32_t total = superblock_.inodes;
  std::unordered_set<uint32_t> reached{kRootInodeNumber};
  std::vector<uint32_t> folders{kRootInodeNumber};
  const auto is_folder = [this](uint32_t number, Inode& record) {
    FileTimes times;
    try {
      PeekInode(number, record, times);
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
      return false;
    }
    return record.type() == FileType::kDirectory && record.links != 0;
  };
  // Each folder once, so the walk is bounded by the inode count.
  while (!folders.empty()) {
    const uint32_t number = folders.back();
    folders.pop_back();
    try {
      const std::shared_ptr<ext2InodeDirImpl> folder = ext2InodeDirImpl::From(GetInode(number));
      ext2InodeDirImpl::Entry entry;
      NameIndex::Cursor cursor;
      for (bool more = folder->FirstEntry(entry, cursor); more;
           more = folder->NextEntry(entry, cursor)) {
        if (entry.inode == 0 || entry.inode > total || !reached.insert(entry.inode).second) {
          continue;
        }
        Inode record;
        if (is_folder(entry.inode, record)) folders.push_back(entry.inode);
      }
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
    }
  }
  // What the tables hold in use that no name reached.
  std::vector<uint32_t> unreached;
  std::unordered_set<uint32_t> unreached_folders;
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    for (uint32_t slot = 0; slot < superblock_.inodes_per_group; ++slot) {
      const uint64_t number = uint64_t{index} * superblock_.inodes_per_group + slot + 1;
      if (number > total) break;
      if (number <= superblock_.ReservedInodes() || reached.contains(number)) continue;
      try {
        if (!groups_[index].InodeMarked(slot)) continue;
      } catch (const Common::Error& error) {
        if (!IsReadFailure(error)) throw;
        // A bitmap that cannot be read leaves the records themselves to tell.
      }
      Inode record;
      FileTimes times;
      try {
        PeekInode(number, record, times);
      } catch (const Common::Error& error) {
        if (!IsReadFailure(error)) throw;
        continue;
      }
      if (record.links == 0 || record.deletion_time != 0 || !IsFileType(record.type())) continue;
      unreached.push_back(number);
      if (record.type() == FileType::kDirectory) unreached_folders.insert(number);
    }
  }
  // Those that a found folder holds come with its tree.
  std::unordered_set<uint32_t> held;
  for (const uint32_t number : unreached_folders) {
    try {
      const std::shared_ptr<ext2InodeDirImpl> folder = ext2InodeDirImpl::From(GetInode(number));
      const std::optional<uint32_t> parent = folder->ParentInode();
      if (parent && *parent != number && unreached_folders.contains(*parent)) held.insert(number);
      ext2InodeDirImpl::Entry entry;
      NameIndex::Cursor cursor;
      for (bool more = folder->FirstEntry(entry, cursor); more;
           more = folder->NextEntry(entry, cursor)) {
        if (entry.inode != number && !unreached_folders.contains(entry.inode)) {
          held.insert(entry.inode);
        }
      }
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
    }
  }
  found_->count = unreached.size();
  for (const uint32_t number : unreached) {
    if (!held.contains(number)) found_->top.push_back(number);
  }
  return *found_;
}

}  // namespace parter_ext2
