// The file-type box of the file selector: it lists the file browser's filters, and the one the user
// picks becomes the browser's current filter. It follows the browser as one of its views.
#pragma once

#include "framework/object/auto_ref.h"
#include "gui/lists/combo_box.h"

class CvFileBrowser;

class CvFileNameFilter : public UiComboBox {
  UI_CLASS(CvFileNameFilter);

 public:
  CvFileNameFilter(UiComposite* parent, CvFileBrowser* browser, uint32_t options,
                   const UiRectangle& bounds = {}, const UiPadding& padding = UiPadding::all(2));

  void create() override;
  void destroy() override;
  void processPendingChanges(uint32_t mask) override;

  UiResult onCmdPicked(const UiMessage& message);

 protected:
  CvFileNameFilter() = default;

 private:
  void fill();

  CvFileBrowser* browser_ = nullptr;
  bool attached_ = false;
};
