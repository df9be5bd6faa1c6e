// The dialog of one driver storage: the folder, chosen in a file selector over the drive letters,
// and the user name and password of a storage that needs a logon. Adding starts empty with OK
// withheld until a path is there; editing starts at the storage's path. OK gives the path as the
// selector shows it, and the logon only when the chosen item showed the logon fields. The
// password stays in memory: it is never traced and never stored.
//
//   UiString path, user, password;
//   CvSVShareLinkDialog dialog(owner, &path, &user, &password, icon);
//   dialog.create();
//   if (dialog.execute(PLACEMENT_SCREEN)) ...
#pragma once

#include "framework/object/auto_ref.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_preview.h"
#include "gui/dialogs/operation_dialog.h"

class CvFileSelector;
class UiTextField;

// The dialog's browser, which carries the logon while the dialog is open.
class ShareLinkList : public CvFileBrowser {
 public:
  using CvFileBrowser::CvFileBrowser;
  // The logon pane for a network place and what lies on it; the usual panes elsewhere.
  CvPreviewFactory getPreviewFactory(const CvBrowserItem& item) override;

  UiString user_name;
  UiString password;
};

// The pane beside a storage that needs a logon: its user name and password fields.
class ShareLinkLogonPreview : public CvFileDirPreview {
  UI_CLASS(ShareLinkLogonPreview);

 public:
  enum : UiMessageId { ID_USER = 64, ID_PASSWORD = 65 };

  ShareLinkLogonPreview(UiComposite* parent, CvBrowser* browser);
  void setItem(const CvBrowserItem* item) override;

  UiTextField* userField() const { return user_; }
  UiTextField* passwordField() const { return password_; }

 protected:
  ShareLinkLogonPreview() = default;

 private:
  UiResult onChanged(const UiMessage& message);
  ShareLinkList* list() const;

  CvBrowser* browser_ = nullptr;
  UiTextField* user_ = nullptr;
  UiTextField* password_ = nullptr;
};

CvPreview* createShareLinkLogonPreview(UiComposite* parent, CvBrowser& browser,
                                       const CvBrowserItem& item);

class CvSVShareLinkDialog : public CvOperationDialog {
  UI_CLASS(CvSVShareLinkDialog);

 public:
  enum : UiMessageId { ID_SELECTOR = 69 };
  static constexpr int kHelpTopic = 100209;
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 400;

  CvSVShareLinkDialog(UiWindow* owner, UiString* path, UiString* user_name, UiString* password,
                      UiIcon* icon);
  ~CvSVShareLinkDialog() override;

  void create() override;
  int getDefaultWidth() override { return kWidth; }
  int getDefaultHeight(int /*width*/) override { return kHeight; }
  int getMinimumHeight(int /*width*/) override { return kHeight; }

  CvFileSelector* selector() const { return selector_; }
  ShareLinkList* browser() const { return browser_.get(); }

 protected:
  CvSVShareLinkDialog() = default;

 private:
  UiResult onCmdOk();
  UiResult onUpdOk(const UiMessage& message);
  UiResult onCmdHelp(const UiMessage& message);
  UiResult onCmdSelector(const UiMessage& message);
  void build();
  UiString selectorText() const;

  UiString* path_ = nullptr;
  UiString* user_name_ = nullptr;
  UiString* password_ = nullptr;
  Processor::AutoRef<ShareLinkList> browser_;
  CvFileSelector* selector_ = nullptr;
  bool built_ = false;
};
