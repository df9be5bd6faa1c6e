#include "app/wizards/open_file_prompt.h"

#include "gui/browser/file_dialog.h"
#include "gui/toolkit/window.h"

bool AskForFileToOpen(UiWindow* owner, UiString& path, const UiString& patterns) {
  // The selector's own browser: the folders it went to are offered again, and the kinds of file
  // are these alone, or "All files (*)" without any.
  CvFileDialog dialog(owner, CvFileDialog::kOpenOptions, nullptr, {});
  if (!patterns.empty()) dialog.setPatterns(patterns);
  dialog.create();
  if (!path.empty()) dialog.setFileName(path);
  if (!dialog.execute(PLACEMENT_OWNER)) return false;
  const UiString chosen = dialog.getFileName();
  if (chosen.empty()) return false;
  path = chosen;
  return true;
}
