// The volume of a partition of the local computer. It makes its file-system driver on first use and
// gives it up when it is locked, so a driver never has cached what an operation has rewritten.
#pragma once

#include <memory>

#include "disks/mount/driver_device.h"
#include "disks/mount/volume_mount_manager.h"
#include "files/driver/file_system_driver.h"

namespace disks {

class VolumeMountManager::VolHandler final : public vol_handler,
                                             public std::enable_shared_from_this<VolHandler> {
 public:
  // It starts locked, without disk or letter.
  explicit VolHandler(VolumeMountManager& manager);
  ~VolHandler() override;

  static std::shared_ptr<VolHandler> MountedUnder(const MountManager& manager, char letter);

  // The directory at a driver path such as "/a/b". Null while the volume is locked, and when no
  // driver knows its file system.
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path);
  bool IsLocked() const { return locked_; }
  // Whether the last OpenPath found no driver that knows the volume's file system.
  bool HoldsNoKnownFileSystem();
  // Why the last OpenPath found a driver that knows the volume's file system but cannot mount it.
  ErrorRef MountRefusal();

  // Refuses sectors beyond the volume's end.
  ErrorRef RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  std::optional<Fdisk::ConcurrentRead> RawHandOverRead(uint64_t first_sector,
                                                       uint64_t count) override;
  uint64_t GetLockTarget() const override;
  uint32_t GetBriskApiNumber() const override { return GetErrorContext(); }

  // What open files have written is stored first; whatever they transfer afterwards fails.
  bool Dismount() override;
  ErrorRef FlushFileSystem() override;

  bool IsSpecialVolume() const override { return true; }
  VolumeFlags GetVolumeFlags() const override { return VolumeFlags::kMounted; }
  std::optional<uint64_t> GetWriteCounter() const override { return write_count_; }
  std::optional<VolumeGuid> GetVolumeGuid() const override { return guid_; }
  void SetLocationInfo(const std::optional<VolumeGuid>& guid) override { guid_ = guid; }
  char GetLetter() const override { return letter_; }
  // Takes the letter from any volume that has it.
  LetterChange SetLetter(char letter) override;

  // Refused while a file or directory of the volume is open, and when its cache cannot be stored.
  bool LockShared() override;
  bool ForceRelease() override { return locked_; }
  void ReleaseLock() override;

 private:
  class Drive;

  bool MayBindTo(stddisk& disk, char letter) override;
  void ShowUnder(char letter);
  // False when what the driver had cached could not be stored.
  bool DropDriver();

  VolumeMountManager& manager_;
  // A driver holds its own mutex while it transfers, so transfers must not need `mutex_`, under
  // which the driver is called.
  AskingMutex mutex_;
  AskingMutex transfer_mutex_;
  std::shared_ptr<FileSystemDriver> driver_;
  std::shared_ptr<DriverDevice> driver_device_;
  std::shared_ptr<Drive> drive_;
  stddisk* disk_ = nullptr;
  bool locked_ = true;
  bool no_known_file_system_ = false;
  ErrorRef refusal_;
  bool first_sector_unread_ = false;  // The refusal is a read of the first sector that failed.
  char letter_ = 0;
  uint64_t write_count_ = 0;
  std::optional<VolumeGuid> guid_;
};

}  // namespace disks
