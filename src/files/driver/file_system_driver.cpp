/*
 * Runs a mounted volume between the handles that callers hold and the concrete driver's virtual
 * methods. Paths are walked name by name from the root to directory ids, and ids lead to shared
 * directory objects; both steps go through small caches, which are dropped where failed reads may
 * have left bad contents in them. Writing out goes in steps, file contents before the sizes and
 * state that refer to them, and the release of the last reference writes out once more. The
 * directory list and the path caches have no lock of their own and rely on the driver's mutex.
 */
#include "files/driver/file_system_driver.h"

#include <algorithm>

#include "files/driver/driver_objects.h"
#include "files/driver/driver_path.h"
#include "files/driver/driver_registry.h"
#include "files/driver/record_reads.h"

namespace {

constexpr size_t kKeptDirectories = 8;
constexpr size_t kKeptPaths = 256;

// Leans on CreateIterator throwing kEndOfFile for a directory without entries. Another failure
// leaves the question open, so it becomes a refusal to delete with its cause attached.
bool IsEmpty(FileSystemDriver::DirectoryObject& directory) {
  try {
    directory.CreateIterator();
    return false;
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kEndOfFile)) return true;
    throw Common::Error(make_error(FileError::kDelete).CausedBy(error));
  }
}

}  // namespace

FileSystemDriver::FileSystemDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                   uint64_t sector_count)
    : volume_device_(device),
      volume_start_(start_sector),
      sector_size_(device.sector_size()),
      sector_count_(sector_count),
      cache_(device, start_sector, sector_count) {}

// Read gives an error on failure and null on success. The first try, with questions off, ends the
// matter if the sectors read now; otherwise a second try may ask. If that one succeeds the outcome
// is kAsked; if it fails it is kDeclined, and the reason becomes a cancellation caused by `kept`.
ErrorRef FileSystemDriver::ReasonOfLostRecord(const RecordReadThroughCopy& record, ErrorRef kept) {
  using enum AskedRecordReads::Outcome;
  if (record.sector_count == 0) return kept;
  const AskedRecordReads::Outcome outcome =
      AskedRecordReads::AskOnce(this, record.first_sector, [&] {
        Bytes sectors(record.sector_count * sector_size_);
        {
          const Fdisk::UnaskedReads unasked;
          if (!volume_device_.Read(volume_start_ + record.first_sector, sectors)) return kNotAsked;
        }
        const AskedRecordReads::Reading reading;
        return volume_device_.Read(volume_start_ + record.first_sector, sectors) ? kDeclined
                                                                                 : kAsked;
      });
  if (outcome == kAsked) return AskedAbout(kept);
  if (outcome == kDeclined) return make_error(FileError::kCancelled).CausedBy(kept);
  return kept;
}

FileSystemDriver::~FileSystemDriver() {
  // The members of the concrete driver may have written as they ended.
  const ErrorRef error = final_write_back_ ? cache_.Flush() : cache_.write_error();
  // The hook is the first member declared and so the last destroyed: a device that it owns
  // outlives the cache.
  if (close_hook_) close_hook_(cache_.modified(), error);
}

// Directory objects go first, since their destructors may still write and StoreState expects them
// gone. The guard's block closes before the delete, as the mutex is part of the driver. With a
// registry key of 0 the closing runs directly; otherwise the registry is handed it along with the
// key to remove.
void ReleaseDriver(FileSystemDriver* driver) noexcept {
  const auto close = [driver] {
    {
      MutexGuard guard(driver->mutex_);
      driver->DropDirectories();
      if (!driver->WriteOut()) driver->KeepingErrors([driver] { driver->EndWriting(); });
      // The end may have opened a directory again, which must go before the driver's own parts.
      driver->DropDirectories();
    }
    delete driver;
  };
  if (driver->registry_key_ == 0) return close();
  DriverRegistry::Remove(driver->registry_key_, close);
}

std::u16string FileSystemDriver::ShownVolumePath(std::u16string_view path) const {
  if (path.empty() || shown_letter_ == 0) return std::u16string(path);
  return std::u16string{static_cast<char16_t>(shown_letter_), u':'} + std::u16string(path);
}

ErrorRef FileSystemDriver::FlushLocked() {
  MutexGuard guard(mutex_);
  // Contents first: a file's new size must not reach the medium before its bytes.
  if (!written_files_.empty()) {
    if (ErrorRef error = cache_.Flush()) return error;
  }
  for (FileObject* file : written_files_) KeepingErrors([file] { file->Flush(); });
  return WriteOut();
}

ErrorRef FileSystemDriver::DismountLocked() {
  if (ErrorRef error = FlushLocked()) return error;
  MutexGuard guard(mutex_);
  KeepingErrors([this] { EndWriting(); });
  return cache_.write_error();
}

ErrorRef FileSystemDriver::WriteOut() {
  KeepingErrors([this] { StoreState(); });
  if (ErrorRef error = cache_.Flush()) return error;
  KeepingErrors([this] {
    if (AfterWriteOut()) StoreState();
  });
  return cache_.Flush();
}

void FileSystemDriver::QueryExtension(FileRequest& request) {
  if (auto* holder = request.As<HolderKeyRequest>()) {
    holder->holder_key = registry_key_ != 0 ? registry_key_ : holder_key_;
  } else if (request.Is<DismountRequest>()) {
    ThrowIfError(DismountLocked());
  } else if (auto* asked = request.As<VolumeIdentityRequest>()) {
    VolumeLimitsRequest limits;
    // A virtual call, so that the concrete driver answers with its own limits; where it does not,
    // the kNotSupported thrown below ends the identity request too.
    QueryExtension(limits);
    // Out of what the mount read: asking reads nothing more of the volume.
    asked->identity = {.file_system = std::u16string(limits.file_system),
                       .serial = GetSerial(),
                       .size = GetVolumeBytes()};
  } else if (auto* notes = request.As<VolumeNotesRequest>()) {
    for (RecordReadThroughCopy& record : RecordsReadThroughCopies()) {
      notes->places.push_back(std::move(record.place));
    }
  } else {
    throw Common::Error(FileError::kNotSupported);
  }
}

std::shared_ptr<FileSystemDriver::DirectoryObject> FileSystemDriver::GetDirectoryObject(
    DirectoryId id) {
  // Must come before the lookup, because it may empty the list that `known` points into.
  ForgetWhatFailedReadsGave();
  auto known = std::ranges::find(directories_, id, &DirectoryObject::id);
  if (known != directories_.end() && reread_once_closed_.contains(id) &&
      !(*known)->HasOpenFiles()) {
    reread_once_closed_.erase(id);
    // Held until the block ends, so that its destructor finds the list in order, and, unless
    // someone else holds it, it has ended before OpenDirectory makes its successor.
    const std::shared_ptr<DirectoryObject> stale = std::move(*known);
    directories_.erase(known);
    known = directories_.end();
  }
  if (known != directories_.end()) {
    directories_.splice(directories_.end(), directories_, known);
    return *known;
  }
  std::shared_ptr<DirectoryObject> directory = OpenDirectory(id);
  directories_.push_back(directory);
  TrimDirectories();
  return directory;
}

void FileSystemDriver::TrimDirectories() {
  // They end only when the list is in order again, because their destructors may use it.
  std::list<std::shared_ptr<DirectoryObject>> dropped;
  auto place = directories_.begin();
  while (place != directories_.end() && directories_.size() > kKeptDirectories) {
    const auto candidate = place++;
    // A count of 1 is the list's own reference. With 9 objects of which only the oldest is in use,
    // the second oldest goes. A directory just opened is also held by GetDirectoryObject and
    // stays; if all are in use, the list stays too long.
    if (candidate->use_count() == 1) dropped.splice(dropped.end(), directories_, candidate);
  }
}

void FileSystemDriver::ForgetWhatFailedReadsGave() {
  const uint64_t forgets = BlockCache::forgets();
  if (forgets == seen_forgets_) return;
  seen_forgets_ = forgets;
  // The counter above is asked of the class, not of this volume's cache, so it may move for
  // another volume's sake. The cache's own two counters tell whether reads failed here.
  if (cache_.passed_over() == seen_passed_over_ && cache_.failed_reads() == seen_failed_reads_) {
    return;
  }
  seen_passed_over_ = cache_.passed_over();
  seen_failed_reads_ = cache_.failed_reads();
  ClearPathCache();
  DropDirectoriesWithoutOpenFiles();
}

void FileSystemDriver::MakeDirectoryAgain(DirectoryId id) {
  if (std::ranges::find(directories_, id, &DirectoryObject::id) != directories_.end()) {
    reread_once_closed_.insert(id);
  }
}

// The list is swapped out before it is cleared, so that destructors which open directories meet a
// valid list; what they add goes in the next round.
void FileSystemDriver::DropDirectories() {
  while (!directories_.empty()) std::exchange(directories_, {}).clear();
  reread_once_closed_.clear();
}

void FileSystemDriver::DropDirectoriesWithoutOpenFiles() {
  std::list<std::shared_ptr<DirectoryObject>> kept;
  while (!directories_.empty()) {
    std::list<std::shared_ptr<DirectoryObject>> dropped = std::exchange(directories_, {});
    for (auto place = dropped.begin(); place != dropped.end();) {
      // Advanced before the splice, which would otherwise carry the iterator over into `kept`.
      const auto each = place++;
      if (!(*each)->HasOpenFiles()) continue;
      reread_once_closed_.insert((*each)->id());
      kept.splice(kept.end(), dropped, each);
    }
  }
  directories_.splice(directories_.begin(), kept);
}

FileSystemDriver::DirectoryId FileSystemDriver::ChildId(DirectoryId parent,
                                                        std::u16string_view name) {
  ForgetWhatFailedReadsGave();
  // By the name as given: NTFS may hold two directories whose names differ only in case.
  std::pair key(parent, std::u16string(name));
  if (const auto known = path_cache_.find(key); known != path_cache_.end()) return known->second;

  const DirectoryId child = GetDirectoryObject(parent)->GetDirId(name);
  // The whole map goes at 256 entries, and resolved_ with it: a caller must not use a reference or
  // iterator into resolved_ after this call.
  if (path_cache_.size() >= kKeptPaths) ClearPathCache();
  path_cache_.emplace(std::move(key), child);
  return child;
}

// The directories from the root down to the one that the path names.
std::vector<FileSystemDriver::DirectoryId> FileSystemDriver::WalkPath(std::u16string_view path) {
  std::vector<DirectoryId> ids{kRootDirectoryId};
  for (const std::u16string_view name : DriverPathComponents(path)) {
    const DirectoryId child = ChildId(ids.back(), name);
    // A directory that contains itself would send every walk of the tree round for ever.
    if (std::ranges::count(ids, child) != 0) throw Common::Error(FileError::kDamaged);
    ids.push_back(child);
  }
  return ids;
}

// From the longest path resolved of late that the path goes on from, as WalkPath would walk it.
const std::vector<FileSystemDriver::DirectoryId>& FileSystemDriver::WalkFromKnown(
    std::u16string_view path) {
  ForgetWhatFailedReadsGave();
  // "/a" leads to "/a/b", where a slash follows its two characters, but not to "/ab". The root "/"
  // ends with its slash and so leads to every path below it.
  const auto leads_to = [path](const ResolvedPath& known) {
    const std::u16string_view own = known.path;
    return path.starts_with(own) &&
           (path.size() == own.size() || own.ends_with(u'/') || path[own.size()] == u'/');
  };
  auto known = resolved_.end();
  for (auto place = resolved_.begin(); place != resolved_.end(); ++place) {
    if (leads_to(*place) && (known == resolved_.end() || place->path.size() > known->path.size())) {
      known = place;
    }
  }
  if (known != resolved_.end() && known->path.size() == path.size()) {
    std::rotate(resolved_.begin(), known, known + 1);
    return resolved_.front().ids;
  }
  std::vector<DirectoryId> ids;
  if (known == resolved_.end()) {
    ids = WalkPath(path);
  } else {
    // A copy, because ChildId may clear resolved_ and leave `known` dangling; the loop's range
    // below is its last use, made before the first step. With "/a" known as {0, 5}, the path
    // "/a/b/c" looks up only b and c.
    ids = known->ids;
    for (const std::u16string_view name : DriverPathComponents(path.substr(known->path.size()))) {
      const DirectoryId child = ChildId(ids.back(), name);
      // As WalkPath, which may have just emptied the known paths.
      if (std::ranges::count(ids, child) != 0) throw Common::Error(FileError::kDamaged);
      ids.push_back(child);
    }
  }
  constexpr size_t kKeptResolvedPaths = 4;
  if (resolved_.size() == kKeptResolvedPaths) resolved_.pop_back();
  resolved_.insert(resolved_.begin(), {std::u16string(path), std::move(ids)});
  return resolved_.front().ids;
}

std::shared_ptr<FileSystemDriver::DirectoryObject> FileSystemDriver::ResolvePath(
    std::u16string_view path) {
  // The id is passed by value, as GetDirectoryObject may clear the list it came from.
  return GetDirectoryObject(WalkFromKnown(path).back());
}

void FileSystemDriver::RenamePath(std::u16string_view old_path, std::u16string_view new_path) {
  const SplitPath from = SplitDriverPath(old_path);
  const SplitPath to = SplitDriverPath(new_path);
  if (from.leaf.empty() || to.leaf.empty()) throw Common::Error(FileError::kRename);
  const auto old_parent = ResolvePath(from.parent);
  // A list of its own: the one that WalkFromKnown refers to would be gone after ClearPathCache
  // below.
  const std::vector<DirectoryId> new_ancestors = WalkPath(to.parent);

  // Moving "/a" to "/a/b/c" would hang a directory beneath itself: a is among the target's
  // ancestors, so the rename is refused before anything changes.
  if (IsDirectory(old_parent->FindName(from.leaf)->GetKind()) &&
      std::ranges::count(new_ancestors, old_parent->GetDirId(from.leaf)) != 0) {
    throw Common::Error(FileError::kRename);
  }
  ClearPathCache();
  old_parent->Rename(from.leaf, *GetDirectoryObject(new_ancestors.back()), to.leaf);
}

void FileSystemDriver::RemoveDirectoryPath(std::u16string_view path) {
  const SplitPath split = SplitDriverPath(path);
  if (split.leaf.empty()) throw Common::Error(FileError::kDelete);
  {
    const auto directory = ResolvePath(path);
    constexpr long kListAndThisFunction = 2;
    // A count above the list's reference and `directory` means that someone else still uses the
    // directory.
    if (directory.use_count() > kListAndThisFunction || !IsEmpty(*directory)) {
      throw Common::Error(FileError::kDelete);
    }
    directories_.remove(directory);
    std::erase_if(path_cache_, [&](const auto& known) { return known.second == directory->id(); });
    resolved_.clear();
  }
  // Follows the block, so that the directory's object has ended before its parent removes the
  // entry.
  ResolvePath(split.parent)->RemoveDirectory(split.leaf);
}
