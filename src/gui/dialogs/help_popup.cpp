#include "gui/dialogs/help_popup.h"

#include "gui/application/application.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/dc.h"

// ---- The help popup.

UI_DEFINE_CLASS(CvHelpPopup, UiPopup,
                on<&CvHelpPopup::onPress>(SEL_LEFTBUTTONPRESS, CvHelpPopup::ID_VIEW),
                on<&CvHelpPopup::onPress>(SEL_LEFTBUTTONPRESS),
                on<&CvHelpPopup::onRelease>(SEL_LEFTBUTTONRELEASE, CvHelpPopup::ID_VIEW),
                on<&CvHelpPopup::onRelease>(SEL_LEFTBUTTONRELEASE),
                on<&CvHelpPopup::onPress>(SEL_MIDDLEBUTTONPRESS),
                on<&CvHelpPopup::onPress>(SEL_RIGHTBUTTONPRESS),
                on<&CvHelpPopup::onRelease>(SEL_MIDDLEBUTTONRELEASE),
                on<&CvHelpPopup::onRelease>(SEL_RIGHTBUTTONRELEASE));

CvHelpPopup::CvHelpPopup(UiWindow* owner) : UiPopup(owner, FRAME_LINE) {
  view_ = new CvTextView(this, this, ID_VIEW, LAYOUT_FILL);
  view_->setBackColor(getApp()->getStockColor(STOCK_TIPBACK_COLOR));
  view_->setLinkColor(getApp()->getStockColor(STOCK_TIPFORE_COLOR));
}

CvHelpPopup::~CvHelpPopup() {
  // The back ends of the children go before the popup's own.
  for (UiWindow* child = getFirst(); child; child = child->getNext()) child->destroy();
  destroy();
}

void CvHelpPopup::setText(const UiString& markup) { view_->setText(markup); }

int CvHelpPopup::getDefaultWidth() {
  int width = view_->getDefaultWidth();
  if (width > kWrapWidth) {
    view_->resize(kWrapWidth, view_->getDefaultHeight(kWrapWidth));
    width = std::min(kWrapWidth, view_->getContentWidth());
  }
  return width + 2 * getBorderWidth();
}

int CvHelpPopup::getDefaultHeight(int width) {
  return view_->getDefaultHeight(width - 2 * getBorderWidth()) + 2 * getBorderWidth();
}

void CvHelpPopup::popupAt(int x, int y) {
  const int width = getDefaultWidth();
  const int height = getDefaultHeight(width);
  openAt(nullptr, x - 10, y - height - 10, width, height);
}

UiResult CvHelpPopup::onPress(const UiMessage& message) {
  const UiPoint point = translateFromRoot(message.event().rootPoint());
  if (point.x >= 0 && point.y >= 0 && point.x < width_ && point.y < height_) {
    setFlag(FLAG_PRESSED);
    return 0;
  }
  return UiPopup::onButtonPress(message);
}

UiResult CvHelpPopup::onRelease(const UiMessage&) {
  if (!hasFlag(FLAG_PRESSED)) return 0;
  setFlag(FLAG_PRESSED, false);
  command(this, ID_UNPOST);
  return 1;
}

bool cvShowHelpPopup(UiCorvaneApp& app, const HelpRequest& request) {
  UiWindow* owner = request.window ? request.window : app.getActiveWindow(true);
  CvHelpPopup popup(owner);
  const auto* text = static_cast<const char16_t*>(request.data);
  popup.setText(text ? UiString(std::u16string_view(text, request.size / sizeof(char16_t)))
                     : UiString());
  popup.create();
  popup.popupAt(request.x, request.y);
  return app.runPopup(&popup) == 0;
}

// ---- The tooltip.

UI_DEFINE_CLASS(CvTooltip, UiTooltip, on<&CvTooltip::onCmdSetElement>(SEL_COMMAND, ID_SETINTVALUE));

CvTooltip::CvTooltip(UiApp* app, uint32_t options) : UiTooltip(app, options) {
  view_ = new CvTextView(this, nullptr, 0, 0);
  view_->setBackColor(getBackColor());
  view_->setLinkColor(getTextColor());
  view_->setScrollStyle(HSCROLLBAR_NEVER | VSCROLLBAR_NEVER);
}

CvTooltip::~CvTooltip() = default;

void CvTooltip::setText(const UiString& text) {
  if (text == text_) return;
  UiTooltip::setText(text);
  element_ = nullptr;
  view_->setText(text);
  forceRefresh();
}

UiResult CvTooltip::onCmdSetElement(const UiMessage& message) {
  setText(u" ");
  const auto* element = static_cast<const CvXMLParser::tag*>(message.data);
  if (element != element_) {
    element_ = element;
    if (element) view_->setTextFromElement(*element);
    forceRefresh();
  }
  return 1;
}

void CvTooltip::layout() {
  view_->position(1, 1, width_ - 2, height_ - 2);
  setFlag(FLAG_DIRTY, false);
}

int CvTooltip::getDefaultWidth() { return view_->getDefaultWidth() + 2; }

int CvTooltip::getDefaultHeight(int width) { return view_->getDefaultHeight(width - 2) + 2; }

void CvTooltip::drawBackground(UiDC& dc, const UiRectangle&) {
  dc.setForeground(getTextColor());
  dc.drawRectangle(0, 0, width_ - 1, height_ - 1);
}
