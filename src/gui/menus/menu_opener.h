// What titles and cascades share: a caption with a pane that it opens.
#pragma once

#include "gui/menus/menu_caption.h"
#include "gui/menus/menu_pane.h"

class UiMenuOpener : public UiMenuCaption {
  UI_CLASS(UiMenuOpener);

 public:
  ~UiMenuOpener() override;

  UiPopup* getMenu() const { return pane_; }
  void setMenu(UiPopup* pane) { pane_ = pane; }

  void create() override;
  void detach() override;
  void destroy() override;
  bool contains(int x, int y) const override { return uiOpenerContains(*this, pane_, {x, y}); }
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiMenuOpener() = default;
  // The pane stays the caller's, unless the options have MENU_OWNS_PANE.
  UiMenuOpener(UiComposite* parent, const UiString& text, UiIcon* icon, UiPopup* pane,
               uint32_t options)
      : UiMenuCaption(parent, text, icon, options), pane_(pane) {}

  bool isOpen() const { return pane_ && pane_->shown(); }
  // At a point of this window, with nothing highlighted. False when there is nothing to open.
  bool openPane(UiWindow* grab_holder, UiPoint point);
  // False when it was not open.
  bool closePane();

  UiPopup* pane_ = nullptr;
};
