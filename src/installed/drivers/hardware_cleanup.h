// Before drivers are installed, the target forgets hardware of the machine it came from: old
// processor instances and network adapters that are no longer on the bus have their services
// switched off and their Enum keys removed, and every adapter's TCP/IP is set to DHCP.
#pragma once

#include <string_view>

class WindowsRegistry;

namespace ZazedadOzudedur {

class Inf;
class Section;
class WinSources;

bool CleanupOldHardware(WindowsRegistry& registry, WinSources& sources);
void DisableServicesOfSection(WindowsRegistry& registry, const Inf& inf, const Section& section);
void DisableInstallSectionServices(WindowsRegistry& registry, const Inf& inf,
                                   std::u16string_view install_section);

}  // namespace ZazedadOzudedur
