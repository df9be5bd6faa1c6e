// A driver-injection script carried out by the launcher.
#include <fstream>

#include "platform/firmware.h"
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"
#include "support/hives/hives.h"
#include "support/windows_files.h"

namespace support {
namespace {

using InstallDrivers = SampleMachine;

TEST_F(InstallDrivers, ATargetThatNamesNoPartitionRefusesTheScript) {
  const Path disk = NewDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16, {}}});
  const CommandResult result = RunScript(
      "<install_drivers><targets><target strid='nowhere'/></targets>"
      "<options search_removable='true'/></install_drivers>",
      {"--disk", disk.string()});
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(result.err, testing::HasSubstr("nowhere"));
}

TEST_F(InstallDrivers, AScriptWithoutTargetsTreatsNothingAndFails) {
  const CommandResult result = RunScript("<install_drivers><targets/></install_drivers>");
  EXPECT_NE(result.status, 0);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Hive(const std::string& script) {
  const ScratchDir folder;
  MakeHive(folder / "hive", script);
  return ReadFile(folder / "hive");
}

// A cabinet made by gcab of one file, dated as `stamp` says (touch -d).
Bytes Cabinet(const std::string& name, const std::string& content, const std::string& stamp) {
  const ScratchDir folder;
  WriteFile(folder / name, TextBytes(content));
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
  const CommandResult result =
      RunCommand({"iasl", "-p", (folder / "dsdt").string(), (folder / "dsdt.asl").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return ReadFile(folder / "dsdt.aml");
}

// An ACPI 1.0 FACP; the firmware layer points it at the DSDT and makes its checksum.
Bytes Facp() {
  Bytes table(116);
  std::ranges::copy(TextBytes("FACP"), table.begin());
  table[4] = 116;
  table[8] = 1;
  std::ranges::copy(TextBytes("TEST  TESTTEST"), table.begin() + 10);
  return table;
}

// The first 64 bytes of a PCI function's configuration space.
Bytes PciConfig(uint16_t vendor, uint16_t device, uint8_t base_class, uint8_t sub_class) {
  Bytes config(64);
  StoreRecord<le16>(config, 0, vendor);
  StoreRecord<le16>(config, 2, device);
  config[0x0A] = sub_class;
  config[0x0B] = base_class;
  return config;
}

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

const std::string kSoftwareHive =
    "add Microsoft\ncd Microsoft\nadd Windows\nadd Windows NT\ncd Windows\nadd CurrentVersion\n"
    "cd CurrentVersion\nsetval 1\nDevicePath\nexpandstring:%SystemRoot%\\inf\n"
    "cd \\Microsoft\\Windows NT\nadd CurrentVersion\ncd CurrentVersion\nsetval 1\n"
    "CurrentVersion\nstring:5.1\n";

// A boot-critical driver package of one service and one file beside the INF.
std::string ServiceInf(const std::string& class_guid, const std::string& date,
                       const std::string& service, const std::string& models) {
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

const std::string kScsiClass = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
const std::string kHdcClass = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
const std::string kScsiModel = "\"SCSI controller\"=Inst,PCI\\VEN_1000&DEV_0030\r\n";

// The system's own HAL package, whose file lies only in a cabinet of the driver cache.
const std::string kHalInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Computer\r\n"
    "ClassGUID={4D36E966-E325-11CE-BFC1-08002BE10318}\r\nDriverVer=07/01/2001,5.1.2600.0\r\n"
    "[DestinationDirs]\r\nDefaultDestDir=11\r\n[Manufacturer]\r\n%Std%=Models\r\n"
    "[Models]\r\n%Pic%=PIC_UP_HAL,acpipic_up\r\n[PIC_UP_HAL]\r\nCopyFiles=Hal.Files\r\n"
    "[Hal.Files]\r\nhal.dll,halacpi.dll\r\n[SourceDisksNames]\r\n1=\"Windows CD\",,,\\i386\r\n"
    "[SourceDisksFiles]\r\nhalacpi.dll=1\r\n"
    "[Strings]\r\nStd=\"(Standard computers)\"\r\nPic=\"ACPI Uniprocessor PC\"\r\n";

// The package of the old network card.
const std::string kOldNetInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n"
    "ClassGUID={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n[Manufacturer]\r\nRealtek=Models\r\n"
    "[Models]\r\n\"RTL8139\"=RTL8139,PCI\\VEN_10EC&DEV_8139\r\n[RTL8139]\r\n"
    "[RTL8139.Services]\r\nAddService=rtl8139,2,Svc\r\n"
    "[Svc]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\n"
    "ServiceBinary=%12%\\rtl8139.sys\r\n";

// The present network card's package, found in the storage.
const std::string kNewNetInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n"
    "ClassGUID={4D36E972-E325-11CE-BFC1-08002BE10318}\r\nDriverVer=03/01/2005,8.0\r\n"
    "[Manufacturer]\r\nIntel=Models\r\n[Models]\r\n\"PRO/1000\"=E1000,PCI\\VEN_8086&DEV_100E\r\n"
    "[E1000]\r\nCopyFiles=@e1000.sys\r\n[DestinationDirs]\r\nDefaultDestDir=12\r\n";

std::string Base64(const std::string& text) { return OutputOf({"base64", "-w", "0"}, text); }

class InstallDriversRun : public SampleMachine {
 protected:
  InstallDriversRun() {
    UseArchiveDisk(
        VolumeType::kFat32, 64 * kMiB,
        {{"drivers/old/lsi.inf", Text(ServiceInf(kScsiClass, "01/01/2004", "lsi_old", kScsiModel))},
         {"drivers/old/lsi_old.sys", Text("old lsi")},
         {"drivers/new/lsi.inf", Text(ServiceInf(kScsiClass, "02/01/2005", "lsi_new", kScsiModel))},
         {"drivers/new/lsi_new.sys", Text("new lsi")},
         {"drivers/net/e1000.inf", Text(kNewNetInf)},
         {"drivers/net/e1000.sys", Text("intel card")}});
    WriteMachine();
  }

  // SCSI and network controllers beside a host bridge, on a uniprocessor ACPI machine.
  void WriteMachine() {
    const Path devices = sysfs_ / "bus/pci/devices";
    std::filesystem::create_directories(devices / "0000:00:00.0");
    std::filesystem::create_directories(devices / "0000:00:01.0");
    std::filesystem::create_directories(devices / "0000:00:02.0");
    WriteFile(devices / "0000:00:00.0/config", PciConfig(0x8086, 0x1237, 0x06, 0x00));
    WriteFile(devices / "0000:00:01.0/config", PciConfig(0x1000, 0x0030, 0x01, 0x00));
    WriteFile(devices / "0000:00:02.0/config", PciConfig(0x8086, 0x100E, 0x02, 0x00));
    const Path tables = sysfs_ / "firmware/acpi/tables";
    std::filesystem::create_directories(tables);
    WriteFile(tables / "FACP", Facp());
    WriteFile(tables / "DSDT", Dsdt());
  }

  // An XP on the NTFS partition of the second disk, as a restore left it.
  Path NewWindowsDisk() {
    const FileTree windows{{"ntldr", Text("loader")},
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
    const Path disk =
        NewDisk(128 * kMiB, {{{2048, 200'000, 0x07, true}, VolumeType::kNtfs, windows}});
    // Its boot sector, and the copy at the volume's end, name the loader.
    const Bytes mark = Text("NTLDR is missing");
    WriteFileRange(disk, 2048 * 512 + 0x180, mark);
    WriteFileRange(disk, (2048 + 200'000 - 1) * 512 + 0x180, mark);
    return disk;
  }

  CommandResult Run(const Path& disk, const std::string& script) {
    return RunCommand({"env", std::string(platform::kSysfsVariable) + "=" + sysfs_.path().string(),
                       PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_.string(), "--disk",
                       disk.string(), "run", NewFile(script).string()});
  }

  ScratchDir sysfs_;
};

// The forced package: the IDE channels' driver, carried in the script itself.
std::string ForcedDevice() {
  const std::string models =
      "\"Primary channel\"=Inst,primary_ide_channel\r\n"
      "\"Secondary channel\"=Inst,secondary_ide_channel\r\n";
  return "<drivers><device><folder file_name='drivers'><file file_name='fastide.inf'>" +
         Base64(ServiceInf(kHdcClass, "05/05/2005", "fastide", models)) +
         "</file><file file_name='fastide.sys'>" + Base64("fast ide") +
         "</file></folder></device></drivers>";
}

// The whole disk is the target, by its signature; the forced package and the storage with it.
std::string WholeDiskScript(const Path& disk) {
  char strid[40];
  std::snprintf(strid, sizeof strid, "\\local\\hd_sign(%08X)",
                static_cast<unsigned>(LoadRecord<le32>(ReadFileRange(disk, 440, 4), 0)));
  return "<install_drivers><targets><target strid='" + std::string(strid) + "'/></targets>" +
         ForcedDevice() +
         "<storage_list><storage_list_entry drv_dir_path='C:\\drivers'/></storage_list>"
         "</install_drivers>";
}

TEST_F(InstallDriversRun, ARestoredXpGetsItsBootDriversAndItsNetworkCardIsScheduled) {
  const Path disk = NewWindowsDisk();
  const CommandResult result = Run(disk, WholeDiskScript(disk));
  ASSERT_TRUE(Succeeded(result)) << result.out;
  // The one device without a driver anywhere was asked about, and skipped.
  EXPECT_THAT(result.err, testing::HasSubstr("'*PNP0C08'"));

  const ScratchDir out;
  const PartitionEntry partition = DataPartitions(disk).front();
  ExtractPartition(disk, partition, out / "volume");
  EXPECT_TRUE(VolumeIsClean(out / "volume", VolumeType::kNtfs));
  const FileTree files = ExtractTree(out / "volume", VolumeType::kNtfs);
  const auto content = [&](const std::string& name) {
    const auto file = files.find(name);
    return file == files.end() ? std::string("<missing>")
                               : std::string(file->second.begin(), file->second.end());
  };
  // The newer of the rival packages, the forced one, and the HAL out of the cabinet.
  EXPECT_EQ(content("WINDOWS/system32/drivers/lsi_new.sys"), "new lsi");
  EXPECT_EQ(content("WINDOWS/system32/drivers/lsi_old.sys"), "<missing>");
  EXPECT_EQ(content("WINDOWS/system32/drivers/fastide.sys"), "fast ide");
  EXPECT_EQ(content("WINDOWS/system32/hal.dll"), "acpi hal");
  // The network card's package waits under Temp for the first start.
  std::string scheduled;
  for (const auto& [name, data] : files) {
    if (name.starts_with("WINDOWS/Temp/") && name.ends_with("/e1000.sys")) scheduled = name;
  }
  ASSERT_FALSE(scheduled.empty());
  EXPECT_EQ(content(scheduled), "intel card");
  const std::string folder = scheduled.substr(13, scheduled.size() - 13 - 10);

  WriteFile(out / "system", files.at("WINDOWS/system32/config/system"));
  WriteFile(out / "software", files.at("WINDOWS/system32/config/software"));
  const auto values = [&](const std::string& key) {
    return QueryHive(out / "system", "cd \\ControlSet001\\" + key + "\nlsval");
  };
  EXPECT_EQ(
      OutputOf({"hivexget", out / "system", "\\ControlSet001\\Services\\lsi_new", "ImagePath"}),
      "System32\\drivers\\lsi_new.sys\n");
  EXPECT_EQ(values("Services\\lsi_new"),
            "\"Type\"=dword:00000001\n\"Start\"=dword:00000000\n\"ErrorControl\"=dword:00000001\n"
            "\"ImagePath\"=str(2):\"System32\\\\drivers\\\\lsi_new.sys\"\n");
  EXPECT_EQ(values("Control\\CriticalDeviceDatabase\\pci#ven_1000&dev_0030"),
            "\"ClassGUID\"=\"" + kScsiClass + "\"\n\"Service\"=\"lsi_new\"\n");
  EXPECT_THAT(values("Control\\CriticalDeviceDatabase\\primary_ide_channel"),
              testing::HasSubstr("\"Service\"=\"fastide\""));
  // The old card is switched off and forgotten, and every adapter asks DHCP for its address.
  EXPECT_THAT(values("Services\\rtl8139"), testing::HasSubstr("\"Start\"=dword:00000004"));
  EXPECT_THAT(QueryHive(out / "system", "cd \\ControlSet001\\Enum\\PCI\nls"),
              testing::Not(testing::HasSubstr("VEN_10EC")));
  EXPECT_THAT(values("Services\\Tcpip\\Parameters\\Interfaces\\"
                     "{11111111-2222-3333-4444-555555555555}"),
              testing::HasSubstr("\"EnableDHCP\"=dword:00000001"));
  // An expandable text, as Plug and Play reads it.
  EXPECT_THAT(
      QueryHive(out / "software", "cd \\Microsoft\\Windows\\CurrentVersion\nlsval"),
      testing::HasSubstr("\"DevicePath\"=str(2):\"%SystemRoot%\\\\inf;%SystemRoot%\\\\Temp\\\\" +
                         folder + "\"\n"));
}

// A system that wakes up from hibernation goes on from its memory, over whatever was written.
TEST_F(InstallDriversRun, AHibernatedWindowsFailsTheRunAndStaysAsItWas) {
  const Path disk = NewWindowsDisk();
  // Copied in by ntfscp: a folder copy would leave the hibernation file behind.
  Bytes hibernation = Text("hibr");
  hibernation.resize(4096);
  const ScratchDir scratch;
  const PartitionEntry partition = DataPartitions(disk).front();
  ExtractPartition(disk, partition, scratch / "volume");
  AddFiles(scratch / "volume", VolumeType::kNtfs, {{"hiberfil.sys", hibernation}});
  ReplacePartition(disk, partition, scratch / "volume");

  const uint64_t before = FileChecksum(disk);
  const CommandResult result = Run(disk, WholeDiskScript(disk));
  EXPECT_THAT(result.status, 1);
  // The system was found: its drivers could not be written.
  EXPECT_THAT(result.err, testing::HasSubstr("(0x1D019D)"));
  EXPECT_EQ(FileChecksum(disk), before);
}

}  // namespace
}  // namespace support
