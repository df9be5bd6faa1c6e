#include "operations/model/disk_impl.h"

#include "disks/holders/partition_types.h"
#include "engine/core/da_api.h"
#include "framework/text/format_message.h"
#include "operations/model/object_texts.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "runtime/base/code_page.h"
#include "texts/disk_model.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

HolderType CurrentDiskType() {
  if (da_api_get(DaId::easy_vol_disk)) return HolderType::kEasyVolumeDisk;
  switch (da_api_get(DaId::disk_unsup)) {
    case disks::partition_type::kUnused:
      return HolderType::kDisk;
    case disks::partition_type::kDynamicDisk:
      return HolderType::kDynamicDisk;
    case disks::partition_type::kGpt:
      return HolderType::kGptDisk;
    default:
      return HolderType::kUnsupportedDisk;
  }
}

// Leaves no holder selected.
String CurrentDiskLetters() {
  std::set<char> letters;
  da_api_set(DaId::holder, 0);
  while (NextHolder(DaId::next_disk)) {
    if (const char letter = GetDriveLetter()) letters.insert(letter);
  }
  String text;
  for (const char letter : letters) {
    if (!text.isEmpty()) text += String(", ");
    text.append(static_cast<char16_t>(letter)).append(u':');
  }
  return text;
}

}  // namespace

bool DiskImpl::Select() {
  da_api_set(DaId::computer, computer_);
  if (point_ != kDaNoPoint) da_api_set(DaId::archive_pit_cur, point_);
  da_api_set(DaId::cur_disk, disk_);
  da_api_set(DaId::holder, 0);
  return true;
}

bool DiskImpl::IsSelected() {
  return da_api_get(DaId::computer) == computer_ && da_api_get(DaId::cur_disk) == disk_ &&
         (point_ == kDaNoPoint || da_api_get(DaId::archive_pit_cur) == point_);
}

bool DiskImpl::Lock() { return Select() && da_api_set(DaId::disk_lock, true); }

bool DiskImpl::LockPartitionStructure() {
  return Select() && da_api_set(DaId::lock_part_struc, true);
}

bool DiskImpl::UnlockPartitionStructure() {
  return Select() && da_api_set(DaId::lock_part_struc, false);
}

bool DiskImpl::FindInterior(uint32_t sector) {
  return Select() && da_api_set(DaId::find_interior, sector);
}

TreeRelation DiskImpl::GetRelation(CompareTree* other) {
  const AutoRef<Disk> disk = Query<Disk>(other);
  if (disk && disk->GetHandle() == disk_) return TreeRelation::kSame;
  const AutoRef<DiskSpace> region = Query<DiskSpace>(other);
  if (region && region->GetDiskHandle() == disk_) return TreeRelation::kContainsOther;
  return TreeRelation::kUnrelated;
}

void DiskImpl::Load() {
  HolderImpl::Load();
  type_ = CurrentDiskType();
  whole_volume_ = da_api_get(DaId::disk_unsup) == disks::partition_type::kWholeDiskVolume;
  whole_disk_volumes_ = type_ == HolderType::kEasyVolumeDisk && EasyVolumesFillTheirDisks();
  number_ = da_api_get(DaId::disk_num);
  letters_ = CurrentDiskLetters();
  sector_size_ = da_api_get(DaId::sector_size);
  sector_count_ = uint64_t{da_api_get(DaId::disk_size1)} + 1;
  address_ = BusAddress::OfCurrentDisk();
  archived_ = da_api_get(DaId::computer_archive) != 0;
  system_name_ = da_api_get(DaId::disk_sysname).Text();
  model_ = CodePage().ToUnicode(da_api_get(DaId::disk_model).NarrowText()).value_or(u"");
}

String DiskImpl::Title() {
  if (IsNotSupported()) {
    const TextId kind = IsDynamic()     ? texts::kDynamic
                        : whole_volume_ ? texts::kWithoutPartitionTable
                                        : texts::kUnsupported;
    return format_message(texts::kUnsupportedDisk, number_, kind);
  }
  if (IsEasyVolumeDisk())
    return whole_disk_volumes_ ? texts::kWholeDiskEasyVolumes : texts::kEasyVolumes;
  return IsKind3() ? system_name_ : format_message(texts::kDiskNumber, number_);
}

std::optional<String> DiskImpl::GetColumnText(int column) {
  if (IsTitleColumn(column)) return Title();
  switch (column) {
    case kColumnSize:
      return IsEasyVolumeDisk() ? String() : FormatSize(GetSizeBytes());
    case kColumnNumber:
      return format_message("{0}", number_);
    case kColumnSystemName:
      return system_name_;
    case kColumnModel:
      return model_;
    case kColumnBus:
      return BusTypeName(address_.type);
    case kColumnBusPosition:
      if (address_.IsParallelAta()) return address_.PositionText();
      break;
    case kColumnPartitioning:
      if (IsDynamic()) return texts::kDynamic;
      if (HoldsOnlyWholeDiskVolumes()) return texts::kWholeDiskVolumeRegion;
      break;
  }
  return std::nullopt;
}

}  // namespace DaProcessor
