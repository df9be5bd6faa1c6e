// The page of files: the folder tree and the list over one browser of the drive letters of the
// attached disks, with check marks, the list open on the first volume, and a simple list that
// chooses the list's view style.
#include "disks/mount/volume_mount_manager.h"
#include "gallery.h"
#include "gui/browser/column_header.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/simple_list.h"
#include "gui/browser/tree_lists.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "runtime/base/directory.h"

namespace {

constexpr uint32_t kBox = FRAME_GROOVE;
constexpr UiPadding kBoxPadding{6, 6, 4, 6};

constexpr struct {
  int style;
  const char16_t* label;
} kStyles[] = {
    {VIEW_STYLE_DETAILS, u"Таблица"}, {VIEW_STYLE_LIST, u"Список"},
    {VIEW_STYLE_ICONS, u"Значки"},    {VIEW_STYLE_THUMBNAILS, u"Эскизы"},
    {VIEW_STYLE_TILES, u"Плитка"},    {VIEW_STYLE_CATEGORY, u"Категории"},
};

}  // namespace

GalleryWindow::~GalleryWindow() = default;

void GalleryWindow::fillFiles(UiComposite* page) {
  std::unique_ptr<i_dir> root;
  if (rio_dir* letters = disks::mount_manager_root()) {
    root = letters->CreateObject(EntryKind::kNameSpaceRoot);
  }
  files_ = CvFileBrowser::create(std::move(root), getApp(), this, ID_FILES);
  files_->setOptions(files_->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED);

  auto* folders = new UiGroupBox(page, u"Папки", kBox | LAYOUT_FILL_Y, {}, kBoxPadding, 4, 4);
  auto* tree_frame = new UiVerticalFrame(folders, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
  new CvDirTreeList(tree_frame, files_,
                    TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES |
                        LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH,
                    {0, 0, 180, 0});

  auto* right = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  auto* contents = new UiGroupBox(right, u"Содержимое", kBox | LAYOUT_FILL, {}, kBoxPadding, 4, 4);
  auto* list_frame = new UiVerticalFrame(contents, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
  file_list_ =
      new CvIconList(list_frame, files_, CvIconList::ICONLIST_DEFAULT_COLUMNS | LAYOUT_FILL);
  for (const auto& entry : kStyles) file_list_->addViewStyle(entry.style);

  auto* chooser = new UiGroupBox(right, u"Вид списка", kBox | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                                 {0, 0, 0, 150}, kBoxPadding, 4, 4);
  auto* chooser_frame = new UiVerticalFrame(chooser, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
  styles_ = new CvSimpleList(chooser_frame, CvIconList::ICONLIST_NO_SORTING | LAYOUT_FILL, this,
                             ID_STYLE_ROWS);
  styles_->addColumn(u"Вид", 0x20, 0);
  for (const auto& entry : kStyles) {
    CvIconItem* row = styles_->appendItem(entry.label);
    row->item()->setData(entry.style);
  }
  // The list opens the first volume, so that the page shows names read from a disk.
  std::unique_ptr<CvBrowserItem> first;
  if (const CvBrowserItem* root = files_->getRoot()) {
    if (std::unique_ptr<CvBrowser::iterator> walk = files_->createIterator(root)) {
      if (walk->isValid() && walk->current()) first = walk->current()->clone();
    }
  }
  files_->setFolderItem(first ? first.get() : files_->getRoot(), true);
}

void GalleryWindow::onFilesChanged(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (!item || !files_ || files_->getLastChange().set != CvBrowser::MARK_CURRENT) return;
  if (file_current_) file_current_(files_->getLabel(*item).toUtf8());
}

void GalleryWindow::onStyleRowChanged(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (!item || !styles_ || !file_list_) return;
  if (styles_->browser().getLastChange().set != CvBrowser::MARK_CURRENT) return;
  // A row is current as soon as it is added, before it holds its style.
  if (const int style = static_cast<int>(item->getData()); style != 0) {
    file_list_->setViewStyle(style, true);
  }
}
