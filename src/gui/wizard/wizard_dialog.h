// The frame of every wizard: one page at a time between a banner and a row of buttons, a history
// of the pages passed so that Back returns along the same path, and nested wizards that run inside
// this one. The page objects hold what a page shows and checks; the dialog holds only the flow,
// and subclasses decide through its virtual operations which page follows which.
//
// A page is made when it is first shown and released when it is left, unless its record keeps it.
// Handlers answer -1 (before the first page), INT_MAX (past the last) or 0x80000003 (refused); see
// page_record.h for how to compare them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "gui/desktop/top_window.h"
#include "gui/wizard/page_record.h"

class CvGradientFrame;
class CvTextView;
class CvWizardButton;
class UiHorizontalFrame;
class UiIcon;
class UiLabel;
class UiMDIMenu;
class UiSwitcher;
class UiVerticalFrame;

inline constexpr uint32_t WIZARD_GRIP = 0x00400000;      // a drag corner beside the buttons
inline constexpr uint32_t WIZARD_EMBEDDED = 0x08000000;  // shares an outer wizard's widgets
inline constexpr uint32_t WIZARD_HELP = 0x10000000;  // a Help button, when dialogs are undecorated
inline constexpr uint32_t WIZARD_BACK = 0x20000000;
inline constexpr uint32_t WIZARD_NEXT = 0x40000000;
inline constexpr uint32_t WIZARD_CANCEL = 0x80000000;

class CvWizardDialog : public UiDialogBox {
  UI_CLASS(CvWizardDialog);

 public:
  enum : UiMessageId {
    ID_HELP = UiShell::ID_SHELL_HELP,
    ID_CANCEL = UiDialogBox::ID_CANCEL,
    ID_BACK = UiDialogBox::ID_LAST,
    ID_NEXT,  // also what the dialog sends itself to start
    ID_PAGE_ENTERED,
    ID_PAGE_LEAVING,
    ID_PAGE_CAPTION,      // data: the UiString to fill
    ID_PAGE_DESCRIPTION,  // data: the UiString to fill
    ID_PAGE_SETUP,        // data: the CvWizardPageSetup
    ID_PAGE_RELEASE,
    ID_ABOUT,
    // The controls of page n speak with ID_PAGE_CONTROL + n.
    ID_PAGE_CONTROL = 10076,
    ID_PAGE_CONTROL_LAST = ID_PAGE_CONTROL + 10000,
  };
  static_assert(ID_BACK == 69 && ID_ABOUT == 77);
  static constexpr int kMaxPageId = 10000;
  // The roles of the buttons in the shell's help table; page controls use 10000 upward.
  enum : int { HELP_KEY_CANCEL = 1, HELP_KEY_NEXT, HELP_KEY_BACK, HELP_KEY_HELP };

  CvWizardDialog(UiWindow* owner, const UiString& name, UiIcon* side_image, UiIcon* header_image,
                 UiIcon* side_image2, const UiString& text1, const UiString& text2, int unused,
                 uint32_t options, const UiRectangle& bounds = {}, int h_spacing = 4,
                 int v_spacing = 4);
  CvWizardDialog(UiApp* app, const UiString& name, UiIcon* side_image, UiIcon* header_image,
                 UiIcon* side_image2, const UiString& text1, const UiString& text2, int unused,
                 uint32_t options, const UiRectangle& bounds = {}, int h_spacing = 4,
                 int v_spacing = 4);
  ~CvWizardDialog() override;

  // ---- Pages.
  void addPage(const CvWizardPageRecord& record);
  // The record whose id is pageIdOfIndex(index); remembers the index in it.
  CvWizardPageRecord* findPage(int index);
  // Overwrites the record; the copy does not keep the item chain, which stays the caller's.
  void setPageRecord(int index, const CvWizardPageRecord& record);
  // The next index that has a record, starting from nextPage(current) when `start` is 0.
  int resolveNext(int start);
  void refreshPage();
  UiComposite* pageParent(const CvWizardPageRecord& record) const;

  int getCurrent() const { return current_; }
  int getMaxPageId() const { return max_page_id_; }
  int getReturnPoint() const { return return_point_; }
  // Most recent first: the index of each page passed.
  std::vector<int> historyIndices() const;
  CvWizardPageRecord* currentRecord() { return findPage(current_); }
  CvWizardPage* currentPage();
  CvWizardDialog* activeWizard() const { return active_; }
  CvWizardDialog* parentWizard() const { return parent_; }

  // ---- The frame.
  void setSideImage(UiIcon* icon);
  void setHeaderImage(UiIcon* icon);
  void setSideImage2(UiIcon* icon);
  void setBannerColors(UiColor first, UiColor second);
  void setBannerTextColor(UiColor color);
  void beginBusy();
  void endBusy();

  CvWizardButton* cancelButton() const { return cancel_button_; }
  CvWizardButton* nextButton() const { return next_button_; }
  CvWizardButton* backButton() const { return back_button_; }
  CvWizardButton* helpButton() const { return help_button_; }
  CvGradientFrame* banner() const { return banner_; }
  CvTextView* titleView() const { return title_view_; }
  CvTextView* descriptionView() const { return description_view_; }
  UiSwitcher* switcher() const { return switcher_; }
  UiHorizontalFrame* welcomePanel() const { return welcome_panel_; }
  UiVerticalFrame* pagePanel() const { return page_panel_; }

  // ---- What subclasses decide.
  virtual int nextPage(int index);
  virtual int previousPage(int index);
  virtual int pageIdOfIndex(int index) { return index; }
  virtual void onFinish() {}
  virtual UiMDIMenu* makeWindowMenu(UiWindow* owner, uint32_t options);
  virtual void onAbout() {}
  virtual UiApp* getApplication() { return getApp(); }
  virtual void updateHeader(CvWizardPageRecord& record);
  virtual CvWizardPage* createPage(CvWizardPageRecord& record);
  virtual UiResult onPageUpdate(UiObject* sender, int index, void* data);
  virtual UiResult onPageCommand(UiObject* sender, int index, void* data);
  virtual UiResult onPageChanged(UiObject* sender, int index, void* data);
  // 1 goes on, -n goes to page n instead, 0 or 0x80000003 refuse.
  virtual int leavePage(int index);
  virtual bool enterPage(int index);
  virtual void onShowPage(int /*index*/) {}
  virtual void onHidePage(int /*index*/) {}
  virtual void onPageReady(int /*index*/) {}
  virtual bool canClose() { return true; }
  virtual bool hasParentWizard() { return parent_ != nullptr; }

  // ---- The window.
  void create() override;
  void destroy() override;
  void show() override;
  void hide() override;
  using UiTopWindow::show;
  int getMinimumWidth() override;
  int getMinimumHeight(int width) override;
  UiWindow* registerButton(int role, UiWindow* button, UiHelpTopic topic) override;
  void setButtonHelpTopic(int role, UiHelpTopic topic) override;
  // The help texts of page controls, by the key that the page entered them under.
  void setPageHelpText(uint32_t key, const UiString& text);
  void changePageHelpText(uint32_t key, const UiString& text);
  const UiString* pageHelpText(uint32_t key) const;

  UiResult onClose(const UiMessage& message);
  UiResult onCmdAbout();
  UiResult onCmdBack(const UiMessage& message);
  UiResult onCmdNext(const UiMessage& message);
  UiResult onCmdHelp(const UiMessage& message);
  UiResult onCmdCancel(const UiMessage& message);
  UiResult onCmdPageText(const UiMessage& message);
  UiResult onUpdPageControl(const UiMessage& message);
  UiResult onCmdPageControl(const UiMessage& message);
  UiResult onChgPageControl(const UiMessage& message);
  UiResult onCmdHelpTopic(const UiMessage& message);

 protected:
  CvWizardDialog() = default;

  // Given to the constructor for subclasses; the frame itself never reads them.
  UiString text1_;
  UiString text2_;

 private:
  struct HistoryEntry {
    int id;
    uint32_t flags;
    int shownIndex;
    int returnPoint;
  };
  class ButtonLock;

  void setUp(UiWindow* owner, UiIcon* side_image, UiIcon* header_image, UiIcon* side_image2,
             const UiString& text1, const UiString& text2);
  void buildWidgets(UiWindow* owner);
  void showPage(int index);
  void releasePage(CvWizardPageRecord& record);
  bool backEnabled();
  void deleteRecord(CvWizardPageRecord& record);

  std::vector<std::unique_ptr<CvWizardPageRecord>> pages_;
  std::deque<HistoryEntry> history_;  // most recent first
  UiIcon* side_image_ = nullptr;
  UiIcon* header_image_ = nullptr;
  UiIcon* side_image2_ = nullptr;
  CvWizardButton* cancel_button_ = nullptr;
  CvWizardButton* next_button_ = nullptr;
  CvWizardButton* back_button_ = nullptr;
  CvWizardButton* help_button_ = nullptr;
  CvGradientFrame* banner_ = nullptr;
  UiSwitcher* switcher_ = nullptr;
  UiLabel* side_image_label_ = nullptr;
  UiHorizontalFrame* welcome_panel_ = nullptr;
  UiVerticalFrame* page_panel_ = nullptr;
  UiVerticalFrame* title_frame_ = nullptr;
  UiVerticalFrame* side_frame_ = nullptr;
  UiHorizontalFrame* banner_row_ = nullptr;
  CvTextView* title_view_ = nullptr;
  CvTextView* description_view_ = nullptr;
  UiLabel* header_image_label_ = nullptr;
  UiLabel* side_image2_label_ = nullptr;
  int page_count_ = 0;
  int current_ = kWizardBeforeFirst;
  int return_point_ = -1;
  bool next_was_enabled_ = false;
  CvWizardDialog* active_ = nullptr;
  CvWizardDialog* parent_ = nullptr;
  int min_width_ = 500;
  int min_height_ = 400;
  int max_page_id_ = 0;
  std::map<uint32_t, UiString> page_help_texts_;
  bool measured_ = false;
  bool registered_as_active_ = false;
};
