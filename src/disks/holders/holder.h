// A holder stands for one region of a disk. The base class is free space; partitions, table sectors
// and volumes without an entry derive from it. The engine does all its work on holders.
//
// An edit with `write_through` reaches the disk before it returns, and answers false when it did
// not. Without it, only the model changes.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "disks/holders/vol_handler.h"

namespace disks {

class stddisk;
class table_holder;
struct TableEntry;

// A partition has a letter in each of eight schemes, which tell what various operating systems
// would call it. Any higher scheme asks for the letter that is shown to the user.
inline constexpr uint32_t kLetterSchemes = 8;
inline constexpr uint32_t kShownLetterScheme = 8;
inline constexpr char kNoLetter = 0x7F;
constexpr bool IsDriveLetter(char letter) { return letter >= 'C' && letter <= 'Z'; }

enum class LetterFlag : uint32_t {
  kNone = 0,
  kChsChecked = 1,
  kMayBeBeyondChs = 2,
};
STELVARIN_FLAGS(LetterFlag);

// Scheme 0 numbers primaries by their entry and logicals from 5; schemes 1 and 2 count the
// partitions that two families of systems can see.
inline constexpr uint32_t kNumberSchemes = 3;
inline constexpr uint32_t kFirstLogicalNumber = 5;
inline constexpr uint32_t kNoNumber = 0xFFFF;

enum class StructError : uint32_t {
  kNone = 0,
  kOverlap = 1,
  kReadFailed = 2,
  kNoSignature = 4,
  kWriteFailed = 8,
  kUnusableEntry = 0x10,  // The table has an entry that the reader gave no holder (EntryFault).
  kLostTable = 0x20,      // Of a table without its signature: a table was there (see table_io).
};
STELVARIN_FLAGS(StructError);

// Counts the changes to the disks' lists and to holders' ids, so that an index over them can tell
// that it is stale.
uint64_t HolderChanges();
void NoteHolderChange();

// How an entry is hidden on the disk. In memory it always has its real type.
enum class EntryHiding : uint32_t {
  kVisible = 0,
  kByType = 1,
  kBlanked = 2,
};

// A hidden holder stays in the tree but leaves the disk's list: its sectors count as free.
enum class HideState : uint32_t {
  kVisible = 0,
  kWithItsContents = 1,  // A table that holds nothing visible.
  kOnRequest = 2,
};

// What the engine knows about a partition's file system.
class user_holder_data {
 public:
  virtual ~user_holder_data() = default;

  virtual std::unique_ptr<user_holder_data> Clone() const = 0;
  // Called before the holder is locked.
  virtual void OnLock() {}
  // 4, 8 or 16 bytes; empty for a file system without a serial number.
  virtual Bytes SerialNumber() const { return {}; }
  virtual bool IsFat12() const { return false; }
};

// Carries a partition's identity from its removal to its creation in another place.
struct SavedPartition {
  uint32_t id = 0;
  uint32_t restored = 0;
  VolumeRef volume;
  // These two are the caller's to fill.
  char letter = 0;
  bool keep_silent = false;  // The volume is neither dismounted nor bound again.
};

struct RemoveOptions {
  bool write_through = false;
  bool release_volume = false;      // Dismount the volume even without write_through.
  SavedPartition* saved = nullptr;  // Receives id, restored and volume.
  bool keep = false;                // Forget a loader inside the partition, in memory only.
};

class holder {
 public:
  holder(stddisk* disk, uint32_t begin, uint32_t size, uint8_t index = 0,
         table_holder* parent = nullptr);
  holder(const holder&) = delete;
  holder& operator=(const holder&) = delete;
  virtual ~holder();

  uint32_t Begin() const { return begin_; }
  uint32_t Size() const { return size_; }
  // The sector behind the last one.
  uint64_t End() const { return uint64_t{begin_} + size_; }
  bool Overlaps(uint64_t first_sector, uint64_t count) const;
  // The disk whose list shows the holder, and that disk's computer. Both may be null.
  stddisk* OwnerDisk() const { return disk_; }
  da_computer* Computer() const;
  // The device on which Begin counts.
  virtual Fdisk::SimpleDisk* Disk() const;
  // A new device over the holder's contents, for a holder that has no Disk.
  virtual std::unique_ptr<Fdisk::SimpleDisk> ArchiveItem() const { return nullptr; }

  virtual bool IsFree() const { return true; }
  virtual bool IsPartition() const { return false; }
  virtual bool IsTable() const { return false; }
  virtual bool IsEasyVolume() const { return false; }
  virtual bool IsTypePresent() const { return false; }
  bool IsMbr() const { return IsTable() && !parent_; }

  // The entry that describes the holder. The MBR, free space and easy volumes have none.
  table_holder* Parent() const { return parent_; }
  uint8_t Index() const { return index_; }
  TableEntry* Entry() const;
  // The MBR answers the disk's LBA flag.
  virtual uint8_t Type() const;
  virtual bool IsPrimary() const;
  virtual bool Active() const;
  virtual EntryHiding Hidden() const;

  // Created partitions have even ids, discovered ones odd ids, other holders 0.
  virtual uint32_t Id() const { return 0; }
  virtual void SetId(uint32_t /*id*/) {}
  virtual uint32_t Number(uint32_t /*scheme*/) const { return 0; }
  virtual uint32_t Restored() const { return 0; }
  virtual void SetRestored(uint32_t /*source_id*/) {}
  // A backup visits the preferred holders of a disk first.
  virtual bool Preferred() const { return false; }
  virtual std::span<const VolumeLocation> Locations() const { return {}; }
  virtual std::optional<VolumeGuid> LdmVolGuid() const { return std::nullopt; }
  virtual std::u16string VolSysname() const;
  virtual user_holder_data* UserData() const { return nullptr; }
  virtual void SetUserData(std::unique_ptr<user_holder_data> /*data*/) {}
  virtual std::unique_ptr<user_holder_data> TakeUserData() { return nullptr; }

  virtual char Letter(uint32_t /*scheme*/) const { return ' '; }
  virtual LetterFlag LetterFlags(uint32_t /*scheme*/) const { return LetterFlag::kNone; }
  // The letter under which the volume is presented.
  virtual char AssignedLetter() const { return 0; }
  virtual void SetAssignedLetter(char /*letter*/) {}
  // The same, but an undo does not take it back from an easy volume.
  virtual void ChangeAssignedLetter(char letter) { SetAssignedLetter(letter); }
  // Assigns the letter and recalculates; with `apply` the volume is mounted under it.
  virtual void ChangeLetter(char /*letter*/, bool /*apply*/) {}
  // Unless 0, it is shown in place of the assigned letter.
  virtual char ForcedLetter() const { return 0; }
  virtual void SetForcedLetter(char /*letter*/) {}
  // Only the partitions of an archive are mounted this way.
  virtual char MountLetter() const { return 0; }
  virtual void SetMountLetter(char /*letter*/) {}

  const VolumeRef& Volume() const { return volume_; }
  uint32_t VolumeNumber() const { return volume_ ? volume_->GetBriskApiNumber() : 0; }
  // Takes the volume as it is, and tells it whose it is.
  void SetVolume(VolumeRef volume);
  // Without a `volume` the computer makes one. With `bind` it is put on the holder's sectors.
  virtual void AttachVolume(bool /*bind*/, VolumeRef /*volume*/, char /*letter*/) {}
  // A holder without a volume counts as locked for writing.
  LockBits LockState() const { return volume_ ? volume_->lock.state : LockBits::kWrite; }

  // Takes a partition out of its table and destroys the holder, even when the write fails.
  virtual bool Remove(const RemoveOptions& /*options*/) { return false; }
  // Makes a primary partition the only active one. Other holders stay as they are.
  virtual bool SetActive(bool /*write_through*/) { return true; }
  virtual void SetHideState(bool /*hide*/) {}
  // Accepts a table that has no signature, or was not read, as an empty one.
  void Repair();
  virtual void MarkValid() {}

  StructError errors = StructError::kNone;
  HideState hide_state = HideState::kVisible;
  uint32_t sequence = 0;  // The place in the chain at the last recalculation.
  // For the engine.
  uint32_t backup_part = 0;
  uint8_t flag = 0;

 protected:
  uint32_t begin_;
  uint32_t size_;

 private:
  friend class stddisk;       // Keeps listed_on_.
  friend class table_holder;  // Keeps index_ and parent_.

  // Takes holders off their disks' lists with one pass over each list.
  static void UnlistTogether(std::span<holder* const> items);

  stddisk* disk_;
  uint8_t index_;
  table_holder* parent_;
  stddisk* listed_on_ = nullptr;
  VolumeRef volume_;
};

}  // namespace disks
