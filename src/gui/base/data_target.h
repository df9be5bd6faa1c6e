// Targets that stand between the program's data and the widgets that show it.
#pragma once

#include <cstdint>
#include <variant>

#include "gui/base/object.h"
#include "gui/base/string.h"

// Keeps a variable and its widgets in step, and passes their commands on to its own target with the
// variable's address as data. The variable must outlive it.
class UiDataTarget : public UiObject {
  UI_CLASS(UiDataTarget);

 public:
  static constexpr int kOptionRange = 10000;
  enum : UiMessageId {
    ID_DATA_VALUE = 1,  // the widget edits the value
    // ID_DATA_OPTION + n: the widget stores n, and is checked while the variable holds n.
    ID_DATA_OPTION = ID_DATA_VALUE + 1 + kOptionRange,
  };

  explicit UiDataTarget(UiObject* target = nullptr, UiMessageId message = 0)
      : target_(target), message_(message) {}
  template <typename Value>
  requires std::is_arithmetic_v<Value> || std::is_same_v<Value, UiString>
  explicit UiDataTarget(Value& variable, UiObject* target = nullptr, UiMessageId message = 0)
      : variable_(&variable), target_(target), message_(message) {}

 private:
  void handleValueCommand(const UiMessage& message);
  void handleValueUpdate(const UiMessage& message);
  void handleOptionCommand(const UiMessage& message);
  void handleOptionUpdate(const UiMessage& message);
  void passOn(const UiMessage& message);
  // Calls `action` with the variable, if there is one.
  template <typename Action>
  void withVariable(Action action);

  const std::variant<std::nullptr_t, int8_t*, uint8_t*, int16_t*, uint16_t*, int32_t*, uint32_t*,
                     float*, double*, UiString*>
      variable_;
  UiObject* const target_;
  const UiMessageId message_;
};

// Two texts for captions, which get an asterisk while the document has unsaved changes.
class UiDocument : public UiObject {
  UI_CLASS(UiDocument);

 public:
  enum : UiMessageId { ID_TITLE = 10000, ID_SUBTITLE };

  const UiString& getTitle() const { return title_; }
  void setTitle(const UiString& title) { title_ = title; }
  bool isModified() const { return modified_; }
  void setModified(bool modified = true) { modified_ = modified; }

 private:
  void handleTitleUpdate(const UiMessage& message) { show(title_, message.sender); }
  void handleSubtitleUpdate(const UiMessage& message) { show(subtitle_, message.sender); }
  void show(UiString text, UiObject* widget);

  UiString title_;
  UiString subtitle_;
  bool modified_ = false;
};
