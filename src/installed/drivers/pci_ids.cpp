#include "installed/drivers/pci_ids.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/firmware.h"

namespace ZazedadOzudedur {
namespace {

constexpr uint8_t kRevisionRegister = 8;
constexpr uint8_t kClassRegister = 9;
constexpr uint8_t kSubsystemRegister = 0x2C;
constexpr int kDevices = 32;
constexpr int kFunctions = 8;

std::string Printed(const char* format, auto... arguments) {
  char text[64];
  std::snprintf(text, sizeof text, format, arguments...);
  return text;
}

}  // namespace

bool ReadPciConfig(uint16_t function_address, uint8_t reg, uint32_t& value) {
  const auto bus = static_cast<uint8_t>(function_address >> 8);
  const auto device = static_cast<uint8_t>((function_address >> 3) & 0x1F);
  const auto function = static_cast<uint8_t>(function_address & 7);
  std::optional<uint32_t> read;
  if (reg == kClassRegister) {
    read = platform::ReadPciConfig(bus, device, function, kRevisionRegister, 4);
    if (read) *read >>= 8;
  } else if (reg == kSubsystemRegister) {
    read = platform::ReadPciConfig(bus, device, function, reg, 4);
  } else if (reg == kRevisionRegister) {
    read = platform::ReadPciConfig(bus, device, function, reg, 1);
  } else {
    read = platform::ReadPciConfig(bus, device, function, reg, 2);
  }
  if (!read) return false;
  value = *read;
  return true;
}

bool ScanPciBus(DeviceIdList& devices) {
  devices.clear();
  const std::optional<uint8_t> last_bus = platform::PciLastBus();
  if (!last_bus) return false;
  for (int bus = 0; bus <= *last_bus; ++bus) {
    for (int device = 0; device < kDevices; ++device) {
      for (int function = 0; function < kFunctions; ++function) {
        const auto address = static_cast<uint16_t>(bus << 8 | device << 3 | function);
        uint32_t vendor = 0, device_id = 0, revision = 0, class_code = 0, subsystem = 0;
        if (!ReadPciConfig(address, 0, vendor)) break;
        if (vendor == 0xFFFF || vendor == 0) continue;
        if (!ReadPciConfig(address, 2, device_id)) break;
        if (device_id == 0xFFFF || device_id == 0) continue;
        if (!ReadPciConfig(address, kRevisionRegister, revision)) break;
        if (revision == 0xFF) continue;
        if (!ReadPciConfig(address, kClassRegister, class_code)) break;
        if (class_code == 0xFFFFFF) continue;
        if (!ReadPciConfig(address, kSubsystemRegister, subsystem)) break;
        if (subsystem == 0xFFFFFFFF) continue;
        DeviceIds ids;
        MakePciHardwareIds(ids, static_cast<uint16_t>(vendor), static_cast<uint16_t>(device_id),
                           static_cast<uint16_t>(class_code >> 8), subsystem,
                           static_cast<uint8_t>(revision));
        if (ids.empty()) continue;
        const bool known = std::any_of(devices.begin(), devices.end(), [&](const DeviceIds& other) {
          return !other.empty() && other.front() == ids.front();
        });
        if (!known) devices.push_back(std::move(ids));
      }
    }
  }
  return true;
}

void MakePciHardwareIds(DeviceIds& ids, uint16_t vendor, uint16_t device, uint16_t class_value,
                        uint32_t subsystem, uint8_t revision) {
  const std::string vendor_piece = Printed("PCI\\VEN_%04hX", vendor);
  const std::string device_piece = Printed("%s&DEV_%04hX", vendor_piece.c_str(), device);
  const std::string subsystem_piece = Printed("%s&SUBSYS_%08X", device_piece.c_str(), subsystem);
  ids = {
      Printed("%s&REV_%02X", subsystem_piece.c_str(), revision),
      subsystem_piece,
      Printed("%s&REV_%02X", device_piece.c_str(), revision),
      device_piece,
      Printed("%s&CC_%04hX", device_piece.c_str(), class_value),
      Printed("%s&CC_%04hX", vendor_piece.c_str(), class_value),
      vendor_piece,
      Printed("PCI\\CC_%04hX", class_value),
  };
}

bool ClassFilterMatch(ClassCodeFilter& filter, const DeviceIds& ids) {
  if (filter.id_text.empty()) {
    filter.id_text = Printed("CC_%02X", filter.base_class);
    if (filter.subclass != 0xFF) {
      filter.id_text += Printed("%02X", filter.subclass);
      if (filter.interface != 0xFF) filter.id_text += Printed("%02X", filter.interface);
    }
  }
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
    return id.find(filter.id_text) != std::string::npos;
  });
}

bool SameIdLists(const DeviceIds& a, const DeviceIds& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!std::equal(a[i].begin(), a[i].end(), b[i].begin(), b[i].end(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) ==
                 std::tolower(static_cast<unsigned char>(y));
        }))
      return false;
  return true;
}

}  // namespace ZazedadOzudedur
