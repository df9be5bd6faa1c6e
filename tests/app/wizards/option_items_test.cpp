/*
 * Checks the four functions that make the entries of an option sheet, each of which ties a title,
 * a help number, icons and a page class to the address of the field that the page edits. The first
 * test makes the entries in every order and compares their records with a table of expected
 * values, so state that leaks from one call into the next shows up. The second puts two entries
 * into a real property view and clicks through their pages, to see that a click reaches the field
 * behind the pointer.
 */
#include "app/wizards/option_items.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <functional>

#include "app/wizards/other_options_page.h"
#include "app/wizards/restore_other_options_page.h"
#include "app/wizards/restore_security_page.h"
#include "gui/browser/browser.h"
#include "gui/lists/tree_list.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/password_page.h"
#include "support/ui/corvane_ui.h"
#include "texts/option_pages.h"

namespace {

// The fields that one entry's page edits; each entry must carry the address of its own.
struct Fields {
  // The entries keep addresses of these members, so a Fields object has to stay in place for as
  // long as a page may write to it.
  uint8_t keep_security = 0;
  Stelvarin::RestoreAdditionalOptions restore;
  Stelvarin::BackupAdditionalOptions backup;
  CvPasswordRecord password;
};

struct Expected {
  const char* name;
  TextId title;
  int help;
  const UiMetaClass* page;
  const char16_t* icon;
};

const Expected kSecurity{"security", texts::kItemFileSecurity, 100191,
                         &CvRestoreSecurityPage::metaClass, u"icon_property_security_16.png"};
const Expected kRestoreOptions{"restore options", texts::kItemAdditional, 100192,
                               &CvWizardRestoreOtherOptionsPage::metaClass,
                               u"icon_property_additional_16.png"};
// Title and icon equal those of kRestoreOptions. Only the help number and the page class tell the
// two apart, so a mix-up between them shows in those checks.
const Expected kBackupOptions{"backup options", texts::kItemAdditional, 100019,
                              &CvWizardOtherOptionsPage::metaClass,
                              u"icon_property_additional_16.png"};
const Expected kProtection{"protection", texts::kItemArchiveProtection, 100020,
                           &CvPasswordPage::metaClass, u"icon_property_password_16.png"};

// Whether the entry's user data points at the field its page edits, and at nothing else.
bool CarriesItsField(const CvWizardPropertyItem& item, Fields& fields) {
  // The type of the user data picks the field to compare with. Addresses are compared, not values,
  // since fresh fields of equal value would hide a swap. Missing user data or an unknown type
  // falls through every cast to false.
  const CvWizardPropertyRecord& record = item.record();
  if (auto* data = dynamic_cast<CvRestoreSecurityPage::UserData*>(record.userData.get())) {
    return std::get<0>(data->fields) == &fields.keep_security;
  }
  if (auto* data =
          dynamic_cast<CvWizardRestoreOtherOptionsPage::UserData*>(record.userData.get())) {
    return std::get<0>(data->fields) == &fields.restore;
  }
  if (auto* data = dynamic_cast<CvWizardOtherOptionsPage::UserData*>(record.userData.get())) {
    return std::get<0>(data->fields) == &fields.backup;
  }
  if (auto* data = dynamic_cast<CvPasswordPage::UserData*>(record.userData.get())) {
    // The password entry must also carry exactly PASSWORD_COMPACT, with no other flag set.
    return data->data == &fields.password && data->flags == PASSWORD_COMPACT;
  }
  return false;
}

TEST(OptionItems, EachEntryKeepsItsOwnPageWhateverTheOrderTheyAreMadeIn) {
  support::CorvaneUi ui;
  UiApp* app = ui.app();
  using Make = std::function<CvWizardPropertyItem*(CvOptionPageDescription&, Fields&)>;
  struct Factory {
    const Expected* expected;
    Make make;
  };
  std::array<Factory, 4> factories = {{
      {&kSecurity, [](auto& d, Fields& f) { return makeRestoreSecurityItem(d, &f.keep_security); }},
      {&kRestoreOptions, [](auto& d, Fields& f) { return makeRestoreOptionsItem(d, &f.restore); }},
      {&kBackupOptions, [](auto& d, Fields& f) { return makeBackupOptionsItem(d, &f.backup); }},
      {&kProtection,
       [](auto& d, Fields& f) {
         return makeArchiveProtectionItem(d, &f.password, CvPasswordPage::metaClass);
       }},
  }};
  // next_permutation goes through all orders only when it starts from the lowest one. A Factory
  // has no order of its own, so the address of its expected row serves as the key, here and in the
  // loop's condition alike.
  std::ranges::sort(factories, {}, [](const Factory& f) { return f.expected; });
  // Only the address matters: it goes in through the description and must come back from each
  // item's owner().
  int owner = 0;
  // Four factories give 4! = 24 rounds. After the last order the permutation wraps to the first
  // and `found` turns false, which ends the loop.
  do {
    // Fields, description and items are new in each round, so nothing set for one order can
    // satisfy the checks of the next. The items are declared last and so are destroyed before the
    // fields they point at.
    Fields fields;
    CvOptionPageDescription description(app, &owner, CvOptionPageDescription::kRestoreWizard);
    std::vector<std::unique_ptr<CvWizardPropertyItem>> items;
    for (const Factory& factory : factories) items.emplace_back(factory.make(description, fields));
    for (size_t i = 0; i < items.size(); ++i) {
      // The items were made in the order of `factories`, so the same index finds the expected row.
      const Expected& expected = *factories[i].expected;
      SCOPED_TRACE(expected.name);
      const CvWizardPropertyRecord& record = items[i]->record();
      EXPECT_EQ(record.kind, PAGE_KIND_CLASS);
      EXPECT_EQ(record.treeText, UiString(expected.title));
      EXPECT_EQ(record.headerText, UiString(expected.title));
      EXPECT_EQ(items[i]->getTitle(), UiString(expected.title));
      EXPECT_EQ(record.helpContext, expected.help);
      EXPECT_EQ(items[i]->getHelpContext(), expected.help);
      EXPECT_EQ(record.pageClass, expected.page);
      EXPECT_EQ(record.treeIcon, app->getIconByName(expected.icon));
      ASSERT_NE(record.headerIcon, nullptr);
      // The header has an icon of its own; the tree's icon used again there would fail.
      EXPECT_NE(record.headerIcon, record.treeIcon);
      EXPECT_EQ(items[i]->owner(), &owner);
      EXPECT_TRUE(CarriesItsField(*items[i], fields));
    }
  } while (std::ranges::next_permutation(factories, {}, [](const Factory& f) {
             return f.expected;
           }).found);
}

// The restore wizard's sheet: each entry shows its page, and the page edits that entry's field.
TEST(OptionItems, TheRestoreSheetShowsEachPageOverItsOwnField) {
  support::CorvaneUi ui;
  Fields fields;
  const int32_t governor = 0;
  fields.restore.current_date_governor = &governor;
  CvOptionPageDescription description(ui.app(), nullptr, CvOptionPageDescription::kRestoreWizard);
  auto* view = new CvPropertyView(ui.shell(), Processor::MakeRef<CvBrowser>(ui.app()),
                                  PROPERTYVIEW_TREE | LAYOUT_FILL);
  CvWizardPropertyItem* security = makeRestoreSecurityItem(description, &fields.keep_security);
  CvWizardPropertyItem* options = makeRestoreOptionsItem(description, &fields.restore);
  view->addItem(nullptr, security);
  view->addItem(nullptr, options);
  ui.Show();
  view->position(0, 0, support::TestUi::kShellBounds.w, support::TestUi::kShellBounds.h);
  // Both entries are added before the tree is built, and the first is expected to show its page
  // without a click.
  view->buildTree();
  ui.RunToIdle();
  ui.Screenshot("restore_option_sheet");

  ASSERT_NE(security->subwizard(), nullptr);
  auto* security_page = dynamic_cast<CvRestoreSecurityPage*>(security->subwizard()->currentPage());
  ASSERT_NE(security_page, nullptr);
  EXPECT_EQ(view->getHelpContext(), 100191);
  ui.Click(*security_page->securityBox());
  ui.RunToIdle();
  // The field started at 0, so the 1 can only have come through the pointer given to
  // makeRestoreSecurityItem.
  EXPECT_EQ(fields.keep_security, 1);

  // The options entry was added second, so it is the one after the first item. Its page is looked
  // up only once the entry has been chosen.
  view->tree()->setCurrentItem(view->tree()->getFirstItem()->getNext(), true);
  ui.RunToIdle();
  ui.Screenshot("restore_option_sheet_options");
  ASSERT_NE(options->subwizard(), nullptr);
  auto* options_page =
      dynamic_cast<CvWizardRestoreOtherOptionsPage*>(options->subwizard()->currentPage());
  ASSERT_NE(options_page, nullptr);
  EXPECT_EQ(view->getHelpContext(), 100192);
  ui.Click(*options_page->verifyBox());
  ui.RunToIdle();
  EXPECT_EQ(fields.restore.verify_before_restore, 1);
  // Leaving the security page and editing the other one must not reset or overwrite the first
  // field.
  EXPECT_EQ(fields.keep_security, 1);
}

}  // namespace
