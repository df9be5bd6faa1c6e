// An entry that closes the menus and then sends its target SEL_COMMAND with its user data.
//
// The text is "&Label\tAccelerator\tHelp". The accelerator, "Ctrl+S" say, works anywhere in the
// window that owns the pane; the hot key works while the pane is open.
#pragma once

#include "gui/menus/menu_caption.h"

inline constexpr uint32_t MENU_LINK = 0x8000000;      // underlined instead of highlighted
inline constexpr uint32_t MENU_DEFAULT = 0x10000000;  // bold
inline constexpr uint32_t MENU_HIDE_DISABLED = 0x20000000;

class UiMenuCommand : public UiMenuCaption {
  UI_CLASS(UiMenuCommand);

 public:
  UiMenuCommand(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
                UiObject* target = nullptr, UiMessageId message = 0, uint32_t options = 0);

  // A mark takes the icon's place, and the check mark wins.
  void check() { changeLook(checked_, true); }
  void uncheck() { changeLook(checked_, false); }
  bool isChecked() const { return checked_; }
  void checkRadio() { changeLook(radio_checked_, true); }
  void uncheckRadio() { changeLook(radio_checked_, false); }
  bool isRadioChecked() const { return radio_checked_; }

  const UiString& getAccelText() const { return accel_; }
  // Does not change the key.
  void setAccelText(const UiString& text) { changeLayout(accel_, text); }

  void create() override;
  void destroy() override;
  void enable() override;
  void disable() override;
  void setFocus() override;
  void killFocus() override;

  int getIconSpaceWidth() override;
  int getTextAvailableWidth(int width) override;
  int getDefaultWidth() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onHilite(const UiMessage& message);
  UiResult onUnhilite(const UiMessage& message);
  UiResult onButtonPress(const UiMessage& message);
  UiResult onButtonRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onHotKeyPress(const UiMessage& message);
  UiResult onCmdAccel(const UiMessage& message);

 protected:
  UiMenuCommand() = default;

  bool looksHighlighted() const override { return isActive() && !hasOption(MENU_LINK); }

 private:
  // With the gap before it.
  int accelWidth() const;
  void markLink();
  void closeMenus() { command(getParent(), ID_UNPOST, uiToData(true)); }
  void choose();

  void onCmdSetValue(const UiMessage& message) { changeLook(checked_, message.data != nullptr); }
  void onCmdSetIntValue(const UiMessage& message) {
    changeLook(checked_, message.as<int32_t>() != 0);
  }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = checked_; }

  UiString accel_;
  UiHotKey acckey_ = 0;
  UiAccelTable* accelerators_ = nullptr;  // where the key is registered
  bool checked_ = false;
  bool radio_checked_ = false;
};
