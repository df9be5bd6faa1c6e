// The name of a pending operation, which tells what it does to its partitions.
#include <algorithm>

#include "engine/core/fs_vocabulary.h"
#include "operations/commit/step_objects.h"
#include "texts/pending_steps.h"

namespace DaProcessor {
namespace {

using resizer::FsType;

// What `hidden` reads of a partition that only the NT family does not show.
constexpr uint32_t kHiddenFromNt = 2;

struct CopyTitles {
  TextId restore_sectors;
  TextId restore;
  TextId copy_sectors;
  TextId copy;
};

// By whether the source, and then the target, is a volume.
constexpr CopyTitles kCopyTitles[2][2] = {
    {{texts::kStepRestorePartitionSectors, texts::kStepRestorePartition,
      texts::kStepCopyPartitionSectors, texts::kStepCopyPartition},
     {texts::kStepRestorePartitionSectorsToVolume, texts::kStepRestorePartitionToVolume,
      texts::kStepCopyPartitionSectorsToVolume, texts::kStepCopyPartitionToVolume}},
    {{texts::kStepRestoreVolumeSectorsToPartition, texts::kStepRestoreVolumeToPartition,
      texts::kStepCopyVolumeSectorsToPartition, texts::kStepCopyVolumeToPartition},
     {texts::kStepRestoreVolumeSectors, texts::kStepRestoreVolume, texts::kStepCopyVolumeSectors,
      texts::kStepCopyVolume}},
};

TextId CopyTitle(const StepObject& source, const StepObject& target) {
  const CopyTitles& titles = kCopyTitles[source.is_volume][target.is_volume];
  const bool by_sectors = target.fs == FsType::kNone;
  if (source.in_archive) return by_sectors ? titles.restore_sectors : titles.restore;
  return by_sectors ? titles.copy_sectors : titles.copy;
}

TextId MergeTitle(const StepObject& one, const StepObject& other, const StepObject& result) {
  const auto result_changes = [&](auto StepObject::*field) {
    return result.*field != one.*field || result.*field != other.*field;
  };
  const auto [first, later_first] = std::minmax(one.first_cylinder, other.first_cylinder);
  const auto [earlier_last, last] = std::minmax(one.last_cylinder, other.last_cylinder);

  if (one.block_bytes != other.block_bytes) return texts::kStepMergeAndRecluster;
  if (result_changes(&StepObject::disk) ||
      (result.first_cylinder != first && result.last_cylinder != last)) {
    return texts::kStepMergeAndMove;
  }
  if (result_changes(&StepObject::fs)) return texts::kStepMergeAndConvert;
  if (result_changes(&StepObject::cylinder_bytes) ||
      result.last_cylinder - result.first_cylinder != last - first ||
      later_first > earlier_last + 1) {
    return texts::kStepMergeAndResize;
  }
  const bool keeps_placement = one.primary != other.primary || result.primary == one.primary;
  return keeps_placement ? texts::kStepMerge : texts::kStepMergeAndConvert;
}

// How a partition's place changes, counted in cylinders so that rounding is no change.
struct PlaceChange {
  PlaceChange(const StepObject& before, const StepObject& after)
      : placement(before.primary != after.primary) {
    // A logical partition cannot begin in the first cylinder.
    const uint32_t lowest = placement ? 1 : 0;
    const uint32_t old_first = std::max(before.first_cylinder, lowest);
    const uint32_t new_first = std::max(after.first_cylinder, lowest);
    resized = before.cylinder_bytes == after.cylinder_bytes
                  ? before.last_cylinder - old_first != after.last_cylinder - new_first
                  : before.size_bytes != after.size_bytes;
    moved = before.disk != after.disk ||
            (old_first != new_first && before.last_cylinder != after.last_cylinder);
  }

  bool placement;  // From primary to logical, or back.
  bool resized = false;
  bool moved = false;
};

TextId ChangeTitle(const StepObject& before, const StepObject& after) {
  const PlaceChange change(before, after);
  const bool has_fs = after.fs != FsType::kNone;
  const bool converted = has_fs && after.fs != before.fs;
  const bool volume = before.is_volume;

  if (change.moved) {
    if (!has_fs) return texts::kStepMoveSectors;
    if (converted) return texts::kStepMoveAndConvert;
    return change.resized ? texts::kStepMoveAndResize : texts::kStepMove;
  }
  if (has_fs && change.resized) {
    return converted || change.placement ? texts::kStepConvertAndResize : texts::kStepResize;
  }
  if (converted || change.placement) {
    return volume ? texts::kStepConvertVolume : texts::kStepConvertPartition;
  }
  if (after.block_bytes == before.block_bytes) {
    return volume ? texts::kStepVolumeParameters : texts::kStepPartitionParameters;
  }
  if (da_is_windows_fs_type(before.fs)) {
    return volume ? texts::kStepVolumeClusterSize : texts::kStepPartitionClusterSize;
  }
  return volume ? texts::kStepVolumeBlockSize : texts::kStepPartitionBlockSize;
}

TextId HidingTitle(uint32_t hidden) {
  if (hidden == kHiddenFromNt) return texts::kStepHideFromNt;
  return hidden ? texts::kStepHide : texts::kStepUnhide;
}

}  // namespace

String StepTitle(const StepObjects& step) {
  const auto& [op_code, parameter, before, after, other] = step;
  const bool volume = before.is_volume;
  switch (op_code) {
    case DaId::active:
      return texts::kStepSetActive;
    case DaId::archive_check:
      return texts::kStepCheckArchive;
    case DaId::context:
      return other ? MergeTitle(before, *other, after) : ChangeTitle(before, after);
    case DaId::copy:
    case DaId::clone:
      return other ? texts::kStepCopyAndMerge : CopyTitle(before, after);
    case DaId::copy_create:
    case DaId::create:
      return texts::kStepCreate;
    case DaId::delete_:
      return texts::kStepDelete;
    case DaId::file_start:
      return texts::kStepRenameFiles;
    case DaId::clear_disk:
      return parameter ? texts::kStepWipeDisk : texts::kStepClearDisk;
    case DaId::copy_disk:
      return before.in_archive ? texts::kStepRestoreDisk : texts::kStepCopyDisk;
    case DaId::copy_mbr:
      return before.in_archive ? texts::kStepRestoreMbr : texts::kStepCopyMbr;
    case DaId::hidden:
      return HidingTitle(after.hidden);
    case DaId::label:
      return volume ? texts::kStepVolumeLabel : texts::kStepPartitionLabel;
    case DaId::lba_flag:
      return after.type ? texts::kStepLbaOn : texts::kStepLbaOff;
    case DaId::letter:
      return volume ? texts::kStepVolumeLetter : texts::kStepPartitionLetter;
    case DaId::split_start:
      return texts::kStepSplit;
    case DaId::type:
      return texts::kStepChangeType;
    case DaId::vol_system_restore:
      return parameter ? texts::kStepSystemRestoreOn : texts::kStepSystemRestoreOff;
    case DaId::wipe:
      return before.type ? texts::kStepWipePartition : texts::kStepWipeFreeSpace;
    case DaId::index:
      return texts::kStepMoveTableEntry;
    case DaId::format:
      return volume ? texts::kStepFormatVolume : texts::kStepFormatPartition;
    case DaId::undelete:
      return texts::kStepUndelete;
    case DaId::backup_close:
      return texts::kStepCloseArchive;
    case DaId::backup_disk:
      return texts::kStepBackUpDisk;
    case DaId::backup_part:
      return volume ? texts::kStepBackUpVolume : texts::kStepBackUpPartition;
    default:
      return {};
  }
}

}  // namespace DaProcessor
