// A driver-injection script carried out by the launcher.
#include <fstream>

#include "platform/firmware.h"
#include "runtime/base/byte_reader.h"
#include "sample_machine.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/sweep_stride.h"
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

// A script that cannot be carried out says what in it is wrong, and with what, also with -v.
TEST_F(InstallDrivers, AFailingScriptSaysWhatIsWrongAndWithWhat) {
  const struct {
    const char* script;
    const char* line;
  } kCases[] = {
      {"<install_drivers/>", "Сценарий install_drivers не называет, куда ставить драйверы"},
      {"<install_drivers><targets/></install_drivers>",
       "Не указаны разделы для установки драйверов"},
      {"<install_drivers><targets><target/></targets></install_drivers>",
       "атрибута strid элемента <target>: \"\"; допустим адрес"},
      {"<install_drivers><targets/><drivers><device><folder file_name='..'/></device></drivers>"
       "</install_drivers>",
       "атрибута file_name элемента <folder>: \"..\"; допустимо имя"},
      {"<install_drivers><targets/><drivers><device><folder file_name='d'>"
       "<file file_name='../../x.inf'>QUJD</file></folder></device></drivers></install_drivers>",
       "атрибута file_name элемента <file>: \"../../x.inf\"; допустимо имя"},
      {"<install_drivers><targets/><storage_list><storage_list_entry drv_dir_path=''/>"
       "</storage_list></install_drivers>",
       "атрибута drv_dir_path элемента <storage_list_entry>: \"\"; допустим путь"},
  };
  for (const auto& [script, line] : kCases) {
    const CommandResult result = RunScript(script, {"-v"});
    EXPECT_EQ(result.status, 1) << script;
    EXPECT_THAT(result.err, testing::HasSubstr(line)) << result.err;
  }
}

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

  void WriteMachine() { WriteDriverMachine(sysfs_.path()); }

  // An XP on the NTFS partition of the second disk, as a restore left it.
  Path NewWindowsDisk() {
    const FileTree windows = RestoredXpTree();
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

// It counts in percent of the whole, not in sectors: the bar shows that share, and no rate.
TEST_F(InstallDriversRun, TheBarShowsTheShareDone) {
  const Path disk = NewWindowsDisk();
  // `script` gives the program a terminal, and copies what it shows to standard output.
  const std::string line = "env " + std::string(platform::kSysfsVariable) + "=" +
                           sysfs_.path().string() + " " PROGRAM_FOLDER "/stelvarin-script --disk " +
                           archives_.string() + " --disk " + disk.string() + " run " +
                           NewFile(WholeDiskScript(disk)).string();
  const CommandResult shown = RunCommand({"script", "-qefc", line, "/dev/null"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_THAT(shown.out, testing::ContainsRegex("\r\\[#{10}\\] 100%"));
  EXPECT_THAT(shown.out, testing::Not(testing::HasSubstr("Мб/с")));
  EXPECT_TRUE(shown.out.ends_with("\r\x1B[K")) << shown.out;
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

// The network card's INF names two more files whose names would lead out of the driver's folder on
// the target, where a Linux volume holds them as they are: each is said by its path, skipped and
// listed, the rest of the driver is scheduled, and the run ends with 1.
TEST_F(InstallDriversRun, AFileWhoseNameWouldLeaveTheDriversFolderIsSkippedAndListed) {
  std::string inf = kNewNetInf;
  const std::string single = "CopyFiles=@e1000.sys";
  inf.replace(inf.find(single), single.size(),
              "CopyFiles=Card.Copy\r\n[Card.Copy]\r\ne1000.sys\r\na\\b.sys\r\n..\\c.sys");
  UseArchiveDisk(
      VolumeType::kExt2, 64 * kMiB,
      {{"drivers/new/lsi.inf", Text(ServiceInf(kScsiClass, "02/01/2005", "lsi_new", kScsiModel))},
       {"drivers/new/lsi_new.sys", Text("new lsi")},
       {"drivers/net/e1000.inf", Text(inf)},
       {"drivers/net/e1000.sys", Text("intel card")},
       {"drivers/net/a\\b.sys", Text("odd")},
       {"drivers/net/..\\c.sys", Text("odder")}});
  const Path disk = NewWindowsDisk();
  // The Linux volume comes after the Windows one.
  std::string script = WholeDiskScript(disk);
  script.replace(script.find("C:\\drivers"), 1, "D");
  const CommandResult result = Run(disk, script);
  EXPECT_EQ(result.status, 1) << result.err;
  const size_t list = result.err.find("Пропущены:");
  ASSERT_NE(list, std::string::npos) << result.err;
  for (const std::string name : {"a\\b.sys", "..\\c.sys"}) {
    const std::string said =
        "Не удалось скопировать файл или папку: 'D:\\drivers\\net\\" + name + "'.";
    EXPECT_THAT(result.err.substr(0, list), testing::HasSubstr(said + "\n"));
    EXPECT_THAT(result.err.substr(list), testing::HasSubstr("\n  " + said));
  }
  EXPECT_THAT(result.err, testing::HasSubstr("пропущено файлов и папок: 2."));

  const ScratchDir out;
  ExtractPartition(disk, DataPartitions(disk).front(), out / "volume");
  std::vector<std::string> scheduled;
  for (const auto& [name, data] : ExtractTree(out / "volume", VolumeType::kNtfs)) {
    EXPECT_FALSE(name.ends_with("b.sys") || name.ends_with("c.sys")) << name;
    if (name.starts_with("WINDOWS/Temp/")) scheduled.push_back(name.substr(name.rfind('/') + 1));
  }
  EXPECT_THAT(scheduled, testing::UnorderedElementsAre("e1000.inf", "e1000.sys"));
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

enum class Cut {
  kFail,  // the n-th write fails, and so does every later write to its bytes
  kKill,  // the program ends right after the n-th write, as at a power cut
  kSync,  // every write is made, and every sync fails
};

class InstallDriversCut : public InstallDriversRun, public testing::WithParamInterface<Cut> {};

// A run that could not write the Windows disk fails, never as a success; a run cut short fails
// too. Wherever the volume stayed sound, each hive on it still reads as a whole, to hivexml and to
// this program, which finds the system again and, after a failed write, treats it as before.
TEST_P(InstallDriversCut, TheRunFailsAndLeavesReadableHives) {
  const Path disk = NewWindowsDisk();
  const Path script = NewFile(WholeDiskScript(disk));
  const Bytes pristine = ReadFile(disk);
  const auto run = [&](ScopedEnvironment::Variables variables, bool anew = true) {
    if (anew) WriteFile(disk, pristine);
    variables.emplace_back(platform::kSysfsVariable, sysfs_.path().string());
    return LaunchWatched({"--disk", disk, "run", script}, disk, variables);
  };
  const WatchedRun whole = run({});
  ASSERT_TRUE(Succeeded(whole.result)) << whole.result.err;
  ASSERT_GT(whole.writes, 4u);
  const PartitionEntry partition = DataPartitions(disk).front();
  const bool sweeps = GetParam() != Cut::kSync;
  uint64_t sound = 0;
  for (uint64_t at = 1; at <= (sweeps ? whole.writes : 1); at += SweepStride(5)) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(whole.writes));
    const std::string count = std::to_string(at);
    const WatchedRun cut =
        GetParam() == Cut::kFail
            ? run({{"STELVARIN_FAIL_WRITE", count}, {"STELVARIN_FAIL_AGAIN", "1"}})
        : GetParam() == Cut::kKill ? run({{"STELVARIN_CUT_AFTER", count}})
                                   : run({{"STELVARIN_FAIL_SYNC", "1"}});
    // A run may write a little less than another.
    if (sweeps && cut.writes < at) continue;
    EXPECT_NE(cut.result.status, 0) << cut.result.err;
    const ScratchDir out;
    ExtractPartition(disk, partition, out / "volume");
    // A cut may leave clusters taken that nothing uses, which the system's checker frees.
    if (!VolumeIsClean(out / "volume", VolumeType::kNtfs)) {
      ASSERT_TRUE(NtfsIsSoundAfterCut(out / "volume"));
      EXPECT_TRUE(Succeeded(run({}, false).result));
      continue;
    }
    ++sound;
    const FileTree files = ExtractTree(out / "volume", VolumeType::kNtfs);
    for (const std::string name : {"system", "software"}) {
      const auto hive = files.find("WINDOWS/system32/config/" + name);
      ASSERT_NE(hive, files.end()) << name;
      WriteFile(out / name, hive->second);
      EXPECT_TRUE(CommandSucceeds({"hivexml", out / name})) << name;
    }
    // Also after a power cut in the midst of renaming a driver's new copy into place.
    const WatchedRun again = run({}, false);
    EXPECT_TRUE(Succeeded(again.result)) << again.result.err;
    ExtractPartition(disk, partition, out / "again");
    EXPECT_TRUE(VolumeIsClean(out / "again", VolumeType::kNtfs));
  }
  EXPECT_GT(sound, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, InstallDriversCut,
                         testing::Values(Cut::kFail, Cut::kKill, Cut::kSync));

}  // namespace
}  // namespace support
