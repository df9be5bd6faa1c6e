// Shows how much of a total is done, as a bar or a dial. A total of 0 counts as done.
#pragma once

#include <utility>

#include "gui/widgets/frame.h"

class UiFont;

inline constexpr uint32_t PROGRESSBAR_HORIZONTAL = 0;
inline constexpr uint32_t PROGRESSBAR_VERTICAL = 0x8000;  // fills from the bottom
inline constexpr uint32_t PROGRESSBAR_PERCENTAGE = 0x10000;
inline constexpr uint32_t PROGRESSBAR_DIAL = 0x20000;  // fills clockwise; wins over "vertical"
inline constexpr uint32_t PROGRESSBAR_STYLE_MASK = 0x38000;

class UiProgressBar : public UiFrame {
  UI_CLASS(UiProgressBar);

 public:
  explicit UiProgressBar(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                         uint32_t options = FRAME_NORMAL, const UiRectangle& bounds = {},
                         const UiPadding& padding = {});

  // The value never exceeds the total.
  uint32_t getProgress() const { return value_; }
  void setProgress(uint32_t value);
  void increment(uint32_t amount);
  uint32_t getTotal() const { return total_; }
  void setTotal(uint32_t total);
  // What ID_SETINTRANGE has set. It has no bearing on the look.
  std::pair<uint32_t, uint32_t> getRange() const { return range_; }

  uint32_t getProgressStyle() const { return options_ & PROGRESSBAR_STYLE_MASK; }
  void setProgressStyle(uint32_t style);
  void showPercentage() { setProgressStyle(options_ | PROGRESSBAR_PERCENTAGE); }
  void hidePercentage() { setProgressStyle(options_ & ~PROGRESSBAR_PERCENTAGE); }
  // The thickness of a bar, or the diameter of the dial. Fatal unless it is positive.
  void setBarSize(int size);
  UiFont* getFont() const { return font_; }
  void setFont(UiFont* font);
  void setFillColor(const UiColorRef& color) { changeColor(fill_color_, color); }
  void setTrackColor(const UiColorRef& color) { changeColor(track_color_, color); }
  void setTextColor(const UiColorRef& color) { changeColor(text_color_, color); }
  void setTextOnFillColor(const UiColorRef& color) { changeColor(text_on_fill_color_, color); }

  void create() override;
  void detach() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiProgressBar() = default;

 private:
  static constexpr UiColor kBlue = uiRgb(0, 0, 255);

  // The theme knows only the horizontal bar without a text.
  bool suitsTheme() const { return getProgressStyle() == PROGRESSBAR_HORIZONTAL; }
  // The part of `whole` that is done.
  int done(int whole) const;
  UiString percentageText() const;
  void drawBar(UiDC& dc);
  void drawDial(UiDC& dc);

  void onCmdSetValue(const UiMessage& message) { setProgress(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setProgress(message.as<uint32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<uint32_t>() = value_; }
  void onCmdSetIntRange(const UiMessage& message);

  uint32_t value_ = 0;
  uint32_t total_ = 100;
  std::pair<uint32_t, uint32_t> range_{0, 100};
  int32_t bar_size_ = 5;
  UiFont* font_ = nullptr;
  UiColorRef track_color_;
  UiColorRef fill_color_ = kBlue;
  UiColorRef text_color_ = kBlue;
  UiColorRef text_on_fill_color_ = kUiWhite;
};
