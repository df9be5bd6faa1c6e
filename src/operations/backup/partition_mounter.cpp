#include "operations/backup/partition_mounter.h"

#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "operations/model/browser.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "runtime/scheduler/mutex.h"

namespace DaProcessor {
namespace {

// Opens its file system at the first look-up.
class PartHandler final : public MountManager::DriveHandler {
 public:
  explicit PartHandler(uint32_t partition) : partition_(partition) {}

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    const MutexGuard guard(mutex_);
    if (!root_) root_ = disks::volume_root_dir(create_fs_driver, partition_);
    return root_ ? root_->OpenDir(driver_path) : nullptr;
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  uint32_t GetHolderKey() override { return partition_; }

 private:
  const uint32_t partition_;
  Mutex mutex_;
  std::unique_ptr<rio_dir> root_;
};

void CollectPartitions(Processor::BrowserItem* parent, std::vector<AutoRef<Partition>>& found) {
  for (auto it = MakeRef<DaBrowser>()->CreateChildIterator(parent); it->IsValid(); it->Next()) {
    const AutoRef<Processor::BrowserItem> child = it->GetCurrentItem();
    if (Query<Disk>(child)) {
      CollectPartitions(child.get(), found);
    } else if (AutoRef<Partition> partition = Query<Partition>(child)) {
      found.push_back(std::move(partition));
    }
  }
}

}  // namespace

std::unique_ptr<MountManager> CreatePartitionMounter(const AutoRef<Holder>& archive) {
  const Inspection inspection;
  archive->Select();
  std::vector<AutoRef<Partition>> partitions;
  CollectPartitions(Query<Processor::BrowserItem>(archive).get(), partitions);
  if (partitions.empty()) return nullptr;

  auto drives = std::make_unique<MountManager>();
  const auto mount_as = [&](char16_t letter, Partition& partition) {
    if (letter < u'A' || letter > u'Z' || drives->GetHandler(letter)) return false;
    drives->SetHandler(letter, std::make_shared<PartHandler>(partition.GetId()));
    return true;
  };
  std::vector<AutoRef<Partition>> set_aside;
  for (const AutoRef<Partition>& partition : partitions) {
    if (!mount_as(partition->GetLetter(), *partition)) set_aside.push_back(partition);
  }
  for (const AutoRef<Partition>& partition : set_aside) {
    for (char16_t letter = u'C'; letter <= u'Z' && !mount_as(letter, *partition);) ++letter;
  }
  return drives;
}

}  // namespace DaProcessor
