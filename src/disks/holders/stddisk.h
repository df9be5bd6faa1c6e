// A disk of a computer: a sector device with an identity and a list of holders, one for each
// region of the disk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "disks/holders/smart_op_disk.h"
#include "disks/holders/speed_meter.h"

namespace disks {

class da_computer;
class holder;
class table_holder;
struct PartitionTables;

inline constexpr uint8_t kFirstBiosDisk = 0x80;

struct DiskInterface {
  static constexpr uint32_t kAtaChannel = 3;
  static constexpr uint32_t kLastType = 12;
  uint32_t type = 0;
  uint32_t host = 0;
  uint32_t bus = 0;
  uint32_t target = 0;
};

// The emulated number says where the disk will stand after the user has moved it.
struct BiosNumbering {
  bool has_real = false;
  uint8_t real = 0;
  bool has_emulated = false;
  uint8_t emulated = 0;
  bool emulation_active = false;

  bool HasNumber() const { return emulation_active ? has_emulated : has_real; }
  uint8_t Number() const { return emulation_active ? emulated : real; }
};

// Empty where the disk does not tell.
struct DiskTexts {
  std::string description;
  std::string system_name;
  std::string controller;
  std::string hardware_serial;
};

// Words that a disk keeps for the engine.
struct DiskMarks {
  uint32_t backup = 0;
  uint32_t data = 0;
  uint32_t restored = 0;
  uint8_t flag = 0;
};

// What the last recalculation found room for.
struct CreationFlags {
  bool primary = false;
  bool logical = false;
  bool prefer_logical = false;  // A FAT or NTFS primary exists already, or no primary fits.
};

class stddisk : public smart_op_disk {
 public:
  ~stddisk() override;

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t count) override;
  uint32_t GetOrdinal() const override { return ordinal_; }
  void RegisterBriskRange(uint64_t first_sector, uint64_t count) override;

  da_computer* GetComputer() const { return computer_; }
  // The place in the computer's list, from 1.
  virtual uint32_t GetDiskNum() const;
  bool IsPresent() const { return present_; }
  void SetPresent(bool present) { present_ = present; }

  const std::string& GetModel() const { return model_; }
  // Trims the text and collapses its white space.
  void SetModel(std::string_view text);
  const DiskInterface& GetInterface() const { return interface_; }
  void SetInterface(const DiskInterface& interface);
  // Refuses a size that is not a power of two.
  bool SetSectorSize(uint32_t size);

  virtual bool IsWritable() const { return false; }
  // Writable, on a computer that allows writing.
  bool IsReadWrite() const;
  // Whether the disk has tables and areas of its own that can be imaged.
  virtual bool IsCopied() const { return false; }
  virtual bool IsEasyVolDisk() const { return false; }
  // Whether sector 0 is known to have held a partition table, however much it also looks like the
  // boot sector of a volume that filled the disk, as that of a disk formatted whole and then
  // partitioned: the saved sectors of a disk whose partitions were imaged out of that table.
  virtual bool SectorZeroHeldATable() const { return false; }

  // What the BIOS reported. The records are empty where it has none.
  virtual bool IsBiosExt() const { return true; }
  virtual ConstByteSpan GetExtensionsInfo() const { return {}; }
  virtual ConstByteSpan GetDpte() const { return {}; }
  virtual ConstByteSpan GetFixedDiskTable() const { return {}; }
  // How many of its sectors the 32 bits of a partition entry reach.
  uint32_t TableSectorLimit() const;
  // The last sector that CHS addresses reach.
  virtual uint32_t GetMsdosLimit() const;

  // Null unless the disk is a plain_disk; then the getters below answer 0 and the setters do
  // nothing.
  virtual PartitionTables* Tables() const { return nullptr; }
  table_holder* GetRootTableHolder() const;
  // The type that marks a partitioning other than MBR, or 0; kUndeterminedPartitioning at first.
  uint8_t GetUnsupported() const;
  void SetUnsupported(uint8_t type);
  uint8_t GetLbaFlag() const;
  void SetLbaFlag(uint8_t flag);
  bool IsMbrExt() const;
  void SetMbrExt(bool has_extension);
  bool IsMigrated() const;
  void SetMigrated(bool migrated);
  virtual uint32_t GetNtSignature() const;
  void SetNtSignature(uint32_t signature);
  CreationFlags GetCreationFlags() const;

  // The visible holders, ordered by first sector. On a plain_disk every edit rebuilds the list and
  // its free-space holders, so do not edit while iterating.
  const std::vector<holder*>& Holders() const { return holders_; }
  // Lists a holder that a table owns. It goes behind those with the same first sector.
  void ListHolder(holder& item);
  // Lists a holder that belongs to no table, and owns it.
  holder& AdoptHolder(std::unique_ptr<holder> item);
  void DestroyAdoptedHolder(const holder& item);
  // Empties the list, which destroys the adopted holders.
  void ClearHolders();
  // The first listed holder with the id, or null; 0 finds none. A disk may list tens of thousands.
  holder* ListedHolderWithId(uint32_t id) const;

  // Disk locks are counted. `owner` names the program for a device that cares.
  bool Lock(const std::string& owner);
  void Unlock();
  // These two hold at most one count, however often they are called.
  bool LockOnce(const std::string& owner);
  void UnlockOnce();
  bool IsLocked() const { return lock_count_ != 0; }
  bool IsLockedOnce() const { return locked_once_; }

  // Tells the driver, once, that a partition table has been written.
  ErrorRef FlushSectorZeroNotice();
  void NoteTableWritten() { sector_zero_written_ = true; }

  uint64_t SectorsRead() const { return sectors_read_; }
  uint64_t SectorsWritten() const { return sectors_written_; }

  // Start a window, read until UpdateSpeed answers true, then call it with `stop`.
  void StartSpeedWindow() { speed_.StartWindow(); }
  bool UpdateSpeed(bool stop) { return speed_.Update(stop, sector_size_); }
  // One read for the window: a single attempt and no question, since a bad sector met while
  // timing the disk is no concern of the user's.
  ErrorRef SpeedProbe(uint64_t first_sector, void* buffer, uint64_t count);
  // Bytes a second; SpeedMeter::kUnmeasured at first.
  uint32_t GetSpeed() const { return speed_.speed(); }
  void SetSpeed(uint32_t speed) { speed_.set_speed(speed); }

  BiosNumbering bios;
  DiskTexts texts;
  DiskMarks marks;

 protected:
  explicit stddisk(da_computer* computer);

  virtual bool LockDevice(const std::string& /*owner*/) { return true; }
  virtual void UnlockDevice() {}

 private:
  friend class holder;  // Unlists itself when it is destroyed.

  da_computer* computer_;
  uint32_t ordinal_;
  bool present_ = false;
  std::string model_;
  DiskInterface interface_;
  std::vector<holder*> holders_;
  std::vector<std::unique_ptr<holder>> adopted_holders_;
  mutable std::unordered_map<uint32_t, holder*> id_index_;
  mutable std::optional<uint64_t> id_index_made_at_;  // HolderChanges() when it was made.
  uint32_t lock_count_ = 0;
  bool locked_once_ = false;
  bool sector_zero_written_ = false;
  uint64_t sectors_read_ = 0;
  uint64_t sectors_written_ = 0;
  SpeedMeter speed_;
};

}  // namespace disks
