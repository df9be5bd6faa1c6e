// The application's one tooltip. In each update pass it asks the window under the pointer for a
// tip, and shows that after a pause, for a while. The root window owns it.
#pragma once

#include "gui/toolkit/shell.h"
#include "gui/widgets/control.h"

inline constexpr uint32_t TOOLTIP_NO_TIMEOUT = 0x20000;      // stays until the pointer leaves
inline constexpr uint32_t TOOLTIP_TIME_BY_LENGTH = 0x40000;  // a longer text stays longer

class UiTooltip : public UiShell {
  UI_CLASS(UiTooltip);

 public:
  enum : UiMessageId { ID_SHOW_DELAY = ID_SHELL_HELP + 1, ID_HIDE_DELAY };

  explicit UiTooltip(UiApp* app, uint32_t options = 0, const UiRectangle& bounds = {});

  // Line feeds separate the lines.
  virtual void setText(const UiString& text);
  virtual UiString getText() const { return text_; }
  virtual void setFont(UiFont* font);
  virtual UiFont* getFont() const { return font_; }
  virtual void setTextColor(UiColor color) { changeLook(text_color_, color); }
  virtual UiColor getTextColor() const { return text_color_; }

  void create() override;
  void detach() override;
  void show() override;
  bool isTransient() const override { return true; }
  bool acceptsInputWhenModal() const override { return true; }
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // Below a point of the screen.
  void placeAt(UiPoint point);
  void placeAtPointer();

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onUpdate(const UiMessage& message);

 protected:
  UiTooltip() = default;

  UiString text_;
  UiFont* font_ = nullptr;
  UiColorRef text_color_;
  // The present tip has been noticed. Clearing it makes the next update pass treat it as a new one.
  bool tip_active_ = false;

 private:
  int displayTime() const;
  void onShowDelay();
  void onHideDelay();
  void onCmdSetStringValue(const UiMessage& message);
  void onCmdGetStringValue(const UiMessage& message);

  UiWindowTimer timer_{*this};
};
