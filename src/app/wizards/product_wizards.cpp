#include "app/wizards/product_wizards.h"

#include "app/shell/quillon_app.h"
#include "app/shell/sv_shell_window.h"
#include "app/wizards/add_disk_wizard.h"
#include "app/wizards/check_wizard.h"
#include "app/wizards/clone_wizard.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/manage_hidden_wizard.h"
#include "app/wizards/restore_wizard.h"
#include "app/wizards/sv_properties_dialog.h"

void RegisterProductWizards() {
  // Each wizard registers its verb with CvSVShellWindow::setWizardFactory here.
  CvSVShellWindow::setWizardFactory("create_image", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvCreateImageWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("check_image", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvCheckImageWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("restore_image", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvRestoreImageWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("clone_bootable", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvCloneWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("clone_additional", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvAddDiskWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("manage_hidden", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvManageHiddenWizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("activate_F11", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvActivateF11Wizard(&shell));
  });
  CvSVShellWindow::setWizardFactory("settings", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvSvPropertiesDialog(&shell));
  });
  QuillonApp::setKeepvaultRemoval([](QuillonApp& app) { return RunKeepvaultRemoval(app); });
}
