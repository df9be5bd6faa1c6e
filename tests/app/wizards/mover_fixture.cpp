/*
 * Drives the disk wizards' pages through the keyboard and reads back what a page shows, what the
 * engine has queued and what a disk holds. The helpers that act on a control press Tab at most 24
 * times until the focus reaches a window of the wanted type, assert that it did, and then send the
 * keys. A failed ASSERT returns from the helper alone, so a test that must stop there has to check
 * for the fatal failure itself.
 */
#include "mover_fixture.h"

#include "app/disks/da_lists.h"
#include "gui/richtext/text_view.h"
#include "operations/backup/backup_place.h"
#include "platform/machine.h"

namespace wizards_test {

std::vector<DaId> PendingOperations() {
  std::vector<DaId> commands;
  const DaScope saved({DaId::op_mode});
  da_api_set(DaId::op_mode, 1);
  // Writing 0 to op_next starts the walk and writing 1 steps it on. A zero read ends the loop, so
  // an empty list gives an empty vector.
  for (da_api_set(DaId::op_next, 0); da_api_get(DaId::op_next); da_api_set(DaId::op_next, 1)) {
    commands.push_back(da_api_get(DaId::op_code).As<DaId>());
  }
  return commands;
}

MoverFixture::MoverFixture() : WizardFixture("") {
  platform::ThisMachine().power_switch = [this](platform::PowerAction action) {
    // Each action other than kPowerOff counts as a restart.
    ++(action == platform::PowerAction::kPowerOff ? powered_off : restarted);
  };
}

MoverFixture::~MoverFixture() {
  CloseWizard();
  // The handler captures this fixture, so it must not outlive it: a later call would count into a
  // destroyed object.
  platform::ThisMachine().power_switch = nullptr;
}

void MoverFixture::ChooseRadio(int index) {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiRadioButton*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiRadioButton*>(Focused()), nullptr);
  // Twelve Ups bring the choice to the first radio wherever it stood, which relies on the arrows
  // stopping there and on a group of at most 13. Index 2 is then two Downs and a Space.
  for (int up = 0; up < 12; ++up) Press(platform::Key::kUp);
  for (int down = 0; down < index; ++down) Press(platform::Key::kDown);
  Press(platform::Key::kSpace);
}

void MoverFixture::MoveInList(int steps) {
  // The focus may lie in a window inside the list, so the parents are searched too.
  const auto in_list = [this] {
    for (UiWindow* window = Focused(); window; window = window->getParent()) {
      if (dynamic_cast<CvDaListView*>(window)) return true;
    }
    return false;
  };
  for (int tab = 0; tab < 24 && !in_list(); ++tab) Press(platform::Key::kTab);
  ASSERT_TRUE(in_list());
  for (int step = 0; step < std::abs(steps); ++step) {
    Press(steps > 0 ? platform::Key::kDown : platform::Key::kUp);
  }
}

void MoverFixture::ToggleCheck() {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiCheckButton*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiCheckButton*>(Focused()), nullptr);
  Press(platform::Key::kSpace);
}

void MoverFixture::TypeIntoField(std::u16string_view text) {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiTextField*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiTextField*>(Focused()), nullptr);
  ui_->Type(text);
  Settle();
}

void MoverFixture::FocusField(int index) {
  UiWindow* last = nullptr;
  // Tab comes before the look, so a field focused at the start isn't counted at once, and `last`
  // keeps one that holds the focus over two Tabs from counting twice. For index 1 the first field
  // leaves 0 and the second -1, which ends the loop and marks success.
  for (int tab = 0; tab < 24 && index >= 0; ++tab) {
    Press(platform::Key::kTab);
    UiWindow* focused = Focused();
    if (dynamic_cast<UiTextField*>(focused) && focused != last) {
      last = focused;
      --index;
    }
  }
  ASSERT_LT(index, 0);
}

void MoverFixture::LookForTheKeepvault() {
  ASSERT_NE(app().openComputer({}, 0).Number(), 0u);
  DaProcessor::FindKeepvaultPlace();
  app().closeComputer({});
}

std::string MoverFixture::DiskHash(size_t drive) const {
  // sha256sum prints 64 hex digits and then the file's name, which is cut off here.
  return support::OutputOf({"sha256sum", machine_.Image(drive)}).substr(0, 64);
}

namespace {

// A window counts as visible when it and its parents below `top` are shown; `top` itself isn't
// asked.
bool Visible(const UiWindow& window, const UiWindow& top) {
  for (const UiWindow* at = &window; at && at != &top; at = at->getParent()) {
    if (!at->shown()) return false;
  }
  return true;
}

}  // namespace

std::string ShownReasons(const UiWindow& wizard) {
  std::string text;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(const_cast<UiWindow*>(&wizard))) {
    const std::string line = UiString(view->textLayout().wholeText()).toUtf8();
    if (!Visible(*view, wizard) || line.find("недоступен") == std::string::npos) continue;
    text += line;
  }
  return text;
}

std::string ReadOnlyReason(int number) {
  return "Диск " + std::to_string(number) +
         " недоступен: он доступен только для чтения, и записать на него ничего нельзя.";
}

void ExpectGreyedAsReadOnly(const UiWindow& wizard, CvBrowser& disks, size_t index) {
  // Disks are indexed from 0 but named from 1, so index 1 expects the text for disk 2. Comparing
  // the whole text also fails on a second reason.
  EXPECT_EQ(ShownReasons(wizard), ReadOnlyReason(int(index) + 1));
  const std::unique_ptr<CvBrowserItem> disk = DiskItem(disks, index);
  ASSERT_NE(disk, nullptr);
  EXPECT_FALSE(disks.isEnabled(*disk));
}

testing::AssertionResult ChosenDiskIs(CvBrowser& disks, size_t index) {
  const CvBrowserItem* chosen = disks.getCurrent();
  if (chosen == nullptr) return testing::AssertionFailure() << "no disk is chosen";
  const std::unique_ptr<CvBrowserItem> disk = DiskItem(disks, index);
  if (disk == nullptr) return testing::AssertionFailure() << "no disk " << index;
  // DiskItem hands out an item of its own, so the rows are compared by isSame and not by pointer.
  if (!chosen->isSame(*disk)) return testing::AssertionFailure() << "another row is chosen";
  return testing::AssertionSuccess();
}

void MoverFixture::ExpectReadOnlyPassedOver(CvBrowser& disks, size_t greyed, size_t proposed,
                                            int steps) {
  ExpectGreyedAsReadOnly(*wizard_, disks, greyed);
  EXPECT_TRUE(ChosenDiskIs(disks, proposed));
  MoveInList(steps);
  // The same disk is expected before and after the keys, so a choice that slips onto another row
  // fails here.
  EXPECT_TRUE(ChosenDiskIs(disks, proposed));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

void MoverFixture::ExpectNoDiskProposed(CvBrowser& disks) {
  EXPECT_EQ(disks.getCurrent(), nullptr);
  for (size_t index = 0;; ++index) {
    const std::unique_ptr<CvBrowserItem> disk = DiskItem(disks, index);
    // The first index without a disk ends the list.
    if (disk == nullptr) break;
    EXPECT_FALSE(disks.isSelected(*disk)) << "disk " << index;
  }
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  const int page = wizard_->getCurrent();
  Next();
  EXPECT_EQ(wizard_->getCurrent(), page);
}

int ShownEmptyTexts(const UiWindow& wizard) {
  int count = 0;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(const_cast<UiWindow*>(&wizard))) {
    if (Visible(*view, wizard) && view->textLayout().wholeText().empty()) ++count;
  }
  return count;
}

}  // namespace wizards_test
