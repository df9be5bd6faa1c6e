#include "installed/drivers/pci_ids.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/firmware.h"
#include "platform/memory/memory_firmware.h"
#include "support/command.h"
#include "support/scratch.h"

namespace ZazedadOzudedur {
namespace {

using platform::memory::PciFunction;
using platform::memory::ScopedFirmware;

PciFunction Function(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor,
                     uint16_t device_id, uint32_t class_code, uint8_t revision,
                     uint32_t subsystem) {
  PciFunction entry{.bus = bus, .device = device, .function = function};
  const auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) entry.config[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, vendor, 2);
  put(2, device_id, 2);
  put(8, class_code << 8 | revision, 4);
  put(0x2C, subsystem, 4);
  return entry;
}

// The ids that lspci's reading of the same bytes calls for.
DeviceIdList IdsByLspci(const std::vector<PciFunction>& functions) {
  support::ScratchDir folder;
  std::ofstream dump(folder / "dump");
  for (const PciFunction& entry : functions) {
    char slot[16];
    std::snprintf(slot, sizeof slot, "%02x:%02x.%x", entry.bus, entry.device, entry.function);
    dump << slot << " Device\n";
    for (int row = 0; row < 64; row += 16) {
      char line[8];
      std::snprintf(line, sizeof line, "%02x:", row);
      dump << line;
      for (int i = 0; i < 16; ++i) {
        std::snprintf(line, sizeof line, " %02x", entry.config[row + i]);
        dump << line;
      }
      dump << "\n";
    }
    dump << "\n";
  }
  dump.close();
  std::istringstream out(
      support::OutputOf({"lspci", "-F", (folder / "dump").string(), "-n", "-vmm"}));
  DeviceIdList devices;
  std::map<std::string, std::string> fields;
  const auto finish = [&] {
    if (fields.empty()) return;
    auto upper = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return text;
    };
    // lspci leaves out a subsystem of zeros.
    const auto field = [&](const std::string& name) {
      return fields.count(name) ? fields[name] : std::string("0000");
    };
    const std::string vendor = "PCI\\VEN_" + upper(fields["Vendor"]);
    const std::string device = vendor + "&DEV_" + upper(fields["Device"]);
    const std::string subsystem = device + "&SUBSYS_" + upper(field("SDevice") + field("SVendor"));
    const std::string revision = "&REV_" + upper(fields.count("Rev") ? fields["Rev"] : "00");
    const std::string class_value = "CC_" + upper(fields["Class"]);
    devices.push_back({subsystem + revision, subsystem, device + revision, device,
                       device + "&" + class_value, vendor + "&" + class_value, vendor,
                       "PCI\\" + class_value});
    fields.clear();
  };
  for (std::string line; std::getline(out, line);) {
    if (line.empty()) {
      finish();
      continue;
    }
    const size_t tab = line.find(":\t");
    if (tab != std::string::npos) fields[line.substr(0, tab)] = line.substr(tab + 2);
  }
  finish();
  return devices;
}

TEST(PciScan, IdsAgreeWithLspci) {
  const std::vector<PciFunction> functions = {
      Function(0, 3, 0, 0x8086, 0x100E, 0x020000, 0x02, 0x11001AF4),
      Function(0, 5, 0, 0x1000, 0x0030, 0x010000, 0x00, 0x00000000),
      Function(1, 0, 2, 0x10EC, 0x8139, 0x020000, 0x10, 0xABCD1234),
  };
  ScopedFirmware firmware;
  firmware->last_bus = 1;
  firmware->pci = functions;
  DeviceIdList devices;
  ASSERT_TRUE(ScanPciBus(devices));
  EXPECT_EQ(devices, IdsByLspci(functions));
  EXPECT_EQ(devices[0][0], "PCI\\VEN_8086&DEV_100E&SUBSYS_11001AF4&REV_02");
  EXPECT_EQ(devices[0][7], "PCI\\CC_0200");
}

TEST(PciScan, ListsEachKindOfCardOnce) {
  ScopedFirmware firmware;
  const PciFunction card = Function(0, 3, 0, 0x8086, 0x100E, 0x020000, 0x02, 0);
  for (uint8_t function = 0; function < 8; ++function) {
    PciFunction copy = card;
    copy.function = function;
    firmware->pci.push_back(copy);
  }
  PciFunction other_slot = card;
  other_slot.device = 9;
  firmware->pci.push_back(other_slot);
  firmware->pci.push_back(Function(0, 4, 0, 0xFFFF, 0x1234, 0x020000, 0, 0));
  firmware->pci.push_back(Function(0, 6, 0, 0x1234, 0x0000, 0x020000, 0, 0));
  firmware->pci.push_back(Function(0, 7, 0, 0x1234, 0x5678, 0xFFFFFF, 0xFF, 0));
  DeviceIdList devices;
  ASSERT_TRUE(ScanPciBus(devices));
  EXPECT_EQ(devices.size(), 1u);

  firmware->last_bus.reset();
  EXPECT_FALSE(ScanPciBus(devices));
  EXPECT_TRUE(devices.empty());
}

TEST(PciScan, ClassFiltersMatchByText) {
  DeviceIds ids;
  MakePciHardwareIds(ids, 0x8086, 0x100E, 0x0200, 0x11001AF4, 0x02);
  ClassCodeFilter network{.base_class = 0x02};
  EXPECT_TRUE(ClassFilterMatch(network, ids));
  EXPECT_EQ(network.id_text, "CC_02");
  ClassCodeFilter storage{.base_class = 0x01};
  EXPECT_FALSE(ClassFilterMatch(storage, ids));
  ClassCodeFilter subclass{.base_class = 0x02, .subclass = 0x00};
  EXPECT_TRUE(ClassFilterMatch(subclass, ids));
  ClassCodeFilter interface { .base_class = 0x02, .subclass = 0x00, .interface = 0x8A };
  EXPECT_FALSE(ClassFilterMatch(interface, ids));
  EXPECT_EQ(interface.id_text, "CC_02008A");

  EXPECT_TRUE(SameIdLists({"PCI\\VEN_10EC&DEV_8139"}, {"pci\\ven_10ec&dev_8139"}));
  EXPECT_FALSE(SameIdLists({"A"}, {"A", "B"}));
  EXPECT_FALSE(SameIdLists({"A"}, {"B"}));
}

TEST(PciScan, HostReadsSysfsConfigSpaces) {
  support::ScratchDir sysfs;
  const PciFunction card = Function(2, 1, 0, 0x10EC, 0x8139, 0x020000, 0x10, 0x12345678);
  std::filesystem::create_directories(sysfs / "bus/pci/devices/0000:02:01.0");
  std::filesystem::create_directories(sysfs / "bus/pci/devices/0001:05:00.0");  // another domain
  support::WriteFile(sysfs / "bus/pci/devices/0000:02:01.0/config",
                     ConstByteSpan(card.config.data(), 64));
  auto previous = platform::InstallFirmware(platform::host::CreateHostFirmware(sysfs.path()));
  EXPECT_EQ(platform::PciLastBus(), 2);
  DeviceIdList devices;
  EXPECT_TRUE(ScanPciBus(devices));
  platform::InstallFirmware(std::move(previous));
  EXPECT_EQ(devices, IdsByLspci({card}));

  support::ScratchDir empty;
  previous = platform::InstallFirmware(platform::host::CreateHostFirmware(empty.path()));
  EXPECT_FALSE(ScanPciBus(devices));
  platform::InstallFirmware(std::move(previous));
}

}  // namespace
}  // namespace ZazedadOzudedur
