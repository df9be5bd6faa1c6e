// Times the keys of the folder tree with a folder of 10,000 files expanded on a FAT32 image made
// and filled by the file system's own tools, with ticking boxes that reach folders and what lies
// inside them, as the backup's source-file page has them. Each key is timed until the tree has
// settled (its mark refreshes and any listing done), and the current row is checked to be on
// screen. Every fiftieth file is ticked first.
//
//   build/release/bin/bench_tree_keys [FILES]
//
// Prints the time of each key in milliseconds.
#include <cstdio>
#include <string>

#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/tree_lists.h"
#include "many_files.h"
#include "runtime/scheduler/scheduler.h"
#include "support/test_disk.h"

namespace {

using many_files::Clock;
using many_files::Since;
using platform::Key;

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
  browser->setOptions(browser->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED |
                      CvBrowser::BROWSE_TRISTATE);
  auto* list = new CvDirTreeList(ui.shell(), browser, CvTreeList::TREE_ALL_ITEMS, {0, 0, 300, 200});
  ui.Show();
  Settle(ui, *list);
  UiTreeItem* top = list->getFirstItem();
  UiTreeItem* folder = top ? top->getFirst() : nullptr;
  if (!folder) std::exit(3);
  auto start = Clock::now();
  list->expandTree(folder, true);
  Settle(ui, *list);
  const double expanding = Since(start);
  std::printf("FAT32, %d files: expanded in %.0f ms (%d rows)\n", files, expanding,
              folder->getNumChildren());
  // Ticks here and there, so that every row's box is worked out against marks.
  int ticked = 0;
  for (UiTreeItem* row = folder->getFirst(); row; row = row->getNext()) {
    if (++ticked % 50 == 0) {
      browser->checkItem(*dynamic_cast<CvTreeItem*>(row)->browserItem(), 0, true, 1);
    }
  }
  Settle(ui, *list);
  list->setCurrentItem(folder);
  list->setFocus();
  Settle(ui, *list);

  const struct {
    Key key;
    const char* name;
  } keys[] = {{Key::kDown, "Down"},       {Key::kDown, "Down"},   {Key::kEnd, "End"},
              {Key::kUp, "Up"},           {Key::kUp, "Up"},       {Key::kPageUp, "PgUp"},
              {Key::kPageDown, "PgDn"},   {Key::kHome, "Home"},   {Key::kDown, "Down"},
              {Key::kPageDown, "PgDn"},   {Key::kSpace, "Space"}, {Key::kUp, "Up"}};
  double slowest = 0;
  for (const auto& key : keys) {
    start = Clock::now();
    ui.Press(key.key);
    Settle(ui, *list);
    const double took = Since(start);
    slowest = std::max(slowest, took);
    const UiTreeItem* current = list->getCurrentItem();
    const int at = current ? current->getY() + list->getPosition().y : -1;
    const bool shown = current && at >= 0 && at + current->getHeight(*list) <= list->getViewportHeight();
    std::printf("  %-5s %7.2f ms  current \"%s\"%s\n", key.name, took,
                current ? current->getText().toUtf8().c_str() : "", shown ? "" : " (off screen)");
  }
  std::printf("slowest key %.2f ms\n", slowest);
  list->destroy();
  delete list;
}

}  // namespace

int main(int argc, char** argv) { return many_files::Main(argc, argv, Run); }
