// A mounted FAT volume. A directory's id is its first cluster, and 0 for the root.

#pragma once

#include "files/driver/driver_styles.h"
#include "files/fat/fat_table.h"

namespace fat {

class FATDirectory;

class FATDriver final : public FileSystemDriverWindows {
 public:
  FATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
            ConstByteSpan first_sector);

  SpaceInfo GetSpaceInfo() override;
  std::u16string GetLabel() override;
  int CompareIds(const the_identifier& a, const the_identifier& b) override;
  void NormaliseName(std::u16string& name) override;
  void QueryExtension(FileRequest& request) override;

  const Geometry& geometry() const { return geometry_; }
  Table& table() { return table_; }
  std::shared_ptr<FATDirectory> GetDirectory(DirectoryId id);

 private:
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override;
  void StoreState() override { table_.StoreFreeCount(); }
  bool AfterWriteOut() override { return table_.ReleaseFreed(); }
  ShortName ReadLabelBytes();

  const Geometry geometry_;
  Table table_;
};

}  // namespace fat
