/*
 * Makes the inputs of a driver-injection test as byte arrays, INF texts and small folder trees.
 * Hives, cabinets and the DSDT come from real tools working in scratch folders that vanish once
 * the result is read, while the FACP and PCI headers are filled in by hand. RestoredXpTree puts
 * the system together, and WriteDriverMachine describes the hardware it will meet. The two are
 * tied by identifiers repeated in the hives, the INF files and the PCI headers, so a change to one
 * of them must be made in the others as well.
 */
#include "support/hives/windows_skeleton.h"

#include <filesystem>

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/hives/hives.h"
#include "support/windows_files.h"

namespace support {

Bytes Hive(const std::string& script) {
  // The folder has to live until ReadFile has returned, because its destructor removes the hive.
  const ScratchDir folder;
  MakeHive(folder / "hive", script);
  return ReadFile(folder / "hive");
}

// A cabinet made by gcab of one file, dated as `stamp` says (touch -d).
Bytes Cabinet(const std::string& name, const std::string& content, const std::string& stamp) {
  const ScratchDir folder;
  WriteFile(folder / name, TextBytes(content));
  // gcab records the file's modification time in the cabinet, so the date must be set before it
  // runs. This is how the stamp reaches the entry.
  OutputOf({"touch", "-d", stamp, (folder / name).string()});
  OutputOf({"gcab", "-c", "-n", (folder / "out.cab").string(), (folder / name).string()});
  return ReadFile(folder / "out.cab");
}

// A DSDT compiled by iasl with one processor under \_PR_: a uniprocessor ACPI machine.
Bytes Dsdt() {
  const ScratchDir folder;
  WriteFile(folder / "dsdt.asl",
            TextBytes("DefinitionBlock (\"\", \"DSDT\", 1, \"TEST\", \"TEST\", 1)\n{\n"
                      "Scope (\\_PR) { Processor (CPU0, 0, 0x410, 6) {} }\n}\n"));
  // iasl takes the output name from -p without its extension and adds .aml, the name that is read
  // below. A failed compilation is reported with the compiler's own messages.
  const CommandResult result =
      RunCommand({"iasl", "-p", (folder / "dsdt").string(), (folder / "dsdt.asl").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return ReadFile(folder / "dsdt.aml");
}

// An ACPI 1.0 FACP; the firmware layer points it at the DSDT and makes its checksum.
Bytes Facp() {
  // The table is zero-filled, so only the fields that matter are set. The length of 116 fits in
  // the lowest byte of its 32-bit field, which is why one assignment is enough.
  Bytes table(116);
  std::ranges::copy(TextBytes("FACP"), table.begin());
  table[4] = 116;
  table[8] = 1;
  // Byte 9, the checksum, is left at zero. The 14 characters fill two adjoining fields: six for
  // the OEM ID, padded with spaces, and eight for the table ID. Dropping a space would shift the
  // second.
  std::ranges::copy(TextBytes("TEST  TESTTEST"), table.begin() + 10);
  return table;
}

// The first 64 bytes of a PCI function's configuration space.
Bytes PciConfig(uint16_t vendor, uint16_t device, uint8_t base_class, uint8_t sub_class) {
  Bytes config(64);
  // Configuration space is little-endian, so vendor 0x8086 is stored as 86 80. The sub-class comes
  // before the base class, the reverse of the parameter order.
  StoreRecord<le16>(config, 0, vendor);
  StoreRecord<le16>(config, 2, device);
  config[0x0A] = sub_class;
  config[0x0B] = base_class;
  return config;
}

// A boot-critical driver package of one service and one file beside the INF.
std::string ServiceInf(const std::string& class_guid, const std::string& date,
                       const std::string& service, const std::string& models) {
  // The text of `models` goes in unchanged. Each of its lines must name the section Inst and end
  // with a line break, as kScsiModel does, or [Inst] would not begin a line of its own. The
  // service name also serves as the file name: "abc" copies abc.sys to directory 12, the drivers
  // folder, and starts it from there. StartType 0 has the boot loader load it, and flag 2 makes it
  // the function driver of the device.
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClassGUID=" + class_guid +
         "\r\nDriverVer=" + date +
         ",1.0\r\n"
         "[DestinationDirs]\r\nDefaultDestDir=12\r\n"
         "[Manufacturer]\r\n%Maker%=Models\r\n[Models]\r\n" +
         models + "[Inst]\r\nCopyFiles=@" + service +
         ".sys\r\n[Inst.Services]\r\nAddService=" + service +
         ",0x00000002,Svc\r\n"
         "[Svc]\r\nServiceType=1\r\nStartType=0\r\nErrorControl=1\r\nServiceBinary=%12%\\" +
         service + ".sys\r\n[Strings]\r\nMaker=\"Maker\"\r\n";
}

// The system's own HAL package, whose file lies only in a cabinet of the driver cache.

// The package of the old network card.

// The present network card's package, found in the storage.

const std::string kSystemHive =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\n"
    "cd \\\nadd ControlSet001\ncd ControlSet001\nadd Services\nadd Control\nadd Enum\n"
    "cd \\ControlSet001\\Control\nadd CriticalDeviceDatabase\nadd Class\nadd Session Manager\n"
    "cd Session Manager\nadd SFC\ncd SFC\nsetval 1\nProgramFilesDir\nstring:C:\\Program Files\n"
    // The network card of the machine that the system came from, with a fixed address.
    "cd \\ControlSet001\\Control\\Class\nadd {4D36E972-E325-11CE-BFC1-08002BE10318}\n"
    "cd {4D36E972-E325-11CE-BFC1-08002BE10318}\nadd 0000\ncd 0000\nsetval 4\n"
    "NetCfgInstanceId\nstring:{11111111-2222-3333-4444-555555555555}\n"
    "MatchingDeviceId\nstring:pci\\ven_10ec&dev_8139\nInfPath\nstring:oldnet.inf\n"
    "InfSection\nstring:RTL8139\n"
    "cd \\ControlSet001\\Enum\nadd PCI\ncd PCI\nadd VEN_10EC&DEV_8139\ncd VEN_10EC&DEV_8139\n"
    "add 3&61aaa01&0&18\n"
    "cd \\ControlSet001\\Services\nadd rtl8139\ncd rtl8139\nsetval 1\nStart\ndword:3\n"
    "cd \\ControlSet001\\Services\nadd Tcpip\ncd Tcpip\nadd Parameters\ncd Parameters\n"
    "add Adapters\nadd Interfaces\ncd Adapters\nadd {11111111-2222-3333-4444-555555555555}\n"
    "cd \\ControlSet001\\Services\\Tcpip\\Parameters\\Interfaces\n"
    "add {11111111-2222-3333-4444-555555555555}\ncd {11111111-2222-3333-4444-555555555555}\n"
    "setval 2\nEnableDHCP\ndword:0\nIPAddress\nstring:192.168.1.5\n";
// DevicePath is an expandable string, so a reader has to replace %SystemRoot% itself before it can
// find the inf folder.
const std::string kSoftwareHive =
    "add Microsoft\ncd Microsoft\nadd Windows\nadd Windows NT\ncd Windows\nadd CurrentVersion\n"
    "cd CurrentVersion\nsetval 1\nDevicePath\nexpandstring:%SystemRoot%\\inf\n"
    "cd \\Microsoft\\Windows NT\nadd CurrentVersion\ncd CurrentVersion\nsetval 1\n"
    "CurrentVersion\nstring:5.1\n";
// In [Hal.Files] the installed name comes first and the source name second: halacpi.dll is taken
// from the source and becomes hal.dll in directory 11, system32. The source name must stay the
// same as the one that RestoredXpTree packs into driver.cab.
const std::string kHalInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Computer\r\n"
    "ClassGUID={4D36E966-E325-11CE-BFC1-08002BE10318}\r\nDriverVer=07/01/2001,5.1.2600.0\r\n"
    "[DestinationDirs]\r\nDefaultDestDir=11\r\n[Manufacturer]\r\n%Std%=Models\r\n"
    "[Models]\r\n%Pic%=PIC_UP_HAL,acpipic_up\r\n[PIC_UP_HAL]\r\nCopyFiles=Hal.Files\r\n"
    "[Hal.Files]\r\nhal.dll,halacpi.dll\r\n[SourceDisksNames]\r\n1=\"Windows CD\",,,\\i386\r\n"
    "[SourceDisksFiles]\r\nhalacpi.dll=1\r\n"
    "[Strings]\r\nStd=\"(Standard computers)\"\r\nPic=\"ACPI Uniprocessor PC\"\r\n";
// The hardware ID, the section RTL8139 and the service rtl8139 are the ones that kSystemHive
// records for the old card, and the hive's InfPath is the name under which RestoredXpTree stores
// this text. The ID differs there only in letter case. StartType 3 means started on demand, as in
// the hive.
const std::string kOldNetInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n"
    "ClassGUID={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n[Manufacturer]\r\nRealtek=Models\r\n"
    "[Models]\r\n\"RTL8139\"=RTL8139,PCI\\VEN_10EC&DEV_8139\r\n[RTL8139]\r\n"
    "[RTL8139.Services]\r\nAddService=rtl8139,2,Svc\r\n"
    "[Svc]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\n"
    "ServiceBinary=%12%\\rtl8139.sys\r\n";
// The hardware ID matches the network controller that WriteDriverMachine puts at 0000:00:02.0. The
// package copies a file but has no Services section.
const std::string kNewNetInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n"
    "ClassGUID={4D36E972-E325-11CE-BFC1-08002BE10318}\r\nDriverVer=03/01/2005,8.0\r\n"
    "[Manufacturer]\r\nIntel=Models\r\n[Models]\r\n\"PRO/1000\"=E1000,PCI\\VEN_8086&DEV_100E\r\n"
    "[E1000]\r\nCopyFiles=@e1000.sys\r\n[DestinationDirs]\r\nDefaultDestDir=12\r\n";

// Each call runs the tools anew. The INF and hive texts are built during static initialization, so
// a static initializer in another source file must not call this: it could find them still empty.
FileTree RestoredXpTree() {
  return {{"ntldr", Text("loader")},
          {"boot.ini", Text(BootIniFor(1, "WINDOWS", "Restored XP"))},
          {"WINDOWS/system32/ntoskrnl.exe", MakeKernel(5, 1)},
          {"WINDOWS/system32/ntdll.dll", MakePeHeader(0x14C)},
          {"WINDOWS/system32/config/system", Hive(kSystemHive)},
          {"WINDOWS/system32/config/software", Hive(kSoftwareHive)},
          {"WINDOWS/system32/drivers/null.sys", Text("null")},
          {"WINDOWS/inf/hal.inf", Text(kHalInf)},
          {"WINDOWS/inf/oldnet.inf", Text(kOldNetInf)},
          {"WINDOWS/Driver Cache/i386/driver.cab",
           Cabinet("halacpi.dll", "acpi hal", "2004-08-04 12:00")}};
}

void WriteDriverMachine(const Path& sysfs) {
  // Folder names are PCI addresses, in the form domain:bus:device.function. The old network card
  // has no folder here, so its settings in the hive belong to absent hardware.
  const Path devices = sysfs / "bus/pci/devices";
  std::filesystem::create_directories(devices / "0000:00:00.0");
  std::filesystem::create_directories(devices / "0000:00:01.0");
  std::filesystem::create_directories(devices / "0000:00:02.0");
  WriteFile(devices / "0000:00:00.0/config", PciConfig(0x8086, 0x1237, 0x06, 0x00));
  // Class 01, sub-class 00 is a SCSI controller, and the IDs are those of kScsiModel.
  WriteFile(devices / "0000:00:01.0/config", PciConfig(0x1000, 0x0030, 0x01, 0x00));
  WriteFile(devices / "0000:00:02.0/config", PciConfig(0x8086, 0x100E, 0x02, 0x00));
  const Path tables = sysfs / "firmware/acpi/tables";
  std::filesystem::create_directories(tables);
  WriteFile(tables / "FACP", Facp());
  WriteFile(tables / "DSDT", Dsdt());
}

}  // namespace support
