// The pages of the gallery, in the order of its tabs.
#include "gallery.h"
#include "gui/browser/icon_list.h"

namespace {

void FillDisks(DiskGalleryWindow& window, UiComposite* page) {
  auto* list = new CvIconList(page, window.browserRef(), LAYOUT_FILL);
  list->setViewStyle(VIEW_STYLE_TILES, false);
  window.browser().setFolderItem(window.browser().getRoot(), false);
}

}  // namespace

std::vector<DiskGalleryPage> galleryPages() {
  return {
      {u"&Диски", "disks", FillDisks},
  };
}
