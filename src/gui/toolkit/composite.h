// The window that has children. It owns them, routes keys and the focus among them, and paints
// those that are windowless. Its own layout leaves each child where it is.
#pragma once

#include "gui/toolkit/window.h"

class UiComposite : public UiWindow {
  UI_CLASS(UiComposite);

 public:
  explicit UiComposite(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {})
      : UiWindow(parent, options, bounds) {}
  ~UiComposite() override { deleteChildren(); }

  void create() override;
  void detach() override;
  void destroy() override;
  void show() override;
  void hide() override;

  // How far the shown children reach.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getMinimumWidth() override;
  int getMinimumHeight(int width) override;
  // The largest wanted width of all children, and the largest wanted height of the shown ones.
  int maxChildWidth() const;
  int maxChildHeight(int width) const;
  void layout() override;

  UiWindow* getWindowAt(UiPoint point) override;
  bool isFocusContainer() const override { return shown() && !hasFlag(FLAG_ANCESTOR_HIDDEN); }
  // Gives the child the focus, or lets it pass a focus message on. False when it does neither.
  bool offerFocus(UiWindow& child, const UiMessage& message);
  void processPendingChanges(uint32_t mask) override;
  void paintRegion(const UiRectangle& rectangle, UiDC* dc = nullptr) override;

  // A key goes to the focus child, the default button, the target and the accelerators, until one
  // takes it. A press that none takes may move the focus.
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  // These do not wrap around.
  UiResult onFocusNext(const UiMessage& message);
  UiResult onFocusPrev(const UiMessage& message);
  UiResult onCmdUpdate(const UiMessage& message);
  UiResult onCmdParentShown(const UiMessage& message);
  UiResult onCmdContextMenu(const UiMessage& message);

 protected:
  UiComposite() = default;
  UiComposite(UiApp* app, UiWindow* owner, uint32_t options, const UiRectangle& bounds)
      : UiWindow(app, owner, options, bounds) {}
  UiComposite(UiApp* app, UiVisual* visual) : UiWindow(app, visual) {}

  // For destructors whose children still need the whole object.
  void deleteChildren();
  void paintLayers(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  bool routeKey(const UiMessage& message, bool is_return, bool also_after_focus_child);
  UiResult navigate(UiEvent& event);
  void tellChildrenShown();
  void paintWindowlessChildren(UiDC& dc, UiRegion clip);
};
