// The create-image wizard's page of the files and folders to back up: a file page over the tree
// of backup sources whose selector offers no tool bar buttons, since a backup's source is no place
// to delete files or make folders.
//
//   CvSVWizardSourceFilePage::describe(record, sources, options);
//
// While nothing is ticked, Next is off and a line under the tree says why.
#pragma once

#include <cstdint>

#include "gui/wizard/file_page.h"

class CvTextView;

class CvSVWizardSourceFileSelector : public CvWizardFileSelector {
  UI_CLASS(CvSVWizardSourceFileSelector);

 public:
  CvSVWizardSourceFileSelector(CvWizardFilePage* page, UiComposite* parent,
                               Processor::AutoRef<CvFileBrowser> browser, uint32_t selector_options,
                               uint32_t options);

  // The line that shows while Next is off.
  void setReason(CvTextView* reason) { reason_ = reason; }
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvSVWizardSourceFileSelector() = default;

 private:
  CvTextView* reason_ = nullptr;
};

class CvSVWizardSourceFilePage : public CvWizardFilePage {
  UI_CLASS(CvSVWizardSourceFilePage);

 public:
  CvSVWizardSourceFilePage() = default;

  static void describe(CvWizardPageRecord& record, Processor::AutoRef<CvFileBrowser> browser,
                       uint32_t selector_options);

  CvWizardFileSelector* createSelector() override;
};
