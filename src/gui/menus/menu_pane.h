// A menu: a popup with a column of entries.
//
// Entries never take the focus. The highlighted one is the pane's active child: SEL_ITEM_HILITE
// and SEL_ITEM_UNHILITE move the highlight, and the former with data only asks whether the entry
// can have it. ID_POST opens the pane of a title, a cascade or a menu button; ID_UNPOST to any
// pane closes the whole chain.
#pragma once

#include "gui/toolkit/popup.h"

class UiMenuPane : public UiPopup {
  UI_CLASS(UiMenuPane);

 public:
  explicit UiMenuPane(UiWindow* owner, uint32_t options = 0);

  // Also takes the highlight away, which closes an open cascade.
  void dismiss() override;
  // With the open cascades.
  bool contains(int x, int y) const override;

 protected:
  UiMenuPane() = default;
};

// Whether a point of the parent of `opener` lies on it, or on the pane that it has open.
bool uiOpenerContains(const UiWindow& opener, const UiPopup* pane, UiPoint point);
// Takes the pointer grab if the pointer is outside the window and its open menus, so that the
// window learns of a click there. Inside, the entries need the events.
void uiGrabWhenOutside(UiWindow& window);
// Lets go of the pointer and the keyboard, where the window holds them.
void uiReleaseGrabs(UiWindow& window);

// A line between groups of entries. It hides itself where it would be first or follow another.
class UiMenuSeparator : public UiWindow {
  UI_CLASS(UiMenuSeparator);

 public:
  explicit UiMenuSeparator(UiComposite* parent, uint32_t options = 0);

  void setHiliteColor(const UiColorRef& color) { changeLook(hilite_color_, color); }
  void setShadowColor(const UiColorRef& color) { changeLook(shadow_color_, color); }

  int getDefaultWidth() override { return 38; }
  int getDefaultHeight(int /*width*/) override { return 2; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  UiMenuSeparator() { setFlag(FLAG_SHOWN); }
  void onUpdate();

  UiColorRef hilite_color_;
  UiColorRef shadow_color_;
};
