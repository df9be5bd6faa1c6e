#include "runtime/utilities/machine_services.h"

#include <algorithm>

#include "platform/machine.h"

namespace {

uint32_t ReportedSize(uint64_t bytes) {
  return bytes == 0 || bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

std::string LowBytes(const Processor::String& text) {
  const std::u16string_view units = text.View();
  return {units.begin(), units.end()};
}

}  // namespace

uint16_t DosTrueVersion() { return platform::ThisMachine().dos_version; }

MemorySize query_memory_size() {
  const platform::HostMemory memory = platform::QueryHostMemory();
  const uint32_t total = ReportedSize(memory.total_bytes);
  return {.total_bytes = total, .free_bytes = std::min(ReportedSize(memory.free_bytes), total)};
}

void reboot_machine() { platform::SwitchPower(platform::PowerAction::kRestart); }

void power_off_machine() { platform::SwitchPower(platform::PowerAction::kPowerOff); }

Processor::String get_environment_variable(const Processor::String& name) {
  const std::string value = platform::GetEnvironment(LowBytes(name)).value_or("");
  return Processor::String(std::string_view(value));
}

void set_environment_variable(const Processor::String& name, const Processor::String& value) {
  platform::SetEnvironment(LowBytes(name), LowBytes(value));
}
