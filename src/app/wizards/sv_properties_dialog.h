// The product's settings dialog, opened by the main window's verb "settings": a property sheet
// whose tree this system fills with nothing, so it holds no settings of its own; OK and Cancel
// close it.
#pragma once

#include <cstdint>

#include "gui/wizard/property_view.h"

class CvSvPropertyView : public CvPropertyView {
  UI_CLASS(CvSvPropertyView);

 public:
  // Bits of the kind, which choose the filling.
  static constexpr uint32_t kKindFirst = 0x001;
  static constexpr uint32_t kKindSecond = 0x100;

  CvSvPropertyView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                   uint32_t kind);
  ~CvSvPropertyView() override;

  // A change of the items or of the browser fills the tree again; of the current entry, shows its
  // page.
  void processPendingChanges(uint32_t mask) override;

  // The fillings of the kinds; this system has no settings for any of them.
  virtual void fillDefault() {}
  virtual void fillFirstKind() {}
  virtual void fillSecondKind() {}

  uint32_t kind() const { return kind_; }

 protected:
  CvSvPropertyView() = default;

 private:
  uint32_t kind_ = 0;
};

class CvSvPropertiesDialog : public CvPropertyDialog {
  UI_CLASS(CvSvPropertiesDialog);

 public:
  static constexpr int kMinimumWidth = 580;
  static constexpr int kMinimumHeight = 430;
  // What the main window's verb opens it with.
  static constexpr uint32_t kShellOptions = 0x320000;

  explicit CvSvPropertiesDialog(UiWindow* owner, uint32_t options = kShellOptions);
  ~CvSvPropertiesDialog() override;

  int getMinimumWidth() override;
  int getMinimumHeight(int width) override;
  // It opens at least as large as it may become.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void createButtons() override;
  CvPropertyView* createView(UiComposite* parent) override;

 protected:
  CvSvPropertiesDialog() = default;

 private:
  CvSvPropertiesDialog(UiWindow* owner, uint32_t options, Processor::AutoRef<CvBrowser> browser);

  // Empty: nothing is chosen whose settings it would show.
  Processor::AutoRef<CvBrowser> browser_;
};
