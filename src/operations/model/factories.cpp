#include "operations/model/factories.h"

#include "operations/model/computer_impl.h"
#include "operations/model/disk_impl.h"
#include "operations/model/object_texts.h"
#include "operations/model/partition_impl.h"
#include "operations/model/selection.h"

namespace DaProcessor {
namespace {

int32_t CurrentPoint() {
  if (!da_api_get(DaId::computer_archive)) return kDaNoPoint;
  return da_api_get(DaId::archive_pit_cur).As<int32_t>();
}

uint32_t OrCurrentComputer(uint32_t computer) {
  return computer ? computer : da_api_get(DaId::computer).Number();
}

template <class Predicate>
AutoRef<Holder> FindHolder(Predicate current_matches) {
  da_api_set(DaId::holder, 0);
  while (NextHolder(DaId::next_sort)) {
    if (current_matches()) return CreateCurrentHolder();
  }
  return nullptr;
}

}  // namespace

AutoRef<Holder> CreateArchiveObject(uint32_t computer, int32_t point) {
  return MakeRef<ArchiveImpl>(OrCurrentComputer(computer),
                              point == kDaNoPoint ? CurrentPoint() : point);
}

AutoRef<Holder> CreateComputerObject(uint32_t computer) {
  if (da_api_get(DaId::computer_archive)) return CreateArchiveObject(computer);
  return MakeRef<ComputerImpl>(OrCurrentComputer(computer));
}

AutoRef<Holder> CreateDiskObject(uint32_t computer, uint32_t disk, int32_t point) {
  return MakeRef<DiskImpl>(computer, disk, point);
}

AutoRef<Holder> CreateDiskObject(uint32_t computer, uint32_t disk) {
  return CreateDiskObject(computer, disk, CurrentPoint());
}

AutoRef<Holder> CreateCurrentComputerDisk(uint32_t disk) {
  return CreateDiskObject(da_api_get(DaId::computer), disk);
}

AutoRef<Holder> CreatePartitionObject(uint32_t id) {
  // The query loads it: a partition shows the state at which it was made.
  return Query<Holder>(MakeRef<PartitionImpl>(id));
}

AutoRef<Holder> CreateRegionObject() {
  if (da_api_get(DaId::is_partition)) return CreatePartitionObject(da_api_get(DaId::id));
  const RegionPlace place{da_api_get(DaId::disk), da_api_get(DaId::begin)};
  if (da_api_get(DaId::is_mbr)) return MakeRef<MBRImpl>(place);
  if (da_api_get(DaId::is_table)) return MakeRef<TableImpl>(place);
  if (!da_api_get(DaId::is_free)) return MakeRef<UnknownDiskSpaceImpl>(place);
  if (da_api_get(DaId::disk_unsup)) return MakeRef<DiskSpaceImpl>(place);
  return MakeRef<FreeSpaceImpl>(place);
}

AutoRef<Holder> CreateCurrentHolder() {
  if (da_api_get(DaId::holder)) return CreateRegionObject();
  if (const uint32_t disk = da_api_get(DaId::cur_disk)) return CreateCurrentComputerDisk(disk);
  if (const uint32_t computer = da_api_get(DaId::computer)) return MakeRef<ComputerImpl>(computer);
  return nullptr;
}

AutoRef<Holder> FindHolderByStrId(const String& strid) {
  const Inspection inspection;
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::holder, 0);
  da_api_set(DaId::strid, strid);
  return da_api_error() == DaError::kNone ? CreateCurrentHolder() : nullptr;
}

AutoRef<Holder> FindHolderByLetter(char16_t letter) {
  if (letter >= u'a' && letter <= u'z') letter -= u'a' - u'A';
  if (letter < u'A' || letter > u'Z') return nullptr;
  const Inspection inspection;
  da_api_set(DaId::sort_disk, 0);
  return FindHolderByProperty(DaId::letter, letter);
}

AutoRef<Holder> FindPartitionByLabel(const String& label) {
  const Inspection inspection;
  da_api_set(DaId::sort_disk, 0);
  return FindHolder([&] { return da_api_get(DaId::is_partition) && GetVolumeLabel() == label; });
}

AutoRef<Holder> FindDiskByNumber(uint32_t number) {
  const Inspection inspection;
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::disk_num, number);
  const uint32_t disk = da_api_get(DaId::cur_disk);
  return disk ? CreateCurrentComputerDisk(disk) : nullptr;
}

AutoRef<Holder> FindHolderByProperty(DaId property, uint32_t value) {
  return FindHolder([&] { return da_api_get(property) == value; });
}

}  // namespace DaProcessor
