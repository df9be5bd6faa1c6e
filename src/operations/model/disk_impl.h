// The disks of the disk model.
#pragma once

#include "operations/model/bus.h"
#include "operations/model/holder_impl.h"

namespace DaProcessor {

class DiskImpl : public HolderWith<Disk, HolderImpl> {
 public:
  DiskImpl(uint32_t computer, uint32_t disk, int32_t point)
      : computer_(computer), disk_(disk), point_(point) {}

  bool Select() override;
  bool IsSelected() override;

  uint32_t GetHandle() override { return disk_; }
  uint32_t GetComputerHandle() override { return computer_; }
  uint32_t GetNumber() override { return Loaded(number_); }
  uint64_t GetSectorCount() override { return Loaded(sector_count_); }
  uint32_t GetSectorSize() override { return Loaded(sector_size_); }
  double GetSizeBytes() override { return static_cast<double>(GetSectorCount() * GetSectorSize()); }
  SizeUnit GetSizeUnit() override { return ChooseSizeUnit(GetSizeBytes()); }
  String GetLetters() override { return Loaded(letters_); }
  bool IsArchived() override { return Loaded(archived_); }
  bool IsDynamic() override { return GetTypeCode() == HolderType::kDynamicDisk; }
  bool IsEasyVolumeDisk() override { return GetTypeCode() == HolderType::kEasyVolumeDisk; }
  bool HoldsOnlyWholeDiskVolumes() override { return Loaded(whole_disk_volumes_); }
  bool IsFilledByOneVolume() override { return Loaded(whole_volume_); }
  bool IsGpt() override { return GetTypeCode() == HolderType::kGptDisk; }
  bool IsNotSupported() override {
    return IsDynamic() || GetTypeCode() == HolderType::kUnsupportedDisk;
  }
  bool Lock() override;
  bool LockPartitionStructure() override;
  bool UnlockPartitionStructure() override;
  bool FindInterior(uint32_t sector) override;

  TreeRelation GetRelation(CompareTree* other) override;
  AutoRef<Processor::BrowserItem> Clone() override {
    return MakeRef<DiskImpl>(computer_, disk_, point_);
  }
  bool HasChildren() override { return true; }
  HolderType GetTypeCode() override { return Loaded(type_); }
  int GetIcon(int /*mode*/) override {
    return IsEasyVolumeDisk() ? kIconEasyVolumeDisk : kIconDisk;
  }

 protected:
  void Load() override;
  std::optional<String> GetColumnText(int column) override;

 private:
  String Title();

  uint32_t computer_;
  uint32_t disk_;
  int32_t point_;

  HolderType type_ = HolderType::kDisk;
  bool whole_volume_ = false;  // One volume fills it from sector 0, without a table.
  bool whole_disk_volumes_ = false;
  uint32_t number_ = 0;
  uint64_t sector_count_ = 0;
  uint32_t sector_size_ = 0;
  BusAddress address_;
  bool archived_ = false;
  String letters_;
  String system_name_;
  String model_;
};

}  // namespace DaProcessor
