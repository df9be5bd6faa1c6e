// The preview of a disk browser's current object, beside the browser and on the general page of a
// property sheet: its icon and name in bold, its type or its model and interface, its size, and for
// disks and partitions a small pie with a legend. The panel of a browser pane makes one on demand.
#pragma once

#include "gui/browser/preview.h"

class CvDaBrowser;
class CvDaDiskGraphView;
class CvTextView;
class UiLabel;
class UiMatrix;
class UiVerticalFrame;

class CvDaPreview : public CvPreview {
  UI_CLASS(CvDaPreview);

 public:
  CvDaPreview(UiComposite* parent, CvDaBrowser* browser);

  // Rebuilds the texts and the legend for the item; null hides the preview.
  void setItem(const CvBrowserItem* item) override;
  // Destroys every row of the legend.
  void clearInfo();

  // The shown children, one under the other, each as tall as it asks at the preview's width.
  void layout() override;
  int getDefaultHeight(int width) override;

  UiLabel* title() const { return title_; }
  UiLabel* subtitle() const { return subtitle_; }
  CvTextView* textView() const { return text_; }
  UiVerticalFrame* infoFrame() const { return info_frame_; }
  UiMatrix* infoMatrix() const { return info_; }
  CvDaDiskGraphView* chart() const { return chart_; }

 protected:
  CvDaPreview() = default;

 private:
  CvDaBrowser& daBrowser() const;
  void showPartition(const CvBrowserItem& item);
  void showDisk(const CvBrowserItem& item);
  void setPlainText(const UiString& text);

  UiLabel* title_ = nullptr;
  UiLabel* subtitle_ = nullptr;
  CvTextView* text_ = nullptr;
  UiVerticalFrame* info_frame_ = nullptr;
  UiMatrix* info_ = nullptr;
  CvDaDiskGraphView* chart_ = nullptr;
};

// The preview pane of a disk browser, hidden until there is something to show.
class CvDaPreviewPanel : public CvPreviewPanel {
  UI_CLASS(CvDaPreviewPanel);

 public:
  CvDaPreviewPanel(UiComposite* parent, CvDaBrowser* browser, uint32_t options);
  CvPreviewFactory getPreviewFactory(const CvBrowserItem* item) override;
  // While a worker has the engine, the preview stays as it is and the pass waits for it.
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvDaPreviewPanel() = default;

 private:
  UiResult onDelayed(const UiMessage& message);
};
