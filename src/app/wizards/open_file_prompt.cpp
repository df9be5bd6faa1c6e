#include "app/wizards/open_file_prompt.h"

#include "disks/mount/volume_mount_manager.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_dialog.h"
#include "gui/toolkit/window.h"

namespace {

// The file selector's own: the folders it went to are offered again.
const UiString kHistorySection = u"FileHistory";
const UiString kEveryFile = u"All files (*)";

}  // namespace

bool AskForFileToOpen(UiWindow* owner, UiString& path, const UiString& patterns) {
  std::unique_ptr<i_dir> root;
  if (rio_dir* letters = disks::mount_manager_root()) {
    root = letters->CreateObject(EntryKind::kNameSpaceRoot);
  }
  // A browser of its own, so that the kinds are these alone and not after the selector's default.
  Processor::AutoRef<CvFileBrowser> browser =
      CvFileBrowser::create(std::move(root), owner ? owner->getApp() : nullptr);
  browser->setHistorySection(kHistorySection);
  browser->loadHistory();
  browser->addFilterText(patterns.empty() ? kEveryFile : patterns);

  CvFileDialog dialog(owner, CvFileDialog::kOpenOptions, browser, {});
  dialog.create();
  if (!path.empty()) dialog.setFileName(path);
  const bool accepted = dialog.execute(PLACEMENT_OWNER) != 0;
  browser->saveHistory();
  if (!accepted) return false;
  const UiString chosen = dialog.getFileName();
  if (chosen.empty()) return false;
  path = chosen;
  return true;
}
