// The menu behind the icon in a frame's caption. Its commands are the ID_MDI_ ids, which a frame
// and its client understand.
#pragma once

#include <memory>
#include <vector>

#include "gui/menus/menu_pane.h"

class UiIcon;

class UiMDIMenu : public UiMenuPane {
  UI_CLASS(UiMDIMenu);

 public:
  UiMDIMenu(UiWindow* owner, UiObject* target);
  ~UiMDIMenu() override;

 private:
  UiMDIMenu();

  std::vector<std::unique_ptr<UiIcon>> icons_;
};
