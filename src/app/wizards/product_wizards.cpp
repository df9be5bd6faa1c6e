#include "app/wizards/product_wizards.h"

#include "app/shell/sv_shell_window.h"

void RegisterProductWizards() {
  // Each wizard registers its verb with CvSVShellWindow::setWizardFactory here.
}
