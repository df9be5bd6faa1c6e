// The dial and the strip of the colour selector. The wheel shows every hue (the angle) and
// saturation (the distance from the centre) at one value, with a spot at the present pair; the bar
// shades from black to the full colour of one hue and saturation, with a marker at the present
// value. Both tell the target SEL_CHANGED while they are dragged and SEL_COMMAND at the release,
// with a pointer to their three floats (hue in degrees, saturation, value) as the data.
#pragma once

#include "gui/widgets/frame.h"

class UiImage;

// What the wheel and the bar share: the colour, the picture of their range that they own, their
// tip and help texts, and the end of a drag. It has no class record of its own: the two keep the
// frame as their base there.
class UiHsvControl : public UiFrame {
 public:
  ~UiHsvControl() override;

  float getHue() const { return hsv_[0]; }
  float getSat() const { return hsv_[1]; }
  float getVal() const { return hsv_[2]; }
  void setTipText(const UiString& text) { tip_ = text; }
  void setHelpText(const UiString& text) { help_ = text; }

  void detach() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onLeftButtonRelease(const UiMessage& message);
  bool onQueryTip(const UiMessage& message);
  bool onQueryHelp(const UiMessage& message);

 protected:
  UiHsvControl(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
               const UiRectangle& bounds, const UiPadding& padding, UiPoint picture_size);
  UiHsvControl() = default;

  // The target is offered the press first. False when the press ends there.
  bool beginPress(const UiMessage& message);

  UiImage* picture_ = nullptr;
  float hsv_[3] = {0, 0, 1};

 private:
  UiString tip_;
  UiString help_;
};

class UiColorWheel : public UiHsvControl {
  UI_CLASS(UiColorWheel);

 public:
  explicit UiColorWheel(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                        uint32_t options = FRAME_NORMAL, const UiRectangle& bounds = {},
                        const UiPadding& padding = {});

  void setHue(float hue);
  void setSat(float saturation);
  void setVal(float value);
  // The spot's centre, in the dial.
  UiPoint getSpot() const { return spot_; }
  UiRectangle getDialBounds() const;
  UiImage* getDial() const { return picture_; }

  void create() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);

 protected:
  UiColorWheel() = default;

 private:
  static constexpr int kDialSize = 60;

  UiPoint spotOf(float hue, float saturation) const;
  // Hue, saturation, and whether the point lies inside the dial.
  std::tuple<float, float, bool> hueSatAt(UiPoint point) const;
  void paintDial();
  void updateSpot();
  void moveSpot(UiPoint point);

  UiPoint spot_{kDialSize / 2, kDialSize / 2};
  UiPoint dial_at_;
};

inline constexpr uint32_t COLORBAR_HORIZONTAL = 0;
inline constexpr uint32_t COLORBAR_VERTICAL = 0x8000;  // the value runs from the bottom up

class UiColorBar : public UiHsvControl {
  UI_CLASS(UiColorBar);

 public:
  explicit UiColorBar(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                      uint32_t options = FRAME_NORMAL, const UiRectangle& bounds = {},
                      const UiPadding& padding = {});

  void setHue(float hue);
  void setSat(float saturation);
  void setVal(float value);
  uint32_t getBarStyle() const { return options_ & COLORBAR_VERTICAL; }
  void setBarStyle(uint32_t style);
  UiImage* getBar() const { return picture_; }
  UiRectangle getStripBounds() const;

  void create() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);

 protected:
  UiColorBar() = default;

 private:
  bool vertical() const { return hasOption(COLORBAR_VERTICAL); }
  void paintStrip();
  float valueAt(UiPoint point) const;
};
