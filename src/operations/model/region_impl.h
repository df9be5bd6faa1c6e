// The regions of the disk model, other than partitions. They are named by disk and first sector.
#pragma once

#include "operations/model/holder_impl.h"
#include "operations/model/regions.h"

namespace DaProcessor {

struct RegionPlace {
  uint32_t disk = 0;
  uint32_t begin = 0;
};

// By itself, the inside of a disk whose partitioning is not supported.
class DiskSpaceImpl : public HolderWith<DiskSpace, HolderImpl> {
 public:
  explicit DiskSpaceImpl(RegionPlace place) : place_(place) {}

  // Takes the first holder of the disk that begins at the region's sector.
  bool Select() override;
  bool IsSelected() override;

  uint32_t GetDiskHandle() override { return Loaded(place_).disk; }
  uint32_t GetBegin() override { return Loaded(place_).begin; }
  uint32_t GetSectorCount() override { return Loaded(sector_count_); }
  uint32_t GetSectorSize() override { return Loaded(sector_size_); }
  double GetSizeBytes() override { return static_cast<double>(GetSectorCount()) * GetSectorSize(); }
  uint8_t GetUnsupportedType() override { return Loaded(unsupported_type_); }
  bool IsReadWrite() override { return Loaded(read_write_); }

  TreeRelation GetRelation(CompareTree* other) override;
  AutoRef<Processor::BrowserItem> Clone() override { return MakeRef<DiskSpaceImpl>(place_); }
  bool HasChildren() override { return false; }
  HolderType GetTypeCode() override { return HolderType::kDiskSpace; }
  int GetIcon(int /*mode*/) override { return kIconNone; }

 protected:
  void Load() override;
  std::optional<String> GetColumnText(int column) override;

  RegionPlace place_;
  uint32_t sector_count_ = 0;

 private:
  uint32_t sector_size_ = 0;
  uint8_t unsupported_type_ = 0;
  bool read_write_ = false;
};

// A kind of region that has no data of its own.
template <class Self, class Face, HolderType kType, Icon kIcon>
class PlainRegion : public HolderWith<Face, DiskSpaceImpl> {
 public:
  explicit PlainRegion(RegionPlace place) : HolderWith<Face, DiskSpaceImpl>(place) {}

  AutoRef<Processor::BrowserItem> Clone() override { return MakeRef<Self>(this->place_); }
  HolderType GetTypeCode() override { return kType; }
  int GetIcon(int /*mode*/) override { return kIcon; }
};

class TableImpl : public PlainRegion<TableImpl, Table, HolderType::kTable, kIconTable> {
 public:
  using PlainRegion::PlainRegion;
};

class UnknownDiskSpaceImpl : public PlainRegion<UnknownDiskSpaceImpl, UnknownDiskSpace,
                                                HolderType::kUnknownDiskSpace, kIconNone> {
 public:
  using PlainRegion::PlainRegion;
};

class MBRImpl : public PlainRegion<MBRImpl, MBR, HolderType::kMbr, kIconNone> {
 public:
  using PlainRegion::PlainRegion;

 protected:
  std::optional<String> GetColumnText(int column) override;
};

class FreeSpaceImpl
    : public PlainRegion<FreeSpaceImpl, FreeSpace, HolderType::kFreeSpace, kIconFreeSpace> {
 public:
  using PlainRegion::PlainRegion;

  TreeRelation GetRelation(CompareTree* other) override;
  int GetColor() override { return kColorUnallocated; }

 protected:
  std::optional<String> GetColumnText(int column) override;
};

}  // namespace DaProcessor
