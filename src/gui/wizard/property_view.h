// A property sheet: the tree of entries on the left, the page of the chosen entry on the right with
// a check box under it that takes the defaults of the step, and a calculation row, hidden, for
// long computations. The dialog holds one sheet, and checks every page before it accepts.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/dialogs/operation_dialog.h"
#include "gui/toolkit/composite.h"

class CvBrowser;
class CvPropertyItem;
class CvPropertyTreeList;
class UiHorizontalFrame;
class UiCheckButton;
class UiProgressBar;
class UiTreeItem;

inline constexpr uint32_t PROPERTYVIEW_ONE_BRANCH = 0x08000000;    // expanding collapses siblings
inline constexpr uint32_t PROPERTYVIEW_TREE = 0x10000000;          // the tree and the check box
inline constexpr uint32_t PROPERTYVIEW_EXPANDED = 0x20000000;      // every entry expanded at first
inline constexpr uint32_t PROPERTYVIEW_SHARED_ITEMS = 0x80000000;  // the view deletes no entry

class CvPropertyView : public UiComposite {
  UI_CLASS(CvPropertyView);

 public:
  enum : UiMessageId { ID_TREE = 62, ID_USE_DEFAULT = 63 };
  // The view's mark that its entries changed.
  static constexpr uint32_t kModifiedFlag = 0x8000;

  CvPropertyView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                 const UiRectangle& bounds = {});
  ~CvPropertyView() override;

  virtual void showStatusRow();
  virtual void hideStatusRow();
  virtual void setProgress(uint32_t value);
  virtual int getProgress();
  virtual void refreshCurrent();
  virtual bool isModified() { return modified_; }
  virtual void setModified() { modified_ = true; }
  virtual bool validateAll();
  virtual int getHelpContext();
  virtual void buildTree();
  // Greys the tree's entries of the disabled items and leaves the page of one that is current.
  void applyEnabledStates();

  CvPropertyItem* addItem(CvPropertyItem* parent, CvPropertyItem* item);
  void showItemPage(CvPropertyItem* item);
  void clearItems();

  CvPropertyTreeList* tree() const { return tree_; }
  UiHorizontalFrame* content() const { return content_; }
  UiHorizontalFrame* statusRow() const { return status_row_; }
  UiCheckButton* useDefaultBox() const { return use_default_; }
  UiTreeItem* currentTreeItem() const { return current_tree_item_; }
  CvPropertyItem* currentItem() const;
  const std::vector<CvPropertyItem*>& items() const { return items_; }
  CvBrowser* browser() const { return browser_.get(); }

  void layout() override;
  // The splitter's.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

  UiResult onChgTree(const UiMessage& message);
  UiResult onCmdUseDefault(const UiMessage& message);
  UiResult onUpdUseDefault(const UiMessage& message);
  UiResult onExpandedTree(const UiMessage& message);

 protected:
  CvPropertyView() = default;

 private:
  void addTreeEntry(UiTreeItem* parent, CvPropertyItem* item);
  // The first entry in the order of the rows whose item is enabled, or none.
  UiTreeItem* firstEnabledEntry();
  void expandAll(UiTreeItem* first);

  Processor::AutoRef<CvBrowser> browser_;
  CvPropertyTreeList* tree_ = nullptr;
  UiHorizontalFrame* content_ = nullptr;
  UiHorizontalFrame* status_row_ = nullptr;
  UiProgressBar* progress_bar_ = nullptr;
  UiCheckButton* use_default_ = nullptr;
  std::vector<CvPropertyItem*> items_;
  UiTreeItem* current_tree_item_ = nullptr;
  uint32_t view_options_ = 0;
  bool modified_ = false;
};

class CvPropertyDialog : public CvOperationDialog {
  UI_CLASS(CvPropertyDialog);

 public:
  static constexpr int kMinimumWidth = 550;
  static constexpr int kMinimumHeight = 400;
  // The dialog's options that ask for Help beside OK.
  static constexpr uint32_t kHelpOptions = 0x47;

  CvPropertyDialog(UiWindow* owner, Processor::AutoRef<CvBrowser> browser, const UiString& title,
                   const UiString& description, UiIcon* icon, uint32_t options);
  ~CvPropertyDialog() override;

  virtual void createButtons();
  virtual UiResult onHelpContext(const UiMessage& message);
  virtual UiResult onHelp(const UiMessage& message);
  virtual CvPropertyView* createView(UiComposite* parent);

  CvPropertyView* view() const { return view_; }

  void create() override;
  int getMinimumWidth() override;
  int getMinimumHeight(int width) override;

  UiResult onClose(const UiMessage& message);
  UiResult onCmdAccept(const UiMessage& message);
  UiResult onCmdHelp(const UiMessage& message) { return onHelp(message); }
  UiResult onCmdHelpContext(const UiMessage& message) { return onHelpContext(message); }

 protected:
  CvPropertyDialog() = default;

 private:
  Processor::AutoRef<CvBrowser> browser_;
  CvPropertyView* view_ = nullptr;
  uint32_t dialog_options_ = 0;
};
