// The previews of the file selector: the file-flavoured simple pane, the default pane of files
// (name with icon, type text and a line of properties), and the panel that asks the file browser
// for a pane registered for the item's name and kind before it falls back to the default one.
#pragma once

#include "gui/browser/preview.h"

class CvFileBrowserItem;

class CvFilePreview : public CvSimplePreview {
  UI_CLASS(CvFilePreview);

 public:
  CvFilePreview(UiComposite* parent, CvBrowser* browser);

 protected:
  CvFilePreview() = default;
};

class CvFileDefaultPreview : public CvFilePreview {
  UI_CLASS(CvFileDefaultPreview);

 public:
  CvFileDefaultPreview(UiComposite* parent, CvBrowser* browser);
  void setItem(const CvBrowserItem* item) override;

  UiLabel* nameLabel() const { return name_label_; }
  UiLabel* descriptionLabel() const { return description_label_; }
  UiLabel* sizeLabel() const { return size_label_; }

 protected:
  CvFileDefaultPreview() = default;

 private:
  UiLabel* name_label_ = nullptr;
  UiLabel* description_label_ = nullptr;
  UiLabel* size_label_ = nullptr;
};

CvPreview* cvMakeFileDefaultPreview(UiComposite* parent, CvBrowser& browser,
                                    const CvBrowserItem& item);

class CvFilePreviewPanel : public CvPreviewPanel {
  UI_CLASS(CvFilePreviewPanel);

 public:
  static constexpr int kWidth = 270;
  static constexpr int kHeight = 400;

  CvFilePreviewPanel(UiComposite* parent, CvBrowser* browser, uint32_t options,
                     const UiRectangle& bounds = {});
  CvPreviewFactory getPreviewFactory(const CvBrowserItem* item) override;
  int getDefaultWidth() override { return kWidth; }
  int getDefaultHeight(int /*width*/) override { return kHeight; }

 protected:
  CvFilePreviewPanel() = default;
};
