// The directory-id tokens of INF strings as texts: "%10%" the Windows folder, "%11%" system32,
// "%12%" its drivers folder, "%17%" the INF folder. Any other token is answered with itself.
#pragma once

#include <optional>
#include <string>

#include "installed/drivers/inf.h"

class WindowsRegistry;

namespace ZazedadOzudedur {

// For service image paths, which Windows resolves against its own folder.
namespace services {
class MapWindowsDirectoy final : public ExternalVariables {
 public:
  std::u16string Resolve(std::u16string_view token) override;
};
}  // namespace services

// For AddReg values: full paths below the system root that the target's registry names.
namespace addreg {
class MapWindowsDirectoy final : public ExternalVariables {
 public:
  explicit MapWindowsDirectoy(WindowsRegistry& registry);
  std::u16string Resolve(std::u16string_view token) override;

 private:
  std::optional<std::u16string> system_root_;
  std::optional<std::u16string> inf_folder_;
  std::optional<std::u16string> system_folder_;
  std::optional<std::u16string> drivers_folder_;
};
}  // namespace addreg

}  // namespace ZazedadOzudedur
