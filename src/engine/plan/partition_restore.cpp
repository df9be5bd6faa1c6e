/*
 * Plans the restore of one partition by filling in a copy context in the engine and asking whether
 * it is complete. FindFit tries combinations of file system and partition kind as trials, and
 * PlanOnto then repeats the one that worked as a marked operation. The later steps select the
 * planned copy by its new id and, except for the letter, try a change before they record it.
 * ReadPlanned brings item_ into line with what the engine made of the request. Since each step
 * builds on new_id, PlanOnto must have succeeded first.
 */
#include "engine/plan/partition_restore.h"

#include <algorithm>

#include "engine/core/fs_vocabulary.h"
#include "engine/plan/marks.h"
#include "framework/text/format_message.h"
#include "imaging/volume/errors.h"
#include "runtime/base/scope_exit.h"
#include "texts/restore_plan.h"

namespace plan {
namespace {

using resizer::FsType;

constexpr uint32_t kDefaultBlockSize = 0;

bool Flag(DaId id) { return da_api_get(id).As<bool>(); }

// Anything outside C to Z counts as no letter, so 'B' gives 0 and 'D' stays 'D'.
char DriveLetter() {
  const char letter = da_api_get(DaId::letter).As<char>();
  return letter >= 'C' && letter <= 'Z' ? letter : 0;
}

// The engine would silently bring a size within its limits.
bool IsCompleteAt(uint32_t size) {
  // Reads the context that the caller has open. A size of 0 leaves the size to the engine, so
  // completeness alone decides. Otherwise the size may fall short of the minimum by less than one
  // cylinder: with cylinders of 100 sectors and a minimum of 500, 401 passes and 400 does not. The
  // sum is formed in 64 bits and cannot wrap.
  if (!Flag(DaId::is_context_filled)) return false;
  if (size == 0) return true;
  const uint64_t cylinder = DiskFacts::Of(da_api_get(DaId::disk)).CylinderSize();
  return size <= da_api_get(DaId::maximum).Number() &&
         size + cylinder > da_api_get(DaId::minimum).Number();
}

// The file systems to try, best first: FAT32 may fit a small place as FAT16.
std::vector<FsType> Fallbacks(FsType requested) {
  // Each list ends with kNone, the copy sector for sector, as the last resort.
  if (requested == FsType::kNone) return {requested};
  if (requested == FsType::kFat32) return {requested, FsType::kFat16, FsType::kNone};
  return {requested, FsType::kNone};
}

// Callers still hold their Trial here, so closing the rejected context leaves nothing in the
// history, and the next step does not start from its values.
Verdict RefuseTrial(Processor::String message) {
  da_api_set(DaId::flush);
  return Verdict::Refused(std::move(message));
}

}  // namespace

// Everything here runs as a trial, so a source that is only looked at adds no operation.
std::optional<PartitionRestore> PartitionRestore::Begin(uint32_t source_id, Resize resize) {
  const Trial trial;
  da_api_set(DaId::flush);
  da_api_set(DaId::id, source_id);
  if (!Flag(DaId::is_partition) || !da_api_set(DaId::lock, true)) return std::nullopt;

  PartitionRestore restore;
  RestoreItem& item = restore.item_;
  item.source_disk = da_api_get(DaId::cur_disk);
  item.source_id = source_id;
  restore.whole_disk_volume_ = Flag(DaId::easy_vol_disk);
  item.fs = da_api_get(DaId::fs).As<FsType>();
  restore.sector_copy_ = item.fs == FsType::kNone || da_api_get(DaId::fs_error) != 0;
  item.letter = DriveLetter();
  item.primary = Flag(DaId::primary);
  // The engine counts from one and the index from zero: a current of 1 becomes index 0.
  if (item.primary) item.index = da_api_get(DaId::current).Number() - 1;

  // This copy is opened only to learn which file system the engine would give it, and is closed
  // again at once.
  da_api_set(DaId::copy);
  restore.requested_fs_ = da_api_get(DaId::desired_fs).As<FsType>();
  da_api_set(DaId::flush);
  restore.resize_is_settled_ = item.fs == FsType::kNone || restore.requested_fs_ != FsType::kNone;
  // The check runs only if a resize is wanted and the engine has not already settled the matter.
  // With Resize::kNo the question stays open, and resize_is_settled() returns false.
  if (resize != Resize::kNo && !restore.resize_is_settled_ && !restore.CheckSource()) {
    return std::nullopt;
  }
  return restore;
}

// False when the user cancelled.
bool PartitionRestore::CheckSource() {
  // A failed check is no failure of the restore: the partition falls back to a sector copy and
  // resizing is settled. Only a cancelled check makes this return false, on which Begin gives up.
  // After a check that passes, the copy asks for the source's own file system and may thus be
  // resized.
  da_api_set(DaId::id, item_.source_id);
  da_api_set(DaId::check);
  if (da_api_error() == DaError::kNone) {
    requested_fs_ = item_.fs;
    return true;
  }
  resize_is_settled_ = true;
  sector_copy_ = true;
  return da_api_get(DaId::resizer_error) != resizer::ErrorCode::kCanceled;
}

bool PartitionRestore::OffersFileSystemChoice() const {
  int compatible = 0;
  for (uint32_t type = 0; type < resizer::kFsTypeCount; ++type) {
    compatible += da_fs_types_compatible(item_.fs, static_cast<FsType>(type));
  }
  // A single compatible type would leave nothing to choose.
  return compatible > 1;
}

std::vector<Extent> PartitionRestore::AvailableTargets(std::span<const uint32_t> taken) const {
  std::vector<Extent> targets;
  for (const uint32_t disk : LocalDisks()) {
    for (const Extent& extent : ExtentsOf(disk)) {
      if (!extent.IsTable() && FitOf(extent, taken) == PlaceFit::kFits) targets.push_back(extent);
    }
  }
  // The stable form keeps the order of disks, and of places on each disk, within both groups.
  std::ranges::stable_partition(targets, &Extent::IsPartition);
  return targets;
}

// The disk is tested here as well as in FindFit, because FindFit gives up on such a disk without
// filling in a refusal, and the reason would be reported as kNoRoom.
PlaceFit PartitionRestore::FitOf(const Extent& target, std::span<const uint32_t> taken) const {
  if (target.IsPartition() && std::ranges::count(taken, target.name.id) != 0) {
    return PlaceFit::kTaken;
  }
  if (!DiskFacts::Of(target.disk).writable) return PlaceFit::kReadOnly;
  if (DiskFacts::Of(target.disk).tables_unread) return PlaceFit::kTablesUnread;
  DaError refusal = DaError::kNone;
  if (FindFit(target, 0, &refusal)) return PlaceFit::kFits;
  if (refusal == DaError::kNoTableSlot) return PlaceFit::kNoTableSlot;
  // This also catches the case in which the engine refused without naming an error and refusal is
  // still kNone.
  if (refusal != DaError::kDoesNotFit) return PlaceFit::kNoRoom;
  if (sector_copy_) return PlaceFit::kSectorCopy;
  return requested_fs_ == FsType::kNone ? PlaceFit::kNoResize : PlaceFit::kTooSmall;
}

bool PartitionRestore::Fits(const Extent& target, uint32_t size) const {
  return FindFit(target, size).has_value();
}

// FindFit has closed its own context by the time it returns, so the copy is opened once more with
// the combination it found, and the limit is read from that.
std::optional<uint32_t> PartitionRestore::LargestSizeAt(const Extent& target) const {
  const std::optional<Fit> fit = FindFit(target, 0);
  if (!fit) return std::nullopt;
  const KeptSelection kept;
  const Trial trial;
  const ScopeExit close_trial([] { da_api_set(DaId::flush); });
  OpenCopy(target, 0);
  da_api_set(DaId::fs, fit->fs);
  da_api_set(DaId::primary, fit->primary);
  if (!Flag(DaId::is_context_filled)) return std::nullopt;
  return static_cast<uint32_t>(da_api_get(DaId::maximum).Number());
}

// ExtentsOf sorts by position, so this is the free space nearest the start of the disk that
// passes.
std::optional<Extent> PartitionRestore::FirstFreeSpace(uint32_t disk, uint32_t size) const {
  for (const Extent& extent : ExtentsOf(disk)) {
    if (extent.IsFree() && Fits(extent, size)) return extent;
  }
  return std::nullopt;
}

// Leaves the context open for the caller to complete, and records or not as the caller's mode
// says. Free space has no id to aim at, so it is named by disk and first sector.
void PartitionRestore::OpenCopy(const Extent& target, uint32_t size) const {
  da_api_set(DaId::id, item_.source_id);
  da_api_set(DaId::copy);
  if (target.IsPartition()) {
    da_api_set(DaId::target, target.name.id);
  } else {
    da_api_set(DaId::disk, target.disk);
    da_api_set(DaId::begin, target.begin);
  }
  if (size != 0) da_api_set(DaId::size, size);
}

std::optional<PartitionRestore::Fit> PartitionRestore::FindFit(const Extent& target, uint32_t size,
                                                               DaError* refusal) const {
  const DiskFacts facts = DiskFacts::Of(target.disk);
  if (!facts.writable || facts.tables_unread) return std::nullopt;
  const KeptSelection kept;
  const Trial trial;
  // Declared after kept and trial, and so run before either ends: the context is closed while
  // still a trial, and only then does the caller's selection return.
  const ScopeExit close_trial([] { da_api_set(DaId::flush); });
  OpenCopy(target, size);
  // Onto free room, a volume that had a disk to itself takes a primary partition first, as an
  // ordinary partition of the first table does.
  const bool primary_at_first =
      Flag(DaId::primary) || (whole_disk_volume_ && !target.IsPartition());
  // The file system outranks the kind of partition. A FAT32 request that starts with primary tries
  // FAT32 primary, FAT32 logical, FAT16 primary, FAT16 logical, and then the two sector copies.
  for (const FsType fs : Fallbacks(requested_fs_)) {
    da_api_set(DaId::fs, fs);
    for (const bool primary : {primary_at_first, !primary_at_first}) {
      da_api_set(DaId::primary, primary);
      // Read before the next property resets it. Where one kind of partition has no slot and the
      // other is too large, the size is what stops it.
      const DaError error = da_api_error();
      if (IsCompleteAt(size)) return Fit{fs, primary};
      // Once kDoesNotFit is noted it stays; any other error gives way to a later one. A refusal
      // may be noted even though a later combination fits, so callers must look at the result
      // first.
      if (refusal && error != DaError::kNone && *refusal != DaError::kDoesNotFit) *refusal = error;
    }
  }
  return std::nullopt;
}

// The refusals and the question come before anything is locked or recorded, so a user who declines
// leaves the engine's history as it was.
Verdict PartitionRestore::PlanOnto(const Extent& target, const ArchiveLocation& archive,
                                   const Confirm& confirm, uint32_t size) {
  if (archive.IsIn(target)) return Verdict::Refused(texts::kArchiveInTargetPartition);
  if (target.IsKeepvault() && !confirm(texts::kAskOverwriteKeepvault)) return Verdict::Refused();
  const std::optional<Fit> fit = FindFit(target, size);
  if (!fit) return size == 0 ? Verdict::Refused() : Verdict::Refused(texts::kCannotChangeSize);
  if (target.IsPartition()) {
    // Locked as a trial, so that undoing the restore does not touch the lock; UndoTarget releases
    // it separately.
    const Trial trial;
    da_api_set(DaId::holder, target.name);
    if (!da_api_set(DaId::lock, true)) return Verdict::Refused();
  }

  // Lives to the end of the function, so all that follows belongs to one operation, which a
  // refusal below must take back.
  const MarkedOperation operation(RestoreMark());
  da_api_set(DaId::flush);
  OpenCopy(target, size);
  da_api_set(DaId::fs, fit->fs);
  da_api_set(DaId::primary, fit->primary);
  if (fit->primary && item_.index) da_api_set(DaId::index, *item_.index);
  if (!Flag(DaId::is_context_filled)) {
    UndoRestoreStep();
    return Verdict::Refused();
  }

  item_.target_id = target.IsPartition() ? target.name.id : 0;
  ReadPlanned();
  item_.may_be_active = item_.active;
  // Whether a logical partition could be active shows only while it is primary, so it is switched
  // over, asked and switched back. ReadPlanned has to run before this, or item_ could pick up the
  // passing state.
  if (!item_.primary && !item_.type_locked) {
    da_api_set(DaId::primary, true);
    item_.may_be_active = Flag(DaId::active);
    da_api_set(DaId::primary, false);
  }
  return Verdict::Accepted();
}

// The ids go back to 0, which marks the item as having no target. Both the selection and the
// unlocking are trials, so they add no operation of their own.
void PartitionRestore::UndoTarget() {
  UndoRestoreStep();
  const Trial trial;
  if (item_.target_id != 0) {
    da_api_set(DaId::id, item_.target_id);
    da_api_set(DaId::lock, false);
  }
  item_.target_id = 0;
  item_.new_id = 0;
}

void PartitionRestore::SelectPlanned() const { da_api_set(DaId::id, item_.new_id); }

// Reads the current selection, so the planned copy must still be selected. The letter is not among
// the values, and ApplyLetter updates it itself.
void PartitionRestore::ReadPlanned() {
  item_.new_id = da_api_get(DaId::id);
  item_.new_begin = da_api_get(DaId::begin);
  item_.new_size = da_api_get(DaId::size);
  item_.fs = da_api_get(DaId::desired_fs).As<FsType>();
  item_.primary = Flag(DaId::primary);
  item_.active = Flag(DaId::active);
  item_.type_locked = Flag(DaId::is_primary_locked);
}

Verdict PartitionRestore::ApplyType(PartitionRole role) {
  // Where the place allows one kind only, the role is overruled: asking for kActive in a purely
  // logical place leaves the partition logical, and the active flag is then not set below.
  // Elsewhere kActive implies primary.
  const bool primary = item_.type_locked ? item_.primary : role != PartitionRole::kLogical;
  const Trial trial;
  SelectPlanned();
  da_api_set(DaId::primary, primary);
  if (!Flag(DaId::is_context_filled)) {
    return RefuseTrial(Processor::format_message(
        texts::kCannotChangeType, primary ? texts::kPrimaryType : texts::kLogicalType));
  }

  // Opened inside the trial, it turns recording on for the rest of the function. A refusal has
  // returned before this point, so there is no operation to undo.
  const MarkedOperation operation(RestoreMark());
  da_api_set(DaId::primary, primary);
  if (primary && item_.index) da_api_set(DaId::index, *item_.index);
  if (primary && role == PartitionRole::kActive) da_api_set(DaId::active);
  ReadPlanned();
  return Verdict::Accepted();
}

Verdict PartitionRestore::ApplyFileSystem(FsType fs, const Processor::String& name) {
  // Shared by the trial and the recorded step, so that what is planned is exactly what was tried.
  const auto choose = [&] {
    da_api_set(DaId::fs, fs);
    da_api_set(DaId::block, kDefaultBlockSize);
  };
  const Trial trial;
  SelectPlanned();
  choose();
  if (!Flag(DaId::is_context_filled)) {
    return RefuseTrial(Processor::format_message(texts::kCannotChangeFileSystem, name));
  }

  const MarkedOperation operation(RestoreMark());
  choose();
  ReadPlanned();
  return Verdict::Accepted();
}

Verdict PartitionRestore::ApplySize(uint32_t begin, uint32_t size) {
  const Trial trial;
  SelectPlanned();
  // With store_resizes on, the new place and size are held back while they are tried. They are
  // carried out by flush_resizes, inside the marked operation.
  da_api_set(DaId::store_resizes, true);
  da_api_set(DaId::begin, begin);
  da_api_set(DaId::size, size);
  if (!Flag(DaId::is_context_filled)) {
    da_api_set(DaId::store_resizes, false);
    return RefuseTrial(texts::kCannotChangeSize);
  }

  const MarkedOperation operation(RestoreMark());
  da_api_set(DaId::flush);
  da_api_set(DaId::flush_resizes);
  // Asked a second time because carrying out the resize can fail where the trial passed; by now
  // there is an operation to take back.
  if (!Flag(DaId::is_context_filled)) {
    UndoRestoreStep();
    return Verdict::Refused(texts::kCannotChangeSize);
  }
  ReadPlanned();
  return Verdict::Accepted();
}

void PartitionRestore::ApplyLetter(char letter) {
  const MarkedOperation operation(RestoreMark());
  da_api_set(DaId::flush);
  SelectPlanned();
  da_api_set(DaId::letter, letter);
  // Read back instead of copied from the argument, so item_ shows the letter that the engine
  // holds.
  item_.letter = DriveLetter();
}

void UndoRestoreStep() {
  // The engine's selected computer is put back afterwards. Unlike undoToMark, this looks for no
  // particular mark, so the last operation must be the step that is meant.
  const DaScope computer{DaId::computer};
  da_api_set(DaId::store_resizes, false);
  da_api_undo_redo();
}

}  // namespace plan
