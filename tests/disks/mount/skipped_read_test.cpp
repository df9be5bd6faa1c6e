// A Skip answers one question about a sector that cannot be read: the zeros that it gave in place
// of the sector's data are never kept as that data, by the cache or by a driver's listing.
#include <gmock/gmock.h>

#include "disks/holders/hooks.h"
#include "disks/mount/volume_mount_manager.h"
#include "files/driver/block_cache.h"
#include "support/directory_access.h"
#include "support/disk_images.h"
#include "support/machine/test_machine.h"

namespace disks {
namespace {

using platform::memory::Transfers;
using support::VolumeType;

constexpr support::PartitionEntry kFat{2048, 65536, 0x06};
constexpr support::PartitionEntry kLinux{2048, 65536, 0x83};
constexpr support::PartitionEntry kNtfs{2048, 65536, 0x07};

class SkippedRead : public testing::TestWithParam<VolumeType> {
 protected:
  SkippedRead() {
    for (int index = 0; index < 60; ++index) tree_["d/f" + std::to_string(index)] = Bytes(3, 'f');
    const bool ext = GetParam() == VolumeType::kExt2;
    const support::PartitionEntry entry = ext                               ? kLinux
                                          : GetParam() == VolumeType::kNtfs ? kNtfs
                                                                            : kFat;
    device_ = &machine_.AddDisk(64 * kMiB, {{entry, GetParam(), tree_}});
    bad_sector_ = EntrySector(support::ReadFile(machine_.Image(0)));
    SetDiskErrorHook([this](uint32_t, Fdisk::IoCode, uint32_t, uint32_t) {
      ++questions_;
      // A Retry comes once the user has mended the disk.
      if (answer_ == HookAnswer::kRetry) device_->Repair();
      return answer_;
    });
    machine_.Open();
  }
  ~SkippedRead() override { SetDiskErrorHook({}); }

  // The sector that holds the folder's entry of "f30", as each kind of volume stores it: on NTFS
  // in a block of the folder's index, which its own record does not hold.
  uint64_t EntrySector(const Bytes& image) const {
    if (GetParam() != VolumeType::kNtfs) {
      const std::string entry = GetParam() == VolumeType::kExt2 ? "f30" : "F30        ";
      return (std::ranges::search(image, entry).begin() - image.begin()) / kDefaultSectorSize;
    }
    const std::string entry(
        "f\0"
        "3\0"
        "0\0",
        6);
    constexpr uint64_t kIndexBlockSectors = 8;
    for (auto at = image.begin();; ++at) {
      at = std::search(at, image.end(), entry.begin(), entry.end());
      if (at == image.end()) throw std::runtime_error("no index entry of f30");
      const uint64_t sector = (at - image.begin()) / kDefaultSectorSize;
      for (uint64_t back = 0; back < kIndexBlockSectors; ++back) {
        const auto block = image.begin() + (sector - back) * kDefaultSectorSize;
        if (std::string_view(reinterpret_cast<const char*>(&*block), 4) == "INDX") return sector;
      }
    }
  }

  std::unique_ptr<rio_dir> Folder() { return mount_manager_root()->OpenDir(u"C:\\d"); }
  // How many entries a listing gives from the folder's own entries; one that fails gives none.
  // Those that NTFS finds again by their records, behind the places of what it could not read, are
  // not counted.
  static size_t Listed(i_dir& folder) {
    try {
      std::vector<std::u16string> names = support::ListNames(folder);
      const auto found = std::ranges::find(names, u"[найденные по записям MFT]");
      names.erase(found, names.end());
      return static_cast<size_t>(std::ranges::count_if(
          names, [](const std::u16string& name) { return !name.starts_with(u"["); }));
    } catch (const Common::Error&) {
      return 0;
    }
  }
  size_t Listed() {
    const auto folder = Folder();
    return folder ? Listed(*folder) : 0;
  }

  support::FileTree tree_;
  support::TestMachine machine_;
  support::TestMachine::Device* device_ = nullptr;
  uint64_t bad_sector_ = 0;
  HookAnswer answer_ = HookAnswer::kSkip;
  int questions_ = 0;
};

// The folder is listed with the sector's zeros, and while that listing is still held open the disk
// is mended: the next operation reads the sector again and lists every entry.
TEST_P(SkippedRead, ZerosOfASkipAreNotServedToTheNextOperation) {
  device_->FailSectors(Transfers::kReads, bad_sector_);
  const auto held = Folder();
  ASSERT_TRUE(held);
  EXPECT_LT(Listed(*held), 60u);
  EXPECT_GE(questions_, 1);
  EXPECT_LT(Listed(), 60u);

  device_->Repair();
  BlockCache::ForgetFailedReads();
  EXPECT_EQ(Listed(), 60u);
  EXPECT_EQ(Listed(*held), 60u);
}

// The next operation asks again, and a Retry once the disk is mended reads the sector.
TEST_P(SkippedRead, RetryAfterASkipReadsTheMendedDisk) {
  device_->FailSectors(Transfers::kReads, bad_sector_);
  const auto held = Folder();
  ASSERT_TRUE(held);
  EXPECT_LT(Listed(*held), 60u);
  const int skipped = questions_;

  answer_ = HookAnswer::kRetry;
  BlockCache::ForgetFailedReads();
  EXPECT_EQ(Listed(), 60u);
  EXPECT_EQ(questions_, skipped + 1);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SkippedRead,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt2, VolumeType::kNtfs),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace disks
