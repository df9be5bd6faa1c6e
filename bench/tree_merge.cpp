// Times the folder tree over a folder of 10,000 files on a FAT32 image made and filled by the file
// system's own tools: the expansion of the folder (listed on the tree's worker, merged and filled
// on the GUI thread), then the merge of a fresh listing of the same entries into the rows that are
// there, which keeps every row. Beside it, the same matching done by a linear search of the rows
// for each listed entry, which is what the merge avoids.
//
//   build/release/bin/bench_tree_merge [FILES]
//
// Prints the time of each step in milliseconds.
#include <cstdio>
#include <string>
#include <vector>

#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/tree_lists.h"
#include "gui/browser/tree_tasks.h"
#include "many_files.h"
#include "runtime/scheduler/scheduler.h"
#include "support/test_disk.h"

namespace {

using many_files::Clock;
using many_files::Since;

void Settle(support::TestUi& ui, CvTreeList& tree) {
  while (true) {
    ui.RunToIdle();
    if (!tree.isListing()) return;
    ThreadSleep(1);
  }
}

void Run(int files) {
  const support::FileTree tree = many_files::Files(files);
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  many_files::MakeVolume(image, support::VolumeType::kFat32, tree);
  support::FileDisk disk(image);
  const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
  if (!driver) std::exit(2);
  std::unique_ptr<rio_dir> root = driver->GetRoot();

  support::TestUi ui(many_files::PlainApp());
  auto browser = CvFileBrowser::create(root->OpenDir(u"."), ui.app());
  auto* list = new CvDirTreeList(ui.shell(), browser, CvTreeList::TREE_ALL_ITEMS, {0, 0, 300, 200});
  ui.Show();
  Settle(ui, *list);
  UiTreeItem* many = list->getFirstItem() ? list->getFirstItem()->getFirst() : nullptr;
  auto* folder = dynamic_cast<CvTreeItem*>(many);
  if (!folder) std::exit(3);

  auto start = Clock::now();
  list->expandTree(folder, true);
  Settle(ui, *list);
  const double expanding = Since(start);
  const int rows = folder->getNumChildren();

  // A listing as the worker makes it.
  CvListedChildren listed;
  for (auto walk = browser->createIterator(folder->browserItem()); walk && walk->isValid();
       walk->next()) {
    if (list->acceptsBrowserItem(*walk->current())) listed.push_back(walk->current()->clone());
  }
  std::vector<CvTreeItem*> before;
  for (UiTreeItem* row = folder->getFirst(); row; row = row->getNext()) {
    before.push_back(dynamic_cast<CvTreeItem*>(row));
  }

  // What a linear search of the rows for each listed entry costs.
  start = Clock::now();
  size_t matched_linearly = 0;
  {
    std::vector<bool> taken(before.size(), false);
    for (const auto& entry : listed) {
      for (size_t index = 0; index < before.size(); ++index) {
        if (!taken[index] && cvSameItem(before[index]->browserItem(), entry.get())) {
          taken[index] = true;
          ++matched_linearly;
          break;
        }
      }
    }
  }
  const double linear = Since(start);

  const auto manager = list->taskManagerRef();
  start = Clock::now();
  manager->mergeChildren(folder, listed);
  const double merging = Since(start);
  size_t kept = 0;
  size_t index = 0;
  for (UiTreeItem* row = folder->getFirst(); row; row = row->getNext(), ++index) {
    kept += index < before.size() && row == before[index];
  }

  std::printf(
      "FAT32, %d files: expanded in %.0f ms (%d rows); merge of a fresh listing %.1f ms (%zu of "
      "%zu rows kept); linear matching %.0f ms (%zu matched)\n",
      files, expanding, rows, merging, kept, before.size(), linear, matched_linearly);
  list->destroy();
  delete list;
}

}  // namespace

int main(int argc, char** argv) { return many_files::Main(argc, argv, Run); }
