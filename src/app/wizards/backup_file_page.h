// The wizards' page on which the archive file is chosen: an existing archive (to check, restore or
// extend) or the name of a new one. It remembers the last file chosen under "LastFile" in the
// section "SETTINGS", proposes "MyBackup.svb" in a folder, gives a typed name without extension
// the archive's one, and may refuse a target that lies on a partition being imaged.
//
//   CvWizardPageRecord record{.id = 1001, ...};
//   CvBackupFilePage::initRecord(record, file_browser, CvBackupFilePage::SELECT_LAST_FILE | ...);
//   wizard.addPage(record);
//
// The page's options are the selector's, with three bits of its own below.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/application/application.h"
#include "gui/wizard/file_page.h"

class CvDaBrowser;

class CvBackupFilePage : public CvWizardFilePage {
  UI_CLASS(CvBackupFilePage);

 public:
  enum : uint32_t {
    SELECT_LAST_FILE = 0x1,           // the remembered last file becomes the current, selected item
    FIND_DEFAULT_FILE = 0x40,         // look for an archive in the folder shown, on a worker
    CHECK_AGAINST_SOURCES = 0x10000,  // refuse a target on a partition that is being imaged
  };
  enum : UiMessageId {
    ID_SELECT_FOUND = 0,  // SEL_CHORE: a finished search's item
    ID_FIND_DEFAULT = 1,  // SEL_CHORE: the search, once the page is shown
    ID_RESTORE_LAST = 2,  // SEL_CHORE: the remembered file, once the page is shown
  };

  // What the wizard hands the page besides the file browser: the disk browser whose checked
  // objects are the sources of a backup (none: nothing is imaged), and a record of its own.
  class UserData : public CvWizardFilePage::UserData {
   public:
    UserData(CvDaBrowser* sources, void* record, Processor::AutoRef<CvFileBrowser> browser,
             uint32_t options)
        : CvWizardFilePage::UserData(std::move(browser), options),
          sources(sources),
          record(record) {}
    CvDaBrowser* const sources;
    void* const record;
  };

  // A finished search's item, which the page selects on the GUI thread as a user would.
  class choreSelectParam : public UiCorvaneApp::choreParam {
   public:
    choreSelectParam(CvFileBrowser* browser, std::unique_ptr<CvBrowserItem> item)
        : browser(browser), item(std::move(item)) {}
    void run() const;

    CvFileBrowser* const browser;
    const std::unique_ptr<CvBrowserItem> item;
  };

  CvBackupFilePage() = default;
  ~CvBackupFilePage() override;

  static void initRecord(CvWizardPageRecord& record, Processor::AutoRef<CvFileBrowser> browser,
                         uint32_t options, CvDaBrowser* sources = nullptr, void* data = nullptr,
                         const UiMetaClass* page_class = &CvBackupFilePage::metaClass);

  // The archive to propose in a folder; null when there is none. Runs on a worker, with a
  // directory of its own.
  virtual std::unique_ptr<CvBrowserItem> findDefaultFile(const CvBrowserItem& folder);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  bool acceptItem(const CvBrowserItem& item) override;
  std::unique_ptr<CvBrowserItem> createDefaultItem(std::unique_ptr<CvBrowserItem> item) override;
  void onSelectorUpdate(uint32_t flags) override;

  uint32_t pageOptions() const { return selectorOptions(); }
  CvDaBrowser* sources() const { return sources_; }
  void* record() const { return record_; }

  UiResult onChoreSelectFound(const UiMessage& message);
  UiResult onChoreFindDefault();
  UiResult onChoreRestoreLast();

 private:
  UiCorvaneApp* corvane() const;
  void restoreLastFile();
  // False when the user is not to go on.
  bool checkAgainstSources(const CvBrowserItem& target);

  CvDaBrowser* sources_ = nullptr;
  void* record_ = nullptr;
};

// The same page for the create-image wizard. The first time in a run that it is shown it tells how
// to extend an archive, unless the user asked not to be told; its selector keeps its state under
// "FileSelector".
class CvCreateImageFilePage : public CvBackupFilePage {
  UI_CLASS(CvCreateImageFilePage);

 public:
  enum : UiMessageId { ID_INCREMENTAL_TIP = ID_RESTORE_LAST + 1 };  // SEL_CHORE

  CvCreateImageFilePage() = default;

  void onEntered() override;
  CvWizardFileSelector* createSelector() override;

  // Whether the tip was given in this run.
  static bool tipGiven();

  UiResult onChoreIncrementalTip();
  // The search for an archive in the folder, then the tip: a box that came while the search shows
  // its status would stand in its way.
  UiResult onChoreSearchThenTip();

 private:
  void postTip();

  bool tip_after_search_ = false;
};
