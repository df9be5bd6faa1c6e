// The contents of the help: the topics of the help browser, in document order.
#pragma once

#include "gui/browser/tree_lists.h"
#include "gui/help/help_browser.h"

class CvHelpContextTree : public CvTreeList {
  UI_CLASS(CvHelpContextTree);

 public:
  CvHelpContextTree(UiComposite* parent, Processor::AutoRef<CvHelpBrowser> browser,
                    uint32_t options, const UiRectangle& bounds = {});

  // Topics only, whatever the options.
  bool acceptsBrowserItem(const CvBrowserItem& browser_item) override;

 protected:
  CvHelpContextTree() = default;
};
