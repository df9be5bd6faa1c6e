// The entry of a whole number: a right-aligned field that takes only digits, with an up and a down
// arrow at its right end. The arrows, Up and Down step the value; typing sets it. The value stays
// in its range, or with SPIN_CYCLIC wraps round at the ends.
//
// The target gets SEL_CHANGED when typing changes the value, and SEL_COMMAND when an arrow or a key
// stepped it or the text was confirmed. The data of both is the value.
#pragma once

#include "gui/widgets/packer.h"

class UiArrowButton;
class UiFont;
class UiTextField;

inline constexpr uint32_t SPIN_NORMAL = 0;
inline constexpr uint32_t SPIN_CYCLIC = 0x20000;
inline constexpr uint32_t SPIN_NO_TEXT = 0x40000;  // the arrows take the whole width
inline constexpr uint32_t SPIN_NO_MAX = 0x80000;
inline constexpr uint32_t SPIN_NO_MIN = 0x100000;
// The value is always written in plain digits, which the field reads back unchanged.
inline constexpr uint32_t SPIN_PLAIN_DIGITS = 0x200000;
inline constexpr uint32_t SPIN_STYLE_MASK = 0x1E0000;

class UiSpinner : public UiPacker {
  UI_CLASS(UiSpinner);

 public:
  enum : UiMessageId { ID_INCREMENT = ID_FIRST_OWN, ID_DECREMENT, ID_ENTRY, ID_LAST };
  static constexpr int kArrowWidth = 13;

  UiSpinner(UiComposite* parent, int columns, UiObject* target = nullptr, UiMessageId message = 0,
            uint32_t options = FRAME_SUNKEN | FRAME_THICK, const UiRectangle& bounds = {},
            const UiPadding& padding = UiPadding::all(1));

  int32_t getValue() const { return value_; }
  // Clamped into the range; reports nothing.
  virtual void setValue(int32_t value);
  // Low above high is fatal.
  void setRange(int32_t low, int32_t high);
  std::pair<int32_t, int32_t> getRange() const { return {low_, high_}; }
  // Below 1 is fatal.
  void setIncrement(int32_t increment);
  int32_t getIncrement() const { return increment_; }
  void increment() { step(increment_); }
  void decrement() { step(-int64_t{increment_}); }

  bool isCyclic() const { return hasOption(SPIN_CYCLIC); }
  void setCyclic(bool cyclic);
  bool isTextVisible() const;
  void setTextVisible(bool visible);
  uint32_t getSpinnerStyle() const { return options_ & SPIN_STYLE_MASK; }
  void setSpinnerStyle(uint32_t style);

  UiTextField* getField() const { return field_; }
  UiArrowButton* getUpButton() const { return up_; }
  UiArrowButton* getDownButton() const { return down_; }
  UiFont* getFont() const;
  void setFont(UiFont* font);
  bool isEditable() const;
  void setEditable(bool editable);
  void setHelpText(const UiString& text);
  void setTipText(const UiString& text);

  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  void onUpdUp(const UiMessage& message);
  void onUpdDown(const UiMessage& message);
  UiResult onCmdUp();
  UiResult onCmdDown();
  void onCmdEntry();
  void onChgEntry(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setValue(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setValue(message.as<int32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = value_; }
  void onCmdSetIntRange(const UiMessage& message);
  void onCmdGetIntRange(const UiMessage& message);

 protected:
  UiSpinner() = default;

 private:
  // By `delta`, computed in 64 bits: past an end it stops there, or wraps round.
  void step(int64_t delta);
  void showValue();
  void tellCommand() { notify(SEL_COMMAND, uiToData(value_)); }

  UiTextField* field_ = nullptr;
  UiArrowButton* up_ = nullptr;
  UiArrowButton* down_ = nullptr;
  int32_t low_ = INT32_MIN;
  int32_t high_ = INT32_MAX;
  int32_t increment_ = 1;
  int32_t value_ = 0;
};
