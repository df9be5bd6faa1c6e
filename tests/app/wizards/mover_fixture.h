// The disk wizards in-process: the shared wizard fixture with what the disk pages ask of a user
// (radios, the disk lists, the check boxes, the size fields) and of the test (the power switch,
// the disks' hashes, the engine's pending list).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/wizards/mover_wizard.h"
#include "engine/core/da_id.h"
#include "wizard_test_fixture.h"

namespace wizards_test {

class MoverFixture : public WizardFixture<CvMoverWizard> {
 protected:
  MoverFixture();
  ~MoverFixture() override;

  // The application over the machine's disks, then the wizard made for its shell.
  template <class Wizard>
  void StartWizard() {
    OpenUi(true);
    WizardFixture::Start(std::make_unique<Wizard>(ui_->shell()));
  }
  // The same after a look for the Keepvault, as the Keepvault wizard and the backup's places make,
  // on the computer then open, which is closed as a wizard's verb ends: the wizard opens it anew.
  template <class Wizard>
  void StartAfterALookForTheKeepvault() {
    OpenUi(true);
    // As in the program, whose main window runs.
    app().setRunning(true);
    LookForTheKeepvault();
    WizardFixture::Start(std::make_unique<Wizard>(ui_->shell()));
  }
  // Enter, which the page's default button takes, also where Next is off.
  void Next() { Press(platform::Key::kEnter); }
  // Tabs into the page's radios and moves to the n-th of the group by arrows.
  void ChooseRadio(int index);
  // Tabs into the page's disk list and moves its choice by `steps` rows, down when positive.
  void MoveInList(int steps);
  // Tabs to the page's check box and turns it over.
  void ToggleCheck();
  // Tabs to the page's first text field and types there.
  void TypeIntoField(std::u16string_view text);
  // Tabs to the page's text field of that index, counted from 0 in tab order.
  void FocusField(int index);
  // The shown disk page greys the disk `greyed` as one that can only be read and proposes the
  // disk `proposed`, which stays chosen after the keys move the choice by `steps` rows; Next is on.
  void ExpectReadOnlyPassedOver(CvBrowser& disks, size_t greyed, size_t proposed, int steps);
  // The shown disk page proposes no disk of `disks`: none is chosen or drawn as chosen, Next is
  // off, and Enter leaves the page as it is.
  void ExpectNoDiskProposed(CvBrowser& disks);
  std::string DiskHash(size_t drive) const;
  void LookForTheKeepvault();

  int powered_off = 0;
  int restarted = 0;
};

// What the shown page says of why disks are greyed, a disk a line.
std::string ShownReasons(const UiWindow& wizard);
// Its line for the disk of that number, counted from 1, that can only be read.
std::string ReadOnlyReason(int number);
// The shown disk page greys the disk of that BIOS number in `disks` and gives as its only reason
// that the disk can only be read.
void ExpectGreyedAsReadOnly(const UiWindow& wizard, CvBrowser& disks, size_t index);
// Whether the disk chosen in `disks` is the one of that BIOS number.
testing::AssertionResult ChosenDiskIs(CvBrowser& disks, size_t index);
// How many texts the shown page shows without a word, as a warning line left with its icon alone.
int ShownEmptyTexts(const UiWindow& wizard);

// The commands of the engine's pending operations, oldest first.
std::vector<DaId> PendingOperations();

}  // namespace wizards_test
