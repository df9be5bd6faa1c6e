// One page of the archive wizards alone in a bare wizard, on the in-memory screen with the
// product's application, shown without a modal loop and driven by clicks.
#pragma once

#include <memory>
#include <utility>

#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_dialog.h"
#include "support/ui/corvane_ui.h"

namespace wizards_test {

class BareWizard : public CvWizardDialog {
 public:
  explicit BareWizard(UiWindow* owner)
      : CvWizardDialog(owner, u"Мастер", nullptr, nullptr, nullptr, {}, {}, 0,
                       WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, {10, 10, 620, 460}) {}
};

// The record that the page class's attachToItem makes of `arguments`.
template <class Page, class... Arguments>
CvWizardPageRecord RecordOf(Arguments&&... arguments) {
  CvWizardPageRecord record;
  Page::attachToItem(record, std::forward<Arguments>(arguments)...);
  return record;
}

// The page of `record`, made when the wizard is shown.
struct ShownPage {
  ShownPage(support::TestUi& ui, CvWizardPageRecord record)
      : ui(ui), wizard(std::make_unique<BareWizard>(ui.shell())) {
    record.id = 0;
    wizard->addPage(record);
    ui.Show();
    wizard->create();
    wizard->show(PLACEMENT_SCREEN);
    ui.Focus(*wizard);
    ui.RunToIdle();
  }
  ~ShownPage() { wizard->destroy(); }

  template <class Page>
  Page* page() {
    return dynamic_cast<Page*>(wizard->currentPage());
  }
  // Clicks the window and lets the update pass show what the page answers.
  void Click(UiWindow* window) {
    ui.Click(*window);
    ui.RunToIdle();
  }

  support::TestUi& ui;
  std::unique_ptr<BareWizard> wizard;
};

}  // namespace wizards_test
