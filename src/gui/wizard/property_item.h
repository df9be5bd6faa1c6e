// An entry of a property sheet: it names a page, knows how to fill it, may carry a check box that
// lets the user take the defaults of the page, and takes part in applying the sheet. Entries own
// their children.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/object.h"
#include "gui/base/string.h"
#include "gui/lists/tree_list.h"

class CvSimpleList;
class UiComposite;
class UiIcon;
class UiWindow;

class CvPropertyItem : public UiObject {
  UI_CLASS(CvPropertyItem);

 public:
  // The check state; kNoCheckBox when the page has no check box.
  enum : uint8_t { kUnchecked = 0, kChecked = 1, kNoCheckBox = 2 };

  CvPropertyItem(void* owner, const UiString& title, UiIcon* icon);
  ~CvPropertyItem() override;

  void addChild(CvPropertyItem* item) { children_.push_back(item); }
  const std::vector<CvPropertyItem*>& children() const { return children_; }
  void* owner() const { return owner_; }

  virtual UiString getTitle() { return title_; }
  virtual UiIcon* getIcon() { return icon_; }
  // The old page's table went with the old page.
  virtual void setPage(UiComposite* page) {
    page_ = page;
    table_ = nullptr;
  }
  virtual void buildPage(UiComposite* parent);
  virtual bool needsCommit() { return true; }
  // May the user leave the page; stores the page's values.
  virtual bool applyPage();
  virtual bool commitPage();
  // The page ends disabled exactly when the check box is checked.
  virtual void updatePageState();
  virtual void setPageShown(bool shown) { shown_ = shown; }
  virtual bool isPageShown() { return shown_; }
  virtual void setCheckState(uint8_t state);
  virtual uint8_t getCheckState() { return check_state_; }
  virtual bool hasCheckBox() { return check_state_ != kNoCheckBox; }
  virtual void bindCheckState(uint8_t* byte) { bound_check_ = byte; }
  virtual void setVisible(bool visible) { visible_ = visible; }
  virtual bool isVisible() { return visible_; }
  // A disabled entry is shown greyed in the tree, and its page cannot be opened.
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  virtual bool isEnabled() { return enabled_; }
  // Whatever the code that fills the sheet keeps with the entry; null at first.
  virtual void setUserData(void* data) { user_data_ = data; }
  virtual void* getUserData() { return user_data_; }
  // The help context of the page; 0 for none.
  virtual int getHelpContext() { return 0; }
  virtual void pageHook() {}
  // The table of label and value rows in the page.
  virtual CvSimpleList* propertyTable(UiComposite* parent);

  // A row of the page's table, which the first row makes; nothing without a page.
  void addProperty(const UiString& label, const UiString& value);
  UiComposite* page() const { return page_; }
  CvSimpleList* table() const { return table_; }

 private:
  UiString title_;
  UiIcon* icon_;
  void* owner_;
  std::vector<CvPropertyItem*> children_;
  UiComposite* page_ = nullptr;
  CvSimpleList* table_ = nullptr;
  bool shown_ = false;
  uint8_t check_state_ = kNoCheckBox;
  uint8_t* bound_check_ = nullptr;
  bool visible_ = true;
  bool enabled_ = true;
  void* user_data_ = nullptr;
};

// The tree of a property sheet, neither narrow nor wide.
class CvPropertyTreeList : public UiTreeList {
  UI_CLASS(CvPropertyTreeList);

 public:
  static constexpr int kNarrowest = 200;
  static constexpr int kWidest = 250;
  // Room kept behind the widest entry's text, so that it never meets the pane's edge.
  static constexpr int kTextGap = 8;

  using UiTreeList::UiTreeList;
  int getDefaultWidth() override;

 protected:
  CvPropertyTreeList() = default;
  // Choosing an entry shows its page at once, so Return is left to the dialog's default button.
  UiTreeItem* createItem(const UiString& text, UiIcon* open_icon, UiIcon* closed_icon,
                         void* data) override;
};
