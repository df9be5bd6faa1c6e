// The tree of backup sources: the drive letters, their folders and files, several of which may be
// chosen. Archive files show the archive icon and preview. Drives, folders that can be written and
// files may be chosen; swap and hibernation files, devices and the tree's own root may not.
//
//   auto list = BackupSourceFileList::create(app, page, ID_SOURCES, 1, false);
//   if (auto item = itemForPath(*list, stored_path)) list->checkItem(*item, ...);
#pragma once

#include <cstdint>
#include <memory>

#include "app/wizards/sv_file_browser.h"
#include "runtime/base/string.h"

// The root entry when the drive letters give no root folder.
class BackupSourceFileListRoot : public CvFileBrowserItem {
  UI_CLASS(BackupSourceFileListRoot);

 public:
  BackupSourceFileListRoot() { setFlags(FLAG_MISSING); }
  BackupSourceFileListRoot(const BackupSourceFileListRoot& other) = default;

  // Everything lies below it.
  CvRelation relation(const CvBrowserItem& other) const override;
  std::unique_ptr<CvBrowserItem> clone() const override;
  bool isContainer() const override { return true; }
  std::unique_ptr<CvFileBrowserItem> createItemForDirectory(CvDirectory directory) const override;
};

// A file or folder of the tree, which may carry what the wizard knows of it as a source.
class BackupSourceFileListItem : public CvFileBrowserItem {
  UI_CLASS(BackupSourceFileListItem);

 public:
  struct SourceInfo {
    Processor::String path;
    Processor::String second;
    Processor::String third;
    uint32_t number = 0;
  };

  explicit BackupSourceFileListItem(CvDirectory directory);
  BackupSourceFileListItem(CvDirectory parent, i_dir::iterator& entry);
  BackupSourceFileListItem(const BackupSourceFileListItem& other);

  std::unique_ptr<CvBrowserItem> clone() const override;
  std::unique_ptr<CvFileBrowserItem> createChild(i_dir::iterator& entry) const override;
  std::unique_ptr<CvFileBrowserItem> createItemForDirectory(CvDirectory directory) const override;

  void setSourceInfo(const SourceInfo& info);
  // False without one; `out.path` is then the item's path.
  bool getSourceInfo(SourceInfo& out) const;

 private:
  std::unique_ptr<SourceInfo> source_info_;
};

class BackupSourceFileList : public CvSVFileBrowser {
  UI_CLASS(BackupSourceFileList);

 public:
  // The backup wizard passes mode 1 or 2, the restore wizard 5 or 6; the list keeps it for them.
  // With `no_root` the list shows nothing until its owner gives it a root.
  BackupSourceFileList(UiApp* app, UiObject* target, UiMessageId message, uint32_t mode,
                       bool no_root);
  static Processor::AutoRef<BackupSourceFileList> create(UiApp* app, UiObject* target,
                                                         UiMessageId message, uint32_t mode,
                                                         bool no_root);

  bool acceptsItem(const CvBrowserItem& item) override;
  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  UiString getText(const CvBrowserItem& item) override;
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override;

  uint32_t mode() const { return mode_; }
  bool noRoot() const { return no_root_; }
  bool isRoot(const CvBrowserItem& item) const;

  // Swap and hibernation files: the whole list at the root of a drive, only the names that
  // systems keep in any folder elsewhere.
  static bool isSkippedFile(CvFileBrowserItem& item);

 private:
  uint32_t mode_;
  bool no_root_;
};

// The item of a stored source path: the drive's own item, a folder's, or a file's under its folder.
// Null when the path lies on no drive or no longer exists.
std::unique_ptr<CvBrowserItem> itemForPath(BackupSourceFileList& list, const UiString& path);
