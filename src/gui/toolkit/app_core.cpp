/*
 * Clears a window that is being deleted out of the shared record of focus, grabs, offers and drop.
 */
#include "gui/toolkit/app_core.h"

#include "gui/toolkit/window.h"

void UiAppCore::releaseGrabsOf(const UiWindow& window) {
  if (pointer_grab == &window) pointer_grab = nullptr;
  if (keyboard_grab == &window) keyboard_grab = nullptr;
}

void UiAppCore::forget(const UiWindow& window) {
  releaseGrabsOf(window);
  for (UiWindow** reference : {&active_window, &focus_window, &pointer_window, &key_window}) {
    if (*reference == &window) *reference = nullptr;
  }
  // These two fall back on the parent, so an update pass under way goes on from there.
  for (UiWindow** reference : {&cursor_window, &update_window}) {
    if (*reference == &window) *reference = window.getParent();
  }
  if (drop.target == &window || offers[ORIGIN_DRAG].owner == &window) drop = {};
  for (Offer& offer : offers) {
    if (offer.owner == &window) offer = {};
  }
}
