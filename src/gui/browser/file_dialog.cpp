#include "gui/browser/file_dialog.h"

#include <algorithm>

#include "gui/browser/file_browser.h"
#include "gui/browser/file_selector.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(CvFileDialog, UiDialogBox,
                on<&CvFileDialog::onCmdSelector>(SEL_COMMAND, CvFileDialog::ID_SELECTOR));

CvFileDialog::CvFileDialog(UiWindow* owner, uint32_t selector_options,
                           Processor::AutoRef<CvFileBrowser> browser, const UiString& title,
                           uint32_t options)
    : UiDialogBox(owner, title.empty() ? UiString(texts::kChooseFileTitle) : title, nullptr,
                  nullptr, options, {}, UiPadding::all(10), 4, 4) {
  selector_ = new CvFileSelector(this, std::move(browser), this, ID_SELECTOR, selector_options,
                                 SELECTOR_BUTTONS | LAYOUT_FILL);
  selector_->setName(u"FileSelector");
  setName(u"FileDialog");
}

CvFileDialog::~CvFileDialog() = default;

void CvFileDialog::position(int x, int y, int width, int height) {
  UiDialogBox::position(x, y, std::max(width, kMinimumWidth), std::max(height, kMinimumHeight));
}

int CvFileDialog::getDefaultWidth() {
  return std::max(UiDialogBox::getDefaultWidth(), kMinimumWidth);
}

int CvFileDialog::getDefaultHeight(int width) {
  return std::max(UiDialogBox::getDefaultHeight(width), kMinimumHeight);
}

void CvFileDialog::setPatterns(const UiString& text) { selector_->setPatterns(text); }
UiString CvFileDialog::getFileName() const { return selector_->getFileName(); }
void CvFileDialog::setDefaultName(const UiString& name) { selector_->setDefaultName(name); }
void CvFileDialog::setFileName(const UiString& path) { selector_->setFileName(path); }

UiResult CvFileDialog::onCmdSelector(const UiMessage& message) {
  return handle(this, uiSelector(SEL_COMMAND, message.data ? ID_ACCEPT : ID_CANCEL), nullptr);
}
