// Message arguments of any type, and the formatting of catalogue patterns with them.
//
//   formatMessage(UiString(texts::kCountdown), VariantPtr(seconds));
//
// Each value keeps its own type, width and signedness: 4294967295 stays unsigned.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "framework/text/variant.h"
#include "gui/base/string.h"

class VariantPtr {
 public:
  VariantPtr(const char16_t* text);
  VariantPtr(const UiString& text);
  VariantPtr(const Processor::String& text);
  VariantPtr(float number) : VariantPtr(Processor::Variant(static_cast<double>(number))) {}
  VariantPtr(double number) : VariantPtr(Processor::Variant(number)) {}
  template <std::integral Integer>
  VariantPtr(Integer number) : VariantPtr(Processor::Variant(number)) {}
  explicit VariantPtr(Processor::Variant value);
  VariantPtr(const VariantPtr& other);
  VariantPtr& operator=(const VariantPtr& other);
  VariantPtr(VariantPtr&&) noexcept = default;
  VariantPtr& operator=(VariantPtr&&) noexcept = default;
  ~VariantPtr();

  const Processor::Variant& get() const { return *value_; }
  const Processor::Variant& operator*() const { return *value_; }
  const Processor::Variant* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<Processor::Variant> value_;
};

// Argument i fills placeholder {i}. Errors of the pattern are the formatter's.
UiString formatMessage(const UiString& pattern, std::span<const VariantPtr> arguments);
UiString formatMessage(const UiString& pattern, const VariantPtr& argument);
UiString formatMessage(const UiString& pattern, std::initializer_list<VariantPtr> arguments);
UiString formatMessage(const UiString& pattern, uint32_t first, uint32_t second);
