// What the benches of the folder tree share: a FAT32 volume whose folder "many" holds FILES files,
// made and filled by the file system's own tools and read by our driver, a browser over its root,
// and the wait until a tree over it has settled.
#pragma once

#include <cstdlib>
#include <memory>

#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/tree_lists.h"
#include "many_files.h"
#include "runtime/scheduler/scheduler.h"
#include "support/test_disk.h"

namespace many_files {

// Runs the GUI thread until the tree's mark refreshes and listings are all done.
inline void Settle(support::TestUi& ui, CvTreeList& tree) {
  while (true) {
    ui.RunToIdle();
    if (!tree.isListing()) return;
    ThreadSleep(1);
  }
}

class FatFolder {
 public:
  explicit FatFolder(int files) {
    many_files::MakeVolume(image_, support::VolumeType::kFat32, many_files::Files(files));
    disk_ = std::make_unique<support::FileDisk>(image_);
    driver_ = CreateFATDriver(*disk_, 0, disk_->sector_count());
    if (!driver_) std::exit(2);
    root_ = driver_->GetRoot();
  }

  Processor::AutoRef<CvFileBrowser> browser(UiApp* app) const {
    return CvFileBrowser::create(root_->OpenDir(u"."), app);
  }

 private:
  const support::ScratchDir scratch_;
  const support::Path image_ = scratch_ / "volume.img";
  std::unique_ptr<support::FileDisk> disk_;
  std::shared_ptr<FileSystemDriver> driver_;
  std::unique_ptr<rio_dir> root_;
};

// The tree's first top-level row's first child, the folder "many"; the bench ends where it has
// none.
inline UiTreeItem* FolderRow(CvTreeList& list) {
  UiTreeItem* folder = list.getFirstItem() ? list.getFirstItem()->getFirst() : nullptr;
  if (!folder) std::exit(3);
  return folder;
}

}  // namespace many_files
