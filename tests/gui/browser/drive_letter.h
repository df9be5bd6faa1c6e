// A volume made and filled by the file system's own tools, mounted with our driver and seen under
// a drive letter of a name space of the test's own.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "files/driver/mount_manager.h"
#include "files/factory/driver_factory.h"
#include "gui/browser/thread_control.h"
#include "runtime/scheduler/scheduler.h"
#include "support/directory_access.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace browser_test {

// A volume made by the file system's own tools, seen as drive C.
class Drive final : public MountManager::DriveHandler {
 public:
  // `touch` may change the image with the tools before it is mounted.
  Drive(support::VolumeType type, const support::FileTree& tree,
        const std::function<void(const support::Path&)>& touch = {})
      : type(type) {
    support::MakeVolume(
        image, type, 24 * kMiB, tree,
        type == support::VolumeType::kExt2 ? support::Command{"-b", "1024"} : support::Command{});
    if (touch) touch(image);
    disk.emplace(image);
    root_ = create_fs_driver(*disk, 0, disk->sector_count())->GetRoot();
  }
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    return root_->OpenDir(path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  // Writes out what the driver keeps, so that the tools see it.
  void Flush() { static_cast<void>(support::Dismount(*root_)); }

  const support::VolumeType type;
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  std::optional<support::FileDisk> disk;

 private:
  std::unique_ptr<rio_dir> root_;
};

// The file selection's workers are not waited for: a test lets them end before its drives go.
template <class Ui>
void WaitForFileTasks(Ui& ui) {
  for (int turn = 0; turn < 10000 && CvThreadControl::_taskManager::liveCount() > 0; ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
}

}  // namespace browser_test
