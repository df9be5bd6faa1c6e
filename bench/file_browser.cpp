// Times the file browser over a folder of 10,000 files on a FAT32, an ext2 and an NTFS image, made
// and filled by the file systems' own tools: the volume's mount with its root's first listing, the
// listing of the folder with each entry's name and type text, a browser view filled from it,
// sorting the view by name, and marking every item as selected, as select-all does. Then the list
// of the product over the same folder, in DETAILS style: from opening the folder to its first
// paint, End, select all and a sort by name.
//
//   build/release/bin/bench_file_browser [FILES]
//
// Prints the time of each step in milliseconds.
#include <cstdio>
#include <string>

#include "files/factory/driver_factory.h"
#include "gui/browser/browser_view.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/icon_list.h"
#include "many_files.h"
#include "support/test_disk.h"

namespace {

using many_files::Clock;
using many_files::Since;

class NameView : public CvBrowserView {
 public:
  using CvBrowserView::CvBrowserView;
  bool isSorted() override { return sorted; }
  int compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int) override {
    return browser().compareItems(*a.item(), browser().getText(*a.item()), *b.item(),
                                  browser().getText(*b.item()));
  }
  bool sorted = false;
};

const char* TypeName(support::VolumeType type) {
  switch (type) {
    case support::VolumeType::kExt2:
      return "ext2";
    case support::VolumeType::kNtfs:
      return "NTFS";
    default:
      return "FAT32";
  }
}

void Run(support::VolumeType type, int files) {
  const support::FileTree tree = many_files::Files(files);
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  const auto made = Clock::now();
  many_files::MakeVolume(image, type, tree);
  const double making = Since(made);
  support::FileDisk disk(image);
  const auto mounted = Clock::now();
  const auto driver = create_fs_driver(disk, 0, disk.sector_count());
  if (!driver) std::exit(2);
  std::unique_ptr<rio_dir> root = driver->GetRoot();
  {
    support::TestUi ui(many_files::PlainApp());
    auto browser = CvFileBrowser::create(root->OpenDir(u"."), ui.app());
    const auto folder = browser->findByName(browser->getRoot(), u"many");
    if (!folder) std::exit(3);
    const double mounting = Since(mounted);

    auto start = Clock::now();
    size_t listed = 0;
    for (auto walk = browser->createIterator(folder.get()); walk && walk->isValid(); walk->next()) {
      browser->refreshItem(*walk->current());
      listed += browser->getTypeText(*walk->current()).length() > 0;
    }
    const double listing = Since(start);

    auto* view = new NameView(ui.shell(), browser, 0);
    view->position(0, 0, 300, 200);
    start = Clock::now();
    browser->setFolderItem(folder.get(), true);
    ui.Show();
    ui.RunToIdle();
    const double filling = Since(start);

    start = Clock::now();
    view->sorted = true;
    view->sortNodes();
    const double sorting = Since(start);

    start = Clock::now();
    browser->setOptions(CvBrowser::BROWSE_ADD | CvBrowser::BROWSE_EXTENDED);
    for (auto at = view->firstItem(); !at.end; at = view->nextItem(at)) {
      browser->selectItem(*view->itemObject(at)->item(), 0, CvBrowser::MODIFIER_CONTROL, false);
    }
    const double selecting = Since(start);

    std::printf(
        "%s, %d files (made in %.0f ms): mount and root %.0f ms, listing %.0f ms (%zu typed), view "
        "filled %.0f ms, sorted %.0f ms, all selected %.0f ms\n",
        TypeName(type), files, making, mounting, listing, listed, filling, sorting, selecting);
    delete view;

    // The list of the product, in a browser of its own so that nothing is selected yet.
    auto fresh = CvFileBrowser::create(root->OpenDir(u"."), ui.app());
    const auto again = fresh->findByName(fresh->getRoot(), u"many");
    auto* list = new CvIconList(ui.shell(), fresh, CvIconList::ICONLIST_DEFAULT_COLUMNS);
    list->addViewStyle(VIEW_STYLE_DETAILS);
    list->position(0, 0, 400, 300);
    list->create();
    ui.RunToIdle();
    start = Clock::now();
    fresh->setFolderItem(again.get(), true);
    ui.RunToIdle();
    const double painted = Since(start);
    start = Clock::now();
    list->setFocus();
    ui.Press(support::Key::kEnd);
    ui.RunToIdle();
    const double ended = Since(start);
    start = Clock::now();
    list->command(list, CvIconList::ID_SELECT_ALL);
    ui.RunToIdle();
    const double all = Since(start);
    start = Clock::now();
    list->sortByColumnId(0);
    ui.RunToIdle();
    const double by_name = Since(start);
    std::printf(
        "  list in DETAILS: first paint %.0f ms, End %.0f ms, select all %.0f ms (%zu), "
        "sorted by name %.0f ms\n",
        painted, ended, all, fresh->markSet(CvBrowser::MARK_SELECTED).size(), by_name);
    delete list;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return many_files::Main(argc, argv, [](int files) {
    Run(support::VolumeType::kFat32, files);
    Run(support::VolumeType::kExt2, files);
    Run(support::VolumeType::kNtfs, files);
  });
}
