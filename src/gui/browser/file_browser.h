// The browser over the file layer: drives, folders and files from a root directory such as the
// drive letters, with their icons and type texts, file types, name filters, a history of used
// paths, the check that a chosen file can be written, and folders watched for changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/object_proxy.h"
#include "gui/browser/browser.h"
#include "gui/browser/file_browser_item.h"

class UiWindow;

// What a file or folder whose name matches gets: its icons and its preview.
struct CvFileType {
  enum : uint32_t { APPLIES_FILES = 1, APPLIES_FOLDERS = 2, APPLIES_CONTAINERS = 4 };

  UiString pattern;
  UiIcon* smallIcon = nullptr;  // from the icon table, or none
  UiIcon* openIcon = nullptr;
  UiString description;
  CvPreviewFactory previewFactory = nullptr;  // none: the default preview
  uint32_t appliesTo = APPLIES_FILES;
};

// One line of a file-type box: "Архивы (*.tib;*.zip)".
struct CvFileFilter {
  explicit CvFileFilter(const UiString& line);

  UiString text;
  std::vector<UiString> patterns;  // in upper case
  UiString defaultExtension;
};

// What the file browser tells its views with SEL_COMMAND and id ID_PENDING_CHANGES: an entry that
// came, went, took a new name or place (first the old, second the new), changed or was closed. A
// change without an item stands for everything.
struct CvFileBrowserChange {
  enum Kind : int { CREATED = 1, DELETED, RENAMED, CHANGED, CLOSED };
  const CvBrowserItem* first = nullptr;
  const CvBrowserItem* second = nullptr;
  int kind = CHANGED;
};

class CvFileBrowser : public CvBrowser {
  UI_CLASS(CvFileBrowser);

 public:
  // Commands that the context menu offers to the command handler.
  enum : UiMessageId {
    ID_NEW_FOLDER = 68,
    ID_DELETE_FILE,
    ID_COPY,
    ID_PASTE,
    ID_DELETE,
    ID_EDIT,
    ID_RENAME,
    ID_NEW_DOCUMENT,
  };
  // Flags of checkWriteTarget.
  enum : uint32_t { WRITE_NO_TEST = 0x1, WRITE_ASK_OVERWRITE = 0x2 };
  static constexpr int kIconCount = 27;
  static constexpr uint32_t kAllKinds = 0x1FF;
  static constexpr size_t kHistoryKept = 20;

  // The root directory is the browser's own: with the drive letters, a new object of their name
  // space (CreateObject). Null lists nothing.
  CvFileBrowser(std::unique_ptr<i_dir> root, UiApp* app, UiObject* target = nullptr,
                UiMessageId message = 0);
  ~CvFileBrowser() override;
  static Processor::AutoRef<CvFileBrowser> create(std::unique_ptr<i_dir> root, UiApp* app,
                                                  UiObject* target = nullptr,
                                                  UiMessageId message = 0);

  // ---- The browser's answers.

  bool isShown(const CvBrowserItem& item) override;
  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  UiString getText(const CvBrowserItem& item) override;
  UiString getLabel(const CvBrowserItem& item) override;
  UiString getTypeText(const CvBrowserItem& item) override;
  int fillContextMenu(UiComposite* menu, const CvBrowserItem* item) override;
  int queryItem(const CvBrowserItem* item, UiWindow* view, int x, int y) override;
  int refreshItem(CvBrowserItem& item) override;
  int compareItems(const CvBrowserItem& a, const UiString& text_a, const CvBrowserItem& b,
                   const UiString& text_b) override;
  void setFolder(const CvBrowserItem* item, bool notify) override;
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override;
  std::unique_ptr<CvBrowserItem> findItem(const CvBrowserItem* base, const UiString& key) override;
  std::unique_ptr<CvBrowserItem> findItemByName(const CvBrowserItem* base,
                                                const UiString& name) override;
  std::unique_ptr<CvBrowserItem> makeChild(const CvBrowserItem& parent, const UiString& name,
                                           bool existing_only) override;
  std::unique_ptr<CvBrowserItem> getPreviewItem(const CvBrowserItem& item) override;
  CvPreviewFactory getPreviewFactory(const CvBrowserItem& item) override;

  // ---- Its own.

  // Whether the entry at the listing passes the kind mask and the name filter.
  virtual bool acceptsEntry(CvBrowser::iterator& entry);
  virtual std::unique_ptr<i_dir> getStartDirectory();
  virtual int addFilterText(const UiString& text);
  // The lines of `text` in place of every filter there is; the current one keeps its index.
  int replaceFilterText(const UiString& text);
  virtual void setHistorySection(const UiString& name) { history_section_ = name; }
  virtual void addToHistory(const UiString& path);
  virtual void addCurrentToHistory();
  virtual void saveHistory();
  virtual void loadHistory();
  virtual void addFileType(const CvFileType& type);
  virtual void removeFileTypes(const UiString& pattern);
  virtual const CvFileType* findFileType(CvFileBrowserItem& item);
  // Whether the current item may be written; tells the user why not. `owner` null: the active
  // window.
  virtual bool checkWriteTarget(UiWindow* owner, uint32_t flags);
  virtual bool watchFolder(const CvBrowserItem& item);
  virtual bool unwatchFolder(const CvBrowserItem& item);

  CvFileBrowserItem* setCurrentFileItem(const CvBrowserItem* item, bool notify);
  CvFileBrowserItem* getCurrentFileItem() const;
  UiString getCurrentPath() const;
  void setFolderDirectory(CvDirectory directory, bool notify);
  void openFolderByPath(const UiString& path, bool notify);
  const CvBrowserItem* selectPendingName(const UiString& name, bool notify);
  void setPendingItem(const CvBrowserItem* item) { pending_item_ = cvClone(item); }
  bool isPendingItem(const CvBrowserItem& item) const {
    return cvSameItem(pending_item_.get(), &item);
  }
  const CvBrowserItem* selectEntry(CvDirectory directory, i_dir::iterator* entry, bool notify);
  void setKindMask(uint32_t mask);
  bool isKindShown(int32_t kind) const;
  const std::vector<CvFileFilter>& getFilters() const { return filters_; }
  const CvFileFilter* getCurrentFilter() const;
  bool setCurrentFilter(uint32_t index);
  uint32_t getCurrentFilterIndex() const { return current_filter_; }
  bool matchesFilter(const UiString& name) const;
  const std::vector<UiString>& getHistory() const { return history_; }

  // The icon of the table; null while no file browser lives.
  static UiIcon* getIconByIndex(int index);
  static int liveCount();

  // Tells the views of a change of entries, on the GUI thread.
  void notifyChange(int kind, const CvBrowserItem* first, const CvBrowserItem* second = nullptr);
  // A folder changed, on whichever thread the file layer reports it.
  void OnDirectoryChange(i_dir& directory);

 private:
  static CvFileBrowserItem* asFile(const CvBrowserItem& item);
  int kindIcon(int32_t kind) const;
  void directoryChanged(CvDirectory directory);
  void buildInfo(CvFileBrowserItem& item);

  std::vector<CvFileFilter> filters_;
  uint32_t current_filter_ = 0;
  CvDirectory current_directory_;
  std::vector<UiString> history_;
  UiString history_section_;
  std::vector<CvFileType> file_types_;
  uint32_t kind_mask_ = kAllKinds;
  std::shared_ptr<Processor::NotificationProxy<CvFileBrowser>> watcher_;
  std::unique_ptr<CvBrowserItem> pending_item_;
};
