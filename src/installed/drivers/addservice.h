// Applies the services section of an install step: each AddService line writes a key below
// Services of the target's current control set, with an optional event-log source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class WindowsRegistry;

namespace ZazedadOzudedur {

class Inf;
class LocationCallback;
class Section;
class WinSources;

// `associated`, when given, receives the service that drives the device (flag 0x2). "Needs"
// follows the "Include" INF of the target's INF folder; a chain that comes back fails. An
// "Include" whose name would lead out of that folder is not opened, and is told to `callback`.
bool InstallServices(const Inf& inf, std::u16string_view section, WindowsRegistry& registry,
                     WinSources& sources, std::optional<std::u16string>* associated,
                     LocationCallback* callback = nullptr);
bool AddService(const Inf& inf, uint32_t flags, std::u16string_view name, const Section& install,
                WindowsRegistry& registry);
bool AddEventLog(const Inf& inf, std::u16string_view key_path, const Section& install,
                 WindowsRegistry& registry);

}  // namespace ZazedadOzudedur
