/*
 * Gives user category entries their own closed and open icons and type text, and leaves every
 * other entry to the base browser. The constructor loads both icons once, and each override asks
 * isUserCategory first.
 */
#include "app/wizards/sv_file_browser.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "pictures/file_browsers.h"
#include "texts/wizard_browsers.h"

namespace {

constexpr uint32_t kIconOptions = 0;
constexpr UiColor kIconTransparent = 0xFF000000;

}  // namespace

UI_DEFINE_CLASS(CvSVFileBrowser, CvFileBrowser);

CvSVFileBrowser::CvSVFileBrowser(std::unique_ptr<i_dir> root, UiApp* app, UiObject* target,
                                 UiMessageId message)
    : CvFileBrowser(std::move(root), app, target, message) {
  // The protected default constructor passes no application. Both icons then stay null, and the
  // icon methods return null for user categories.
  if (!app) return;
  closed_icon_ = app->getIconFromData(pictures::file_browsers::kUserCategoryClosed, kIconOptions,
                                      kIconTransparent);
  open_icon_ = app->getIconFromData(pictures::file_browsers::kUserCategoryOpen, kIconOptions,
                                    kIconTransparent);
  if (closed_icon_) closed_icon_->create();
  if (open_icon_) open_icon_->create();
}

bool CvSVFileBrowser::isUserCategory(const CvBrowserItem& item) {
  // An entry that is not a file item fails the cast and is no user category. The const is cast
  // away just to read the kind; nothing is changed.
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item));
  if (!file) return false;
  const int32_t kind = file->getKind();
  return kind == KIND_USER_CATEGORY || kind == KIND_USER_CATEGORY_GROUP;
}

UiIcon* CvSVFileBrowser::getIcon(const CvBrowserItem& item, int size) {
  if (isUserCategory(item)) return closed_icon_;
  return CvFileBrowser::getIcon(item, size);
}

UiIcon* CvSVFileBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  if (isUserCategory(item)) return open_icon_;
  return CvFileBrowser::getOpenIcon(item, size);
}

UiString CvSVFileBrowser::getTypeText(const CvBrowserItem& item) {
  if (isUserCategory(item)) return UiString(texts::kUserCategory);
  return CvFileBrowser::getTypeText(item);
}
