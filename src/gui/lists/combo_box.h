// The entry field with a drop-down list: a text field, an arrow button at its right end, and a
// popup that holds a list. Choosing an item copies its text into the field. An editable one also
// takes typing, and Up and Down step through the items; a text confirmed with Return may go into
// the list as the insertion policy says. A static one shows only the chosen text, and a click on it
// opens or closes the list.
//
// A chosen or confirmed text reaches the target as SEL_CHANGED, then SEL_COMMAND, with the
// zero-terminated text as the data; typing sends SEL_CHANGED alone.
#pragma once

#include "gui/widgets/packer.h"

class UiFont;
class UiList;
class UiMenuButton;
class UiPopup;
class UiTextField;

// The insertion policies.
inline constexpr uint32_t COMBOBOX_NO_REPLACE = 0;
inline constexpr uint32_t COMBOBOX_REPLACE = 0x20000;  // the current item's text
inline constexpr uint32_t COMBOBOX_INSERT_BEFORE = 0x40000;
inline constexpr uint32_t COMBOBOX_INSERT_AFTER = 0x60000;
inline constexpr uint32_t COMBOBOX_INSERT_FIRST = 0x80000;
inline constexpr uint32_t COMBOBOX_INSERT_LAST = 0x90000;
inline constexpr uint32_t COMBOBOX_POLICY_MASK = 0xF0000;
inline constexpr uint32_t COMBOBOX_STATIC = 0x100000;
// The field never takes the focus, and opening the list leaves its selection alone.
inline constexpr uint32_t COMBOBOX_NO_TEXT_FOCUS = 0x200000;
inline constexpr uint32_t COMBOBOX_STYLE_MASK = 0x1F0000;

class UiComboBox : public UiPacker {
  UI_CLASS(UiComboBox);

 public:
  enum : UiMessageId { ID_LIST = ID_FIRST_OWN, ID_BUTTON, ID_TEXT, ID_LAST };

  UiComboBox(UiComposite* parent, int columns, int visible_items = 0, UiObject* target = nullptr,
             UiMessageId message = 0, uint32_t options = FRAME_SUNKEN | FRAME_THICK,
             const UiRectangle& bounds = {}, const UiPadding& padding = UiPadding::all(2));
  ~UiComboBox() override;

  UiTextField* getField() const { return field_; }
  UiMenuButton* getButton() const { return button_; }
  UiList* getList() const { return list_; }
  UiPopup* getPane() const { return pane_; }
  bool isPaneShown() const;

  // Reports nothing.
  void setText(const UiString& text);
  UiString getText() const;
  bool isEditable() const;
  void setEditable(bool editable);
  int getNumColumns() const;
  void setNumColumns(int columns);
  int getNumVisible() const;
  void setNumVisible(int count);
  uint32_t getComboStyle() const { return options_ & COMBOBOX_STYLE_MASK; }
  void setComboStyle(uint32_t style);
  UiFont* getFont() const;
  void setFont(UiFont* font);
  void setTextColor(const UiColorRef& color);
  void setSelBackColor(const UiColorRef& color);
  void setSelTextColor(const UiColorRef& color);
  void setHelpText(const UiString& text);
  void setTipText(const UiString& text);

  // None of these notify. An operation on the current item shows its new text.
  int getNumItems() const;
  void appendItem(const UiString& text, void* data = nullptr);
  void prependItem(const UiString& text, void* data = nullptr);
  void insertItem(int index, const UiString& text, void* data = nullptr);
  void replaceItem(int index, const UiString& text, void* data = nullptr);
  void removeItem(int index);
  void clearItems();
  void setItemText(int index, const UiString& text);
  UiString getItemText(int index) const;
  void setItemData(int index, void* data);
  void* getItemData(int index) const;
  bool isItemCurrent(int index) const;
  int getCurrentItem() const;
  // An editable combo box keeps its text for -1.
  void setCurrentItem(int index);

  void create() override;
  void detach() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  bool canFocus() const override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  void setBackColor(const UiColorRef& color) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onFocusUp(const UiMessage& message);
  UiResult onFocusDown(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  UiResult onOwnChange(const UiMessage& message);
  UiResult onOwnCommand(const UiMessage& message);
  UiResult onPaneOpened();
  UiResult onPaneClosed();
  UiResult onTextUpdate();
  UiResult onListClicked(const UiMessage& message);
  UiResult onTextPress();
  UiResult onTextChanged(const UiMessage& message);
  UiResult onTextCommand(const UiMessage& message);
  UiResult onPassToField(const UiMessage& message);
  UiResult onListLeave(const UiMessage& message);
  UiResult onButtonKey(const UiMessage& message);

 protected:
  UiComboBox() = default;

 private:
  bool isStatic() const { return hasOption(COMBOBOX_STATIC); }
  // Through the combo box's own handlers, which tell the target.
  void choose(const UiString& text);
  void applyPolicy(const UiString& text);

  UiTextField* field_ = nullptr;
  UiMenuButton* button_ = nullptr;
  UiList* list_ = nullptr;
  UiPopup* pane_ = nullptr;
};
