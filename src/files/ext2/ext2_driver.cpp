#include "files/ext2/ext2_driver.h"

#include "files/driver/driver_styles.h"
#include "files/ext2/block_map.h"
#include "files/ext2/ext2_directory.h"
#include "files/layer/file_names.h"

namespace parter_ext2 {
namespace {

class ext2Driver final : public FileSystemDriverPosix {
 public:
  ext2Driver(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count)
      : FileSystemDriverPosix(device, start_sector, sector_count), super_(*this, start_sector) {}

  // The write-back that ends the driver would be one more try at the writes that failed before,
  // and could put on the medium the names that new inodes still wait for, with the inodes stored as
  // deleted, which e2fsck then clears with the files. So the driver has the last try itself: where
  // it puts the names there, the inodes follow in use, and where it does not, nothing more is
  // written, so that no name reaches the medium without its inode.
  ~ext2Driver() override {
    if (!super_.AwaitsNames()) return;
    KeepingErrors([this] { super_.StoreAll(); });
    if (super_.AwaitsNames()) HoldBackFinalWriteBack();
  }

  SpaceInfo GetSpaceInfo() override {
    const uint64_t block_size = super_.block_size();
    // Held blocks are for the taking, after a write-out.
    const uint64_t free = block_size * (super_.superblock().free_blocks + super_.held_blocks());
    return {.total = block_size * super_.superblock().blocks, .free = free, .available = free};
  }

  uint64_t GetVolumeBytes() override {
    return uint64_t{super_.block_size()} * super_.superblock().blocks;
  }

  Bytes GetSerial() override {
    const auto& uuid = super_.superblock().uuid;
    return {uuid.begin(), uuid.end()};
  }

  std::u16string GetLabel() override {
    const std::string_view name = BytesAsText(super_.superblock().name);
    std::u16string label;
    if (!LinuxNameToText(name.substr(0, name.find('\0')), label)) label.clear();
    return label;
  }

  int CompareIds(const the_identifier& a, const the_identifier& b) override {
    return std::clamp(a.name().compare(b.name()), -1, 1);
  }

  bool CanBackup() const override { return true; }

  std::vector<RecordReadThroughCopy> RecordsReadThroughCopies() const override {
    const std::optional<ext2Super::CopyNote>& note = super_.copy_note();
    if (!note) return {};
    return {{.place = std::u16string(CatalogueText(note->name)),
             .first_sector = note->first_sector,
             .sector_count = note->sector_count,
             .way = note->count_from_groups ? Kept::kMended : Kept::kThroughCopy}};
  }

  // A larger size would need a block beyond those that an inode's pointers reach.
  void QueryExtension(FileRequest& request) override {
    auto* limits = request.As<VolumeLimitsRequest>();
    if (!limits) return FileSystemDriverPosix::QueryExtension(request);
    DescribeLimits(super_, *limits);
  }

 private:
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override {
    if (super_.Unclean()) throw Common::Error(super_.Unclean());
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

std::shared_ptr<FileSystemDriver> CreateExt2DriverOrRefusal(Fdisk::SimpleDisk& device,
                                                            uint64_t start_sector,
                                                            uint64_t sector_count, ConstByteSpan,
                                                            ErrorRef& refusal) {
  return MountDriverOrRefusal<parter_ext2::ext2Driver>(refusal, device, start_sector, sector_count);
}
