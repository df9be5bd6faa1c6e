// Times the keys of the folder tree with a folder of 10,000 files expanded on a FAT32 image made
// and filled by the file system's own tools, with ticking boxes that reach folders and what lies
// inside them, as the backup's source-file page has them: the tree alone, then the tree of a file
// selector made as that page makes it, which hears of every change of the browser. Each key is
// timed until the window has settled (its mark refreshes and any listing done), and the current
// row is checked to be on screen. Every fiftieth file is ticked first.
//
//   build/release/bin/bench_tree_keys [FILES]
//
// Prints the time of each key in milliseconds, and the goal: every key within 50 ms, the current
// row on screen, met or MISSED. The exit status is 1 if it is missed.
#include <cstdio>
#include <string>

#include "fat_folder_tree.h"
#include "gui/browser/file_selector.h"

namespace {

using many_files::Clock;
using many_files::Settle;
using many_files::Since;
using platform::Key;

// The file selector of the backup's files page, with a flat tool bar, folders chosen and hidden
// entries listed; without the preview of the current file, whose worker reads the volume's free
// space after each move, on a thread of its own that would outlive the volume here.
constexpr uint32_t kFilesPageSelector = SELECTOR_TOOLBAR | SELECTOR_FOLDERS | SELECTOR_NO_NAME_ROW |
                                        SELECTOR_TREE_OPTION | SELECTOR_FLAT_TOOLBAR;

constexpr double kGoalMs = 50;
bool missed = false;

CvDirTreeList* TreeIn(UiWindow& window) {
  if (auto* tree = dynamic_cast<CvDirTreeList*>(&window)) return tree;
  for (UiWindow* child = window.getFirst(); child; child = child->getNext()) {
    if (CvDirTreeList* tree = TreeIn(*child)) return tree;
  }
  return nullptr;
}

// Expands the folder, ticks every fiftieth file and times each key until the window has settled.
void TimeKeys(support::TestUi& ui, CvFileBrowser& browser, CvTreeList& list, const char* where) {
  Settle(ui, list);
  UiTreeItem* folder = many_files::FolderRow(list);
  auto start = Clock::now();
  list.expandTree(folder, true);
  Settle(ui, list);
  const double expanding = Since(start);
  std::printf("%s: expanded in %.0f ms (%d rows)\n", where, expanding, folder->getNumChildren());
  // Ticks here and there, so that every row's box is worked out against marks.
  int ticked = 0;
  for (UiTreeItem* row = folder->getFirst(); row; row = row->getNext()) {
    if (++ticked % 50 == 0) {
      browser.checkItem(*dynamic_cast<CvTreeItem*>(row)->browserItem(), 0, true, 1);
    }
  }
  Settle(ui, list);
  list.setCurrentItem(folder);
  list.setFocus();
  Settle(ui, list);

  const struct {
    Key key;
    const char* name;
  } keys[] = {{Key::kDown, "Down"},     {Key::kDown, "Down"},   {Key::kEnd, "End"},
              {Key::kUp, "Up"},         {Key::kUp, "Up"},       {Key::kPageUp, "PgUp"},
              {Key::kPageDown, "PgDn"}, {Key::kHome, "Home"},   {Key::kDown, "Down"},
              {Key::kPageDown, "PgDn"}, {Key::kSpace, "Space"}, {Key::kUp, "Up"},
              {Key::kHome, "Home"},     {Key::kDown, "Down"},   {Key::kSpace, "Space"},
              {Key::kSpace, "Space"}};
  double slowest = 0;
  bool all_shown = true;
  for (const auto& key : keys) {
    start = Clock::now();
    ui.Press(key.key);
    Settle(ui, list);
    const double took = Since(start);
    slowest = std::max(slowest, took);
    const UiTreeItem* current = list.getCurrentItem();
    const int at = current ? current->getY() + list.getPosition().y : -1;
    const bool shown =
        current && at >= 0 && at + current->getHeight(list) <= list.getViewportHeight();
    all_shown &= shown;
    std::printf("  %-5s %7.2f ms  current \"%s\"%s\n", key.name, took,
                current ? current->getText().toUtf8().c_str() : "", shown ? "" : " (off screen)");
  }
  const bool met = slowest <= kGoalMs && all_shown;
  missed |= !met;
  std::printf("slowest key %.2f ms; every key within %.0f ms, the current row on screen: %s\n",
              slowest, kGoalMs, met ? "met" : "MISSED");
}

void Run(int files) {
  const many_files::FatFolder volume(files);
  std::printf("FAT32, %d files\n", files);
  const auto browse = [&](support::TestUi& ui) {
    auto browser = volume.browser(ui.app());
    browser->setOptions(browser->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED |
                        CvBrowser::BROWSE_TRISTATE);
    return browser;
  };
  {
    support::TestUi ui(many_files::PlainApp());
    auto browser = browse(ui);
    auto* list =
        new CvDirTreeList(ui.shell(), browser, CvTreeList::TREE_ALL_ITEMS, {0, 0, 300, 200});
    ui.Show();
    TimeKeys(ui, *browser, *list, "the folder tree");
    list->destroy();
    delete list;
  }
  {
    support::TestUi ui(many_files::PlainApp());
    auto browser = browse(ui);
    auto* selector =
        new CvFileSelector(ui.shell(), browser, nullptr, 0, kFilesPageSelector, LAYOUT_FILL);
    ui.Show();
    CvDirTreeList* list = TreeIn(*selector);
    if (!list) std::exit(4);
    TimeKeys(ui, *browser, *list, "the tree of a file selector as the files page has it");
    selector->destroy();
    delete selector;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = many_files::Main(argc, argv, Run);
  return status != 0 ? status : missed ? 1 : 0;
}
