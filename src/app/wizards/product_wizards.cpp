#include "app/wizards/product_wizards.h"

#include "app/shell/sv_shell_window.h"
#include "app/wizards/check_wizard.h"

void RegisterProductWizards() {
  // Each wizard registers its verb with CvSVShellWindow::setWizardFactory here.
  CvSVShellWindow::setWizardFactory("check_image", [](CvSVShellWindow& shell) {
    return std::unique_ptr<UiDialogBox>(new CvCheckImageWizard(&shell));
  });
}
