/*
 * Builds the parts that the main window's pages share and fills the category pages with text.
 * createStatusBar makes a progress bar and registers it as a status listener with the application,
 * and dropProgressBar takes that back when the page is deactivated, rebuilt or destroyed. A
 * category page adds a text view and lets the virtual loadText choose the block to show in it.
 */
#include "app/shell/sv_shell_layout.h"

#include "gui/application/application.h"
#include "gui/application/keyboard_indicator.h"
#include "gui/application/progress_status.h"
#include "gui/richtext/text_view.h"
#include "gui/shell/shell_window.h"
#include "gui/shell/xml_shell_window.h"
#include "gui/widgets/label.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/statusbar.h"
#include "runtime/resource/ui_document.h"
#include "texts/disk_model.h"

namespace {

constexpr uint32_t kProgressOptions = 0xA80;
constexpr uint32_t kComputerFrameOptions = 0x804;
constexpr uint32_t kSeparatorOptions = 0x20800;
constexpr uint32_t kComputerLabelOptions = 0x100000;
constexpr UiColor kBodyColor = uiRgb(0x63, 0x75, 0xD6);
constexpr UiColor kLinkColor = 0xFFFFFFFF;

// The keyboard layout's indicator stands over the screen's bottom right corner, where the status
// bar of the maximised window ends; its width, or 0 without one.
int IndicatorWidth(UiApp* app) {
  const CvKeyboardIndicator* indicator = CvKeyboardIndicator::shownOn(app);
  return indicator ? indicator->getWidth() : 0;
}

}  // namespace

CvSVShellLayout::CvSVShellLayout(CvShellWindow* owner, uint32_t word, uint32_t options)
    : CvShellLayoutBase(owner, options), word_(word) {}

CvSVShellLayout::~CvSVShellLayout() { dropProgressBar(); }

void CvSVShellLayout::dropProgressBar() {
  // The null test lets deactivate, createStatusBar and the destructor each call this without
  // knowing whether another has done so already.
  if (!progress_bar_) return;
  // listened_ holds the application from the time of registering, so the removal does not need the
  // bar's parent. The bar is not deleted here.
  if (auto* app = UiCorvaneApp::of(listened_)) app->removeStatusListener(progress_bar_);
  progress_bar_ = nullptr;
  listened_ = nullptr;
}

void CvSVShellLayout::deactivate() {
  // The bar leaves the listeners before the base takes the page down; in the other order the
  // application could still notify a bar that is gone.
  dropProgressBar();
  CvShellLayoutBase::deactivate();
}

UiStatusbar* CvSVShellLayout::createStatusBar(UiComposite* parent) {
  UiStatusbar* bar = CvShellLayoutBase::createStatusBar(parent);
  if (!bar) return nullptr;
  // A rebuilt page gets a new bar. Without this the former pointer would be overwritten and that
  // bar could no longer be removed from the listeners.
  dropProgressBar();
  progress_bar_ = new CvProgressStatusBar(bar, kProgressOptions);
  progress_bar_->disable();
  progress_bar_->hide();
  if (auto* app = UiCorvaneApp::of(parent->getApp())) {
    app->addStatusListener(progress_bar_);
    listened_ = app;
  }
  // The caption goes and comes with the status bar. It keeps clear of the keyboard indicator.
  UiPadding padding = UiPadding::all(2);
  // With an indicator 24 wide the right padding becomes 26; without one it stays 2.
  padding.right += IndicatorWidth(parent->getApp());
  auto* computer = new UiHorizontalFrame(bar, kComputerFrameOptions, {}, padding, 4, 4);
  new UiVerticalSeparator(computer, kSeparatorOptions);
  UiIcon* icon = parent->getApp()->getIconByName(u"computer_16.png");
  new UiLabel(computer, UiString(texts::kLocalComputer), icon, kComputerLabelOptions, {},
              UiPadding::all(2));
  return bar;
}

void CvSVShellLayoutCategory::deactivate() {
  // These pointers refer to widgets of the page being taken down. With text_view_ null, a later
  // loadBlock returns at once.
  body_ = nullptr;
  text_view_ = nullptr;
  CvSVShellLayout::deactivate();
}

UiWindow* CvSVShellLayoutCategory::createCategoryView(UiComposite* parent) {
  body_ = new UiHorizontalFrame(parent, kBodyOptions, {}, {}, 0, 0);
  // Links in the view send kLinkMessage to the owning shell window.
  text_view_ = new CvTextView(body_, getOwner(), kLinkMessage, kBodyOptions);
  text_view_->setBackColor(kBodyColor);
  text_view_->setLinkColor(kLinkColor);
  if (UiImage* background = parent->getApp()->getImageByName(u"background.png")) {
    text_view_->textLayout().setBackgroundImage(background);
  }
  // Must follow the making of the view, because loadBlock fills text_view_ and does nothing while
  // it is null.
  loadText();
  return body_;
}

void CvSVShellLayoutCategory::loadBlock(const UiString& id) {
  if (!text_view_) return;
  const CvXMLTag* document = get_ui_document();
  if (!document) return;
  text_view_->setMargins(0, 0, 0, 0);
  if (const CvXMLTag* block = findTag(document, "cml:text", "id", id)) {
    text_view_->setTextFromElement(*block);
  }
}

UI_DEFINE_CLASS(CvScriptsFrameHeader, UiHorizontalFrame,
                on<&CvScriptsFrameHeader::onRightButtonPress>(SEL_RIGHTBUTTONPRESS));

UiResult CvScriptsFrameHeader::onRightButtonPress(const UiMessage& message) {
  if (!companion_) return 0;
  // The companion gets the same selector and data, with this header as the sender. Without a
  // companion the result is 0, and nothing is done.
  return companion_->handle(this, message.selector, message.data);
}
