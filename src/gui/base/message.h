// Messages: what happened (the type), which of the receiver's functions is meant (the id), who says
// so, and a pointer whose meaning depends on both.
#pragma once

#include <cstdint>

class UiObject;
struct UiEvent;

enum UiMessageType : uint16_t {
  SEL_NONE = 0,
  // The data of input, crossing and window messages is the application's UiEvent.
  SEL_KEYPRESS,
  SEL_KEYRELEASE,
  SEL_LEFTBUTTONPRESS,
  SEL_LEFTBUTTONRELEASE,
  SEL_MIDDLEBUTTONPRESS,
  SEL_MIDDLEBUTTONRELEASE,
  SEL_RIGHTBUTTONPRESS,
  SEL_RIGHTBUTTONRELEASE,
  SEL_MOTION,
  SEL_ENTER,
  SEL_LEAVE,
  SEL_FOCUSIN,  // focus messages may come without data
  SEL_FOCUSOUT,
  SEL_KEYMAP,  // data: a UiString, the name of the new keyboard layout
  SEL_UNGRABBED,
  SEL_CREATE,
  SEL_DESTROY,
  SEL_UNMAP,
  SEL_MAP,
  SEL_CONFIGURE,
  SEL_SELECTION_LOST,
  SEL_SELECTION_GAINED,
  SEL_SELECTION_REQUEST,
  SEL_CLOSE = 26,
  SEL_DELETE,
  SEL_MDI_NOTIFY,
  SEL_MINIMIZE,
  SEL_RESTORE,
  SEL_MAXIMIZE,
  SEL_UPDATE,  // the sender asks to be told its state
  SEL_COMMAND,
  SEL_CLICKED,
  SEL_DOUBLECLICKED,
  SEL_TRIPLECLICKED,
  SEL_MOUSEWHEEL,
  SEL_CHANGED,
  SEL_VERIFY,
  SEL_DESELECTED,
  SEL_SELECTED,
  SEL_INSERTED,
  SEL_REPLACED,
  SEL_DELETED,
  SEL_OPENED,
  SEL_CLOSED,
  SEL_EXPANDED,
  SEL_COLLAPSED,
  SEL_BEGINDRAG,
  SEL_ENDDRAG,
  SEL_DRAGGED,
  SEL_TIMEOUT = 53,
  SEL_SIGNAL,  // data: the signal's number
  SEL_CLIPBOARD_LOST,
  SEL_CLIPBOARD_GAINED,
  SEL_CLIPBOARD_REQUEST,
  SEL_CHORE,
  SEL_FOCUS_SELF,
  SEL_FOCUS_RIGHT,
  SEL_FOCUS_LEFT,
  SEL_FOCUS_DOWN,
  SEL_FOCUS_UP,
  SEL_FOCUS_HOME,
  SEL_FOCUS_END,
  SEL_FOCUS_NEXT,
  SEL_FOCUS_PREV,
  SEL_DND_ENTER,
  SEL_DND_LEAVE,
  SEL_DND_DROP,
  SEL_DND_MOTION,
  SEL_DND_REQUEST,
  SEL_ITEM_HILITE,
  SEL_ITEM_UNHILITE,
  SEL_RADIO_CHECKED,
  SEL_RADIO_UNCHECK,
  SEL_DISPLAY_CHANGED = 81,  // data: the UiDisplayMode
  SEL_STOCK_CHANGED,         // data: the UiResourceChanges
  SEL_SHELL_ACTIVATE = 84,   // data: 1 when the window's modal loop begins, 0 when it ends
};

// Only the low 16 bits count.
using UiMessageId = uint32_t;
// The type in the high half, the id in the low one.
using UiSelector = uint32_t;
// Zero means "not handled". A few handlers answer a number or a pointer.
using UiResult = intptr_t;

constexpr UiSelector uiSelector(UiMessageType type, UiMessageId id = 0) {
  return UiSelector{type} << 16 | (id & 0xFFFF);
}

// Indexes, masks and truth values travel in the data pointer itself.
inline void* uiToData(intptr_t value) { return reinterpret_cast<void*>(value); }
inline intptr_t uiFromData(const void* data) { return reinterpret_cast<intptr_t>(data); }

struct UiMessage {
  UiObject* sender = nullptr;
  UiSelector selector = 0;
  void* data = nullptr;

  UiMessageType type() const { return static_cast<UiMessageType>(selector >> 16); }
  UiMessageId id() const { return selector & 0xFFFF; }

  intptr_t integer() const { return uiFromData(data); }
  template <typename Value>
  Value& as() const {
    return *static_cast<Value*>(data);
  }
  UiEvent& event() const { return as<UiEvent>(); }
};

// The ids that all windows share.
enum : UiMessageId {
  ID_NONE = 0,
  ID_HIDE,
  ID_SHOW,
  ID_TOGGLESHOWN,
  ID_LOWER,
  ID_RAISE,
  ID_DELETE,
  ID_DISABLE,
  ID_ENABLE,
  ID_UNCHECK,
  ID_CHECK,
  ID_UNCHECKRADIO,
  ID_CHECKRADIO,
  ID_INDETERMINATE,
  ID_UPDATE,
  ID_AUTOSCROLL,
  ID_BLINK,
  ID_HSCROLLED,
  ID_VSCROLLED,
  ID_SETVALUE,        // the value is the data itself; the ids below point at theirs:
  ID_SETINTVALUE,     // int32_t
  ID_SETREALVALUE,    // double
  ID_SETSTRINGVALUE,  // UiString
  ID_SETINTRANGE,     // int32_t[2]
  ID_SETREALRANGE,    // double[2]
  ID_GETINTVALUE,
  ID_GETREALVALUE,
  ID_GETSTRINGVALUE,
  ID_GETINTRANGE,
  ID_GETREALRANGE,
  ID_QUERY_HINT,
  ID_QUERY_HELP,
  ID_HELP_TOPIC,
  ID_QUERY_HELP_TOPIC,
  ID_CONTEXT_MENU = 35,
  ID_CONTEXT_HELP,
  ID_HOTKEY,
  ID_ACCEL,
  ID_UNPOST,
  ID_POST,
  ID_MDI_ARRANGE_ROWS,
  ID_MDI_ARRANGE_COLUMNS,
  ID_MDI_CASCADE,
  ID_MDI_MAXIMIZE,
  ID_MDI_MINIMIZE,
  ID_MDI_RESTORE,
  ID_MDI_CLOSE,
  ID_MDI_WINDOW,
  ID_MDI_MENU_WINDOW,
  ID_MDI_MENU_MINIMIZE,
  ID_MDI_MENU_RESTORE,
  ID_MDI_MENU_CLOSE,
  ID_MDI_NEXT,
  ID_MDI_PREVIOUS,
  ID_MDI_CLOSE_ACTIVE = 56,
  ID_MDI_CLOSE_ALL,
  ID_OWNED_WINDOWS = 59,
  ID_PENDING_CHANGES,
  ID_PARENT_SHOWN,
  ID_FIRST_OWN,  // from here on, each class gives the ids its own meaning
};
