// The drive-letter name space: up to 26 volumes under one root, reached by Windows paths.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/base/directory.h"
#include "runtime/scheduler/awaited_work.h"
#include "runtime/scheduler/reader_writer_lock.h"

// Its directories and iterators keep no volume open: each operation looks its letter up afresh,
// and fails with kOpen once the letter has lost its drive, or the manager has gone. They may
// outlive it, as a worker that measures a folder outlives its window: the manager's end waits for
// their operations under way, so nothing below a drive goes while one of them still uses it. Those
// operations are then awaited work (AwaitedWork): what they would ask the user fails as cancelled,
// as the thread that ends the manager may be the one that would show the question. A manager that
// lives as long as the process, as that of the disks' own drives, ends under nobody's operations,
// and its operations are no such work.
class MountManager {
 public:
  class Directory;
  class LetterIterator;

  class DriveHandler {
   public:
    virtual ~DriveHandler() = default;

    // The volume's directory at a driver path such as "/" or "/a/b"; null when the volume cannot
    // be used.
    virtual std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) = 0;
    virtual EntryKind GetKind() = 0;
    // Whether OpenPath gave null because no driver knows the volume's file system.
    virtual bool HoldsNoKnownFileSystem() { return false; }
    // Why OpenPath gave null where a driver knows the volume's file system but cannot mount it;
    // none otherwise.
    virtual ErrorRef MountRefusal() { return {}; }
    virtual uint32_t GetHolderKey() { return 0; }
    // Writes out what the volume keeps in memory.
    virtual ErrorRef Dismount() { return NoError; }
  };

  MountManager() : MountManager(/*may_end_under_use=*/true) {}
  MountManager(const MountManager&) = delete;
  MountManager& operator=(const MountManager&) = delete;
  virtual ~MountManager();

  // The root that all callers share, last error included. A thread that needs that error opens
  // its own with CreateObject.
  rio_dir& GetRoot() { return *root_; }
  // A new root for kNameSpaceRoot; null for any other kind.
  std::unique_ptr<rio_dir> CreateObject(EntryKind kind);

  // Letters are upper-case. Any other character has no handler and cannot be given one.
  std::shared_ptr<DriveHandler> GetHandler(char16_t letter) const;
  // Replaces the letter's handler; null frees the letter.
  void SetHandler(char16_t letter, std::shared_ptr<DriveHandler> handler);
  void ClearHandlers();
  // Bit 0 stands for A.
  uint32_t FreeLetterMask() const;

 protected:
  explicit MountManager(bool may_end_under_use);

 private:
  static constexpr size_t kLetterCount = 26;

  // What the directories and iterators hold of their manager. Each of their operations holds
  // `lock` shared for as long as it runs; the manager's end takes it exclusively.
  struct Life {
    Life(MountManager* of, bool awaited_at_end) : awaited_at_end(awaited_at_end), manager(of) {}
    ReaderWriterLock lock;
    const bool awaited_at_end;
    AwaitedWork work;       // with awaited_at_end, each operation a span while it holds `lock`
    MountManager* manager;  // Null once the manager has gone.
  };
  // The manager for the span of one operation, or null.
  class Hold;

  std::shared_ptr<Life> life_;
  std::array<std::shared_ptr<DriveHandler>, kLetterCount> handlers_;
  std::unique_ptr<rio_dir> root_;
};

class [[nodiscard]] MountManager::Hold {
 public:
  explicit Hold(Life& life) : life_(life) {
    if (life_.awaited_at_end) span_.emplace(life_.work);
    life_.lock.LockShared();
  }
  ~Hold() { life_.lock.Unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  MountManager* get() const { return life_.manager; }

 private:
  Life& life_;
  std::optional<AwaitedWork::Span> span_;
};
