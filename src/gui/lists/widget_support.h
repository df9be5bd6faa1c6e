// Small things that the fields and lists all need.
#pragma once

#include "gui/base/event.h"
#include "gui/base/object.h"
#include "gui/base/report.h"

// Not a function, cursor or modifier key, nor a chord with Control or Alt.
inline bool uiIsTypingKey(const UiEvent& event) {
  constexpr uint32_t kFirstFunctionKey = 0x8000;
  constexpr uint32_t kLastFunctionKey = 0xFFFF;
  const uint32_t key = event.mainKey();
  return !event.has(STATE_CONTROL | STATE_ALT) &&
         (key < kFirstFunctionKey || key > kLastFunctionKey);
}

// A zero-terminated text as the data of a message, which the receiver only reads.
inline void* uiTextToData(const UiString& text) { return const_cast<char16_t*>(text.text()); }
inline UiString uiTextFromData(const void* data) { return static_cast<const char16_t*>(data); }

// These end the program, naming the widget's class and the operation.
inline void uiRequireIndex(const UiObject& widget, const char* operation, int index, int first,
                           int end) {
  if (index < first || index >= end) {
    uifatal("%s::%s: index out of range.\n", widget.getClassName(), operation);
  }
}
template <typename Item>
Item& uiRequireItem(const UiObject& widget, const char* operation, Item* item,
                    const char* role = "item") {
  if (!item) uifatal("%s::%s: %s is NULL.\n", widget.getClassName(), operation, role);
  return *item;
}
