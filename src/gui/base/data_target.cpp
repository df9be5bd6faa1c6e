#include "gui/base/data_target.h"

#include <cmath>

namespace {

constexpr UiMessageId kFirstOption = UiDataTarget::ID_DATA_OPTION - UiDataTarget::kOptionRange;
constexpr UiMessageId kLastOption = UiDataTarget::ID_DATA_OPTION + UiDataTarget::kOptionRange;

// The form in which widgets give and take a variable of this type.
template <typename Value>
struct Exchange {
  using Type = UiString;
  static constexpr UiMessageId kGet = ID_GETSTRINGVALUE;
  static constexpr UiMessageId kSet = ID_SETSTRINGVALUE;
};
template <std::integral Value>
struct Exchange<Value> {
  using Type = int32_t;
  static constexpr UiMessageId kGet = ID_GETINTVALUE;
  static constexpr UiMessageId kSet = ID_SETINTVALUE;
};
template <std::floating_point Value>
struct Exchange<Value> {
  using Type = double;
  static constexpr UiMessageId kGet = ID_GETREALVALUE;
  static constexpr UiMessageId kSet = ID_SETREALVALUE;
};

int32_t optionOf(const UiMessage& message) { return message.id() - UiDataTarget::ID_DATA_OPTION; }

}  // namespace

UI_DEFINE_CLASS(UiDataTarget, UiObject,
                on<&UiDataTarget::handleValueCommand>(SEL_COMMAND, ID_DATA_VALUE),
                on<&UiDataTarget::handleValueCommand>(SEL_CHANGED, ID_DATA_VALUE),
                on<&UiDataTarget::handleValueUpdate>(SEL_UPDATE, ID_DATA_VALUE),
                on<&UiDataTarget::handleOptionCommand>(SEL_COMMAND, kFirstOption, kLastOption),
                on<&UiDataTarget::handleOptionUpdate>(SEL_UPDATE, kFirstOption, kLastOption));

template <typename Action>
void UiDataTarget::withVariable(Action action) {
  std::visit(
      [&]<typename Pointer>(Pointer variable) {
        if constexpr (!std::is_null_pointer_v<Pointer>) action(*variable);
      },
      variable_);
}

void UiDataTarget::passOn(const UiMessage& message) {
  void* address = nullptr;
  withVariable([&](auto& variable) { address = &variable; });
  send(target_, message.type(), message_, address);
}

void UiDataTarget::handleValueCommand(const UiMessage& message) {
  withVariable([&]<typename Value>(Value& variable) {
    typename Exchange<Value>::Type value = variable;
    command(message.sender, Exchange<Value>::kGet, &value);
    variable = value;
  });
  passOn(message);
}

void UiDataTarget::handleValueUpdate(const UiMessage& message) {
  withVariable([&]<typename Value>(Value& variable) {
    typename Exchange<Value>::Type value = variable;
    command(message.sender, Exchange<Value>::kSet, &value);
  });
}

void UiDataTarget::handleOptionCommand(const UiMessage& message) {
  withVariable([&]<typename Value>(Value& variable) {
    if constexpr (std::is_arithmetic_v<Value>) variable = optionOf(message);
  });
  passOn(message);
}

void UiDataTarget::handleOptionUpdate(const UiMessage& message) {
  double value = 0;
  withVariable([&]<typename Value>(Value& variable) {
    if constexpr (std::is_arithmetic_v<Value>) {
      value = static_cast<typename Exchange<Value>::Type>(variable);
    }
  });
  command(message.sender, std::trunc(value) == optionOf(message) ? ID_CHECK : ID_UNCHECK);
}

UI_DEFINE_CLASS(UiDocument, UiObject, on<&UiDocument::handleTitleUpdate>(SEL_UPDATE, ID_TITLE),
                on<&UiDocument::handleSubtitleUpdate>(SEL_UPDATE, ID_SUBTITLE));

void UiDocument::show(UiString text, UiObject* widget) {
  if (modified_) text += u'*';
  command(widget, ID_SETSTRINGVALUE, &text);
}
