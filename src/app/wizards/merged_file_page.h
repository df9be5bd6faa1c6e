// The restore wizard's page of the files and folders that go back to the place they came from. Its
// selector leaves no selection behind in the archive's file tree when it goes: the tree, with the
// user's check marks, belongs to the wizard and outlives the page.
//
//   CvWizardFilePage::initRecord(record, archive_files, options,
//   &CvWizardMergedFilePage::metaClass);
#pragma once

#include "gui/wizard/file_page.h"

class CvWizardMergedFilePage;

class CvWizardMergedFileSelector : public CvWizardFileSelector {
  UI_CLASS(CvWizardMergedFileSelector);

 public:
  CvWizardMergedFileSelector(CvWizardFilePage* page, UiComposite* parent,
                             Processor::AutoRef<CvFileBrowser> browser, uint32_t selector_options);

  void destroy() override;

 protected:
  CvWizardMergedFileSelector() = default;
};

class CvWizardMergedFilePage : public CvWizardFilePage {
  UI_CLASS(CvWizardMergedFilePage);

 public:
  CvWizardMergedFilePage() = default;

  CvWizardFileSelector* createSelector() override;
};
