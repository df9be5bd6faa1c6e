// The product's file browser: a file browser whose user category entries have folder icons of
// their own and say that they are user categories. The lists of backup sources and of the files
// of an archive are made from it.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/browser/file_browser.h"

class CvSVFileBrowser : public CvFileBrowser {
  UI_CLASS(CvSVFileBrowser);

 public:
  // The entry kinds of user categories, which no file system of this machine lists.
  enum : int32_t { KIND_USER_CATEGORY = 143, KIND_USER_CATEGORY_GROUP = 144 };

  CvSVFileBrowser(std::unique_ptr<i_dir> root, UiApp* app, UiObject* target = nullptr,
                  UiMessageId message = 0);

  // A user category has the 16-pixel closed or open folder in every size.
  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  UiString getTypeText(const CvBrowserItem& item) override;

  static bool isUserCategory(const CvBrowserItem& item);

 protected:
  CvSVFileBrowser() : CvSVFileBrowser(nullptr, nullptr) {}

 private:
  // The application's, which keeps them.
  UiIcon* closed_icon_ = nullptr;
  UiIcon* open_icon_ = nullptr;
};
