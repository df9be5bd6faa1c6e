// The gallery's help: the program's own help window, opened at a topic.
#include "gallery.h"
#include "gui/application/application.h"
#include "gui/help/help_text_view.h"
#include "gui/help/help_view.h"
#include "gui/help/help_window.h"

void GalleryWindow::onCmdHelp() { openHelp(0); }

bool GalleryWindow::openHelp(uint32_t context) {
  UiCorvaneApp* app = UiCorvaneApp::of(getApp());
  return app && app->showHelp({.window = this, .context = context});
}

void GalleryWindow::installHelp() {
  UiCorvaneApp* app = UiCorvaneApp::of(getApp());
  if (!app) return;
  app->setHelpHandler(UiString::fromUtf8(CvHelpBrowser::kDefaultDocument),
                      [app, heard = help_shown_](const HelpRequest& request) {
                        if (!cvShowHelp(*app, request)) return false;
                        CvXMLHelp* help = CvXMLHelp::current();
                        if (!help || !help->view()) return true;
                        CvHelpTextView* page = help->view()->page();
                        // The page takes the keys, so that Tab goes from link to link.
                        page->setFocus();
                        page->setShownListener([heard](const CvHelpBrowserItem& topic) {
                          if (heard) heard(topic.getId().toUtf8());
                        });
                        return true;
                      });
}
