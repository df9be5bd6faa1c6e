#include <gmock/gmock.h>

#include "app/wizards/file_filter_selector.h"
#include "app/wizards/filter_mask_frame.h"
#include "app/wizards/filter_page.h"
#include "app/wizards/mask_dialog.h"
#include "app/wizards/option_items.h"
#include "app/wizards/other_options_page.h"
#include "app/wizards/restore_additional_options.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_letter_box.h"
#include "app/wizards/restore_other_options_page.h"
#include "app/wizards/restore_overwrite_page.h"
#include "app/wizards/restore_security_page.h"

namespace {

TEST(RestoreAdditionalOptions, ANewRecordSetsOnlyTheCurrentDate) {
  const Stelvarin::RestoreAdditionalOptions options;
  EXPECT_EQ(options.current_date, 1);
  EXPECT_EQ(options.second, 0);
  EXPECT_EQ(options.verify_before_restore, 0);
  EXPECT_EQ(options.current_date_governor, nullptr);
  EXPECT_EQ(options.second_word, nullptr);
}

}  // namespace
