// Two small windows that show rich text: the help popup, which stands above a point of the screen
// and goes at the next click, inside it or out; and the application's tooltip, whose tips may carry
// bold text, pictures and tables. Both parse what they are given as markup: outside text goes in
// through MarkupLiteral.
#pragma once

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/popup.h"
#include "gui/widgets/tooltip.h"

class CvTextView;

class CvHelpPopup : public UiPopup {
  UI_CLASS(CvHelpPopup);

 public:
  enum : UiMessageId { ID_VIEW = UiPopup::ID_LAST_CHOICE + 1 };
  // Longer texts wrap at this width.
  static constexpr int kWrapWidth = 300;

  explicit CvHelpPopup(UiWindow* owner);
  ~CvHelpPopup() override;

  CvTextView* view() const { return view_; }
  void setText(const UiString& markup);
  // Above the point of the screen: its lower-left corner 10 pixels left of and above it.
  void popupAt(int x, int y);

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

  UiResult onPress(const UiMessage& message);
  UiResult onRelease(const UiMessage& message);

 private:
  CvHelpPopup() = default;

  CvTextView* view_ = nullptr;
};

class CvTooltip : public UiTooltip {
  UI_CLASS(CvTooltip);

 public:
  // The options of the product's one tooltip.
  static constexpr uint32_t kOptions = TOOLTIP_TIME_BY_LENGTH;

  explicit CvTooltip(UiApp* app, uint32_t options = kOptions);
  ~CvTooltip() override;

  CvTextView* view() const { return view_; }
  // Parses it unless it is the tip shown; forgets an element.
  void setText(const UiString& text) override;

  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // The data is a markup element (a CvXMLParser::tag), loaded unless it is the one shown.
  UiResult onCmdSetElement(const UiMessage& message);

 private:
  CvTooltip() = default;

  CvTextView* view_ = nullptr;
  const CvXMLParser::tag* element_ = nullptr;
};

class UiCorvaneApp;
struct HelpRequest;

// The application's popup help: the request's data is the markup, UTF-16. True when the popup's
// loop ended with 0.
bool cvShowHelpPopup(UiCorvaneApp& app, const HelpRequest& request);
