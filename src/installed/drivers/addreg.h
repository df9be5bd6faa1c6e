// Applies an AddReg section of an INF to the registry of a target Windows. A line is
//
//   root, sub-key, value name, flags, data...     root: HKR, HKLM or HKCR
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class WindowsRegistry;

namespace ZazedadOzudedur {

class Inf;

// What "HKR" stands for.
struct AddRegContext {
  enum Kind : uint32_t { kClass = 0, kService = 1, kEventLog = 2, kDevice = 3 };
  uint32_t kind = kService;
  std::u16string path;
};

// False at the first line that could not be applied; the lines before it stay.
bool AddReg(const Inf& inf, std::u16string_view section, const AddRegContext* context,
            WindowsRegistry& registry);

}  // namespace ZazedadOzudedur
