// The panel with which the user picks a file or folder: a folder tree over a file browser, an
// optional preview, a file-name box with completion and a file-type box, and a tool bar that
// makes folders and deletes entries. The choice is the browser's current item; the selector
// enables its OK window while that may be chosen, and tells its target SEL_COMMAND with data 1 when
// the user accepts and 0 when the user cancels.
//
// Between create and destroy the selector is the browser's target: the browser's changes reach it
// first, and it passes them on to the target the browser had before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser_item.h"
#include "gui/toolkit/composite.h"

class CvDirTreeList;
class CvExplorerToolbar;
class CvFileBrowser;
class CvFileNameField;
class CvFileNameFilter;
class CvFilePreviewPanel;
class UiButton;
class UiHorizontalFrame;
class UiIcon;
class UiVerticalFrame;

inline constexpr uint32_t SELECTOR_CONFIRM_OVERWRITE = 0x0002;
inline constexpr uint32_t SELECTOR_TOOLBAR = 0x0004;
inline constexpr uint32_t SELECTOR_MUST_EXIST = 0x0008;
inline constexpr uint32_t SELECTOR_CHECK_FILE = 0x0010;
inline constexpr uint32_t SELECTOR_NEW_NAME_BUTTON = 0x0020;
inline constexpr uint32_t SELECTOR_START_WITH_NEW_NAME = 0x0040;
inline constexpr uint32_t SELECTOR_FOLDERS = 0x0100;
inline constexpr uint32_t SELECTOR_TYPE_FILTER = 0x0200;
inline constexpr uint32_t SELECTOR_PREVIEW = 0x0400;
inline constexpr uint32_t SELECTOR_NO_NAME_ROW = 0x0800;
inline constexpr uint32_t SELECTOR_ADDRESS_BAR = 0x1000;  // with SELECTOR_NO_NAME_ROW
inline constexpr uint32_t SELECTOR_TREE_OPTION = 0x2000;  // the tree lists hidden folders too
inline constexpr uint32_t SELECTOR_FLAT_TOOLBAR = 0x4000;
// Of the window's own options: the selector has OK and Cancel buttons.
inline constexpr uint32_t SELECTOR_BUTTONS = 0x10000000;

class CvFileSelector : public UiComposite {
  UI_CLASS(CvFileSelector);

 public:
  enum : UiMessageId {
    ID_BROWSER = 62,
    ID_ACCEPT,
    ID_CANCEL,
    ID_NEW_FOLDER,
    ID_DELETE,
    ID_NEW_NAME,
  };

  // Without a browser it makes its own over the drive letters, with the history kept under
  // "FileHistory" and the filter "All files (*)", until the first patterns given replace it.
  CvFileSelector(UiComposite* parent, Processor::AutoRef<CvFileBrowser> browser, UiObject* target,
                 UiMessageId message, uint32_t selector_options, uint32_t options);
  ~CvFileSelector() override;

  void setFileNameText(const UiString& text, bool select_all);
  // Leaves `out` alone without a name box.
  void getFileNameText(UiString& out) const;
  // A name given so is offered when the selector starts with a new name, also where no file can
  // be made; the cursor stands after it.
  void setDefaultName(const UiString& name) {
    default_name_ = name;
    name_given_ = true;
  }
  void setFileName(const UiString& path);
  void setPatterns(const UiString& text);
  // The full path of the current item when it is a file item, else empty.
  UiString getFileName() const;
  void setOkButton(UiWindow* button) { ok_button_ = button; }

  // A new item (the caller's) for a name that does not exist yet in the open folder, or none.
  // The starting point `item` is taken over.
  std::unique_ptr<CvBrowserItem> makeUniqueItem(const UiString& base, const UiString& extension,
                                                std::unique_ptr<CvBrowserItem> item);

  virtual bool isChoosable(const CvBrowserItem& item);
  // The check made when the user presses OK; tells the user why not.
  virtual bool acceptItem(const CvBrowserItem& item);
  virtual std::unique_ptr<CvBrowserItem> createDefaultItem(std::unique_ptr<CvBrowserItem> item);

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void processPendingChanges(uint32_t mask) override;

  CvFileBrowser* browser() const { return browser_.get(); }
  uint32_t selectorOptions() const { return selector_options_; }
  UiWindow* okButton() const { return ok_button_; }
  CvFileNameField* nameField() const { return name_field_; }
  CvFileNameFilter* typeFilter() const { return type_filter_; }
  CvFilePreviewPanel* previewPanel() const { return preview_panel_; }
  CvExplorerToolbar* toolbar() const { return toolbar_; }
  UiButton* newNameButton() const { return new_name_button_; }
  UiButton* cancelButton() const { return cancel_button_; }

  UiResult onBrowserChanged(const UiMessage& message);
  UiResult onCmdAccept();
  UiResult onCmdCancel();
  UiResult onCmdNewFolder();
  UiResult onUpdNewFolder(const UiMessage& message);
  UiResult onCmdDelete();
  UiResult onUpdDelete(const UiMessage& message);
  UiResult onCmdNewName();
  UiResult onUpdNewName(const UiMessage& message);

 protected:
  CvFileSelector() = default;

 private:
  void build();
  UiIcon* builtInIcon(const std::span<const uint8_t>& picture);
  void offerDefaultName();
  void readWorkDirectory();
  void writeWorkDirectory();
  void setEnabled(UiObject* sender, bool enable);

  Processor::AutoRef<CvFileBrowser> browser_;
  bool own_browser_ = false;
  bool own_filter_ = false;  // the browser's filters are still the selector's "All files (*)"
  uint32_t selector_options_ = 0;
  UiWindow* ok_button_ = nullptr;
  CvFileNameField* name_field_ = nullptr;
  UiObject* saved_target_ = nullptr;
  UiMessageId saved_message_ = 0;
  CvExplorerToolbar* toolbar_ = nullptr;
  UiHorizontalFrame* toolbar_frame_ = nullptr;
  UiVerticalFrame* tree_frame_ = nullptr;
  UiHorizontalFrame* preview_frame_ = nullptr;
  UiString default_name_;
  bool name_given_ = false;  // by the caller, with setDefaultName
  UiVerticalFrame* main_frame_ = nullptr;
  CvDirTreeList* tree_ = nullptr;
  CvFilePreviewPanel* preview_panel_ = nullptr;
  CvFileNameFilter* type_filter_ = nullptr;
  UiButton* delete_button_ = nullptr;
  UiButton* new_folder_button_ = nullptr;
  UiButton* new_name_button_ = nullptr;
  UiButton* cancel_button_ = nullptr;
  bool attached_ = false;
  // While the browser's change reaches the selector: its children are views of the browser that
  // hear of the change by themselves.
  bool taking_browser_change_ = false;
};
