/*
 * Numbers the members of an enumeration from their texts and looks them up both ways. One counter
 * runs through the constructor, so a member's number depends on those before it. Lookups scan the
 * members in order, and a failed one throws an error that carries the value and the type's name.
 */
#include "framework/text/enum_type.h"

#include <algorithm>
#include <charconv>

#include "framework/text/format_message.h"
#include "texts/scripts.h"

namespace Processor {
namespace {

constexpr ErrorLocation kUnknownNameTag{0xD864380E'E514F191};
constexpr ErrorLocation kUnknownValueTag{0xD864380E'E514F17A};

Common::Error ConversionError(ErrorOrigin origin, TextId pattern, const std::string& value,
                              const std::string& type_name) {
  return {origin,
          format_message(pattern, value, type_name),
          {{"ErrorValue", value}, {"EnumTypeName", type_name}}};
}

}  // namespace

// The digits are looked for behind the name, so those within a name such as "Utf8" do not count.
EnumItem::EnumItem(std::string_view text, int32_t& counter)
    : Name(text.substr(0, text.find_first_of(" =\t"))) {
  if (const size_t digit = text.find_first_of("0123456789", Name.size()); digit != text.npos) {
    std::from_chars(text.data() + digit, text.data() + text.size(), counter);
  }
  Value = counter++;
}

EnumType::EnumType(std::string name, std::initializer_list<std::string_view> members)
    : name_(std::move(name)) {
  // The members "A", "B = 7" and "C" become 0, 7 and 8.
  int32_t counter = 0;
  for (const std::string_view member : members) items_.emplace_back(member, counter);
}

int32_t EnumType::ValueOf(std::string_view name) const {
  const auto item = std::ranges::find(items_, name, &EnumItem::Name);
  if (item != items_.end()) return item->Value;
  throw ConversionError({EnumError::kUnknownName, kUnknownNameTag}, texts::kEnumNameUnknown,
                        std::string(name), name_);
}

const std::string& EnumType::NameOf(int32_t value) const {
  const auto item = std::ranges::find(items_, value, &EnumItem::Value);
  if (item != items_.end()) return item->Name;
  throw ConversionError({EnumError::kUnknownValue, kUnknownValueTag}, texts::kEnumValueUnknown,
                        std::to_string(value), name_);
}

}  // namespace Processor
