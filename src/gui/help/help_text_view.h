// The page of the help window: the current topic of the help browser, as rich text. A link to a
// topic's id selects that topic; any other link is the text view's (verbs, anchors of the page).
#pragma once

#include <functional>
#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/help/help_browser.h"
#include "gui/menus/menu_pane.h"
#include "gui/richtext/text_view.h"

class CvHelpTextView : public CvTextView {
  UI_CLASS(CvHelpTextView);

 public:
  CvHelpTextView(UiComposite* parent, Processor::AutoRef<CvHelpBrowser> browser, uint32_t options,
                 const UiRectangle& bounds = {});
  ~CvHelpTextView() override;

  void create() override;
  void destroy() override;
  void processPendingChanges(uint32_t mask) override;
  bool handleLink(const UiString& url, bool flag) override;

  // The scroll position that the next page takes, once.
  void setPendingPosition(int x, int y) {
    pending_x_ = x;
    pending_y_ = y;
  }
  // Shows the item's page; null shows an empty page and answers false.
  bool showItem(const CvHelpBrowserItem* item);
  const CvBrowserItem* shownItem() const { return item_.get(); }
  // Hears each page once it is shown, with the topic it shows.
  void setShownListener(std::function<void(const CvHelpBrowserItem&)> listener) {
    shown_listener_ = std::move(listener);
  }

 protected:
  CvHelpTextView() = default;

 private:
  Processor::AutoRef<CvHelpBrowser> browser_;
  std::unique_ptr<CvBrowserItem> item_;
  bool attached_ = false;
  int pending_x_ = 0;
  int pending_y_ = 0;
  std::function<void(const CvHelpBrowserItem&)> shown_listener_;
};
