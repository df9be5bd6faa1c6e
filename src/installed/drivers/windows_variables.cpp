#include "installed/drivers/windows_variables.h"

#include "installed/drivers/inf_text.h"
#include "installed/registry/windows_registry.h"

namespace ZazedadOzudedur {

std::u16string services::MapWindowsDirectoy::Resolve(std::u16string_view token) {
  if (EqualsNoCase(token, u"%10%")) return u"%SystemRoot%";
  if (EqualsNoCase(token, u"%11%")) return u"System32";
  if (EqualsNoCase(token, u"%12%")) return u"System32\\drivers";
  return std::u16string(token);
}

namespace {
std::u16string Below(const std::u16string& folder, std::u16string_view name) {
  std::u16string path = folder;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path += name;
}
}  // namespace

addreg::MapWindowsDirectoy::MapWindowsDirectoy(WindowsRegistry& registry)
    : system_root_(registry.GetSystemRoot()) {
  if (!system_root_) return;
  inf_folder_ = Below(*system_root_, u"inf");
  system_folder_ = Below(*system_root_, u"system32");
  drivers_folder_ = *system_folder_ + u"\\drivers";
}

std::u16string addreg::MapWindowsDirectoy::Resolve(std::u16string_view token) {
  const auto answer = [&](const std::optional<std::u16string>& text) {
    return text ? *text : std::u16string(token);
  };
  if (EqualsNoCase(token, u"%10%")) return answer(system_root_);
  if (EqualsNoCase(token, u"%11%")) return answer(system_folder_);
  if (EqualsNoCase(token, u"%12%")) return answer(drivers_folder_);
  if (EqualsNoCase(token, u"%17%")) return answer(inf_folder_);
  return std::u16string(token);
}

}  // namespace ZazedadOzudedur
