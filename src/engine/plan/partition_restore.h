// Plans the restore of one partition from an opened archive, in the steps in which a user decides:
//
//   auto restore = PartitionRestore::Begin(source, Resize::kProportional);
//   restore->AvailableTargets();
//   restore->PlanOnto(target, archive, ask);
//   restore->ApplyType(...); ApplyFileSystem, ApplySize and ApplyLetter, each if wanted
//
// From PlanOnto on, each step that is accepted adds exactly one marked operation, and one that is
// refused adds none. UndoRestoreStep takes the last one back.
#pragma once

#include <optional>
#include <span>

#include "engine/plan/disk_restore.h"

namespace plan {

// The partition as it is planned to be.
struct RestoreItem {
  uint32_t source_disk = 0;
  uint32_t source_id = 0;
  uint32_t target_id = 0;  // The partition that is overwritten; 0 for free space.
  uint32_t new_id = 0;     // 0 until a target is chosen.
  uint32_t new_begin = 0;
  uint32_t new_size = 0;
  resizer::FsType fs = resizer::FsType::kNone;  // None copies sector for sector.
  char letter = 0;                              // 'C' to 'Z', or 0.
  bool primary = false;
  bool active = false;
  bool type_locked = false;  // Its place takes only a primary, or only a logical partition.
  bool may_be_active = false;
  std::optional<uint32_t> index;  // Of a source that is primary, in its table.
};

enum class PartitionRole { kPrimary, kLogical, kActive };

// Whether a place takes the partition, and if not, why not.
enum class PlaceFit {
  kFits,
  kReadOnly,
  kTablesUnread,  // The disk's partition table could not be read.
  kTaken,         // An earlier restore of this plan goes there.
  kSectorCopy,    // Smaller than a partition imaged sector by sector, which cannot shrink.
  kNoResize,      // Smaller than the partition, which keeps its size.
  kTooSmall,      // Smaller than the partition even shrunk.
  kNoTableSlot,   // The partition table takes neither a primary nor a logical partition there.
  kNoRoom,        // Refused for another reason.
};

class PartitionRestore {
 public:
  // A partition that was imaged sector by sector is resized only if `resize` asks for it and its
  // file system passes a check. Nothing when the source cannot be locked, or the user cancels.
  static std::optional<PartitionRestore> Begin(uint32_t source_id, Resize resize);

  const RestoreItem& item() const { return item_; }
  // Whether the user has no say in resizing: it needs no check, or cannot be done.
  bool resize_is_settled() const { return resize_is_settled_; }
  // Whether it keeps its own size, copied sector by sector: it has no file system that this program
  // resizes, or one that fails its check.
  bool keeps_own_size() const { return sector_copy_; }
  bool OffersFileSystemChoice() const;

  // The local partitions and then the free spaces that can take it. `taken` are the `new_id`s of
  // the restores that were planned before this one.
  std::vector<Extent> AvailableTargets(std::span<const uint32_t> taken = {}) const;
  // Why `target` cannot take it, or kFits; `taken` as for AvailableTargets.
  PlaceFit FitOf(const Extent& target, std::span<const uint32_t> taken = {}) const;
  // A size of 0 fills the target as far as the file system allows.
  bool Fits(const Extent& target, uint32_t size = 0) const;
  // The largest size that it can take at `target`, on whole cylinders as the engine places it;
  // nothing where it does not fit there at all.
  std::optional<uint32_t> LargestSizeAt(const Extent& target) const;
  std::optional<Extent> FirstFreeSpace(uint32_t disk, uint32_t size = 0) const;

  Verdict PlanOnto(const Extent& target, const ArchiveLocation& archive, const Confirm& confirm,
                   uint32_t size = 0);
  // Takes back PlanOnto, which must be the last operation, and unlocks the target.
  void UndoTarget();

  Verdict ApplyType(PartitionRole role);
  // `name` is what a refusal calls the file system.
  Verdict ApplyFileSystem(resizer::FsType fs, const Processor::String& name);
  // As `full_begin` and `full_size`. Planned as a resize that follows the copy.
  Verdict ApplySize(uint32_t begin, uint32_t size);
  // 0 for no letter.
  void ApplyLetter(char letter);

 private:
  // What makes the copy fit a target.
  struct Fit {
    resizer::FsType fs;
    bool primary;
  };

  bool CheckSource();
  void OpenCopy(const Extent& target, uint32_t size) const;
  // `refusal`, where given, receives the engine's reason when nothing fits.
  std::optional<Fit> FindFit(const Extent& target, uint32_t size, DaError* refusal = nullptr) const;
  void SelectPlanned() const;
  void ReadPlanned();

  RestoreItem item_;
  resizer::FsType requested_fs_ = resizer::FsType::kNone;
  // It has no file system that this program resizes, or one that fails its check.
  bool sector_copy_ = false;
  bool resize_is_settled_ = false;
  // A volume that filled its disk alone, with no table: a partition of no kind until restored.
  bool whole_disk_volume_ = false;
};

// Takes back the last marked operation, and forgets the sizes that were being tried.
void UndoRestoreStep();

}  // namespace plan
