/*
 * Checks how the preview panel picks a pane for the browser's current item: the factory of a file
 * type record whose pattern fits the name, or else the default pane. Each choice goes through the
 * browser, and the panel is then inspected once the event loop is idle.
 */
#include <gmock/gmock.h>

#include <optional>
#include <string>

#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_preview.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "support/fat_volume.h"
#include "support/test_disk.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"

namespace {

int g_archive_previews = 0;

// Returns the same pane as the default path, so the counter alone shows that the record's factory
// ran.
CvPreview* MakeArchivePreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem& item) {
  ++g_archive_previews;
  return cvMakeFileDefaultPreview(parent, browser, item);
}

TEST(FilePreview, AFileGetsItsRecordsPaneOrTheDefaultOne) {
  // The counter is global, so a repeated run in the same process would otherwise start at 1.
  g_archive_previews = 0;
  // Made and filled by mkfs.fat and mcopy, mounted with our driver.
  FatVolume volume(support::VolumeType::kFat16,
                   {{"readme.txt", {'r'}}, {"backup.tib", {'t'}}, {"Docs/a.doc", {'d'}}}, {},
                   24 * kMiB);
  support::TestUi ui;
  auto browser = CvFileBrowser::create(volume.root->OpenDir(u"."), ui.app());
  browser->addFileType({.pattern = u"*.tib", .previewFactory = MakeArchivePreview});
  auto* holder = new UiVerticalFrame(ui.shell(), LAYOUT_FILL);
  auto* panel = new CvFilePreviewPanel(holder, browser.get(), LAYOUT_FILL);
  ui.Show();
  EXPECT_EQ(panel->getDefaultWidth(), 270);
  EXPECT_EQ(panel->getDefaultHeight(0), 400);

  auto choose = [&](const char16_t* name) {
    // Passing false lets a name with no entry on the volume, such as new.tib, be tried too.
    auto item = browser->makeChild(*browser->getRoot(), name, false);
    browser->setCurrentItem(item.get(), true);
    ui.app()->refresh();
    ui.RunToIdle();
  };
  choose(u"readme.txt");
  auto* preview = dynamic_cast<CvFileDefaultPreview*>(panel->preview());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->nameLabel()->getText().toUtf8(), "readme.txt");
  EXPECT_EQ(preview->sizeLabel()->getText().toUtf8(), "Свойства этого файла недоступны.");
  EXPECT_EQ(g_archive_previews, 0);
  ui.Screenshot("file_preview_default");
  choose(u"backup.tib");
  EXPECT_EQ(g_archive_previews, 1);
  // A name typed for a file that does not exist matches no record.
  choose(u"new.tib");
  EXPECT_EQ(g_archive_previews, 1);
  // The panel was given a bare browser pointer, so the widgets go while browser and ui still
  // exist.
  holder->destroy();
  delete holder;
}

}  // namespace
