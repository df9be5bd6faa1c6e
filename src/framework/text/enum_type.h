// An enumeration whose members are known by name at run time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Processor {

// These errors carry the parameters "ErrorValue" and "EnumTypeName".
enum class EnumError : uint32_t {
  kUnknownValue = 0x10073,
  kUnknownName = 0x10074,
};

struct EnumItem {
  // `text` is "Name" or "Name = 7". Without a number the item takes `counter`; either way the
  // counter then holds the number after the item's own.
  EnumItem(std::string_view text, int32_t& counter);

  std::string Name;
  int32_t Value;
};

class EnumType {
 public:
  // The members are numbered as those of a C enumeration are.
  EnumType(std::string name, std::initializer_list<std::string_view> members);

  // The first match counts, and case matters. Both throw when there is none.
  int32_t ValueOf(std::string_view name) const;
  const std::string& NameOf(int32_t value) const;

 private:
  std::string name_;
  std::vector<EnumItem> items_;
};

}  // namespace Processor
