// The disk wizards in-process: the product's application over a test machine, the wizard shown
// without a modal loop and driven by keys, as the main window would run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/quillon_app.h"
#include "engine/core/da_id.h"
#include "gui/wizard/wizard_dialog.h"
#include "platform/console/keys.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace wizards_test {

class MoverFixture {
 public:
  MoverFixture();
  ~MoverFixture();

  QuillonApp& app() { return *QuillonApp::of(ui->app()); }
  // Shows the wizard; the application must have been created.
  void Start(std::unique_ptr<CvWizardDialog> made);
  void Press(platform::Key key);
  void Next() { Press(platform::Key::kEnter); }
  void Back();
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
  // Answers the next message box with Enter and keeps its text; "no box" when none came.
  void AnswerBox(std::string* text);
  void Settle();
  void Screenshot(const std::string& name);
  std::string DiskHash(size_t drive) const;

  support::TestMachine machine;
  std::unique_ptr<support::TestUi> ui;
  std::unique_ptr<CvWizardDialog> wizard;
  int powered_off = 0;
  int restarted = 0;

 private:
  UiWindow* Focused();
};

// The product's application with settings in memory.
support::TestUiOptions MoverOptions();

// The commands of the engine's pending operations, oldest first.
std::vector<DaId> PendingOperations();

// The text of a window's first rich-text view.
std::string TextIn(UiWindow* window);

}  // namespace wizards_test
