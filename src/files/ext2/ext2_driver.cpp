#include "files/ext2/ext2_driver.h"

#include "files/driver/driver_styles.h"
#include "files/ext2/ext2_directory.h"
#include "files/layer/file_names.h"

namespace parter_ext2 {
namespace {

class ext2Driver final : public FileSystemDriverPosix {
 public:
  ext2Driver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count)
      : FileSystemDriverPosix(device, start_sector, sector_count), super_(*this, start_sector) {}

  SpaceInfo GetSpaceInfo() override {
    const uint64_t block_size = super_.block_size();
    // Held blocks are for the taking, after a write-out.
    const uint64_t free = block_size * (super_.superblock().free_blocks + super_.held_blocks());
    return {.total = block_size * super_.superblock().blocks, .free = free, .available = free};
  }

  std::u16string GetLabel() override {
    const std::string_view name = BytesAsText(super_.superblock().name);
    return FromCodePage(name.substr(0, name.find('\0'))).value_or(u"");
  }

  int CompareIds(const the_identifier& a, const the_identifier& b) override {
    return std::clamp(a.name().compare(b.name()), -1, 1);
  }

  bool CanBackup() const override { return true; }

 private:
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override {
    return std::make_shared<ext2DirectoryObj>(super_, id);
  }

  void StoreState() override { super_.StoreAll(); }

  ext2Super super_;
};

}  // namespace
}  // namespace parter_ext2

std::shared_ptr<FileSystemDriver> CreateExt2Driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count, ConstByteSpan) {
  return MountDriver<parter_ext2::ext2Driver>(device, start_sector, sector_count);
}
