// The pages of the gallery, in the order of its tabs.
#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "gallery.h"
#include "gui/browser/icon_list.h"
#include "gui/widgets/group_box.h"

namespace {

void FillMap(DiskGalleryWindow& window, UiComposite* page) {
  new CvDaGraphView(page, window.browserRef(), LAYOUT_FILL | FRAME_SUNKEN);
  auto* legend =
      new UiGroupBox(page, u"Цвета", FRAME_GROOVE | LAYOUT_FILL_X, {}, UiPadding::all(6), 12, 4);
  auto* row = new UiHorizontalFrame(legend, LAYOUT_FILL_X, {}, {}, 12, 0);
  for (int kind = 0; kind < CvDaBrowser::COLOR_COUNT; ++kind) {
    new CvDaColorControl(row, window.browserRef(), kind);
  }
}

void FillDisks(DiskGalleryWindow& window, UiComposite* page) {
  auto* list = new CvIconList(page, window.browserRef(), LAYOUT_FILL);
  list->setViewStyle(VIEW_STYLE_TILES, false);
  window.browser().setFolderItem(window.browser().getRoot(), false);
}

}  // namespace

std::vector<DiskGalleryPage> galleryPages() {
  return {
      {u"&Карта", "map", FillMap},
      {u"&Диски", "disks", FillDisks},
  };
}
