#include "gui/browser/preview.h"

#include "framework/text/markup_literal.h"

#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"

namespace {

// The item changes that a pane shows: another current item, and changes of the item itself.
constexpr uint32_t kItemChanges =
    CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_CURRENT | CvBrowser::UPDATE_RESELECT;

// Restores the cursor when the item is shown.
struct WaitCursor {
  explicit WaitCursor(UiApp* app) : app(app) { app->beginWaitCursor(); }
  ~WaitCursor() { app->endWaitCursor(); }
  UiApp* app;
};

}  // namespace

UI_DEFINE_CLASS(CvPreview, UiPacker);
UI_DEFINE_CLASS(CvSimplePreview, CvPreview,
                on<&CvSimplePreview::onCmdText>(SEL_COMMAND, CvSimplePreview::ID_TEXT));
UI_DEFINE_CLASS(CvPreviewPanel, UiComposite, on<&CvPreviewPanel::onDelay>(SEL_TIMEOUT, 62),
                on<&CvPreviewPanel::onParentShown>(SEL_COMMAND, ID_PARENT_SHOWN));

CvPreview::CvPreview(UiComposite* parent, CvBrowser* browser, uint32_t options)
    : UiPacker(parent, options, {}, UiPadding::all(4), 4, 4), browser_(browser) {
  setFlag(FLAG_SHOWN, false);
  setBackColor(parent->getBackColor());
}

CvSimplePreview::CvSimplePreview(UiComposite* parent, CvBrowser* browser, uint32_t options)
    : CvPreview(parent, browser, options) {}

void CvSimplePreview::build() {
  auto* row = new UiHorizontalFrame(this, LAYOUT_FILL_X);
  icon_label_ =
      new UiLabel(row, UiString(), nullptr, ICON_BEFORE_TEXT | JUSTIFY_LEFT, {}, UiPadding::all(2));
  title_label_ = new UiLabel(row, UiString(), nullptr,
                             JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y, {}, UiPadding::all(2));
  title_label_->setFont(getApp()->getStockFont(STOCK_BOLD_FONT));
  text_view_ = new CvTextView(this, this, ID_TEXT, TEXTVIEW_BASE_COLOR | LAYOUT_FILL);
}

void CvSimplePreview::setItem(const CvBrowserItem* item) {
  if (!item) {
    hide();
    return;
  }
  show();
  CvBrowser* source = browser();
  if (!source) return;
  if (title_label_) title_label_->setText(source->getText(*item));
  if (icon_label_) icon_label_->setIcon(source->getIcon(*item, 1));
  // The type text is made of the item's own name (a file's extension, say): it is shown as it
  // stands, never read as markup.
  if (text_view_) {
    text_view_->setText(UiString(
        Processor::MarkupLiteral(Processor::String(source->getTypeText(*item).view())).View()));
  }
}

UiResult CvSimplePreview::onCmdText(const UiMessage& message) {
  notify(SEL_COMMAND, message.data);
  return 0;
}

CvPreview* cvMakeSimplePreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem&) {
  auto* preview = new CvSimplePreview(parent, &browser, LAYOUT_FILL_X);
  preview->build();
  return preview;
}

// ---- The panel.

CvPreviewPanel::CvPreviewPanel(UiComposite* parent, CvBrowser* browser, uint32_t options,
                               const UiRectangle& bounds)
    : UiComposite(parent, options, bounds), browser_(browser) {
  if (!cvDefaultPreviewFactory()) cvSetDefaultPreviewFactory(cvMakeSimplePreview);
  setFlag(FLAG_SHOWN);
  enableChangeUpdates();
  setBackColor(parent->getBackColor());
  if (hasOption(PREVIEWPANEL_OWNS_PARENT)) setParentShown(false);
}

CvPreviewPanel::~CvPreviewPanel() {
  if (UiApp* app = getApp()) delay_timer_ = app->removeTimeout(delay_timer_);
}

void CvPreviewPanel::setParentShown(bool shown) {
  UiWindow* parent = getParent();
  if (!parent) return;
  if (shown) {
    parent->show();
  } else {
    parent->hide();
  }
}

CvPreviewFactory CvPreviewPanel::getPreviewFactory(const CvBrowserItem* item) {
  if (hasOption(PREVIEWPANEL_OWNS_PARENT)) setParentShown(item != nullptr);
  if (!item || !browser_) return nullptr;
  return browser_->getPreviewFactory(*item);
}

void CvPreviewPanel::dropPreview() {
  if (!preview_) return;
  preview_->destroy();
  delete preview_;
  preview_ = nullptr;
}

void CvPreviewPanel::processPendingChanges(uint32_t mask) {
  delay_timer_ = getApp()->removeTimeout(delay_timer_);
  std::unique_ptr<CvBrowserItem> item = browser_ ? browser_->getPreviewCurrent() : nullptr;
  if (!item) {
    dropPreview();
    factory_ = nullptr;
    if (hasOption(PREVIEWPANEL_OWNS_PARENT)) setParentShown(false);
    return;
  }
  CvPreviewFactory factory = getPreviewFactory(item.get());
  if (factory && (factory != factory_ || !preview_)) {
    factory_ = factory;
    dropPreview();
    preview_ = factory(this, *browser_, *item);
    mask |= CvBrowser::UPDATE_CURRENT;
    if (preview_ && getTarget()) {
      preview_->setTarget(getTarget());
      preview_->setMessage(getMessage());
    }
    if (hasFlag(FLAG_CREATED)) create();
    if (preview_) preview_->show();
    recalc();
  }
  if (!preview_) {
    if (hasOption(PREVIEWPANEL_OWNS_PARENT)) setParentShown(false);
    return;
  }
  if (mask & kItemChanges) {
    if (delay_ == 0 || (mask & CvBrowser::UPDATE_CHILDREN)) {
      if (mask & CvBrowser::UPDATE_RESELECT) preview_->setItem(nullptr);
      preview_->setItem(item.get());
    } else {
      delay_timer_ = getApp()->addTimeout(delay_, this, ID_DELAY);
    }
  }
  show();
  if (hasFlag(FLAG_CREATED)) preview_->create();
}

UiResult CvPreviewPanel::onDelay() {
  delay_timer_ = {};
  std::unique_ptr<CvBrowserItem> item = browser_ ? browser_->getPreviewCurrent() : nullptr;
  if (preview_ && item) {
    WaitCursor busy(getApp());
    preview_->setItem(item.get());
    if (hasFlag(FLAG_CREATED)) preview_->create();
    preview_->show();
  }
  return 0;
}

UiResult CvPreviewPanel::onParentShown(const UiMessage& message) {
  if (hasOption(PREVIEWPANEL_OWNS_PARENT)) return 0;
  const UiMapEntry* entry = UiComposite::metaClass.findEntry(message.selector);
  return entry ? entry->handler(*this, message) : 0;
}

void CvPreviewPanel::create() {
  if (!isCreated() && !attached_ && browser_) {
    send(browser_, SEL_CREATE, 0);
    attached_ = true;
  }
  UiComposite::create();
}

void CvPreviewPanel::destroy() {
  delay_timer_ = getApp()->removeTimeout(delay_timer_);
  if (attached_ && browser_) {
    send(browser_, SEL_DESTROY, 0);
    attached_ = false;
  }
  UiComposite::destroy();
}

void CvPreviewPanel::layout() {
  if (preview_) preview_->position(0, 0, getWidth(), getHeight());
  UiComposite::layout();
}

int CvPreviewPanel::getDefaultWidth() { return preview_ ? preview_->getDefaultWidth() : 0; }

int CvPreviewPanel::getDefaultHeight(int width) {
  return preview_ ? preview_->getDefaultHeight(width) : 0;
}
