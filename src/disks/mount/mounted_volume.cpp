/*
 * Mounts a file-system driver on a partition when a path is first opened and shows the volume
 * under a drive letter. A path arrives through the letter table's Drive, which calls OpenPath on
 * the volume if it still exists; sector transfers go through RawIo and RawHandOverRead, which
 * shift them to the partition's place on the disk. Locking drops the driver, and dismounting takes
 * away the letter and the disk too. Where both mutexes are needed, mutex_ is taken before
 * transfer_mutex_. MayBindTo has to supply a disk before anything can be opened.
 */
#include "disks/mount/mounted_volume.h"

#include "disks/holders/stddisk.h"
#include "files/factory/driver_factory.h"
#include "runtime/base/arithmetic.h"

namespace disks {

using VolHandler = VolumeMountManager::VolHandler;

// The entry in the letter table. It does not keep the volume alive: only holders do.
class VolHandler::Drive final : public MountManager::DriveHandler {
 public:
  explicit Drive(std::weak_ptr<VolHandler> volume) : volume_(std::move(volume)) {}

  // The pointer returned keeps the volume alive for the length of one call. Once the volume is
  // gone, the methods that ask it answer null, false, 0 or no error.
  std::shared_ptr<VolHandler> Volume() const { return volume_.lock(); }

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    const auto volume = Volume();
    return volume ? volume->OpenPath(driver_path) : nullptr;
  }

  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }

  bool HoldsNoKnownFileSystem() override {
    const auto volume = Volume();
    return volume && volume->HoldsNoKnownFileSystem();
  }

  ErrorRef MountRefusal() override {
    const auto volume = Volume();
    return volume ? volume->MountRefusal() : ErrorRef();
  }

  uint32_t GetHolderKey() override {
    const auto volume = Volume();
    return volume ? volume->GetErrorContext() : 0;
  }

  ErrorRef Dismount() override {
    const auto volume = Volume();
    return volume ? volume->FlushFileSystem() : NoError;
  }

 private:
  std::weak_ptr<VolHandler> volume_;
};

VolHandler::VolHandler(VolumeMountManager& manager)
    : vol_handler(LockBits::kWrite), manager_(manager) {}

VolHandler::~VolHandler() { Dismount(); }

std::shared_ptr<VolHandler> VolHandler::MountedUnder(const MountManager& manager, char letter) {
  // A letter without a handler, or with one of another kind, gives null here.
  const auto drive = std::dynamic_pointer_cast<Drive>(manager.GetHandler(letter));
  return drive ? drive->Volume() : nullptr;
}

std::unique_ptr<rio_dir> VolHandler::OpenPath(std::u16string_view driver_path) {
  const MutexGuard guard(mutex_);
  if (locked_) return nullptr;
  if (!driver_) {
    // A volume whose first sector could not be read, after its question, is not read again for
    // each path that a walk opens: the refusal stands until the volume is bound or unlocked anew.
    if (first_sector_unread_) return nullptr;
    auto device = std::make_shared<DriverDevice>(*this);
    driver_ = create_fs_driver(*device, 0, sector_count(), refusal_);
    // A missing driver has three causes. A refusal with kRead sets the flag that stops later
    // attempts; any other refusal is kept and the next open tries again; no refusal at all means
    // that no driver knows the file system.
    first_sector_unread_ = !driver_ && refusal_.Is(FileError::kRead);
    no_known_file_system_ = !driver_ && !refusal_;
    if (!driver_) return nullptr;
    driver_->SetHolderKey(GetErrorContext());
    driver_->SetShownLetter(letter_);
    // The captured device stays alive as long as the hook does, even after the volume has dropped
    // its own pointer. Once the device is cut, Target() is null and the manager is no longer
    // touched, so files that outlive the volume do not use that reference.
    driver_->SetCloseHook([device, &manager = manager_](bool, const ErrorRef& error) {
      if (device->Target()) manager.KeepWriteError(error);
    });
    driver_device_ = std::move(device);
  }
  return driver_->OpenPath(driver_path);
}

bool VolHandler::HoldsNoKnownFileSystem() {
  const MutexGuard guard(mutex_);
  return no_known_file_system_ && !driver_;
}

ErrorRef VolHandler::MountRefusal() {
  const MutexGuard guard(mutex_);
  return driver_ ? ErrorRef() : refusal_;
}

ErrorRef VolHandler::RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                           uint64_t count) {
  const MutexGuard guard(transfer_mutex_);
  if (!disk_) return make_error(FileError::kNotSupported);
  // Checked before the start sector is added, because a transfer past the end would otherwise land
  // in whatever follows on the disk. In a volume that starts at sector 2048, sector 5 becomes
  // 2053.
  if (!RangeFits(first_sector, count, sector_count())) {
    return make_error(Fdisk::DeviceError::kOutsideDevice);
  }
  // Counts attempts: a write that then fails on the disk counts, one refused above does not.
  if (code == Fdisk::IoCode::kWrite) ++write_count_;
  return disk_->RawIo(code, GetStartSector() + first_sector, buffer, count);
}

std::optional<Fdisk::ConcurrentRead> VolHandler::RawHandOverRead(uint64_t first_sector,
                                                                 uint64_t count) {
  const MutexGuard guard(transfer_mutex_);
  if (!disk_ || !RangeFits(first_sector, count, sector_count())) return std::nullopt;
  return disk_->RawHandOverRead(GetStartSector() + first_sector, count);
}

// The object's own address is the key, which no other living volume shares; 0 means that no disk
// is bound.
uint64_t VolHandler::GetLockTarget() const { return disk_ ? reinterpret_cast<uintptr_t>(this) : 0; }

bool VolHandler::Dismount() {
  const MutexGuard guard(mutex_);
  locked_ = true;
  DropDriver();
  ShowUnder(0);
  // Taken just now because the driver stores its cache in DropDriver, and those transfers need
  // this mutex and the disk. A failure to store goes to the manager; the result is true
  // regardless.
  const MutexGuard transfer_guard(transfer_mutex_);
  disk_ = nullptr;
  return true;
}

ErrorRef VolHandler::FlushFileSystem() {
  const MutexGuard guard(mutex_);
  return driver_ ? driver_->DismountLocked() : NoError;
}

LetterChange VolHandler::SetLetter(char letter) {
  const MutexGuard guard(mutex_);
  if (disk_) ShowUnder(letter);
  return LetterChange::kDone;
}

bool VolHandler::LockShared() {
  const MutexGuard guard(mutex_);
  // The volume itself holds one reference, so a count of 2 or more means that something open still
  // uses the driver. DropDriver is then not called. If the drop itself fails, the driver is gone
  // but the volume is not locked, and the next open mounts it anew.
  const bool in_use = driver_.use_count() > 1;
  if (in_use || !DropDriver()) return false;
  locked_ = true;
  return true;
}

void VolHandler::ReleaseLock() {
  const MutexGuard guard(mutex_);
  first_sector_unread_ = false;
  // Without a disk the volume stays locked, so OpenPath cannot try to mount it.
  if (disk_) locked_ = false;
}

bool VolHandler::MayBindTo(stddisk& disk, char letter) {
  const MutexGuard guard(mutex_);
  disk_ = &disk;
  ShowUnder(letter);
  locked_ = false;
  first_sector_unread_ = false;
  return true;
}

void VolHandler::ShowUnder(char letter) {
  // Another volume may have taken the old letter meanwhile.
  if (drive_ && manager_.GetHandler(letter_) == drive_) manager_.SetHandler(letter_, nullptr);
  // Anything but 'A' to 'Z', such as 0 or 'c', means no letter, and then no entry is made.
  letter_ = letter >= 'A' && letter <= 'Z' ? letter : 0;
  // A new Drive for each letter lets the comparison above recognise this volume's own entry.
  drive_ = letter_ != 0 ? std::make_shared<Drive>(weak_from_this()) : nullptr;
  if (drive_) manager_.SetHandler(letter_, drive_);
  if (driver_) driver_->SetShownLetter(letter_);
}

bool VolHandler::DropDriver() {
  if (!driver_) return true;
  // Open files may keep the driver, but it writes nothing more.
  const ErrorRef error = driver_->DismountLocked();
  manager_.KeepWriteError(error);
  driver_.reset();
  // The cut follows DismountLocked, which still needs the way to the disk. OpenPath keeps a device
  // with every driver it keeps, so the pointer is set here.
  std::exchange(driver_device_, nullptr)->Cut();
  return !error;
}

}  // namespace disks
