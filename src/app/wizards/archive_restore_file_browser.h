// The files of an archive's point, for a file restore: a tree whose root is the point's root
// folder, titled with the archive's name and, when it has several points, the date. While the
// source list (the wizard's list of archive files) has a current item, the root looks like it.
//
//   auto files = MakeRef<CvArchiveRestoreFileBrowser>(nullptr, app, page, ID_FILES, sources);
//   files->setRoot(CvArchiveRootFileBrowserItem(point_root, *archive));
#pragma once

#include <cstdint>
#include <memory>

#include "app/wizards/sv_file_browser.h"

namespace DaProcessor {
class ImageArchive;
}

class CvArchiveRootFileBrowserItem : public CvFileBrowserItem {
  UI_CLASS(CvArchiveRootFileBrowserItem);

 public:
  CvArchiveRootFileBrowserItem(CvDirectory folder, DaProcessor::ImageArchive& archive);
  CvArchiveRootFileBrowserItem(CvDirectory folder, UiString title);
  CvArchiveRootFileBrowserItem(const CvArchiveRootFileBrowserItem& other) = default;

  UiString getName() const override { return title_; }
  std::unique_ptr<CvBrowserItem> clone() const override;
  const UiString& title() const { return title_; }

  // The archive's name, then " (date)" of its chosen point when it has two points or more.
  static UiString titleOf(DaProcessor::ImageArchive& archive);

 private:
  UiString title_;
};

class CvArchiveRestoreFileBrowser : public CvSVFileBrowser {
  UI_CLASS(CvArchiveRestoreFileBrowser);

 public:
  CvArchiveRestoreFileBrowser(std::unique_ptr<i_dir> root, UiApp* app, UiObject* target,
                              UiMessageId message, Processor::AutoRef<CvBrowser> source);
  ~CvArchiveRestoreFileBrowser() override;

  // Neither the root nor a user category may be chosen.
  bool acceptsItem(const CvBrowserItem& item) override;
  // The root, never ticked itself, shows what its items show: ticked when every one of them is.
  int getCheckState(const CvBrowserItem& item) override;
  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  UiString getText(const CvBrowserItem& item) override;
  UiString getLabel(const CvBrowserItem& item) override;
  UiString getTypeText(const CvBrowserItem& item) override;

  bool isRoot(const CvBrowserItem& item) const;
  CvBrowser* source() const { return source_.get(); }

 private:
  // The source's current item while the item is the root.
  const CvBrowserItem* borrowed(const CvBrowserItem& item) const;

  Processor::AutoRef<CvBrowser> source_;
};
