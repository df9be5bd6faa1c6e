// Where a walk lost a folder's inode, the inodes in use that the folder held are still in the
// tables: as the volume's checker does, they are found by the bitmaps and offered under a folder of
// their own at the root, each by its number.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "files/ext2/directory_inode.h"
#include "files/ext2/ext2_super.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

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

// The folders that the root reaches, read as any listing reads them (those that a walk holds open
// as they are, a retry's reading included), and every inode that their names give. Each folder
// once, so the walk is bounded by the inode count whatever loops the tree holds.
std::unordered_set<uint32_t> ext2Super::WalkFolders(FolderSigns& signs) {
  const Fdisk::ReadsBeside beside;
  unread_folders_.clear();
  unread_records_.clear();
  const uint32_t total = superblock_.inodes;
  const uint32_t reserved = superblock_.ReservedInodes();
  std::unordered_set<uint32_t> reached{kRootInodeNumber};
  std::vector<uint32_t> folders{kRootInodeNumber};
  while (!folders.empty()) {
    const uint32_t number = folders.back();
    folders.pop_back();
    ++signs.folders;
    try {
      const std::shared_ptr<ext2InodeDirImpl> folder = ext2InodeDirImpl::From(GetInode(number));
      const ext2InodeDirImpl::Losses losses = folder->LostPlaces();
      signs.lost_places += losses.damaged;
      signs.unread += losses.unread;
      if (losses.unread != 0) unread_folders_[number] = losses.unread_sectors;
      uint64_t subfolders = 0;
      ext2InodeDirImpl::Entry entry;
      NameIndex::Cursor cursor;
      for (bool more = folder->FirstEntry(entry, cursor); more;
           more = folder->NextEntry(entry, cursor)) {
        if (entry.inode == 0 || entry.inode > total) {
          ++signs.lost_inodes;
          continue;
        }
        if (!reached.insert(entry.inode).second) continue;
        Inode record;
        FileTimes times;
        try {
          PeekInode(entry.inode, record, times);
        } catch (const Common::Error& error) {
          if (!IsReadFailure(error)) throw;
          const bool unread = error.Is(FileError::kRead);
          ++(unread ? signs.unread : signs.lost_inodes);
          if (unread) unread_records_.insert(entry.inode);
          continue;
        }
        // As a zeroed block of the inode table leaves it.
        if (record.mode == 0 && record.links == 0) {
          ++signs.lost_inodes;
          continue;
        }
        if (entry.inode > reserved) ++signs.inodes;
        // A folder that the checker clears is lost, and so are the names that it gives.
        if (record.type() == FileType::kDirectory && record.HasForeignLayout()) {
          ++signs.lost_places;
          continue;
        }
        if (record.type() == FileType::kDirectory && record.links != 0) {
          ++subfolders;
          folders.push_back(entry.inode);
        }
      }
      // Each folder in it names it by its "..": a count of 1 counts nothing, as ext4 leaves it.
      const uint64_t links = folder->record().links;
      if (links >= 2 && links > 2 + subfolders) ++signs.short_links;
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
      const bool unread = error.Is(FileError::kRead);
      ++(unread ? signs.unread : signs.lost_places);
      if (unread) unread_folders_[number] = UINT64_MAX;
    }
  }
  uint64_t folders_counted = 0;
  uint64_t free_inodes = 0;
  for (const ext2Group& group : groups_) {
    folders_counted += group.descriptor().directories;
    free_inodes += group.descriptor().free_inodes;
  }
  const uint64_t in_use = free_inodes < total ? total - free_inodes : 0;
  signs.short_folders = folders_counted > signs.folders;
  signs.short_inodes = in_use > reserved && in_use - reserved > signs.inodes;
  walk_behind_passed_over_ = signs.unread != 0 && signs.lost_places == 0 &&
                             signs.lost_inodes == 0 && driver_.cache().passed_over() != 0;
  return reached;
}

void ext2Super::NoteFolderRead(uint32_t number, uint64_t unread) {
  if (unread_folders_.empty() || searching_) return;
  const auto seen = unread_folders_.find(number);
  if (seen != unread_folders_.end() && unread < seen->second) stale_ = true;
}

void ext2Super::ReviseFound() {
  if (!stale_ || !FailedReadsAreFinal()) return;
  stale_ = false;
  decided_ = false;
  signs_lost_ = false;
  reached_.reset();
  found_.reset();
  named_again_.clear();
  unread_folders_.clear();
  unread_records_.clear();
}

void ext2Super::ThrowIfFoundWithdrawn() {
  if (!found_offered_) return;
  // A place that the search could not read reads since: the search is made again, and the folder
  // withdrawn if that finds nothing, only in the walk's own turn. Work done ahead of it, or beside
  // it, stops here as at a read that fails: the walk would take the folder that it opened from the
  // stale search, and the note of found files would stay though the files are in their folder.
  if (stale_ && !FailedReadsAreFinal()) throw Common::Error(make_error(FileError::kRead));
  DecideFound();
  if (FoundInodes(false).count != 0) return;
  // Marked as the found files' own, so that a note of them told before is taken back.
  throw Common::Error(
      AsKept(make_error_wtext(ListingError::kPlaceRead,
                              Processor::String(CatalogueText(texts::kExt2FoundNone))),
             Kept::kFound));
}

void ext2Super::DecideFound() {
  ReviseFound();
  // Work done ahead and counts beside a walk leave it to the walk's own listing of the root.
  if (decided_ || found_ || !FailedReadsAreFinal()) return;
  decided_ = true;
  FolderSigns signs;
  searching_ = true;
  try {
    reached_ = WalkFolders(signs);
  } catch (...) {
    searching_ = false;
    throw;
  }
  searching_ = false;
  signs_lost_ = signs.Any();
  // The search that the root's own lost entries start takes it too.
  if (!lost_ && !signs_lost_) reached_.reset();
}

// Then the inodes that the bitmaps mark in use, with links, a kind and no deletion, that none of
// those names. Of these, a folder whose ".." names another of them lies in that one's tree, as does
// a file that one of them names: the rest are offered at the top.
// Work done ahead and counts beside a walk find none: what they would read of a place that fails
// may be read on a Retry in the walk's own turn, and its files would then be found and kept twice.
const ext2Super::Found& ext2Super::FoundInodes(bool even_without_loss) {
  ReviseFound();
  if (found_ || (!lost_ && !signs_lost_ && !even_without_loss) || !FailedReadsAreFinal()) {
    return found_ ? *found_ : no_found_;
  }
  searching_ = true;
  struct EndSearch {
    bool& searching;
    ~EndSearch() { searching = false; }
  } const end_search{searching_};
  ++found_searches_;
  found_ = Found{};
  std::unordered_set<uint32_t> reached;
  if (reached_) {
    reached = std::move(*reached_);
    reached_.reset();
  } else {
    FolderSigns signs;
    reached = WalkFolders(signs);
  }
  const Fdisk::ReadsBeside beside;
  const uint32_t total = superblock_.inodes;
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
  // Those that a found folder holds come with its tree: a file that it names, and a folder that it
  // names whose ".." names it back, or names nothing that could be read. A folder whose parent is
  // found but lost its entry, as where a block of that parent is lost too, is found at the top, as
  // the checker links it there.
  std::unordered_map<uint32_t, std::vector<uint32_t>> holds;
  std::unordered_map<uint32_t, uint32_t> parents;    // Of found folders whose ".." names another.
  std::unordered_set<uint32_t> without_parent;       // Found folders whose ".." could not be read.
  std::vector<std::pair<uint32_t, uint32_t>> named;  // A found folder and a found folder it names.
  for (const uint32_t number : unreached_folders) {
    try {
      const std::shared_ptr<ext2InodeDirImpl> folder = ext2InodeDirImpl::From(GetInode(number));
      const std::optional<uint32_t> parent = folder->ParentInode();
      if (!parent) without_parent.insert(number);
      if (parent && *parent != number && unreached_folders.contains(*parent)) {
        parents.emplace(number, *parent);
      }
      ext2InodeDirImpl::Entry entry;
      NameIndex::Cursor cursor;
      for (bool more = folder->FirstEntry(entry, cursor); more;
           more = folder->NextEntry(entry, cursor)) {
        if (entry.inode == number) continue;
        if (unreached_folders.contains(entry.inode)) {
          named.emplace_back(number, entry.inode);
        } else {
          holds[number].push_back(entry.inode);
        }
      }
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
      without_parent.insert(number);
    }
  }
  for (const auto& [folder, inner] : named) {
    const auto parent = parents.find(inner);
    if (parent != parents.end() ? parent->second == folder : without_parent.contains(inner)) {
      holds[folder].push_back(inner);
    }
  }
  std::unordered_set<uint32_t> held;
  for (const auto& [folder, inner] : holds) held.insert(inner.begin(), inner.end());
  // Folders that hold one another in a loop hold nothing that the top reaches: the lowest of each
  // such loop is offered at the top.
  std::unordered_set<uint32_t> met;
  const auto meet = [&](uint32_t top) {
    std::vector<uint32_t> next{top};
    while (!next.empty()) {
      const uint32_t number = next.back();
      next.pop_back();
      if (!met.insert(number).second) continue;
      if (const auto inner = holds.find(number); inner != holds.end()) {
        next.insert(next.end(), inner->second.begin(), inner->second.end());
      }
    }
  };
  for (const uint32_t number : unreached) {
    if (!held.contains(number)) meet(number);
  }
  for (const uint32_t number : unreached) {
    if (met.contains(number)) continue;
    held.erase(number);
    meet(number);
  }
  found_->count = unreached.size();
  found_->behind_passed_over = walk_behind_passed_over_;
  for (const uint32_t number : unreached) {
    if (!held.contains(number)) found_->top.push_back(number);
  }
  return *found_;
}

}  // namespace parter_ext2
