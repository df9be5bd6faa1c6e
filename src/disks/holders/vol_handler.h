// A volume as a sector device: its sector 0 is the first sector of the volume. This base holds the
// lock state and cannot transfer; the mount manager's handler supplies the rest.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disks/holders/smart_op_disk.h"
#include "runtime/base/flags.h"

namespace disks {

class da_computer;
class holder;
class stddisk;

using VolumeGuid = std::array<uint8_t, 16>;

// One piece of a volume.
struct VolumeLocation {
  uint32_t disk_ordinal = 0;
  uint32_t disk_number = 0;  // The disk's GetBriskApiNumber, or 0.
  uint64_t first_sector = 0;
  uint64_t sector_count = 0;

  bool operator==(const VolumeLocation&) const = default;
};

struct VolumeExtents {
  enum class Kind { kPlain = 0, kLvm = 1, kRaid = 2 };
  std::vector<VolumeLocation> locations;
  Kind kind = Kind::kPlain;
};

// Both a request and the state that requests leave behind.
enum class LockBits : uint32_t {
  kNone = 0,
  kLock = 1,
  kWrite = 2,     // A failure is not put to the user. With kLock, only kLock is taken.
  kDeferred = 4,  // Counts as locked although it is not.
  kExclusive = 8,
  kAll = kLock | kWrite | kDeferred,
};
STELVARIN_FLAGS(LockBits);

enum class VolumeFlags : uint32_t {
  kNone = 0,
  kSystem = 2,
  kMounted = 4,
  kSpecial = 8,
};
STELVARIN_FLAGS(VolumeFlags);

// What a commit is to do with the operating system's own restore points on a volume.
enum class SystemRestore : uint32_t { kOff = 0, kOn = 1, kUnchanged = 2 };

enum class LetterChange { kDone, kNeedsReboot };

struct VolumeLock {
  LockBits state = LockBits::kNone;
  bool write_locked = false;
  bool ignored = false;  // The user chose to go on without this lock; do not ask again.
  bool marked = false;   // For the engine; a release with kDeferred clears it.
};

class vol_handler : public smart_op_disk {
 public:
  explicit vol_handler(LockBits lock_state);
  ~vol_handler() override;

  uint32_t GetOrdinal() const override { return disk_ordinal_; }
  uint32_t GetStartSector() const override { return start_sector_; }
  uint32_t GetErrorContext() const override { return holder_id_; }
  void SetErrorContext(uint32_t holder_id) { holder_id_ = holder_id; }
  void RegisterBriskRange(uint64_t first_sector, uint64_t count) override;

  // Puts the volume on a run of sectors and mounts it under `letter`, if that is one.
  bool BindToDisk(stddisk& disk, uint32_t start, uint32_t size, char letter);
  bool BindToHolder(const holder& item);
  // Binds the volume to the whole of a disk that stands for a multi-disk volume. The computer keeps
  // that disk until the storage model is refreshed.
  bool AttachDmDisk(da_computer& computer, const VolumeGuid& guid, std::unique_ptr<stddisk> disk);
  // Takes sector size and geometry from `disk`. A size of 0 stands for GetOwnSize.
  void SetShape(const stddisk& disk, uint32_t size);
  // Lets go of the file system, the letter and the disk.
  virtual bool Dismount() { return false; }
  // Writes out what the mounted file system has cached, and marks its volume as no longer in use
  // where the file system has such a mark.
  virtual ErrorRef FlushFileSystem() { return NoError; }

  virtual bool IsSpecialVolume() const { return false; }
  virtual VolumeFlags GetVolumeFlags() const { return VolumeFlags::kNone; }
  virtual std::u16string GetDescription() const { return {}; }
  virtual std::u16string GetSysName() const { return {}; }
  virtual std::u16string GetPath() const { return {}; }
  virtual std::u16string GetLockDescription() const { return {}; }
  virtual uint64_t GetOwnSize() const { return 0; }
  virtual VolumeExtents GetExtents() const { return {}; }
  // Changes whenever the volume is written through this device.
  virtual std::optional<uint64_t> GetWriteCounter() const { return std::nullopt; }
  virtual std::optional<VolumeGuid> GetVolumeGuid() const { return std::nullopt; }
  virtual void SetLocationInfo(const std::optional<VolumeGuid>& /*guid*/) {}
  // 0 for none.
  virtual char GetLetter() const { return 0; }
  virtual LetterChange SetLetter(char /*letter*/) { return LetterChange::kDone; }

  // The real locks. Callers go through locks.h, which keeps `lock` and asks the user. LockShared
  // agrees when the volume is locked already.
  virtual bool LockShared() { return false; }
  virtual bool LockExclusive() { return false; }
  virtual bool ForceRelease() { return false; }
  virtual void ReleaseLock() {}

  // The pending state, else the real one; none when the volume has no such thing.
  std::optional<bool> GetSystemRestore() const;
  SystemRestore GetPendingSystemRestore() const { return pending_system_restore_; }
  bool SetPendingSystemRestore(SystemRestore state);
  virtual bool SwitchSystemRestore(bool /*on*/) { return false; }

  VolumeLock lock;

 protected:
  virtual bool MayBindTo(stddisk& /*disk*/, char /*letter*/) { return false; }
  virtual std::optional<bool> ReadSystemRestore() const { return std::nullopt; }

 private:
  uint32_t start_sector_ = 0;
  uint32_t disk_ordinal_ = 0;
  uint32_t holder_id_ = 0;
  SystemRestore pending_system_restore_ = SystemRestore::kUnchanged;
};

using VolumeRef = std::shared_ptr<vol_handler>;

}  // namespace disks
