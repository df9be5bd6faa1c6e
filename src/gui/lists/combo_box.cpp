/*
 * Joins a text field, a menu button and a list in a popup into one control, and turns their
 * messages into one stream for the target. The list holds the items and the current index, while
 * the field holds the text shown, so the item methods keep the two in step. A text picked, stepped
 * to or confirmed goes through choose(), which sends a command to the combo box itself, and
 * onOwnCommand passes it on to the target. The popup gets its create, detach, destroy and delete
 * by explicit calls here, next to those of the base class.
 */
#include "gui/lists/combo_box.h"

#include "gui/base/stream.h"
#include "gui/lists/list.h"
#include "gui/lists/text_field.h"
#include "gui/lists/widget_support.h"
#include "gui/menus/menu_button.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/popup.h"
#include "gui/toolkit/theme.h"

// Id 0 marks messages to the combo box itself, among them those sent by choose() and
// onTextChanged. The ID_TEXT, ID_LIST and ID_BUTTON entries come from its parts. The two value
// ranges go on to the field, so the combo box answers them as its text field does.
UI_DEFINE_CLASS(UiComboBox, UiPacker, on<&UiComboBox::onFocusUp>(SEL_FOCUS_UP, 0),
                on<&UiComboBox::onFocusDown>(SEL_FOCUS_DOWN, 0),
                on<&UiComboBox::onFocusSelf>(SEL_FOCUS_SELF, 0),
                on<&UiComboBox::onOwnChange>(SEL_CHANGED, 0),
                on<&UiComboBox::onOwnCommand>(SEL_COMMAND, 0),
                on<&UiComboBox::onPaneOpened>(SEL_COMMAND, ID_POST),
                on<&UiComboBox::onPaneClosed>(SEL_COMMAND, ID_UNPOST),
                on<&UiComboBox::onTextUpdate>(SEL_UPDATE, UiComboBox::ID_TEXT),
                on<&UiComboBox::onListClicked>(SEL_CLICKED, UiComboBox::ID_LIST),
                on<&UiComboBox::onHandled>(SEL_CHANGED, UiComboBox::ID_LIST),
                on<&UiComboBox::onTextPress>(SEL_LEFTBUTTONPRESS, UiComboBox::ID_TEXT),
                on<&UiComboBox::onTextChanged>(SEL_CHANGED, UiComboBox::ID_TEXT),
                on<&UiComboBox::onTextCommand>(SEL_COMMAND, UiComboBox::ID_TEXT),
                on<&UiComboBox::onPassToField>(SEL_COMMAND, ID_SETVALUE, ID_SETSTRINGVALUE),
                on<&UiComboBox::onPassToField>(SEL_COMMAND, ID_GETINTVALUE, ID_GETSTRINGVALUE),
                on<&UiComboBox::onListLeave>(SEL_LEAVE, UiComboBox::ID_LIST),
                on<&UiComboBox::onButtonKey>(SEL_KEYPRESS, UiComboBox::ID_BUTTON),
                on<&UiComboBox::onButtonKey>(SEL_KEYRELEASE, UiComboBox::ID_BUTTON));

namespace {

constexpr uint32_t kListOptions =
    LIST_AUTO_SELECT | LIST_BROWSE_SELECT | HSCROLLBAR_NEVER | LAYOUT_FILL_X | LAYOUT_FILL_Y;

// The two options are independent: with both set, 0x300000, the field gets all three flags.
uint32_t fieldOptions(uint32_t options) {
  uint32_t field = 0;
  if (options & COMBOBOX_STATIC) field |= TEXTFIELD_READ_ONLY | TEXTFIELD_NO_CLICK_SELECT;
  if (options & COMBOBOX_NO_TEXT_FOCUS) field |= TEXTFIELD_NO_FOCUS;
  return field;
}

}  // namespace

// The popup has to exist before the list, which is made inside it, and before the button, which is
// given it to open.
UiComboBox::UiComboBox(UiComposite* parent, int columns, int visible_items, UiObject* target,
                       UiMessageId message, uint32_t options, const UiRectangle& bounds,
                       const UiPadding& padding)
    : UiPacker(parent, options, bounds) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_ENABLED);
  field_ = new UiTextField(this, columns, this, ID_TEXT, fieldOptions(options), {}, padding);
  pane_ = new UiPopup(this, FRAME_LINE);
  list_ = new UiList(pane_, visible_items, this, ID_LIST, kListOptions);
  // setComboStyle makes the same choice again when the style changes later.
  if (isStatic()) list_->setScrollStyle(HSCROLLING_DISABLED);
  button_ = new UiMenuButton(this, {}, nullptr, pane_,
                             FRAME_RAISED | MENUBUTTON_THEMED | MENUBUTTON_ATTACH_END);
  // With the combo box as its target, the button's key messages arrive in onButtonKey.
  button_->setTarget(this);
  button_->setMessage(ID_BUTTON);
  button_->setOffset({getBorderWidth(), getBorderWidth()});
  // The query for the target comes from the field instead: its SEL_UPDATE reaches onTextUpdate,
  // which sends it on.
  setFlag(FLAG_UPDATE, false);
}

// Only the popup is deleted by hand. The list was made inside it, the field and the button inside
// the combo box.
UiComboBox::~UiComboBox() { delete pane_; }

bool UiComboBox::isPaneShown() const { return pane_->shown(); }

void UiComboBox::setText(const UiString& text) { field_->setText(text); }
UiString UiComboBox::getText() const { return field_->getText(); }
bool UiComboBox::isEditable() const { return field_->isEditable(); }
void UiComboBox::setEditable(bool editable) { field_->setEditable(editable); }
int UiComboBox::getNumColumns() const { return field_->getColumns(); }
void UiComboBox::setNumColumns(int columns) { field_->setColumns(std::max(columns, 0)); }
int UiComboBox::getNumVisible() const { return list_->getNumVisible(); }
void UiComboBox::setNumVisible(int count) { list_->setNumVisible(count); }

// Only bits within COMBOBOX_STYLE_MASK can change here, that is the policy and COMBOBOX_STATIC.
// COMBOBOX_NO_TEXT_FOCUS, 0x200000, lies outside 0x1F0000 and keeps the value given at
// construction.
void UiComboBox::setComboStyle(uint32_t style) {
  if (!replaceOptions(COMBOBOX_STYLE_MASK, style)) return;
  field_->setEditable(!isStatic());
  list_->setScrollStyle(isStatic() ? HSCROLLING_DISABLED : HSCROLLBAR_NEVER);
  recalc();
}

UiFont* UiComboBox::getFont() const { return field_->getFont(); }

// Field and list share one font, and both take part in the default size, hence the recalc.
void UiComboBox::setFont(UiFont* font) {
  font = uiRequireFont(*this, font);
  field_->setFont(font);
  list_->setFont(font);
  recalc();
}

void UiComboBox::setBackColor(const UiColorRef& color) {
  field_->setBackColor(color);
  list_->setBackColor(color);
}

void UiComboBox::setTextColor(const UiColorRef& color) {
  field_->setTextColor(color);
  list_->setTextColor(color);
}

void UiComboBox::setSelBackColor(const UiColorRef& color) {
  field_->setSelBackColor(color);
  list_->setSelBackColor(color);
}

void UiComboBox::setSelTextColor(const UiColorRef& color) {
  field_->setSelTextColor(color);
  list_->setSelTextColor(color);
}

void UiComboBox::setHelpText(const UiString& text) { field_->setHelpText(text); }
void UiComboBox::setTipText(const UiString& text) { field_->setTipText(text); }

// ---- Items.

int UiComboBox::getNumItems() const { return list_->getNumItems(); }

void UiComboBox::appendItem(const UiString& text, void* data) {
  list_->appendItem(text, nullptr, data);
  // Asked after the append, because the new index exists only then: with three items before, it is
  // index 3. The field follows only if the list has made the new item current.
  if (list_->isItemCurrent(list_->getNumItems() - 1)) setText(text);
  recalc();
}

void UiComboBox::prependItem(const UiString& text, void* data) { insertItem(0, text, data); }

void UiComboBox::insertItem(int index, const UiString& text, void* data) {
  if (list_->isItemCurrent(index)) setText(text);
  list_->insertItem(index, text, nullptr, data);
  recalc();
}

// The list is handed the data too, so a call without it passes null. setItemText passes the text
// alone.
void UiComboBox::replaceItem(int index, const UiString& text, void* data) {
  if (list_->isItemCurrent(index)) setText(text);
  list_->replaceItem(index, text, nullptr, data);
  recalc();
}

void UiComboBox::removeItem(int index) {
  list_->removeItem(index);
  // Read after the removal, since the list may have moved its current item. When none is left the
  // index is negative and the field is emptied.
  const int current = list_->getCurrentItem();
  setText(current >= 0 ? list_->getItemText(current) : UiString());
  recalc();
}

void UiComboBox::clearItems() {
  list_->clearItems();
  setText({});
  recalc();
}

void UiComboBox::setItemText(int index, const UiString& text) {
  if (list_->isItemCurrent(index)) setText(text);
  list_->setItemText(index, text);
  recalc();
}

UiString UiComboBox::getItemText(int index) const { return list_->getItemText(index); }
void UiComboBox::setItemData(int index, void* data) { list_->setItemData(index, data); }
void* UiComboBox::getItemData(int index) const { return list_->getItemData(index); }
bool UiComboBox::isItemCurrent(int index) const { return list_->isItemCurrent(index); }
int UiComboBox::getCurrentItem() const { return list_->getCurrentItem(); }

void UiComboBox::setCurrentItem(int index) {
  // Setting the index that is already current leaves the field alone, even if other text has been
  // typed into it since.
  if (index == list_->getCurrentItem()) return;
  list_->setCurrentItem(index);
  if (index >= 0) {
    setText(list_->getItemText(index));
  } else if (isStatic()) {
    setText({});
  }
}

// ---- Life, geometry and look.

void UiComboBox::create() {
  UiPacker::create();
  pane_->create();
}

void UiComboBox::detach() {
  UiPacker::detach();
  pane_->detach();
}

// The reverse of create(): the popup goes before the combo box that owns it.
void UiComboBox::destroy() {
  pane_->destroy();
  UiPacker::destroy();
}

void UiComboBox::layout() {
  const int border = getBorderWidth();
  const int inner = getHeight() - 2 * border;
  const int button_width = button_->getDefaultWidth();
  // The button keeps its default width and the field takes the rest. With a width of 200, a border
  // of 2 and a button of 16, the field gets 180 from x = 2 and the button starts at 182.
  const int field_width = getWidth() - button_width - 2 * border;
  field_->place({border, border, field_width, inner});
  button_->place({border + field_width, border, button_width, inner});
  // The popup is as wide as the whole combo box, border included, so that the open list lines up
  // with it.
  pane_->resize(getWidth(), pane_->getDefaultHeight(getWidth()));
  // The base of UiPacker is called, not UiPacker itself, because the children have their places
  // already.
  UiWindow::layout();
}

int UiComboBox::getDefaultWidth() {
  // The popup counts as well, so that at its default width the combo box is no narrower than its
  // list needs.
  return std::max(field_->getDefaultWidth() + button_->getDefaultWidth() + 2 * getBorderWidth(),
                  pane_->getDefaultWidth());
}

int UiComboBox::getDefaultHeight(int /*width*/) {
  const int field = field_->getDefaultHeight(field_->getDefaultWidth());
  const int button = button_->getDefaultHeight(button_->getDefaultWidth());
  return std::max(field, button) + 2 * getBorderWidth();
}

bool UiComboBox::canFocus() const { return field_->canFocus(); }

void UiComboBox::paint(UiDC& dc, const UiRectangle& rectangle) {
  // The theme draws first. Only when it returns false is the plain background drawn.
  if (!getApp()->getTheme()->drawComboFrame(dc, *this)) drawBackground(dc, rectangle);
}

void UiComboBox::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(field_, button_, list_, pane_);
}

void UiComboBox::load(UiStream& stream) {
  UiPacker::load(stream);
  // The pointers must be read in the order in which save() writes them.
  stream.load(field_, button_, list_, pane_);
}

// ---- Messages.

void UiComboBox::choose(const UiString& text) {
  // Lands in onOwnCommand. The data refers to the caller's string, which must therefore live until
  // this call returns.
  handle(this, uiSelector(SEL_COMMAND), uiTextToData(text));
}

UiResult UiComboBox::onFocusUp(const UiMessage& message) {
  if (isStatic()) return UiPacker::onFocusUp(message);
  const int current = list_->getCurrentItem();
  // With none current, Up starts at the last item: index 4 of five. At index 0 it stays at 0 and
  // reports that item again. An empty list gives -1, which the check below rejects.
  const int index = current < 0 ? getNumItems() - 1 : std::max(current - 1, 0);
  if (index >= 0 && index < getNumItems()) {
    setCurrentItem(index);
    choose(list_->getItemText(index));
  }
  return 1;
}

UiResult UiComboBox::onFocusDown(const UiMessage& message) {
  // The message may come without an event, so its data is tested before the event is read.
  const bool chord = message.data && message.event().has(STATE_CONTROL | STATE_ALT);
  if (!isStatic() && !chord) {
    const int current = list_->getCurrentItem();
    // With none current, Down starts at 0, and at the last of five items min(5, 4) keeps it at 4.
    // In an empty list index 0 fails the check against the count.
    const int index = current < 0 ? 0 : std::min(current + 1, getNumItems() - 1);
    if (index >= 0 && index < getNumItems()) {
      setCurrentItem(index);
      choose(list_->getItemText(index));
    }
  } else if (!isPaneShown()) {
    // A static combo box, or the chord on an editable one, opens the list instead of stepping. The
    // message goes through the button, as do the other calls that open or close the popup.
    command(button_, ID_POST);
  }
  return 1;
}

UiResult UiComboBox::onFocusSelf(const UiMessage& message) { return field_->handle(message); }

UiResult UiComboBox::onOwnChange(const UiMessage& message) {
  notify(SEL_CHANGED, message.data);
  return 1;
}

UiResult UiComboBox::onOwnCommand(const UiMessage& message) {
  notify(SEL_CHANGED, message.data);
  notify(SEL_COMMAND, message.data);
  // Done after the target has been told, and with the length read afresh, so the caret lands at
  // the end even if the target has changed the text.
  field_->moveCaret(field_->getText().length());
  return 1;
}

UiResult UiComboBox::onPaneOpened() {
  if (isStatic()) {
    // setText does not touch the list, so the current item may differ from the text shown. Looking
    // the text up makes the list open on the matching item; without a match the current item
    // stays.
    const int found = list_->findItem(getText(), UiList::kNoItem, FIND_FORWARD | FIND_WRAP);
    if (found >= 0) list_->setCurrentItem(found);
  }
  if (!hasOption(COMBOBOX_NO_TEXT_FOCUS)) {
    send(field_, SEL_FOCUS_SELF);
    field_->dropSelection();
  }
  return 1;
}

UiResult UiComboBox::onPaneClosed() {
  if (!hasOption(COMBOBOX_NO_TEXT_FOCUS) && hasFocus()) field_->selectWhole();
  return 1;
}

UiResult UiComboBox::onTextUpdate() {
  // While the list is open the target is not asked, so its answer cannot change the field during
  // the choice.
  if (!target_ || isPaneShown()) return 0;
  return notify(SEL_UPDATE);
}

UiResult UiComboBox::onListClicked(const UiMessage& message) {
  const int index = static_cast<int>(message.integer());
  // A click that hit no item chooses nothing but still closes the list below.
  if (index >= 0 && index < getNumItems()) {
    // An own copy, because the target may change the list while choose() runs.
    const UiString text = list_->getItemText(index);
    setText(text);
    choose(text);
  }
  command(button_, ID_UNPOST);
  return 1;
}

UiResult UiComboBox::onTextPress() {
  // An editable field gets 0 back, which leaves the press to the field itself for placing the
  // caret.
  if (!isStatic()) return 0;
  command(button_, isPaneShown() ? ID_UNPOST : ID_POST);
  return 1;
}

UiResult UiComboBox::onTextChanged(const UiMessage& message) {
  handle(this, uiSelector(SEL_CHANGED), message.data);
  return 1;
}

void UiComboBox::applyPolicy(const UiString& text) {
  const int current = list_->getCurrentItem();
  // The policy is a number, not a set of flags: INSERT_AFTER, 0x60000, contains the bits of
  // REPLACE and INSERT_BEFORE. So the masked value is compared as a whole. The first three cases
  // need a current item and do nothing without one; with item 2 current, INSERT_AFTER inserts at
  // 3. Equal texts are not looked for, so confirming the same text twice under INSERT_LAST adds it
  // twice.
  switch (options_ & COMBOBOX_POLICY_MASK) {
    case COMBOBOX_REPLACE:
      if (current >= 0) replaceItem(current, text);
      break;
    case COMBOBOX_INSERT_BEFORE:
      if (current >= 0) insertItem(current, text);
      break;
    case COMBOBOX_INSERT_AFTER:
      if (current >= 0) insertItem(current + 1, text);
      break;
    case COMBOBOX_INSERT_FIRST:
      insertItem(0, text);
      break;
    case COMBOBOX_INSERT_LAST:
      appendItem(text);
      break;
    default:
      break;
  }
}

UiResult UiComboBox::onTextCommand(const UiMessage& message) {
  // A copy, since the policy may change the field's text.
  const UiString text = uiTextFromData(message.data);
  // The list is changed before the target hears of the text, so a handler that looks at the items
  // sees the policy's result.
  if (!isStatic()) applyPolicy(text);
  choose(text);
  return 1;
}

UiResult UiComboBox::onPassToField(const UiMessage& message) { return field_->handle(message); }

UiResult UiComboBox::onListLeave(const UiMessage& message) {
  UiPacker::onLeave(message);
  // The button gets the message with the list as its sender, and only while the popup is open.
  if (isPaneShown()) button_->handle(list_, uiSelector(SEL_LEAVE), message.data);
  return 1;
}

UiResult UiComboBox::onButtonKey(const UiMessage& message) {
  // Sent again under id 0 with sender, type and data kept, so a key on the button is treated like
  // one that reached the combo box directly.
  return handle(message.sender, uiSelector(message.type()), message.data);
}
