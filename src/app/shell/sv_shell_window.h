// The program's main window: a description-built shell window with the product's title, whose
// bars come from "stelvar.xml". Its pages and the handlers of the product's verbs are added by the
// product's own layer; until then such verbs are disabled, and links of autohiding ones hidden.
#pragma once

#include "gui/shell/xml_shell_window.h"

class CvSVShellWindow : public CvXMLShellWindow {
  UI_CLASS(CvSVShellWindow);

 public:
  static constexpr uint32_t kOptions = 0xE0FE0000;
  static constexpr int kWidth = 700;
  static constexpr int kHeight = 570;
  static constexpr char kFirstPage[] = "main";

  explicit CvSVShellWindow(UiApp* app);

  // The product's name with the restore tool's.
  static UiString productTitle();

  int getMinimumWidth() override { return 320; }
  int getMinHeight() const override { return 200; }
  void buildContents() override;

 private:
  CvSVShellWindow() = default;
};
