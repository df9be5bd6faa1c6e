/*
 * Reads a partition's values from the engine and draws its state, icon and colour from them. Load
 * runs with the partition selected and fills the fields in groups; later answers come from those
 * fields. Selecting, locking and the check for browsing files still turn to the engine at each
 * call. Names and letters that the plan can change are read twice, without and with the pending
 * operations.
 */
#include "operations/model/partition_impl.h"

#include <tuple>

#include "disks/holders/partition_types.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "imaging/volume/errors.h"
#include "operations/model/object_texts.h"

namespace DaProcessor {
namespace {

using resizer::FsType;

// Values of `sort_numbers`.
constexpr uint32_t kLinuxNumbers = 0;
constexpr uint32_t kFirmwareNumbers = 2;

// What `is_volume` reads.
constexpr uint32_t kNoVolume = 0;
constexpr uint32_t kSystemVolume = 2;

bool Flag(DaId id) { return da_api_get(id) != 0; }

// What GetRelation compares. The id is part of it, but the position and the firmware and Linux
// names are not, so a move alone leaves a partition the same.
auto StateOf(Partition& p) {
  return std::tuple(p.GetId(), p.GetCurrent(), p.GetNumber(), p.GetType(), p.IsPrimary(),
                    p.IsEasyVolume(), p.IsActive(), p.IsHidden(), p.GetLetter(),
                    p.GetMethod2Letter(), p.GetMethod3Letter(), p.CanSetLetter(), p.CanMount(),
                    p.GetPath(), p.GetFileSystem(), p.GetLabel(), p.GetFsError(), p.GetFormatFlag(),
                    p.IsFreeKnown(), p.GetFreeSectors(), p.GetFreeBytes(),
                    p.IsFileSystemUnusable());
}

bool CurrentVolumeIsUnlocked() {
  const uint32_t volume = da_api_get(DaId::is_volume);
  if (volume == kNoVolume) return true;
  return volume == kSystemVolume ? Flag(DaId::os_unlocked) : !Flag(DaId::lock);
}

bool PlanLeavesCurrentVolumeAlone() {
  {
    // Entering the view of the pending operations brings the volumes' change marks up to date.
    const DaScope partition{DaId::id};
    da_api_set(DaId::op_mode, true);
    da_api_set(DaId::op_mode, false);
  }
  // Read after the block, when the marks are up to date and the scope over the id has ended.
  return Flag(DaId::discard_redo);
}

}  // namespace

bool PartitionImpl::Select() {
  da_api_set(DaId::id, id_);
  return true;
}

bool PartitionImpl::IsSelected() { return da_api_get(DaId::id) == id_; }

bool PartitionImpl::IsKeepvault() { return GetType() == disks::partition_type::kKeepvault; }

bool PartitionImpl::IsDamaged() {
  const uint32_t code = GetFsError();
  // These two codes say that the file system is not supported, which is not shown as damage.
  // IsFileSystemUsable still refuses them, as it wants 0.
  return code != 0 && code != uint32_t(resizer::ErrorCode::kUnsupportedFsVersion) &&
         code != uint32_t(resizer::ErrorCode::kUnsupportedFileSystem);
}

bool PartitionImpl::IsFileSystemUsable() {
  // This getter loads the object, which lets the lines below read type_ and fs_error_ directly.
  const FsType fs = GetFileSystem();
  if (fs == FsType::kNone || fs == FsType::kLinuxSwap) return false;
  if (resizer::IsFat(fs) && !da_fs_matches_partition_type(fs, type_)) return false;
  return fs_error_ == 0;
}

bool PartitionImpl::CanBrowseFiles() {
  // The lock checks below read the engine's current volume, so the answer is about this partition
  // only while it is selected.
  if (!IsSelected()) return false;
  // The second check switches the engine's mode, and runs only when the volume is not unlocked.
  if (!CurrentVolumeIsUnlocked() && !PlanLeavesCurrentVolumeAlone()) return false;
  const FsType fs = GetFileSystem();
  const bool has_driver = resizer::IsExt(fs) || resizer::IsFat(fs) || fs == FsType::kNtfs;
  return has_driver && !IsKeepvault();
}

// Leaves the partition selected, since the lock is set on the engine's selection and no Inspection
// restores it.
bool PartitionImpl::LockVolume() { return Select() && da_api_set(DaId::lock, true); }

TreeRelation PartitionImpl::GetRelation(CompareTree* other) {
  const AutoRef<Partition> partition = Query<Partition>(other);
  const bool same = partition && StateOf(*partition) == StateOf(*this);
  return same ? TreeRelation::kSame : TreeRelation::kUnrelated;
}

int PartitionImpl::GetIcon(int mode) {
  if (mode == kIconModeState) return IsDamaged() ? kIconError : kIconNone;
  if (IsKeepvault()) return kIconKeepvault;
  // An easy volume is not primary either and takes the logical icons. Among primary partitions
  // hidden wins over active.
  if (!IsPrimary()) return hidden_ ? kIconHiddenLogical : kIconLogical;
  if (hidden_) return kIconHiddenPrimary;
  return active_ ? kIconActivePrimary : kIconPrimary;
}

int PartitionImpl::GetColor() {
  // Has to come first: IsPrimary is false for an easy volume, which would get the logical colour.
  if (IsEasyVolume()) return kColorVolume;
  return IsPrimary() ? kColorPrimary : kColorLogical;
}

void PartitionImpl::Load() {
  // The base goes first, because LoadTableEntry may replace the inherited sector_count_.
  DiskSpaceImpl::Load();
  LoadTableEntry();
  LoadFileSystem();
  LoadNames();
}

void PartitionImpl::LoadTableEntry() {
  exists_ = Flag(DaId::holder);
  place_ = {da_api_get(DaId::cur_disk), da_api_get(DaId::begin)};
  // The partition that a context is planning is shown with its table sectors.
  if (Flag(DaId::is_context_filled) && (Flag(DaId::is_context) || !exists_)) {
    place_.begin = da_api_get(DaId::full_begin);
    sector_count_ = da_api_get(DaId::full_size);
  }
  // A partition that meets neither condition keeps the primary placement that the field starts
  // with.
  if (Flag(DaId::easy_vol_disk)) {
    placement_ = HolderType::kEasyVolume;
  } else if (!Flag(DaId::primary)) {
    placement_ = HolderType::kLogicalPartition;
  }
  current_ = da_api_get(DaId::current);
  number_ = da_api_get(DaId::number);
  type_ = da_api_get(DaId::type).As<uint8_t>();
  active_ = Flag(DaId::active);
  hidden_ = Flag(DaId::hidden);
}

void PartitionImpl::LoadFileSystem() {
  fs_ = da_api_get(DaId::fs).As<FsType>();
  fat_bits_ = da_api_get(DaId::fat_type);
  label_ = GetVolumeLabel();
  fs_error_ = da_api_get(DaId::fs_error);
  unusable_fs_ = Flag(DaId::unusable_fs);
  format_ = Flag(DaId::format);
  can_mount_ = Flag(DaId::can_mount);
  free_known_ = Flag(DaId::is_free_known);
  free_sectors_ = da_api_get(DaId::free);
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. Halves of 1 and 5
  // give 4294967301.
  bytes_in_files_ = uint64_t{da_api_get(DaId::useful_high)} << 32 | da_api_get(DaId::useful);
}

// The caller's Inspection puts the settings back.
template <class Read>
auto PartitionImpl::ReadChange(DaId setting, uint32_t method, Read read)
    -> Change<decltype(read())> {
  da_api_set(setting, method);
  da_api_set(DaId::original, true);
  auto before = read();
  da_api_set(DaId::original, false);
  // Braces evaluate from left to right, and `original` is already off, so this second read
  // includes the pending operations.
  return {std::move(before), read()};
}

void PartitionImpl::LoadNames() {
  // Read before the ReadChange calls below, which leave sort_letters at another method.
  letter_ = GetDriveLetter();
  can_set_letter_ = Flag(DaId::can_set_letter);
  path_ = da_api_get(DaId::path).Text();
  volume_system_name_ = da_api_get(DaId::vol_sysname).Text();
  firmware_name_ = ReadChange(DaId::sort_numbers, kFirmwareNumbers,
                              [] { return ObjectName(NameStyle::kFirmware); });
  linux_name_ =
      ReadChange(DaId::sort_numbers, kLinuxNumbers, [] { return ObjectName(NameStyle::kLinux); });
  method2_letter_ = ReadChange(DaId::sort_letters, 2, [] { return GetDriveLetter(); });
  method3_letter_ = ReadChange(DaId::sort_letters, 3, [] { return GetDriveLetter(); });
}

}  // namespace DaProcessor
