#include "installed/drivers/hal_detection.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/firmware.h"
#include "platform/memory/memory_firmware.h"
#include "support/command.h"
#include "support/scratch.h"

namespace ZazedadOzudedur {
namespace {

using platform::memory::MachineDescription;
using platform::memory::ScopedFirmware;

// A DSDT compiled by iasl from `body`, which stands inside the definition block.
Bytes CompileDsdt(const std::string& body) {
  support::ScratchDir folder;
  std::ofstream(folder / "dsdt.asl")
      << "DefinitionBlock (\"\", \"DSDT\", 1, \"TEST\", \"TEST\", 1)\n{\n"
      << body << "\n}\n";
  const support::CommandResult result = support::RunCommand(
      {"iasl", "-p", (folder / "dsdt").string(), (folder / "dsdt.asl").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return support::ReadFile(folder / "dsdt.aml");
}

std::string Processors(int count, int buffer_bytes = 0) {
  std::string scope = "Scope (\\_PR)\n{\n";
  for (int i = 0; i < count; ++i) {
    scope += "Processor (CPU" + std::to_string(i) + ", " + std::to_string(i) + ", 0x410, 6) {";
    if (buffer_bytes) {
      scope += " Name (BUF0, Buffer () {";
      for (int b = 0; b < buffer_bytes; ++b) scope += b ? ", 0x5A" : "0x5A";
      scope += "})";
    }
    scope += "}\n";
  }
  return scope + "}\n";
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Seal(Bytes& bytes, size_t field, size_t length) {
  bytes[field] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes[field] = static_cast<uint8_t>(-sum);
}

Bytes AcpiTable(const char* signature, size_t length) {
  Bytes table(length, 0);
  std::copy_n(signature, 4, table.begin());
  Put32(table, 4, static_cast<uint32_t>(length));
  Seal(table, 9, length);
  return table;
}

constexpr uint32_t kRsdt = 0x200000;
constexpr uint32_t kFacp = 0x201000;
constexpr uint32_t kDsdt = 0x202000;
constexpr uint32_t kPcmp = 0x9F800;

Bytes Rsdp(uint32_t rsdt, uint8_t revision = 0) {
  Bytes rsdp(36, 0);
  std::copy_n("RSD PTR ", 8, rsdp.begin());
  rsdp[15] = revision;
  Put32(rsdp, 16, rsdt);
  Seal(rsdp, 8, 20);
  if (revision >= 2) {
    Put32(rsdp, 20, 36);
    Seal(rsdp, 32, 36);
  }
  return rsdp;
}

Bytes Rsdt(std::vector<uint32_t> entries) {
  Bytes rsdt = AcpiTable("RSDT", 36 + 4 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) Put32(rsdt, 36 + 4 * i, entries[i]);
  Seal(rsdt, 9, rsdt.size());
  return rsdt;
}

Bytes Facp(uint32_t dsdt) {
  Bytes facp = AcpiTable("FACP", 116);
  Put32(facp, 40, dsdt);
  Seal(facp, 9, facp.size());
  return facp;
}

// An MP floating pointer; `table` 0 is a default two-processor machine.
Bytes MpPointer(uint32_t table) {
  Bytes pointer(16, 0);
  std::copy_n("_MP_", 4, pointer.begin());
  Put32(pointer, 4, table);
  pointer[8] = 1;
  pointer[9] = 4;
  Seal(pointer, 10, 16);
  return pointer;
}

// A configuration table with `processors` processor entries between two bus entries.
Bytes MpTable(int processors, bool sealed = true) {
  Bytes table(44, 0);
  std::copy_n("PCMP", 4, table.begin());
  table.insert(table.end(), 8, 0);  // a bus entry
  table[44] = 1;
  for (int i = 0; i < processors; ++i) {
    Bytes processor(20, 0);
    processor[1] = static_cast<uint8_t>(i);
    table.insert(table.end(), processor.begin(), processor.end());
  }
  table.insert(table.end(), 8, 0);
  table[table.size() - 8] = 2;  // an I/O APIC
  table[4] = static_cast<uint8_t>(table.size());
  table[5] = static_cast<uint8_t>(table.size() >> 8);
  table[34] = static_cast<uint8_t>(processors + 2);
  Seal(table, 7, table.size());
  if (!sealed) table[7] ^= 1;
  return table;
}

MachineDescription Machine(uint16_t base_kb = 0) {
  MachineDescription machine;
  machine.memory[0x400] = Bytes(0x100, 0);
  machine.memory[0x400][0x13] = static_cast<uint8_t>(base_kb);
  machine.memory[0x400][0x14] = static_cast<uint8_t>(base_kb >> 8);
  return machine;
}

void AddAcpi(MachineDescription& machine, const Bytes& dsdt) {
  machine.memory[0xE0000] = Rsdp(kRsdt);
  machine.memory[kRsdt] = Rsdt({kFacp});
  machine.memory[kFacp] = Facp(kDsdt);
  machine.memory[kDsdt] = dsdt;
}

DeviceIdList Detect(MachineDescription machine) {
  ScopedFirmware firmware(std::move(machine));
  DeviceIdList devices{{"stale"}};
  DetectHalType(devices);
  return devices;
}

const DeviceIdList kAcpiMp = {{"*PNP0C08"}, {"ACPIAPIC_MP"}};
const DeviceIdList kAcpiUp = {{"*PNP0C08"}, {"ACPIAPIC_UP"}};
const DeviceIdList kAcpiPic = {{"*PNP0C08"}, {"ACPIPIC_UP"}};

TEST(HalChoice, FollowsTheDecisionTable) {
  const Bytes four = CompileDsdt(Processors(4));
  const Bytes none = CompileDsdt("Name (XYZW, 1)");

  MachineDescription acpi_only = Machine();
  AddAcpi(acpi_only, four);
  EXPECT_EQ(Detect(acpi_only), kAcpiMp);

  MachineDescription default_mp = Machine();
  default_mp.memory[0xF0000] = MpPointer(0);
  EXPECT_EQ(Detect(default_mp), DeviceIdList{{"MPS_MP"}});

  MachineDescription two_listed = Machine();
  two_listed.memory[0xF5550] = MpPointer(kPcmp);
  two_listed.memory[kPcmp] = MpTable(2);
  EXPECT_EQ(Detect(two_listed), DeviceIdList{{"MPS_MP"}});

  MachineDescription bad_table = Machine();
  bad_table.memory[0xF0000] = MpPointer(kPcmp);
  bad_table.memory[kPcmp] = MpTable(2, /*sealed=*/false);
  EXPECT_EQ(Detect(bad_table), DeviceIdList{{"MPS_UP"}});

  MachineDescription acpi_and_one = Machine();
  AddAcpi(acpi_and_one, none);
  acpi_and_one.memory[0xF0000] = MpPointer(kPcmp);
  acpi_and_one.memory[kPcmp] = MpTable(1);
  EXPECT_EQ(Detect(acpi_and_one), kAcpiUp);

  MachineDescription acpi_pic = Machine();
  AddAcpi(acpi_pic, none);
  EXPECT_EQ(Detect(acpi_pic), kAcpiPic);

  EXPECT_EQ(Detect(Machine()), DeviceIdList{{"E_ISA_UP"}});
}

TEST(HalChoice, UnreadableTablesChooseNothing) {
  MachineDescription machine = Machine();
  machine.memory_not_readable = true;
  EXPECT_TRUE(Detect(machine).empty());
}

TEST(HalChoice, SkipsDamagedTables) {
  const Bytes two = CompileDsdt(Processors(2));
  // The first RSDT entry is no FACP, the second one is.
  MachineDescription second_facp = Machine();
  AddAcpi(second_facp, two);
  second_facp.memory[kRsdt] = Rsdt({kDsdt, kFacp});
  EXPECT_EQ(Detect(second_facp), kAcpiMp);

  // Lengths beyond what the firmware holds, a bad checksum, a short header.
  for (const uint32_t length : {0xFFFFFFF0u, 0x10000u, 20u}) {
    MachineDescription machine = Machine();
    AddAcpi(machine, two);
    Put32(machine.memory[kDsdt], 4, length);
    Seal(machine.memory[kDsdt], 9, machine.memory[kDsdt].size());
    EXPECT_EQ(Detect(machine), DeviceIdList{{"E_ISA_UP"}}) << length;
  }
  MachineDescription bad_sum = Machine();
  AddAcpi(bad_sum, two);
  bad_sum.memory[kFacp][50] ^= 1;
  EXPECT_EQ(Detect(bad_sum), DeviceIdList{{"E_ISA_UP"}});

  MachineDescription huge_mp = Machine();
  Bytes pointer = MpPointer(0);
  pointer[8] = 0xFF;  // 4080 bytes claimed, 16 held
  Seal(pointer, 10, 16);
  huge_mp.memory[0xF0000] = pointer;
  EXPECT_EQ(Detect(huge_mp), DeviceIdList{{"E_ISA_UP"}});
}

TEST(HalChoice, RsdpChecksumCoversItsRevision) {
  const Bytes two = CompileDsdt(Processors(2));
  MachineDescription old_rsdp = Machine();
  AddAcpi(old_rsdp, two);
  old_rsdp.memory[0xE0000][30] = 0x55;  // outside the 20 bytes of revision 0
  EXPECT_EQ(Detect(old_rsdp), kAcpiMp);

  MachineDescription new_rsdp = Machine();
  AddAcpi(new_rsdp, two);
  new_rsdp.memory[0xE0000] = Rsdp(kRsdt, 2);
  EXPECT_EQ(Detect(new_rsdp), kAcpiMp);
  new_rsdp.memory[0xE0000][30] = 0x55;
  EXPECT_EQ(Detect(new_rsdp), DeviceIdList{{"E_ISA_UP"}});
}

TEST(HalChoice, BaseMemoryIsSearchedOnlyWhenReported) {
  const Bytes two = CompileDsdt(Processors(2));
  MachineDescription machine = Machine(639);
  AddAcpi(machine, two);
  machine.memory.erase(0xE0000);
  machine.memory[639 * 1024 + 0x20] = Rsdp(kRsdt);
  machine.memory[638 * 1024 + 0x40] = MpPointer(0);
  EXPECT_EQ(Detect(machine), kAcpiMp);
  machine.memory[0x400][0x13] = machine.memory[0x400][0x14] = 0;
  EXPECT_EQ(Detect(machine), DeviceIdList{{"E_ISA_UP"}});
}

TEST(HalChoice, CountsProcessorsWithLongPackages) {
  // 100 bytes of data give each Processor object a two-byte package length.
  const Bytes dsdt = CompileDsdt(Processors(3, 100));
  EXPECT_EQ(CountAcpiProcessors(dsdt), 3u);
  EXPECT_EQ(CountAcpiProcessors(CompileDsdt(Processors(3))), 3u);
  EXPECT_EQ(CountAcpiProcessors(CompileDsdt("Name (XYZW, 1)")), 1u);
  Bytes cut = dsdt;
  cut.resize(cut.size() - 60);  // the last object runs past the end
  EXPECT_EQ(CountAcpiProcessors(cut), 3u);
}

TEST(HalChoice, HostImageServesTheKernelsTables) {
  support::ScratchDir sysfs;
  std::filesystem::create_directories(sysfs / "firmware/acpi/tables");
  Bytes facp = AcpiTable("FACP", 276);
  Put32(facp, 40, 0xDEAD0000);  // the kernel's address, rewritten by the image
  Seal(facp, 9, facp.size());
  support::WriteFile(sysfs / "firmware/acpi/tables/FACP", facp);
  support::WriteFile(sysfs / "firmware/acpi/tables/DSDT", CompileDsdt(Processors(2)));
  auto previous = platform::InstallFirmware(platform::host::CreateHostFirmware(sysfs.path()));
  DeviceIdList devices;
  DetectHalType(devices);
  platform::InstallFirmware(std::move(previous));
  EXPECT_EQ(devices, kAcpiMp);

  support::ScratchDir empty;
  previous = platform::InstallFirmware(platform::host::CreateHostFirmware(empty.path()));
  DetectHalType(devices);
  platform::InstallFirmware(std::move(previous));
  EXPECT_EQ(devices, DeviceIdList{{"E_ISA_UP"}});
}

TEST(HalChoice, LongModeIsThePlatformsAnswer) {
  ScopedFirmware firmware;
  EXPECT_TRUE(CpuSupportsLongMode());
  firmware->long_mode = false;
  EXPECT_FALSE(CpuSupportsLongMode());
}

}  // namespace
}  // namespace ZazedadOzudedur
