#include "installed/drivers/hardware_cleanup.h"

#include <gtest/gtest.h>

#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "platform/memory/memory_firmware.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"

namespace ZazedadOzudedur {
namespace {

using support::Hive;
using support::Text;

// One old processor, two network adapters: {A} whose card is gone with a static address, {B}
// whose card is present, and {C} already on DHCP.
const std::string kSystem =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
    "cd ControlSet001\nadd Enum\ncd Enum\nadd ACPI\ncd ACPI\nadd GenuineIntel_-_x86\n"
    "cd GenuineIntel_-_x86\nadd 0000\ncd \\ControlSet001\\Enum\nadd PCI\ncd PCI\n"
    "add VEN_10EC&DEV_8139\ncd \\ControlSet001\nadd Control\ncd Control\nadd Class\ncd Class\n"
    "add {50127DC3-0F36-415E-A6CC-4CB3BE910B65}\ncd {50127DC3-0F36-415E-A6CC-4CB3BE910B65}\n"
    "add 0000\ncd 0000\nsetval 2\nInfPath\nstring:cpu.inf\nInfSection\nstring:Cpu_Inst\n"
    "cd \\ControlSet001\\Control\\Class\nadd {4D36E972-E325-11CE-BFC1-08002bE10318}\n"
    "cd {4D36E972-E325-11CE-BFC1-08002bE10318}\nadd 0001\ncd 0001\nsetval 4\nInfPath\n"
    "string:net.inf\nInfSection\nstring:Rtl\nNetCfgInstanceId\nstring:{A}\nMatchingDeviceId\n"
    "string:pci\\ven_10ec&dev_8139\ncd ..\nadd 0002\ncd 0002\nsetval 4\nInfPath\nstring:net.inf\n"
    "InfSection\nstring:Intel\nNetCfgInstanceId\nstring:{B}\nMatchingDeviceId\n"
    "string:pci\\ven_8086&dev_100e\n"
    "cd \\ControlSet001\nadd Services\ncd Services\nadd intelppm\nadd rtl8139\nadd e1000\n"
    "cd intelppm\nsetval 1\nStart\ndword:1\ncd ..\\rtl8139\nsetval 1\nStart\ndword:3\n"
    "cd ..\\e1000\nsetval 1\nStart\ndword:3\ncd ..\nadd Tcpip\ncd Tcpip\nadd Parameters\n"
    "cd Parameters\nadd Adapters\nadd Interfaces\ncd Adapters\nadd {A}\nadd {B}\nadd {C}\n"
    "cd ..\\Interfaces\nadd {A}\nadd {B}\nadd {C}\ncd {A}\nsetval 1\nIPAddress\n"
    "hex:7:31,00,2e,00,32,00,2e,00,33,00,2e,00,34,00,00,00,00,00\ncd ..\\{C}\nsetval 2\n"
    "IPAddress\nhex:7:30,00,2e,00,30,00,2e,00,30,00,2e,00,30,00,00,00,00,00\nEnableDHCP\n"
    "dword:0\ncd \\ControlSet001\\Services\nadd {A}\ncd {A}\nadd Parameters\ncd Parameters\n"
    "add Tcpip";

const std::string kCpuInf =
    "[Manufacturer]\nIntel=Models\n[Models]\nCPU=Cpu_Inst,ACPI\\GenuineIntel_-_x86\n"
    "[Cpu_Inst.ntx86.Services]\nAddService=intelppm,2,s\n";
const std::string kNetInf =
    "[Manufacturer]\nM=Models\n[Models]\nRtl=Rtl,PCI\\VEN_10EC&DEV_8139\n"
    "Intel=Intel,PCI\\VEN_8086&DEV_100E\n[Rtl.Services]\nAddService=rtl8139,2,s\n"
    "[Intel.Services]\nAddService=e1000,2,s\n";

std::string Start(WindowsRegistry& registry, const char16_t* service) {
  const auto value = registry.OpenServices()->OpenKey(service)->FindValue(u"Start");
  return std::to_string(value->bytes[0]);
}

TEST(HardwareCleanup, ForgetsOldProcessorsAndAbsentAdapters) {
  platform::memory::ScopedFirmware firmware;
  platform::memory::PciFunction card{.bus = 0, .device = 3, .function = 0};
  card.config[0] = 0x86, card.config[1] = 0x80, card.config[2] = 0x0E, card.config[3] = 0x10;
  card.config[11] = 0x02;  // a network controller
  firmware->pci.push_back(card);
  FatVolume volume(support::VolumeType::kFat16, {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                                                 {"WINDOWS/INF/CPU.INF", Text(kCpuInf)},
                                                 {"WINDOWS/INF/NET.INF", Text(kNetInf)}});
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  auto sources = CreateWinSources(*volume.root, u"WINDOWS");
  EXPECT_TRUE(CleanupOldHardware(*registry, *sources));

  EXPECT_EQ(Start(*registry, u"intelppm"), "4");
  EXPECT_EQ(Start(*registry, u"rtl8139"), "4");
  EXPECT_EQ(Start(*registry, u"e1000"), "3");  // its card is on the bus
  EXPECT_FALSE(registry->OpenEnum()->OpenKey(u"ACPI\\GenuineIntel_-_x86"));
  EXPECT_FALSE(registry->OpenEnum()->OpenKey(u"PCI\\VEN_10EC&DEV_8139"));
  const auto interfaces = registry->OpenServices()->OpenKey(u"Tcpip\\Parameters\\Interfaces");
  for (const char16_t* adapter : {u"{A}", u"{B}"})
    EXPECT_EQ(interfaces->OpenKey(adapter)->FindValue(u"EnableDHCP")->bytes[0], 1);
  EXPECT_EQ(interfaces->OpenKey(u"{C}")->FindValue(u"EnableDHCP")->bytes[0], 0);
  EXPECT_TRUE(
      registry->OpenServices()->OpenKey(u"{A}\\Parameters\\Tcpip")->FindValue(u"EnableDHCP"));
  EXPECT_FALSE(registry->Close());
}

TEST(HardwareCleanup, AnUnreadableBusKeepsEveryAdapter) {
  platform::memory::ScopedFirmware firmware;
  firmware->last_bus.reset();
  FatVolume volume(support::VolumeType::kFat16, {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                                                 {"WINDOWS/INF/NET.INF", Text(kNetInf)}});
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  auto sources = CreateWinSources(*volume.root, u"WINDOWS");
  EXPECT_TRUE(CleanupOldHardware(*registry, *sources));
  EXPECT_EQ(Start(*registry, u"rtl8139"), "3");
  EXPECT_EQ(Start(*registry, u"e1000"), "3");
  const auto interfaces = registry->OpenServices()->OpenKey(u"Tcpip\\Parameters\\Interfaces");
  EXPECT_EQ(interfaces->OpenKey(u"{A}")->FindValue(u"EnableDHCP")->bytes[0], 1);
}

TEST(HardwareCleanup, AServiceWithoutAKeyEndsTheWalkOfItsSection) {
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)}});
  const std::string text =
      "[Gone.Services]\nAddService=,2,s\nAddService=nokey,2,s\nAddService=rtl8139,2,s\n"
      "[Kept.Services]\nDelService=e1000\nAddService=e1000,2,s\n";
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const auto inf = ParseInf(*file, nullptr, 0);
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  DisableInstallSectionServices(*registry, *inf, u"Gone");
  EXPECT_EQ(Start(*registry, u"rtl8139"), "3");
  DisableServicesOfSection(*registry, *inf, *inf->FindSection(u"Kept.Services"));
  EXPECT_EQ(Start(*registry, u"e1000"), "4");
}

}  // namespace
}  // namespace ZazedadOzudedur
