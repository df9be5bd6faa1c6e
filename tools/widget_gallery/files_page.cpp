// The page "Выбор файла": a file selector over the drive letters of the disks given with --disk,
// and a button that runs the file dialog for a file to be written.
#include "gallery.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_selector.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"

namespace {

const UiString kPatterns = u"Текстовые файлы (*.txt)\nAll files (*)";

}  // namespace

void GalleryWindow::fillFileChoice(UiComposite* page) {
  auto* column = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 6, 6);
  new UiButton(column, u"Файл для записи...", nullptr, this, ID_SAVE_AS,
               FRAME_RAISED | FRAME_THICK | LAYOUT_LEFT, {}, {8, 8, 3, 3});
  auto* box = new UiGroupBox(column, u"Выбор файла на дисках", FRAME_GROOVE | LAYOUT_FILL, {},
                             {8, 8, 6, 8}, 6, 6);
  auto* selector =
      new CvFileSelector(box, nullptr, nullptr, 0,
                         SELECTOR_TOOLBAR | SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW, LAYOUT_FILL);
  selector->setPatterns(kPatterns);
}

void GalleryWindow::onCmdSaveAs() {
  CvFileDialog dialog(this, CvFileDialog::kSaveOptions, nullptr, UiString());
  dialog.setPatterns(kPatterns);
  dialog.setDefaultName(u"архив");
  if (dialog.execute(PLACEMENT_SCREEN) && file_chosen_) file_chosen_(dialog.getFileName());
}
