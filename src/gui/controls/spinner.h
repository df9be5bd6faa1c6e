// The program's own spinners: a text field with an up and a down arrow beside it, for a 64-bit
// value in a range, shown as a plain number or as a size with its unit. Each step is about one
// percent of the value. The target gets SEL_CHANGED with the low 32 bits of the value as data at
// each change; it reads the whole value with getValue().
#pragma once

#include <cstdint>

#include "framework/text/size_format.h"
#include "gui/widgets/packer.h"

class UiArrowButton;
class UiTextField;

inline constexpr uint32_t SPINNER_SIZE = 0x80000;      // the value is a size with a unit
inline constexpr uint32_t SPINNER_NO_TEXT = 0x100000;  // the arrows take the whole width
inline constexpr uint32_t SPINNER_NO_ARROWS = 0x200000;
// What the text field takes over: its integer input and its justification.
inline constexpr uint32_t SPINNER_FIELD_OPTIONS = 0x1018000;
// Of a size spinner: the range is its own, rather than 64 KiB up to 2 GiB less one.
inline constexpr uint32_t SPINNER_OWN_RANGE = 0x400000;

class CvBaseSpinner : public UiPacker {
  UI_CLASS(CvBaseSpinner);

 public:
  enum : UiMessageId { ID_UP = ID_FIRST_OWN, ID_DOWN, ID_TEXT };
  static constexpr int kArrowRoom = 13;

  CvBaseSpinner(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                uint32_t options, const UiRectangle& bounds = {}, const UiPadding& padding = {});

  UiTextField* getField() const { return field_; }
  UiArrowButton* getUpArrow() const { return up_; }
  UiArrowButton* getDownArrow() const { return down_; }

  virtual void increment() = 0;
  virtual void decrement() = 0;
  virtual void setFromText(const UiString& text) = 0;
  virtual bool isAtLow() const = 0;
  virtual bool isAtHigh() const = 0;

  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  bool canFocus() const override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void enable() override;
  void disable() override;

  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onFocusSelf(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onCmdUp(const UiMessage& message);
  UiResult onCmdDown(const UiMessage& message);
  UiResult onUpdUp(const UiMessage& message);
  UiResult onUpdDown(const UiMessage& message);
  UiResult onCmdText();
  UiResult onChgText();

 protected:
  CvBaseSpinner() = default;

  bool hasArrows() const { return !hasOption(SPINNER_NO_ARROWS); }
  bool hasText() const { return !hasOption(SPINNER_NO_TEXT); }

  UiTextField* field_ = nullptr;
  UiArrowButton* up_ = nullptr;
  UiArrowButton* down_ = nullptr;
};

class CvSpinner : public CvBaseSpinner {
  UI_CLASS(CvSpinner);

 public:
  CvSpinner(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
            uint32_t options, const UiRectangle& bounds = {}, const UiPadding& padding = {});

  int64_t getIncrement() const { return increment_; }
  // It holds until the next refresh, which takes one percent of the value again.
  void setIncrement(int32_t increment) { increment_ = increment; }
  std::pair<int64_t, int64_t> getRange() const { return {low_, high_}; }
  void setRange(int64_t low, int64_t high) {
    low_ = low;
    high_ = high;
  }

  void increment() override { setValue(getValue() + increment_); }
  void decrement() override { setValue(getValue() - increment_); }
  void setFromText(const UiString& text) override;
  bool isAtLow() const override { return at_low_; }
  bool isAtHigh() const override { return at_high_; }

  virtual int64_t getStoredValue() const { return value_; }
  // Unclamped; tells the target.
  virtual void storeValue(int64_t value);
  virtual int64_t getValue() const { return value_; }
  // Clamped to the range.
  virtual void setValue(int64_t value);
  virtual UiString formatValue(int64_t value);
  virtual int64_t parseValue(const UiString& text);

  // The text, the arrows' states and the step follow the value.
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvSpinner() = default;

  int64_t increment_ = 1;
  DaProcessor::SizeUnit size_unit_ = DaProcessor::SizeUnit::kBytes;
  int size_digits_ = DaProcessor::kAutomaticDigits;
  int64_t low_ = 0;
  int64_t high_ = 0x7FFFFFFF;
  bool at_high_ = false;
  bool at_low_ = false;
  int64_t value_ = 0;
};

// For sizes on wizard pages: its range is empty until it is set.
class CvSizeSpinner : public CvSpinner {
  UI_CLASS(CvSizeSpinner);

 public:
  static constexpr int64_t kSmallest = 65536;
  static constexpr int64_t kLargest = 0x7FFFFFFF;

  CvSizeSpinner(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                uint32_t options, const UiRectangle& bounds = {}, const UiPadding& padding = {});

  virtual int64_t getMinimum() const { return hasOption(SPINNER_OWN_RANGE) ? low_ : kSmallest; }
  virtual int64_t getMaximum() const { return hasOption(SPINNER_OWN_RANGE) ? high_ : kLargest; }

 protected:
  CvSizeSpinner() = default;
};
