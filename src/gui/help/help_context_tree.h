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
  // Wide enough for the widest title of the contents, within a bound; beyond it the tree scrolls.
  int getDefaultWidth() override;

 protected:
  CvHelpContextTree() = default;

 private:
  // The width of the widest row, with every topic open.
  int widestTopic();
};
