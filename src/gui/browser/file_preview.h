// The previews of the file selector: the file-flavoured simple pane, the default pane of files
// (name with icon, type text and a line of properties), and the panel that asks the file browser
// for a pane registered for the item's name and kind before it falls back to the default one.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/application/application.h"
#include "gui/browser/preview.h"
#include "gui/browser/thread_control.h"

class CvFileBrowserItem;
class i_dir;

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

// The pane of folders and other containers: besides what the default pane shows, the free and the
// whole space of the volume that holds the folder, measured on a worker. Another item, or the
// pane's end, stops a measurement that is still running; its result is then never shown.
class CvFileDirPreview : public CvFileDefaultPreview {
  UI_CLASS(CvFileDirPreview);

 public:
  enum : UiMessageId { ID_CALC = 63 };

  // One measurement. The worker fills the three values through its own copy of the directory.
  class choreCalcData : public UiCorvaneApp::choreParam {
   public:
    explicit choreCalcData(std::unique_ptr<i_dir> holder);
    ~choreCalcData() override;

    uint64_t total = 0;
    uint64_t second = 0;  // filled by the same query, not shown
    uint64_t free = 0;
    std::unique_ptr<i_dir> holder;
  };

  CvFileDirPreview(UiComposite* parent, CvBrowser* browser);
  ~CvFileDirPreview() override;
  void setItem(const CvBrowserItem* item) override;

  UiResult onCalcResult(const UiMessage& message);

 protected:
  CvFileDirPreview() = default;

 private:
  bool startCalc(std::unique_ptr<choreCalcData> record);

  CvThreadControl calc_;
};

CvPreview* cvMakeFileDirPreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem& item);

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
