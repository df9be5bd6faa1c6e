// How the scripts of archive operations spell their values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/script/xml_script.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// "1", "on" and "true", in either case.
bool parse_script_bool(const String& text);
inline String BoolText(bool value) { return value ? u"true" : u"false"; }

// A number, perhaps with a unit of size, and nothing else. A fraction is dropped.
std::optional<uint64_t> ParseScriptNumber(const String& text);
inline String NumberText(uint64_t number) { return String(std::to_string(number)); }

// A password or a user name may be given plainly or in the protected form.
String PlainText(const String& text);

// All of the element's own text.
String ElementText(const CvXMLParser::tag& element);

// Does not write an empty value.
void SetIfPresent(const Processor::ScopedElement& element, std::string_view name,
                  const String& value);
// One element of that name for each text.
void WriteTextElements(Processor::XMLScript& writer, const std::string& name,
                       std::span<const String> texts);

// The names of an enumeration's values, in their order from 0.
template <typename Enum>
struct ValueNames {
  std::optional<Enum> Parse(const String& text) const {
    for (size_t index = 0; index < names.size(); ++index) {
      if (text.View() == names[index]) return static_cast<Enum>(index);
    }
    return std::nullopt;
  }

  // Empty for a value without a name.
  String Name(Enum value) const {
    const auto index = static_cast<size_t>(value);
    return index < names.size() ? String(names[index]) : String();
  }

  std::span<const std::u16string_view> names;
};

}  // namespace DaProcessor
