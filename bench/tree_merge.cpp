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

#include "fat_folder_tree.h"
#include "gui/browser/tree_tasks.h"

namespace {

using many_files::Clock;
using many_files::Settle;
using many_files::Since;

void Run(int files) {
  const many_files::FatFolder volume(files);
  support::TestUi ui(many_files::PlainApp());
  auto browser = volume.browser(ui.app());
  auto* list = new CvDirTreeList(ui.shell(), browser, CvTreeList::TREE_ALL_ITEMS, {0, 0, 300, 200});
  ui.Show();
  Settle(ui, *list);
  auto* folder = dynamic_cast<CvTreeItem*>(many_files::FolderRow(*list));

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
