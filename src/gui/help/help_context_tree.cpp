#include "gui/help/help_context_tree.h"

UI_DEFINE_CLASS(CvHelpContextTree, CvTreeList);

CvHelpContextTree::CvHelpContextTree(UiComposite* parent, Processor::AutoRef<CvHelpBrowser> browser,
                                     uint32_t options, const UiRectangle& bounds)
    : CvTreeList(parent, std::move(browser), options, bounds) {
  setSortFunc(nullptr, nullptr);
}

bool CvHelpContextTree::acceptsBrowserItem(const CvBrowserItem& browser_item) {
  const auto* help = dynamic_cast<const CvHelpBrowserItem*>(&browser_item);
  return help && help->isTopic();
}
