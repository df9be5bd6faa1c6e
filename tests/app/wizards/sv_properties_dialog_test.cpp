/*
 * Runs the settings dialog modally on a test UI and, from an idle callback inside that run, checks
 * its size, empty tree and validation before Enter closes it.
 */
#include "app/wizards/sv_properties_dialog.h"

#include <gmock/gmock.h>

#include "app/shell/quillon_app.h"
#include "gui/lists/tree_list.h"
#include "product_ui.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"

namespace {

TEST(SettingsDialog, OpensWithAnEmptyTreeAtLeastItsSmallestSizeAndOkClosesIt) {
  support::TestUi ui(wizards_test::ProductUiOptions(true));
  ui.app()->create();
  ui.Show();
  CvSvPropertiesDialog dialog(ui.shell());
  dialog.create();
  bool seen = false;
  // Must be queued before execute(), which blocks this test: the callback itself presses the key
  // that ends the dialog.
  ui.WhenIdle([&] {
    seen = ui.app()->getModalWindow() == &dialog;
    EXPECT_GE(dialog.getWidth(), CvSvPropertiesDialog::kMinimumWidth);
    EXPECT_GE(dialog.getHeight(), CvSvPropertiesDialog::kMinimumHeight);
    ASSERT_NE(dialog.view(), nullptr);
    EXPECT_TRUE(dialog.view()->items().empty());
    EXPECT_TRUE(dialog.view()->validateAll());
    ui.Screenshot("settings_dialog");
    ui.Press(platform::Key::kEnter);
  });
  dialog.execute(PLACEMENT_SCREEN);
  // Also fails if the callback never ran, since seen starts false.
  EXPECT_TRUE(seen);
  EXPECT_FALSE(dialog.shown());
  dialog.destroy();
  ui.app()->destroy();
}

}  // namespace
