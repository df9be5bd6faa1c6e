#include "gui/help/help_context_tree.h"

#include <algorithm>
#include <functional>

#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"

namespace {

// The gap between a row's icon and its title, as the tree draws it.
constexpr int kIconGap = 8;
// The contents open this wide at most, which leaves the page its room in the window.
constexpr int kWidestDefault = 300;
// The help is the product's own document, but a topic nested in itself should end the walk.
constexpr int kDeepestTopic = 16;

}  // namespace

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

// The pane opens before the tree has listed its rows, so the widest title is measured in the
// document: every topic at its depth, as if all were open.
int CvHelpContextTree::getDefaultWidth() {
  return std::max(CvTreeList::getDefaultWidth(), std::min(widestTopic(), kWidestDefault));
}

int CvHelpContextTree::widestTopic() {
  UiFont* font = getFont();
  const CvBrowserItem* root = browser().getRoot();
  if (!font || !root) return 0;
  int widest = 0;
  const auto rowWidth = [&](const CvBrowserItem& item, int depth, int& height) {
    const UiIcon* icon = browser().getIcon(item, 16);
    const int icon_width = icon ? icon->getWidth() + kIconGap : 0;
    height = std::max(font->getFontHeight() + 4, icon ? icon->getStateHeight() : 0);
    return depth + icon_width + font->getTextWidth(browser().getText(item)) + 8;
  };
  const std::function<void(const CvBrowserItem&, int, int)> walk = [&](const CvBrowserItem& parent,
                                                                       int x, int level) {
    if (level > kDeepestTopic) return;
    for (auto child = browser().createIterator(&parent); child && child->isValid(); child->next()) {
      if (!acceptsBrowserItem(**child)) continue;
      int height = 0;
      widest = std::max(widest, rowWidth(**child, x, height));
      if (child->get()->isContainer()) {
        walk(**child, x + getIndent() + std::max(height, getIndent()) / 2, level + 1);
      }
    }
  };
  int height = 0;
  widest = rowWidth(*root, 0, height);
  walk(*root, getIndent() + std::max(height, getIndent()) / 2, 0);
  // Room for the vertical bar, which a long contents needs.
  return widest + verticalScrollbar()->getDefaultWidth();
}
