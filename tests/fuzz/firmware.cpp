// Hostile firmware tables: the input is laid out as the RSDP area, the RSDT, FACP and DSDT, and as
// an MP floating pointer with its configuration table, and the HAL is chosen over them. The
// lengths and addresses inside come from the input.
#include "fuzz.h"
#include "installed/drivers/hal_detection.h"
#include "platform/memory/memory_firmware.h"

FUZZ_TARGET(firmware) {
  using platform::memory::MachineDescription;
  MachineDescription machine;
  machine.memory[0x400] = Bytes(0x100, 0);
  const Bytes bytes(input.begin(), input.end());
  // The same bytes at each place a table is looked for or commonly points to.
  for (const uint64_t address : {0xE0000ull, 0xF0000ull, 0x100000ull, 0x200000ull})
    machine.memory[address] = bytes;
  platform::memory::ScopedFirmware firmware(std::move(machine));
  ZazedadOzudedur::DeviceIdList devices;
  fuzz::Survive([&] { ZazedadOzudedur::DetectHalType(devices); });
  fuzz::Survive([&] { std::ignore = ZazedadOzudedur::CountAcpiProcessors(bytes); });
  fuzz::Survive([&] { std::ignore = ZazedadOzudedur::CountMpProcessors(bytes); });
}
