// A computer is the root of the disk model: it owns disks, and through them holders and volumes.
// There is the local machine, at most one emulated machine, and one for each opened archive.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "disks/holders/changed_ranges.h"
#include "disks/holders/vol_handler.h"

namespace disks {

class disk_easy_vol;

// The flags with which a computer is opened; it ignores the bits that it does not know.
enum class ComputerFlags : uint32_t {
  kNone = 0,
  kTrackFreeLetters = 2,  // Hiding a partition frees its letter.
  kVolumeList = 8,        // Volumes come from CountVolumes and GetVolume, not from partitions.
  kEasyVolumes = 0x10,    // There is an easy-volume disk, and letters follow the order of the list.
  kShowAssignedLetters = 0x20,
  kInterfaceOrder = 0x40,  // New disks are sorted in by their interface.
  kCanSetLetter = 0x2000,
  // With kEasyVolumes: of the volumes that no MBR entry holds, only one that fills a disk without
  // a table becomes an easy volume, and GPT and dynamic disks stay as they are.
  kWholeDiskVolumesOnly = 0x4000,
};
STELVARIN_FLAGS(ComputerFlags);

// A set of the letters from C (bit 0) to Z.
class LetterSet {
 public:
  LetterSet() = default;
  explicit LetterSet(uint32_t bits) : bits_(bits) {}

  uint32_t bits() const { return bits_; }
  bool Contains(char letter) const { return (bits_ & Bit(letter)) != 0; }
  // These ignore what is not a letter from C to Z.
  void Add(char letter) { bits_ |= Bit(letter); }
  void Remove(char letter) { bits_ &= ~Bit(letter); }
  void Toggle(char letter) { bits_ ^= Bit(letter); }
  // 0 when the set is empty.
  char Lowest() const;

  bool operator==(const LetterSet&) const = default;

 private:
  static uint32_t Bit(char letter);

  uint32_t bits_ = 0;
};

struct Environment {
  // The letter scheme of the running system: 2 and 3 are versions of DOS, 7 the rescue medium.
  uint32_t letter_scheme = 7;
  bool detected = false;
};

class da_computer {
 public:
  enum class Kind { kLocal, kEmulated, kArchive };

  da_computer(const da_computer&) = delete;
  da_computer& operator=(const da_computer&) = delete;
  virtual ~da_computer();

  // Dismounts the volumes, takes the computer out of the global list and deletes it.
  void Destroy();

  virtual Kind GetKind() const = 0;
  uint32_t Handle() const { return handle_; }
  virtual bool AcceptsId(uint32_t id) const { return id != 0; }
  virtual bool IsBusy() const { return false; }
  virtual bool IsRemote() const { return false; }
  // The holders of a computer that is not editable are never recalculated.
  virtual bool IsEditable() const { return true; }
  virtual bool AllowsWriting() const { return false; }

  ComputerFlags Flags() const { return open_flags_ | environment_flags_; }
  // Takes new open flags at the next refresh. Refused when volumes would get another source.
  bool AdoptFlags(ComputerFlags flags);

  // The easy-volume disk, when there is one, comes last.
  std::vector<stddisk*> Disks() const;
  std::vector<stddisk*> PresentDisks() const;
  disk_easy_vol* EasyVolumeDisk() const;
  // Inserts the disk in front of `before`, or at the end.
  stddisk& AddDisk(std::unique_ptr<stddisk> disk, const stddisk* before = nullptr);
  stddisk& AddDeviceMapperDisk(std::unique_ptr<stddisk> disk);

  // Adds the disks that are not known yet; true when there were any.
  virtual bool ScanDisks() { return false; }
  // Gives volumes to the partitions; true when the set of volumes changed.
  virtual bool Rescan() { return false; }
  // A volume that is not bound yet, or null where nothing can be mounted.
  virtual VolumeRef CreateVolume() { return nullptr; }
  // The letters that nothing is mounted under.
  virtual LetterSet FreeDriveLetters() const { return {}; }

  // Work for the next RefreshComputer. Any thread may ask for it; the Notified forms also send the
  // model-change notification.
  void RequestRescan();
  void RequestNotify();
  void RegisterDisk(uint32_t number) { RegisterDiskRange(number, 0, 1); }
  void RegisterDiskRange(uint32_t number, uint32_t start, uint32_t count);
  void RegisterVolume(uint32_t number);
  void RequestRescanNotified();
  void RequestNotifyNotified();
  void RegisterDiskNotified(uint32_t number) { RegisterDiskRangeNotified(number, 0, 1); }
  void RegisterDiskRangeNotified(uint32_t number, uint32_t start, uint32_t count);
  void RegisterVolumeNotified(uint32_t number);
  bool HasRequests() const { return rescan_requested_ || notify_requested_; }
  bool TakeRescanRequest() { return rescan_requested_.exchange(false); }
  bool TakeNotifyRequest() { return notify_requested_.exchange(false); }

  // Disks with registered changes are compared with the model at every refresh, until the engine
  // clears the list.
  ChangedRanges registrations;
  Environment environment;
  LetterSet free_letters;           // With the planned changes.
  LetterSet baseline_free_letters;  // Without them.
  bool any_creatable = false;       // Some disk has room for a new partition.
  bool need_reboot_after = false;
  uint32_t error = 0;

 protected:
  explicit da_computer(ComputerFlags flags = ComputerFlags::kNone);

  // Runs first in Destroy, while the computer is still whole.
  virtual void OnDestroy() {}
  void AddEnvironmentFlags(ComputerFlags flags) { environment_flags_ |= flags; }
  void ClearDeviceMapperDisks();

 private:
  uint32_t handle_;
  ComputerFlags open_flags_;
  ComputerFlags environment_flags_ = ComputerFlags::kNone;
  std::vector<std::unique_ptr<stddisk>> disks_;
  std::vector<std::unique_ptr<stddisk>> device_mapper_disks_;
  std::atomic<bool> rescan_requested_ = false;
  std::atomic<bool> notify_requested_ = false;
};

// The global list, oldest first. It owns the computers.
std::vector<da_computer*> Computers();
da_computer& Register(std::unique_ptr<da_computer> computer);
// Also scans its disks and reads their tables.
da_computer& RegisterAndRefresh(std::unique_ptr<da_computer> computer);

// Whether any computer has had a request or registration since the last call.
bool TakeRegistrationsChanged();

// Flushes and destroys every computer and starts handles and ids afresh. An error means that
// something written may not have reached its disk.
ErrorRef ShutDownDisks();

}  // namespace disks
