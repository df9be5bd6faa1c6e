/*
 * A settings sheet whose view rebuilds its tree whenever the base reports changed items or a
 * changed browser. The dialog makes one browser and shares it with its base and with the view from
 * createView, so they see the same entries. Its size methods put a floor of 580 by 430 under
 * whatever the base computes.
 */
#include "app/wizards/sv_properties_dialog.h"

#include <algorithm>

#include "gui/browser/browser.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/options.h"
#include "pictures/settings_icon.h"
#include "texts/keepvault_wizard.h"

UI_DEFINE_CLASS(CvSvPropertyView, CvPropertyView);
UI_DEFINE_CLASS(CvSvPropertiesDialog, CvPropertyDialog);

namespace {

// What the pending changes say.
constexpr uint32_t kItemsChanged = 0x01;
constexpr uint32_t kBrowserChanged = 0x10;
constexpr uint32_t kCurrentChanged = 0x400;
// The dialog's own options, and its sheet's: the tree is shown.
constexpr uint32_t kDialogOptions = 0x2400100;
constexpr uint32_t kViewOptions = 0x18000C00;
// A strip of three states; its clear pixels are black.
constexpr uint32_t kIconOptions = 0x210;

}  // namespace

CvSvPropertyView::CvSvPropertyView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                                   uint32_t options, uint32_t kind)
    : CvPropertyView(parent, std::move(browser), options), kind_(kind) {}

CvSvPropertyView::~CvSvPropertyView() = default;

void CvSvPropertyView::processPendingChanges(uint32_t mask) {
  CvPropertyView::processPendingChanges(mask);
  // Both bits lead to one refill, so a mask of 0x11 fills the tree once. The old items are cleared
  // first, or the new ones would be added to them.
  if (mask & (kBrowserChanged | kItemsChanged)) {
    clearItems();
    // The first kind is tested first: a kind of 0x101 is filled as the first.
    if (kind_ & kKindFirst) {
      fillFirstKind();
    } else if (kind_ & kKindSecond) {
      fillSecondKind();
    } else {
      fillDefault();
    }
    buildTree();
    setModified();
  }
  // Comes after the refill, so that with both changes pending the page is taken from the new tree.
  // Views of any other kind than 0 show no page here.
  if ((mask & kCurrentChanged) && kind_ == 0) showItemPage(currentItem());
}

// ---- The dialog.

CvSvPropertiesDialog::CvSvPropertiesDialog(UiWindow* owner, uint32_t options)
    : CvSvPropertiesDialog(owner, options, Processor::MakeRef<CvBrowser>(owner->getApp())) {}

// The public constructor delegates here so that one new browser has a name and can go to two
// holders. The base is initialised before the member, so it copies the reference before the move
// empties the parameter. The owner must not be null, as its application is asked for the icon.
CvSvPropertiesDialog::CvSvPropertiesDialog(UiWindow* owner, uint32_t options,
                                           Processor::AutoRef<CvBrowser> browser)
    : CvPropertyDialog(owner, browser, UiString(texts::kPropertiesTitle),
                       UiString(texts::kPropertiesDescription),
                       owner->getApp()->getIconFromData(pictures::settings_icon::kSettingsIcon,
                                                        kIconOptions, kUiBlack),
                       options | kDialogOptions),
      browser_(std::move(browser)) {}

CvSvPropertiesDialog::~CvSvPropertiesDialog() = default;

int CvSvPropertiesDialog::getMinimumWidth() {
  return std::max(kMinimumWidth, CvPropertyDialog::getMinimumWidth());
}

int CvSvPropertiesDialog::getMinimumHeight(int width) {
  return std::max(kMinimumHeight, CvPropertyDialog::getMinimumHeight(width));
}

int CvSvPropertiesDialog::getDefaultWidth() {
  // The minimum is a floor for the default: a base default of 500 opens at 580.
  return std::max(getMinimumWidth(), CvPropertyDialog::getDefaultWidth());
}

int CvSvPropertiesDialog::getDefaultHeight(int width) {
  return std::max(getMinimumHeight(width), CvPropertyDialog::getDefaultHeight(width));
}

void CvSvPropertiesDialog::createButtons() { buildButtons(kHelp | kOk | kCancel, kOk); }

CvPropertyView* CvSvPropertiesDialog::createView(UiComposite* parent) {
  return new CvSvPropertyView(parent, browser_, kViewOptions, 0);
}
