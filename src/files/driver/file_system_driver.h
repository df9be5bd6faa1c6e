// A mounted volume. A concrete driver derives from FileSystemDriverWindows or FileSystemDriverPosix
// and implements the objects of driver_objects.h; the framework wraps those into the directories,
// files and iterators that everybody else uses.
//
// Drivers and their objects report failure by throwing Common::Error with a FileError. They take
// no locks: the framework holds the driver's mutex around every call, destructors included.

#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/driver/block_cache.h"
#include "files/layer/the_identifier.h"
#include "runtime/base/directory.h"
#include "runtime/scheduler/mutex.h"

// A driver lives as long as anything that was opened on it. Make one with MountDriver.
class FileSystemDriver : public std::enable_shared_from_this<FileSystemDriver> {
 public:
  class DirectoryObject;
  class FileObject;
  class IteratorObject;
  class BackupObject;
  class RestoreObject;
  class FileReference;
  class IteratorReference;

  using DirectoryId = uint32_t;
  static constexpr DirectoryId kRootDirectoryId = 0;

  virtual ~FileSystemDriver();

  // For the users of a volume.

  virtual std::unique_ptr<rio_dir> GetRoot() = 0;
  // Null when the path cannot be one of this volume. It need not exist.
  virtual std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) = 0;

  // Brings everything to the medium: open files, the driver's own state, the cache. Returns the
  // first failure to store anything since the volume was mounted. This takes the driver's mutex,
  // so the caller must hold no lock that the device needs.
  ErrorRef FlushLocked();
  // The same, and then the volume is marked as no longer in use, where the file system has such a
  // mark; the next change marks it again.
  ErrorRef DismountLocked();

  // The hook runs last of all when the driver ends, and hears whether the volume was written. A
  // failure of the final write-back can only be reported here. The hook may own the device.
  using CloseHook = std::function<void(bool modified, const ErrorRef& write_error)>;
  void SetCloseHook(CloseHook hook) { close_hook_ = std::move(hook); }

  // The answer to a HolderKeyRequest, for a driver that is not in the registry.
  void SetHolderKey(uint32_t key) { holder_key_ = key; }
  // The letter that the volume is shown under, 0 while it has none: a path that a line of the
  // driver names, as "\a\b" from the volume's root, is shown beneath it, as "D:\a\b".
  void SetShownLetter(char letter) { shown_letter_ = letter; }
  std::u16string ShownVolumePath(std::u16string_view path) const;

  // What a concrete driver implements.

  virtual SpaceInfo GetSpaceInfo() = 0;
  virtual std::u16string GetLabel() = 0;
  // The serial number or UUID that the volume's formatting gave it, as its boot sector or its
  // superblock holds it; empty where it has none.
  virtual Bytes GetSerial() { return {}; }
  // The volume's size as its file system counts it, which its partition may pass.
  virtual uint64_t GetVolumeBytes() { return sector_count() * sector_size(); }
  // A record of the volume that could not be read, and that the volume was read through a copy of
  // instead, or without where it has none (Kept::kWithout): the name that the root's listing gives
  // its place, and the sectors of the volume that the record itself lies in.
  struct RecordReadThroughCopy {
    std::u16string place;
    uint64_t first_sector = 0;
    uint64_t sector_count = 0;
    Kept way = Kept::kThroughCopy;
  };
  virtual std::vector<RecordReadThroughCopy> RecordsReadThroughCopies() const { return {}; }
  // The reason, `kept`, that a listing gives the place of `record`, where a run that asks about
  // lost records meets it (see AskedRecordReads): the record's sectors are read again once a run,
  // in the usual way that asks about a sector that fails, and that answer stands for the place.
  // Not asked where they read without a question now, as a zeroed or damaged record does. Whatever
  // the sectors give, the volume stays read through the copy. Called under the driver's lock.
  ErrorRef ReasonOfLostRecord(const RecordReadThroughCopy& record, ErrorRef kept);
  // These two read nothing but their arguments and what the mount fixed, and are called without
  // the driver's lock: the window's thread compares its folders with them while a worker that holds
  // the lock may be waiting for that thread to answer a question.
  // Negative, 0 or positive; 0 for the same entry.
  virtual int CompareIds(const the_identifier& a, const the_identifier& b) = 0;
  // Rewrites a name or path into the form under which equal names are identical.
  virtual void NormaliseName(std::u16string&) {}
  // Answers HolderKeyRequest, DismountRequest and VolumeIdentityRequest; anything else is
  // kNotSupported.
  virtual void QueryExtension(FileRequest& request);
  // Whether the objects of this driver make backup objects and restore objects.
  virtual bool CanBackup() const { return false; }
  // Whether its folders make them as well; where not, the generic producer saves every folder.
  virtual bool CanBackupFolders() const { return CanBackup(); }
  virtual bool CanRestore() const { return false; }
  // Whether its names may end with dots and blanks, which Windows paths drop. Such a name is
  // reached through the directory that an ExactNamesRequest gives.
  virtual bool HoldsTrailingDotsAndBlanks() const { return false; }

  // For the driver's objects and the framework.

  BlockCache& cache() { return cache_; }
  Mutex& mutex() { return mutex_; }
  uint32_t sector_size() const { return sector_size_; }
  uint64_t sector_count() const { return sector_count_; }

  // The one object of that directory. It stays while someone holds it; a few more are kept.
  std::shared_ptr<DirectoryObject> GetDirectoryObject(DirectoryId id);

  // For destructors, which cannot throw: a failure of `action` becomes the volume's write error.
  template <class Action>
  void KeepingErrors(Action&& action) noexcept {
    try {
      action();
    } catch (const Common::Error& error) {
      cache_.KeepWriteError(error);
    } catch (const std::bad_alloc&) {
      cache_.KeepWriteError(out_of_memory_error());
    }
  }

  // Operations on driver paths: "/" is the root, "/a/b" lies below it.
  std::shared_ptr<DirectoryObject> ResolvePath(std::u16string_view path);
  void RenamePath(std::u16string_view old_path, std::u16string_view new_path);
  void RemoveDirectoryPath(std::u16string_view path);
  void ClearPathCache() {
    path_cache_.clear();
    resolved_.clear();
  }

 protected:
  // The device must outlive the driver. Nothing is read here.
  FileSystemDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count);

  virtual std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) = 0;
  // What the driver made of that directory no longer holds: its object, where one is kept, is made
  // again when it is next asked for, once no file is open in it.
  void MakeDirectoryAgain(DirectoryId id);

  // Puts into the cache whatever the driver keeps elsewhere (counts, bitmaps, inodes, reserved
  // blocks), so that the volume is consistent once the cache is written. It runs before each flush
  // and at the end, after the directory objects have gone; it must write nothing to a volume that
  // has not been changed.
  virtual void StoreState() {}
  // Runs once the cache has been written without error, for what may only follow it on the medium
  // (space whose last users have just gone). Whether it changed the cache, which is then written
  // again.
  virtual bool AfterWriteOut() { return false; }
  // Runs at DismountLocked and at the end, once everything has been written without any failure
  // since the volume was mounted: for a mark that tells the volume is no longer in use. It may
  // change and write the cache.
  virtual void EndWriting() {}
  // From a concrete driver's destructor, after a write failed: the write-back that ends the driver
  // writes nothing, and the volume's write error is reported as it stands.
  void HoldBackFinalWriteBack() {
    if (cache_.write_error()) final_write_back_ = false;
  }

 private:
  friend class DriverRegistry;
  friend void ReleaseDriver(FileSystemDriver* driver) noexcept;

  ErrorRef WriteOut();
  void DropDirectories();
  // As DropDirectories, but one with files open in it stays until they are closed, and is read
  // again when it is next asked for after that.
  void DropDirectoriesWithoutOpenFiles();
  void TrimDirectories();
  // Where a read failed, or gave zeros of a Skip, since the last operation began or the user last
  // answered Retry, what was made of the volume's structures since is dropped once the next
  // begins, or the Retry reads again: the directories kept and the paths resolved, which may hold
  // a block that could not be read, or its zeros.
  void ForgetWhatFailedReadsGave();
  DirectoryId ChildId(DirectoryId parent, std::u16string_view name);
  std::vector<DirectoryId> WalkPath(std::u16string_view path);
  // The directories from the root down to the one that the path names, known ones taken as known.
  const std::vector<DirectoryId>& WalkFromKnown(std::u16string_view path);

  CloseHook close_hook_;
  bool final_write_back_ = true;
  // For the reads of lost records, which go past the cache.
  Fdisk::SimpleDisk& volume_device_;
  const uint64_t volume_start_;
  const uint32_t sector_size_;
  const uint64_t sector_count_;
  uint32_t registry_key_ = 0;
  uint32_t holder_key_ = 0;
  char shown_letter_ = 0;
  AskingMutex mutex_;
  BlockCache cache_;
  std::list<std::shared_ptr<DirectoryObject>> directories_;  // The longest unused first.
  std::set<DirectoryId> reread_once_closed_;
  std::map<std::pair<DirectoryId, std::u16string>, DirectoryId> path_cache_;
  // The whole paths resolved last, the latest first, with the directories on their way: the calls
  // on one directory's entries ask for it in turn, and those on a folder below it go on from it.
  // Two walks at once each find their own. They hold no more than path_cache_ does and go with it.
  struct ResolvedPath {
    std::u16string path;
    std::vector<DirectoryId> ids;
  };
  std::vector<ResolvedPath> resolved_;
  std::set<FileObject*> written_files_;
  uint64_t seen_forgets_ = 0;      // BlockCache::forgets() when the kept objects were last checked.
  uint64_t seen_passed_over_ = 0;  // And the cache's passed_over() then,
  uint64_t seen_failed_reads_ = 0;  // and its failed_reads().
};

// Gives a driver for the volume, or null when it holds no file system that the creator knows.
// `first_sector` is the volume's first sector if the caller has read it, else empty.
using DriverCreator = std::shared_ptr<FileSystemDriver> (*)(Fdisk::SimpleDisk& device,
                                                            uint64_t start_sector,
                                                            uint64_t sector_count,
                                                            ConstByteSpan first_sector);

// Writes out and deletes a driver whose last reference has gone.
void ReleaseDriver(FileSystemDriver* driver) noexcept;

// Thrown by a driver's constructor where the volume is of the driver's file system but cannot be
// mounted, as a record that every reading of it needs is lost in each of its copies: the error
// says which, and why. Any other refusal only says that the volume is not the driver's.
class UnmountableVolume : public Common::Error {
 public:
  using Common::Error::Error;
};

// A DriverCreator that, where it gives null as the volume is of its file system but cannot be
// mounted, sets `refusal` to why.
using RefusingDriverCreator = std::shared_ptr<FileSystemDriver> (*)(Fdisk::SimpleDisk& device,
                                                                    uint64_t start_sector,
                                                                    uint64_t sector_count,
                                                                    ConstByteSpan first_sector,
                                                                    ErrorRef& refusal);

// Makes a driver; null when its constructor refuses the volume by throwing Common::Error, with
// `refusal` set where that is an UnmountableVolume.
template <class Driver, class... Arguments>
std::shared_ptr<FileSystemDriver> MountDriverOrRefusal(ErrorRef& refusal,
                                                       Arguments&&... arguments) {
  try {
    return {new Driver(std::forward<Arguments>(arguments)...), ReleaseDriver};
  } catch (const UnmountableVolume& refused) {
    refusal = refused;
    return nullptr;
  } catch (const Common::Error&) {
    return nullptr;
  }
}

// The same without the reason.
template <class Driver, class... Arguments>
std::shared_ptr<FileSystemDriver> MountDriver(Arguments&&... arguments) {
  ErrorRef refusal;
  return MountDriverOrRefusal<Driver>(refusal, std::forward<Arguments>(arguments)...);
}
