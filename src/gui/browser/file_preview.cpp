#include "gui/browser/file_preview.h"

#include "gui/browser/file_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(CvFilePreview, CvSimplePreview);
UI_DEFINE_CLASS(CvFileDefaultPreview, CvFilePreview);
UI_DEFINE_CLASS(CvFilePreviewPanel, CvPreviewPanel);

CvFilePreview::CvFilePreview(UiComposite* parent, CvBrowser* browser)
    : CvSimplePreview(parent, browser, LAYOUT_FILL) {
  setBackColor(getApp()->getBaseColor());
}

CvFileDefaultPreview::CvFileDefaultPreview(UiComposite* parent, CvBrowser* browser)
    : CvFilePreview(parent, browser) {
  name_label_ = new UiLabel(this, UiString(), nullptr,
                            ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, {}, UiPadding::all(2));
  name_label_->setFont(getApp()->getStockFont(STOCK_BOLD_FONT));
  name_label_->setBackColor(getBackColor());
  description_label_ =
      new UiLabel(this, UiString(), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X, {}, {2, 2, 2, 10});
  size_label_ = new UiLabel(this, UiString(texts::kFilePropertiesUnavailable), nullptr,
                            JUSTIFY_LEFT | JUSTIFY_TOP | LAYOUT_FILL_X, {}, UiPadding::all(2));
}

void CvFileDefaultPreview::setItem(const CvBrowserItem* item) {
  auto* file = dynamic_cast<const CvFileBrowserItem*>(item);
  CvBrowser* source = browser();
  if (file && source && const_cast<CvFileBrowserItem*>(file)->exists()) {
    if (UiIcon* icon = source->getIcon(*item, 0)) {
      icon->create();
      name_label_->setIcon(icon);
    }
    name_label_->setText(source->getText(*item));
    description_label_->setText(source->getTypeText(*item));
  }
  if (item) {
    show();
  } else {
    hide();
  }
}

CvPreview* cvMakeFileDefaultPreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem&) {
  return new CvFileDefaultPreview(parent, &browser);
}

CvFilePreviewPanel::CvFilePreviewPanel(UiComposite* parent, CvBrowser* browser, uint32_t options,
                                       const UiRectangle& bounds)
    : CvPreviewPanel(parent, browser, options, bounds) {
  setBackColor(getApp()->getBaseColor());
}

CvPreviewFactory CvFilePreviewPanel::getPreviewFactory(const CvBrowserItem* item) {
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(item));
  auto* files = dynamic_cast<CvFileBrowser*>(browser());
  if (file && files) {
    CvFileBrowserItem* target = file->getLinkTarget();
    if (!target) target = file;
    if (const CvFileType* type = files->findFileType(*target)) {
      if (type->previewFactory) return type->previewFactory;
    }
    // A plain file without a record of its own.
    if (target->isPlainFile() && target->exists()) return cvMakeFileDefaultPreview;
  }
  return CvPreviewPanel::getPreviewFactory(item);
}
