// The hardware ids of the machine's PCI functions, written as Windows writes them, most specific
// first: PCI\VEN_v&DEV_d&SUBSYS_s&REV_r ... PCI\CC_cccc.
#pragma once

#include <cstdint>
#include <string>

#include "installed/drivers/device_ids.h"

namespace ZazedadOzudedur {

// Keeps the devices of one PCI class; 0xFF in `subclass` or `interface` means any.
struct ClassCodeFilter {
  uint8_t base_class = 0;
  uint8_t subclass = 0xFF;
  uint8_t interface = 0xFF;
  std::string id_text;  // made on first use
};

// `function_address` is bus << 8 | device << 3 | function. Register 9 reads the 24-bit class
// code, 8 a byte, 0x2C a dword, any other a word.
bool ReadPciConfig(uint16_t function_address, uint8_t reg, uint32_t& value);
// False, with an empty list, when the bus cannot be read. Identical cards give one device.
bool ScanPciBus(DeviceIdList& devices);
void MakePciHardwareIds(DeviceIds& ids, uint16_t vendor, uint16_t device, uint16_t class_value,
                        uint32_t subsystem, uint8_t revision);
bool ClassFilterMatch(ClassCodeFilter& filter, const DeviceIds& ids);
// Same length and equal ids, ignoring case.
bool SameIdLists(const DeviceIds& a, const DeviceIds& b);

}  // namespace ZazedadOzudedur
