// The compression page alone, over a backup's disk view and file browser, as it describes the
// archive to come.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_compress_page.h"
#include "gui/browser/file_browser.h"
#include "gui/richtext/text_view.h"
#include "page_harness.h"
#include "support/memory_directory.h"
#include "support/ui/test_ui.h"

namespace wizards_test {

// The description that the compression page shows for an archive "backup.svb" at the root of
// `medium` of what `disks` has ticked, stored as it is, so that the archive is as large as the
// data. `settle` lets the page's estimate end; `shot` names its screenshot.
inline void CompressPageText(support::TestUi& ui, CvDaBrowser& disks, support::Medium& medium,
                             const std::function<void()>& settle, const std::string& shot,
                             std::string* text) {
  const auto files = CvFileBrowser::create(support::OpenDirectory(medium), ui.app());
  const CvFileBrowserItem target(CvDirectory(support::OpenDirectory(medium)), u"backup.svb", true);
  files->setCurrentItem(&target, true);
  ASSERT_NE(files->getCurrentFileItem(), nullptr);
  int32_t level = 0;
  int32_t no_estimate = 0;
  CvWizardPageRecord record;
  CvBackupCompressPage::attachToItem(record, files.get(), &disks, &level, &no_estimate);
  ShownPage shown(ui, record);
  auto* page = shown.page<CvBackupCompressPage>();
  ASSERT_NE(page, nullptr);
  settle();
  ui.Screenshot(shot);
  *text = UiString(page->descriptionView()->textLayout().wholeText()).toUtf8();
}

}  // namespace wizards_test
