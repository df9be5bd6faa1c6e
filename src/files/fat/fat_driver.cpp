#include "files/fat/fat_driver.h"

#include <algorithm>

#include "files/fat/create_fat_driver.h"
#include "files/fat/fat_directory.h"
#include "files/fat/fat_names.h"
#include "files/layer/file_names.h"
#include "runtime/base/byte_reader.h"

namespace fat {

FATDriver::FATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
                     ConstByteSpan first_sector)
    : FileSystemDriverWindows(device, start_sector, sector_count),
      geometry_(ReadGeometry(first_sector.empty() ? cache().FetchBlock(0, 1).bytes() : first_sector,
                             sector_size(), sector_count)),
      table_(cache(), geometry_) {}

SpaceInfo FATDriver::GetSpaceInfo() {
  const uint64_t free = uint64_t{table_.CountFreeClusters()} * geometry_.cluster_size();
  return {.total = geometry_.SectorOf(geometry_.end_cluster()) * sector_size(),
          .free = free,
          .available = free};
}

ShortName FATDriver::ReadLabelBytes() {
  if (const auto label = GetDirectory(kRootDirectoryId)->FindLabel()) return *label;
  const size_t offset =
      geometry_.type == FatType::kFat32 ? BootSector::kFat32LabelOffset : BootSector::kLabelOffset;
  return LoadRecord<ShortName>(cache().FetchBlock(0, 1).bytes(), offset);
}

std::u16string FATDriver::GetLabel() {
  std::u16string label = FromCodePage(BytesAsText(ReadLabelBytes())).value_or(u"");
  std::ranges::replace(label, u'\0', u' ');
  return label.substr(0, label.find_last_not_of(u' ') + 1);
}

int FATDriver::CompareIds(const the_identifier& a, const the_identifier& b) {
  return BytesAsText(a.data()).compare(BytesAsText(b.data()));
}

void FATDriver::NormaliseName(std::u16string& name) { name = FoldCase(name); }

void FATDriver::QueryExtension(FileRequest& request) {
  if (auto* names = request.As<MoveEntriesFirstRequest>()) {
    ClearPathCache();
    GetDirectory(kRootDirectoryId)->MoveEntriesFirst(names->first, names->second);
  } else {
    FileSystemDriver::QueryExtension(request);
  }
}

std::shared_ptr<FATDirectory> FATDriver::GetDirectory(DirectoryId id) {
  return std::static_pointer_cast<FATDirectory>(GetDirectoryObject(id));
}

std::shared_ptr<FileSystemDriver::DirectoryObject> FATDriver::OpenDirectory(DirectoryId id) {
  if (id != kRootDirectoryId && !geometry_.IsCluster(id)) throw Common::Error(FileError::kOpen);
  return std::make_shared<FATDirectory>(*this, id);
}

}  // namespace fat

std::shared_ptr<FileSystemDriver> CreateFATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                  uint64_t sector_count,
                                                  ConstByteSpan first_sector) {
  return MountDriver<fat::FATDriver>(device, start_sector, sector_count, first_sector);
}
