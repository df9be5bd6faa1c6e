/*
 * Wraps message arguments in heap-held variants and fills catalogue patterns with them. The text
 * constructors build a framework string first and end in the constructor that takes a variant; the
 * formatMessage overloads end in the span one, which hands the formatter a vector of plain
 * variants.
 */
#include "gui/application/variant_ptr.h"

#include <vector>

#include "framework/text/format_message.h"

// Null text counts as the empty string.
VariantPtr::VariantPtr(const char16_t* text)
    : VariantPtr(Processor::Variant(Processor::String(text ? text : u""))) {}

VariantPtr::VariantPtr(const UiString& text)
    : VariantPtr(Processor::Variant(Processor::String(text.view()))) {}

VariantPtr::VariantPtr(const Processor::String& text) : VariantPtr(Processor::Variant(text)) {}

VariantPtr::VariantPtr(Processor::Variant value)
    : value_(std::make_unique<Processor::Variant>(std::move(value))) {}

// A moved-from argument holds null, so it may be assigned to or destroyed, but not copied or read.
VariantPtr::VariantPtr(const VariantPtr& other)
    : value_(std::make_unique<Processor::Variant>(*other.value_)) {}

VariantPtr& VariantPtr::operator=(const VariantPtr& other) {
  if (this != &other) value_ = std::make_unique<Processor::Variant>(*other.value_);
  return *this;
}

VariantPtr::~VariantPtr() = default;

UiString formatMessage(const UiString& pattern, std::span<const VariantPtr> arguments) {
  std::vector<Processor::Variant> values;
  values.reserve(arguments.size());
  for (const VariantPtr& argument : arguments) values.push_back(*argument);
  return UiString(Processor::vformat_message(Processor::String(pattern.view()), values));
}

UiString formatMessage(const UiString& pattern, const VariantPtr& argument) {
  return formatMessage(pattern, std::span(&argument, 1));
}

UiString formatMessage(const UiString& pattern, std::initializer_list<VariantPtr> arguments) {
  // The list's array lives as long as the caller's full expression, so the span stays valid
  // throughout the call.
  return formatMessage(pattern, std::span(arguments.begin(), arguments.size()));
}

UiString formatMessage(const UiString& pattern, uint32_t first, uint32_t second) {
  return formatMessage(pattern, {VariantPtr(first), VariantPtr(second)});
}
