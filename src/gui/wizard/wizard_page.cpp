/*
 * Turns the messages that the wizard sends to a page into calls of the page's virtual operations,
 * and enters the help texts of its controls. The setup message has to come first: it supplies the
 * page id, the frame and the dialog on which the help functions depend. An operation that returns
 * a bool gives the message its answer, while release, entering and leaving answer with fixed
 * values.
 */
#include "gui/wizard/wizard_page.h"

#include "gui/toolkit/composite.h"
#include "gui/toolkit/shell.h"
#include "gui/wizard/wizard_dialog.h"

UI_DEFINE_CLASS(CvWizardPage, UiId,
                on<&CvWizardPage::onCmdSetup>(SEL_COMMAND, CvWizardDialog::ID_PAGE_SETUP),
                on<&CvWizardPage::onCmdRelease>(SEL_COMMAND, CvWizardDialog::ID_PAGE_RELEASE),
                on<&CvWizardPage::onCmdHelp>(SEL_COMMAND, CvWizardDialog::ID_HELP),
                on<&CvWizardPage::onCmdNext>(SEL_COMMAND, CvWizardDialog::ID_NEXT),
                on<&CvWizardPage::onCmdBack>(SEL_COMMAND, CvWizardDialog::ID_BACK),
                on<&CvWizardPage::onCmdCancel>(SEL_COMMAND, CvWizardDialog::ID_CANCEL),
                on<&CvWizardPage::onCmdTitle>(SEL_COMMAND, CvWizardDialog::ID_PAGE_CAPTION),
                on<&CvWizardPage::onCmdDescription>(SEL_COMMAND,
                                                    CvWizardDialog::ID_PAGE_DESCRIPTION),
                on<&CvWizardPage::onCmdEntered>(SEL_COMMAND, CvWizardDialog::ID_PAGE_ENTERED),
                on<&CvWizardPage::onCmdLeaving>(SEL_COMMAND, CvWizardDialog::ID_PAGE_LEAVING));

// Only borrows the pointers. An override that registers help has to call this first: until then
// dialog_ and frame_ are null and registerHelp does nothing.
bool CvWizardPage::setup(const CvWizardPageSetup& setup) {
  dialog_ = setup.dialog;
  page_id_ = setup.pageId;
  frame_ = setup.frame;
  target_ = setup.target;
  message_id_ = setup.messageId;
  return true;
}

// Text and window go in under the same key: key 5 on page 3 becomes 0x00030005. Bits of `key`
// above the low 16 are dropped.
void CvWizardPage::registerHelp(uint32_t key, UiWindow* window, const UiString& text) {
  auto* shell = frame_ ? dynamic_cast<UiShell*>(frame_->getShell()) : nullptr;
  if (!shell || !dialog_) return;
  dialog_->setPageHelpText(helpKey(key), text);
  shell->registerButton(int(helpKey(key)), window, UiShell::kNoHelp);
}

void CvWizardPage::setHelpText(uint32_t key, const UiString& text) {
  if (dialog_) dialog_->changePageHelpText(helpKey(key), text);
}

UiResult CvWizardPage::onCmdSetup(const UiMessage& message) {
  return setup(message.as<CvWizardPageSetup>());
}

UiResult CvWizardPage::onCmdRelease() {
  release();
  return 1;
}

UiResult CvWizardPage::onCmdTitle(const UiMessage& message) {
  return getTitle(message.as<UiString>());
}

UiResult CvWizardPage::onCmdDescription(const UiMessage& message) {
  return getDescription(message.as<UiString>());
}

UiResult CvWizardPage::onCmdEntered() {
  onEntered();
  return 0;
}

UiResult CvWizardPage::onCmdLeaving() {
  onLeaving();
  return 0;
}
