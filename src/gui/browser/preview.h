// A pane beside a browser's view that describes the browser's current item. The panel knows no
// item kinds: it asks the browser for a factory for the item, keeps the pane that factory made
// while the factory stays the same, and hands the pane each new item, at once or after a delay.
#pragma once

#include <cstdint>

#include "gui/browser/browser.h"
#include "gui/toolkit/schedule.h"
#include "gui/widgets/packer.h"

class CvTextView;
class UiLabel;

// The panel shows its parent while it has a pane and hides it otherwise, and hears the browser
// while the parent is hidden.
inline constexpr uint32_t PREVIEWPANEL_OWNS_PARENT = 0x10000;

class CvPreview : public UiPacker {
  UI_CLASS(CvPreview);

 public:
  CvPreview(UiComposite* parent, CvBrowser* browser, uint32_t options);
  // Shows the item, or hides the pane for none.
  virtual void setItem(const CvBrowserItem* item) = 0;
  CvBrowser* browser() const { return browser_; }

 protected:
  CvPreview() = default;

 private:
  CvBrowser* browser_ = nullptr;
};

// An icon, a title and a description in rich text.
class CvSimplePreview : public CvPreview {
  UI_CLASS(CvSimplePreview);

 public:
  enum : UiMessageId { ID_TEXT = 62 };

  CvSimplePreview(UiComposite* parent, CvBrowser* browser, uint32_t options);
  void setItem(const CvBrowserItem* item) override;
  virtual void build();

  UiLabel* iconLabel() const { return icon_label_; }
  UiLabel* titleLabel() const { return title_label_; }
  CvTextView* textView() const { return text_view_; }

  UiResult onCmdText(const UiMessage& message);

 protected:
  CvSimplePreview() = default;

 private:
  UiLabel* icon_label_ = nullptr;
  UiLabel* title_label_ = nullptr;
  CvTextView* text_view_ = nullptr;
};

// The factory of items that have none of their own.
CvPreview* cvMakeSimplePreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem& item);

class CvPreviewPanel : public UiComposite {
  UI_CLASS(CvPreviewPanel);

 public:
  enum : UiMessageId { ID_DELAY = 62 };

  CvPreviewPanel(UiComposite* parent, CvBrowser* browser, uint32_t options,
                 const UiRectangle& bounds = {});
  ~CvPreviewPanel() override;

  void setDelay(uint32_t milliseconds) { delay_ = milliseconds; }
  CvPreview* preview() const { return preview_; }
  CvBrowser* browser() const { return browser_; }
  virtual CvPreviewFactory getPreviewFactory(const CvBrowserItem* item);

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void processPendingChanges(uint32_t mask) override;

  UiResult onDelay();
  UiResult onParentShown(const UiMessage& message);

 protected:
  CvPreviewPanel() = default;

 private:
  void dropPreview();
  void setParentShown(bool shown);

  CvPreview* preview_ = nullptr;
  UiTimer delay_timer_;
  CvPreviewFactory factory_ = nullptr;
  CvBrowser* browser_ = nullptr;
  uint32_t delay_ = 0;
  bool attached_ = false;
};
