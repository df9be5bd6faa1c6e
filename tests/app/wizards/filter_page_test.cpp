/*
 * Drives the wizard's filter page through simulated clicks and keys and checks what lands in the
 * caller's flags word and mask list. The fixture hands the page pointers to its own two fields,
 * shows the page in a test wizard, and a table of steps then acts on the controls one after
 * another. After each step the fields and the visible list must both match the table, with no
 * confirming of the page in between. Two smaller tests cover the default masks and a page that
 * lacks one of its fields.
 */
#include "app/wizards/filter_page.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "app/wizards/file_filter_selector.h"
#include "app/wizards/filter_mask_frame.h"
#include "app/wizards/mask_dialog.h"
#include "gui/browser/history_field.h"
#include "gui/lists/list.h"
#include "gui/widgets/button.h"
#include "gui/widgets/mark_buttons.h"
#include "page_harness.h"
#include "texts/option_pages.h"

namespace {

using platform::Key;
using testing::ElementsAre;
using testing::ElementsAreArray;
using wizards_test::ShownPage;

std::vector<std::string> Utf8(const std::vector<UiString>& masks) {
  std::vector<std::string> texts;
  for (const UiString& mask : masks) texts.push_back(mask.toUtf8());
  return texts;
}

std::vector<std::string> Shown(UiList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.getNumItems(); ++i) texts.push_back(list.getItemText(i).toUtf8());
  return texts;
}

// ElementsAre also fixes the order. The fixture starts from this same list, so a change of the
// defaults shifts the expected masks and the picked indexes of the steps below.
TEST(FilterPage, TheDefaultMasksAreTheCataloguesListCutAtItsTabs) {
  EXPECT_THAT(Utf8(CvSVFilterPage::defaultMasks()), ElementsAre("*.bak", "*.~", "*.tmp"));
}

// The exclusion page of a new wizard, whose flags word carries a bit the page must not touch.
class FilterSteps : public testing::Test {
 protected:
  // Part of the starting flags and of each expected value below, so a page that rewrote the whole
  // word instead of its own bits would fail at the first step.
  static constexpr uint32_t kForeignBit = 0x100;

  FilterSteps() {
    CvWizardPageRecord record;
    // The page gets the addresses of the fields, not copies. They are declared before the wizard,
    // so they are initialised by now and are destroyed after it.
    CvSVFilterPage::attachToItem(record, &flags_, &masks_, CvSVFilterPage::kWizardMode);
    shown_.emplace(ui_, record);
    page_ = shown_->page<CvSVFilterPage>();
  }

  CvFileFilterSelector& selector() { return *page_->selector(); }
  CvSVFilterMaskFrame& frame() { return *selector().maskFrame(); }
  UiList& list() { return *frame().list(); }
  // Being current and being selected are separate states of a list item, so both are set, and the
  // run to idle lets the frame react before a step presses a button.
  void Pick(int index) {
    list().setCurrentItem(index, true);
    list().selectItem(index, true);
    ui_.RunToIdle();
  }
  // Presses a button of the frame that opens the mask dialog, and answers the dialog with `answer`
  // while it is shown.
  void InDialog(UiButton* button, std::function<void(CvSVMaskDialog&)> answer) {
    // Queued before the click, because the dialog is answered while it is still up; queued
    // afterwards, the answer would come too late for a modal dialog that holds the click until it
    // closes.
    ui_.WhenIdle([this, answer] {
      auto* dialog = dynamic_cast<CvSVMaskDialog*>(ui_.modal());
      ASSERT_NE(dialog, nullptr);
      answer(*dialog);
    });
    shown_->Click(button);
  }
  void Type(CvSVMaskDialog& dialog, std::u16string_view text) {
    // When editing, the field opens with the old mask in it, which would otherwise mix with the
    // typed text.
    dialog.maskField()->setText(UiString());
    ui_.Type(text);
    ui_.RunToIdle();
  }

  uint32_t flags_ = kExcludeMasks | kForeignBit;
  std::vector<UiString> masks_ = CvSVFilterPage::defaultMasks();
  support::CorvaneUi ui_;
  // Optional because the record has to be filled in the constructor's body before the page can be
  // shown.
  std::optional<ShownPage> shown_;
  CvSVFilterPage* page_ = nullptr;
};

TEST_F(FilterSteps, EachStepChangesTheWizardsFieldsAtOnce) {
  // The accessors of the fixture dereference this pointer, so the test stops here if no page was
  // made.
  ASSERT_NE(page_, nullptr);
  ui_.Screenshot("filter_page");
  EXPECT_EQ(selector().hiddenBox()->getCheck(), CHECK_OFF);
  EXPECT_EQ(selector().systemBox()->getCheck(), CHECK_OFF);
  EXPECT_EQ(selector().masksBox()->getCheck(), CHECK_ON);
  EXPECT_THAT(Shown(list()), ElementsAre("*.bak", "*.~", "*.tmp"));
  EXPECT_FALSE(frame().editButton()->isEnabled());
  // The controls are in the wizard's help under their plain numbers.
  EXPECT_EQ(shown_->wizard->findButton(10000), selector().hiddenBox());
  EXPECT_EQ(shown_->wizard->findButton(10002), selector().masksBox());
  EXPECT_EQ(shown_->wizard->findButton(10100), frame().addButton());
  EXPECT_EQ(shown_->wizard->findButton(10104), &list());

  // The flags and masks are the whole state expected after the step, not the change it makes.
  // Steps build on each other, so inserting or reordering one affects all that follow.
  struct Step {
    const char* name;
    std::function<void()> act;
    uint32_t flags;
    std::vector<std::string> masks;
  };
  // The flags start at 0x104: the mask bit 0x4 and the foreign 0x100. The hidden box adds 0x1 to
  // give 0x105, and the system box adds 0x2 to give 0x107.
  const Step steps[] = {
      {"hidden", [&] { shown_->Click(selector().hiddenBox()); }, 0x105, {"*.bak", "*.~", "*.tmp"}},
      {"system", [&] { shown_->Click(selector().systemBox()); }, 0x107, {"*.bak", "*.~", "*.tmp"}},
      {"duplicate",
       [&] {
         // Confirming a mask that is already listed leaves the list as it was, without a second
         // entry.
         InDialog(frame().addButton(), [&](CvSVMaskDialog& dialog) {
           EXPECT_EQ(dialog.getTitle(), UiString(texts::kAddMaskTitle));
           EXPECT_EQ(dialog.getHelpTopic(), CvSVMaskDialog::kHelpTopic);
           EXPECT_FALSE(dialog.okButton()->isEnabled());
           Type(dialog, u"*.tmp");
           EXPECT_TRUE(dialog.okButton()->isEnabled());
           ui_.Screenshot("mask_dialog_add");
           ui_.Press(Key::kEnter);
         });
       },
       0x107,
       {"*.bak", "*.~", "*.tmp"}},
      {"case differs",
       [&] {
         // Duplicates are compared with case, so *.TMP is added beside *.tmp.
         InDialog(frame().addButton(), [&](CvSVMaskDialog& dialog) {
           Type(dialog, u"*.TMP");
           ui_.Press(Key::kEnter);
         });
       },
       0x107,
       {"*.bak", "*.~", "*.tmp", "*.TMP"}},
      {"cyrillic path",
       [&] {
         InDialog(frame().addButton(), [&](CvSVMaskDialog& dialog) {
           Type(dialog, u"c:\\Документы\\*.док");
           ui_.Press(Key::kEnter);
         });
       },
       0x107,
       {"*.bak", "*.~", "*.tmp", "*.TMP", "c:\\Документы\\*.док"}},
      {"cancelled",
       [&] {
         InDialog(frame().addButton(), [&](CvSVMaskDialog& dialog) {
           Type(dialog, u"*.log");
           ui_.Press(Key::kEscape);
         });
       },
       0x107,
       {"*.bak", "*.~", "*.tmp", "*.TMP", "c:\\Документы\\*.док"}},
      {"edit into another",
       [&] {
         // Item 0, *.bak, becomes *.tmp, which already stands at index 2. The edited entry keeps
         // its place and the older twin goes, so five masks become four.
         Pick(0);
         InDialog(frame().editButton(), [&](CvSVMaskDialog& dialog) {
           EXPECT_EQ(dialog.getTitle(), UiString(texts::kEditMaskTitle));
           EXPECT_EQ(dialog.maskField()->getText(), UiString(u"*.bak"));
           ui_.Screenshot("mask_dialog_edit");
           Type(dialog, u"*.tmp");
           ui_.Press(Key::kEnter);
         });
       },
       0x107,
       {"*.tmp", "*.~", "*.TMP", "c:\\Документы\\*.док"}},
      {"remove",
       [&] {
         // Index 1 is *.~ at this point, after the edit above.
         Pick(1);
         shown_->Click(frame().removeButton());
       },
       0x107,
       {"*.tmp", "*.TMP", "c:\\Документы\\*.док"}},
      {"masks off",
       [&] { shown_->Click(selector().masksBox()); },
       0x103,
       {"*.tmp", "*.TMP", "c:\\Документы\\*.док"}},
      {"masks on",
       [&] { shown_->Click(selector().masksBox()); },
       0x107,
       {"*.tmp", "*.TMP", "c:\\Документы\\*.док"}},
      {"remove all", [&] { shown_->Click(frame().removeAllButton()); }, 0x107, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(flags_, step.flags);
    EXPECT_THAT(Utf8(masks_), ElementsAreArray(step.masks));
    EXPECT_THAT(Shown(list()), ElementsAreArray(step.masks));
    // Checked inside the loop because the next step turns the masks on again. Switching them off
    // clears only 0x4, 0x107 to 0x103, and keeps the masks themselves. The name is made a string
    // so that text is compared, not pointers.
    if (std::string(step.name) == "masks off") {
      ui_.Screenshot("filter_page_masks_off");
      EXPECT_FALSE(frame().isEnabled());
      EXPECT_FALSE(frame().addButton()->isEnabled());
    }
  }
  // Removing all masks leaves the box checked, so the frame stays enabled while the buttons that
  // need an entry do not.
  EXPECT_TRUE(frame().isEnabled());
  EXPECT_FALSE(frame().editButton()->isEnabled());
  EXPECT_FALSE(frame().removeButton()->isEnabled());
  EXPECT_FALSE(frame().removeAllButton()->isEnabled());
  // Nothing to edit: no dialog comes up.
  frame().handle(&list(), uiSelector(SEL_DOUBLECLICKED, CvSVFilterMaskFrame::ID_LIST), nullptr);
  EXPECT_EQ(ui_.modal(), nullptr);
}

TEST(FilterPage, APageWithoutItsFieldsIsNotMade) {
  uint32_t flags = 0;
  std::vector<UiString> masks;
  support::CorvaneUi ui;
  // Each round leaves out one of the two fields. The casts give both pairs the same type, which
  // the braced list needs to be deduced.
  for (auto [f, m] : {std::pair{&flags, (std::vector<UiString>*)nullptr},
                      std::pair{(uint32_t*)nullptr, &masks}}) {
    CvWizardPageRecord record;
    CvSVFilterPage::attachToItem(record, f, m, CvSVFilterPage::kWizardMode);
    ShownPage shown(ui, record);
    EXPECT_EQ(shown.wizard->currentPage(), nullptr);
  }
}

}  // namespace
