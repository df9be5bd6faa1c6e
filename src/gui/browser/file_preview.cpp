#include "gui/browser/file_preview.h"

#include "framework/text/size_format.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "runtime/base/simple_disk.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(CvFilePreview, CvSimplePreview);
UI_DEFINE_CLASS(CvFileDefaultPreview, CvFilePreview);
UI_DEFINE_CLASS(CvFilePreviewPanel, CvPreviewPanel);
UI_DEFINE_CLASS(CvFileDirPreview, CvFileDefaultPreview,
                on<&CvFileDirPreview::onCalcResult>(SEL_CHORE, CvFileDirPreview::ID_CALC));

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

// ---- The folder pane.

namespace {

// While a measurement runs, and when there is none, the line stays one blank high.
const UiString kBlankLine = u" ";

}  // namespace

CvFileDirPreview::choreCalcData::choreCalcData(std::unique_ptr<i_dir> holder)
    : holder(std::move(holder)) {}

CvFileDirPreview::choreCalcData::~choreCalcData() = default;

CvFileDirPreview::CvFileDirPreview(UiComposite* parent, CvBrowser* browser)
    : CvFileDefaultPreview(parent, browser) {}

// The measurement is stopped before the pane goes: a worker still running posts nothing.
CvFileDirPreview::~CvFileDirPreview() { calc_.stop(ID_CALC); }

void CvFileDirPreview::setItem(const CvBrowserItem* item) {
  calc_.stop(ID_CALC);
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(item));
  CvBrowser* source = browser();
  if (file && source) {
    // A folder is measured itself; a file, or a name that does not exist yet, by its folder.
    std::unique_ptr<CvFileBrowserItem> parent;
    CvFileBrowserItem* folder = file;
    if (!file->exists() || file->isPlainFile()) {
      if (file->parentDirectory()) {
        parent = std::make_unique<CvFileBrowserItem>(file->parentDirectory());
        parent->setKey(file->getKey());
        folder = parent.get();
      }
    }
    CvFileDefaultPreview::setItem(folder);
    if (source->mayHaveChildren(*folder) && folder->getItemDirectory()) {
      // The worker has a directory of its own: one object serves one thread at a time.
      auto record = std::make_unique<choreCalcData>(folder->getItemDirectory()->OpenDir(u"."));
      startCalc(std::move(record));
    }
    sizeLabel()->setText(kBlankLine);
  }
  CvFileDefaultPreview::setItem(item);
}

bool CvFileDirPreview::startCalc(std::unique_ptr<choreCalcData> record) {
  calc_.renew(this);
  // The worker holds the task, not the pane: it posts only while the pane still wants it.
  return calc_.start([task = calc_.task(), record = record.release()]() -> intptr_t {
    if (record->holder) {
      // A figure is not worth a question: a volume of an archive that is not at hand, or a sector
      // that fails, leaves the figures out.
      const Fdisk::UnaskedReads unasked;
      const SpaceInfo space = record->holder->GetSpaceInfo();
      record->total = space.total;
      record->second = space.available;
      record->free = space.free;
    }
    task->post(ID_CALC, record);
    return 1;
  });
}

UiResult CvFileDirPreview::onCalcResult(const UiMessage& message) {
  const auto* record =
      static_cast<const choreCalcData*>(static_cast<const UiCorvaneApp::choreParam*>(message.data));
  if (record && record->holder && record->holder->ok()) {
    sizeLabel()->setText(
        formatMessage(UiString(texts::kFolderSpace),
                      {VariantPtr(DaProcessor::FormatSize(double(record->free))),
                       VariantPtr(DaProcessor::FormatSize(double(record->total)))}));
    sizeLabel()->show();
  } else {
    sizeLabel()->setText(kBlankLine);
  }
  return 1;
}

CvPreview* cvMakeFileDirPreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem&) {
  return new CvFileDirPreview(parent, &browser);
}
