#include "gui/menus/mdi_menu.h"

#include "gui/menus/menu_command.h"
#include "gui/toolkit/image.h"
#include "pictures/menus.h"
#include "texts/window_menu.h"

UI_DEFINE_CLASS(UiMDIMenu, UiMenuPane);

UiMDIMenu::UiMDIMenu() = default;

UiMDIMenu::UiMDIMenu(UiWindow* owner, UiObject* target) : UiMenuPane(owner) {
  namespace text = texts::window_menu;
  using namespace pictures::menus;
  const auto icon = [&](UiPngData picture) {
    constexpr UiColor kTransparent = uiRgb(192, 192, 192);
    return icons_.emplace_back(std::make_unique<UiPNGIcon>(getApp(), picture, kTransparent)).get();
  };
  new UiMenuCommand(this, text::kNextWindow, nullptr, target, ID_MDI_NEXT);
  new UiMenuCommand(this, text::kPreviousWindow, nullptr, target, ID_MDI_PREVIOUS);
  new UiMenuCommand(this, text::kRestoreWindow, icon(kRestore), target, ID_MDI_RESTORE);
  new UiMenuCommand(this, text::kMinimizeWindow, icon(kMinimize), target, ID_MDI_MINIMIZE);
  new UiMenuCommand(this, text::kMaximizeWindow, icon(kMaximize), target, ID_MDI_MAXIMIZE);
  new UiMenuSeparator(this);
  new UiMenuCommand(this, text::kCloseWindow, icon(kClose), target, ID_MDI_CLOSE);
}

UiMDIMenu::~UiMDIMenu() = default;
