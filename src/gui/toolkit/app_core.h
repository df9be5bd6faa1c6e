// What the application and its windows both keep track of: who has the focus, the grabs, the
// selection, the clipboard and the drag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/base/event.h"

class UiWindow;

enum UiDataOrigin { ORIGIN_SELECTION, ORIGIN_CLIPBOARD, ORIGIN_DRAG, ORIGIN_COUNT };

enum UiDragAction {
  DRAG_REJECT,
  DRAG_ACCEPT,  // with the action that the source suggests
  DRAG_COPY,
  DRAG_MOVE,
  DRAG_LINK,
  DRAG_PRIVATE,
};

// Plain text, which needs no registration.
inline constexpr UiDragType kUiStringType = 1;
// For UiApp::registerDragType.
inline constexpr char16_t kUiDeleteTypeName[] = u"DELETE";
inline constexpr char16_t kUiTextTypeName[] = u"text/plain";
inline constexpr char16_t kUiColorTypeName[] = u"application/x-color";
inline constexpr char16_t kUiUriListTypeName[] = u"text/uri-list";

struct UiAppCore {
  struct Offer {
    UiWindow* owner = nullptr;
    std::vector<UiDragType> types;
  };

  struct Drop {
    UiWindow* target = nullptr;
    UiDragAction suggested = DRAG_REJECT;
    UiDragAction accepted = DRAG_REJECT;
    bool entered = false;
    UiRectangle quiet_area;  // on the screen; the target is not told of motion inside it
  };

  // Drops every reference to a window that is being deleted.
  void forget(const UiWindow& window);
  void releaseGrabsOf(const UiWindow& window);

  UiWindow* active_window = nullptr;   // gets the keys when nothing has the focus
  UiWindow* focus_window = nullptr;    // a shell
  UiWindow* cursor_window = nullptr;   // the innermost that was entered and not left
  UiWindow* pointer_window = nullptr;  // the one that the last motion was for
  UiWindow* pointer_grab = nullptr;
  UiWindow* keyboard_grab = nullptr;
  UiWindow* key_window = nullptr;     // the one that the last key was for
  UiWindow* update_window = nullptr;  // the next in the update pass; null between passes

  std::array<Offer, ORIGIN_COUNT> offers;
  std::optional<std::vector<uint8_t>> reply;  // an owner's answer to the request under way
  Drop drop;
};
