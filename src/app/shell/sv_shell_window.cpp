#include "app/shell/sv_shell_window.h"

#include "files/layer/resource_opener.h"
#include "texts/product.h"
#include "texts/shell.h"

UI_DEFINE_CLASS(CvSVShellWindow, CvXMLShellWindow);

UiString CvSVShellWindow::productTitle() {
  return UiString(texts::kProductTitle) + UiString(texts::kTitleJoin) +
         UiString(texts::kRestoreToolName);
}

CvSVShellWindow::CvSVShellWindow(UiApp* app)
    : CvXMLShellWindow(app, productTitle(), kOptions, {0, 0, kWidth, kHeight}) {}

void CvSVShellWindow::buildContents() {
  CvXMLDocument document;
  {
    const std::unique_ptr<i_file> stream = open_resource_stream("stelvar.xml");
    if (!stream) return;
    document = openDescription(stream.get());
  }
  if (!document) return;
  buildDefaultMenu(document, "menu_default");
  buildMenubar(document, "main_menu");
  buildToolbars(document, "main_toolbar");
  // Until the pages are registered the default layout stands for the first of them.
  buildTaskbar(document,
               (layoutName().empty() ? std::string(kFirstPage) : layoutName()) + "_taskbar");
  closeDescription(document);
}
