#include "installed/drivers/inf_processor.h"

#include <gtest/gtest.h>

#include "installed/drivers/inf.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/pci_ids.h"
#include "installed/registry/windows_registry.h"
#include "platform/memory/memory_firmware.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "user_folder.h"

namespace ZazedadOzudedur {
int CompareDriverVer(const Inf& a, const Inf& b);

namespace {

using support::Hive;
using support::Text;

const std::string kSystem =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
    "cd ControlSet001\nadd Services\nadd Control\ncd Control\nadd CriticalDeviceDatabase\n"
    "add Session Manager\ncd Session Manager\nadd SFC\ncd SFC\nsetval 1\nProgramFilesDir\n"
    "string:C:\\Program Files";
const std::string kSoftware =
    "add Microsoft\ncd Microsoft\nadd Windows NT\ncd Windows NT\nadd CurrentVersion\n"
    "cd CurrentVersion\nsetval 1\nCurrentVersion\nstring:5.1";

std::string Inf(const std::string& service, const std::string& date,
                const std::string& extra = "") {
  return "[Version]\nSignature=\"$Windows NT$\"\nClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}\n"
         "DriverVer=" +
         date +
         ",1.0\n"
         "[DestinationDirs]\nDefaultDestDir=12\n"
         "[Manufacturer]\n%Maker%=Models,NTx86\n"
         "[Models.NTx86]\n%Desc%=Inst,PCI\\VEN_1000&DEV_0030\n"
         "[Inst.NT]\nCopyFiles=@" +
         service +
         ".sys\n"
         "[Inst.NT.Services]\nAddService=" +
         service +
         ",0x00000002,Svc\n"
         "[Svc]\nServiceType=1\nStartType=0\nErrorControl=1\nServiceBinary=%12%\\" +
         service + ".sys\n[Strings]\nMaker=Maker\nDesc=SCSI controller\n" + extra;
}

class Listener final : public OperationsProgress {
 public:
  void OnInfFile(std::u16string_view) override { ++inf_files; }
  void OnStep(std::u16string_view) override {}
  void OnProgress(uint32_t done, uint32_t) override { progress.push_back(done); }
  void OnDeviceStart(const DeviceIds&, std::u16string_view, std::u16string_view model) override {
    models.emplace_back(model);
  }
  void OnDeviceDone(const DeviceIds&, uint32_t result) override { results.push_back(result); }
  int inf_files = 0;
  std::vector<uint32_t> progress;
  std::vector<std::u16string> models;
  std::vector<uint32_t> results;
};

class Recursive final : public LocationInfo {
 public:
  bool IsForcing() override { return false; }
  bool IsRecursive() override { return true; }
};

TEST(InfEngine, InstallsTheNewestDriverIntoTheTarget) {
  platform::memory::ScopedFirmware firmware;
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                    // No Software hive: the version reads as 0.0, and nothing is lost.
                    {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
                    {"WINDOWS/INF/NONE.TXT", {}},
                    {"DRIVERS/OLD/OLD.INF", Text(Inf("olddrv", "01/01/2004"))},
                    {"DRIVERS/OLD/OLDDRV.SYS", Text("old")},
                    {"DRIVERS/NEW/NEW.INF", Text(Inf("newdrv", "02/01/2005"))},
                    {"DRIVERS/NEW/NEWDRV.SYS", Text("new")},
                    {"DRIVERS/BAD.INF", Text("[Broken\n")},
                    {"DRIVERS/LAYOUT.INF", Text("[Version]\n")}});
  DeviceIds device;
  MakePciHardwareIds(device, 0x1000, 0x0030, 0x0100, 0, 0);
  Recursive recursive;
  Listener listener;
  const auto engine = CreateInfProcessor(InfPlatform::kX86);
  EXPECT_TRUE(
      engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"DRIVERS")), &recursive));
  EXPECT_TRUE(engine->AddProgressListener(&listener));
  EXPECT_FALSE(engine->AddProgressListener(&listener));
  EXPECT_EQ(engine->Execute({device}, volume.root.get(), u"WINDOWS", false, nullptr), kInfSuccess);
  EXPECT_EQ(listener.inf_files, 3);
  EXPECT_EQ(listener.models, std::vector<std::u16string>{u"SCSI controller"});
  EXPECT_EQ(listener.results, std::vector<uint32_t>{kInfSuccess});
  EXPECT_EQ(listener.progress.back(), 100u);

  volume.root.reset();
  volume.disk.reset();
  support::ScratchDir out;
  support::OutputOf({"mcopy", "-n", "-i", volume.image.string(), "::WINDOWS/SYSTEM32/CONFIG/SYSTEM",
                     (out / "system").string()});
  EXPECT_EQ(support::QueryHive(out / "system", "cd \\ControlSet001\\Services\\newdrv\nlsval"),
            "\"Type\"=dword:00000001\n\"Start\"=dword:00000000\n\"ErrorControl\"=dword:00000001\n"
            "\"ImagePath\"=str(2):\"System32\\\\drivers\\\\newdrv.sys\"\n");
  EXPECT_EQ(support::QueryHive(out / "system",
                               "cd \\ControlSet001\\Control\\CriticalDeviceDatabase\\"
                               "pci#ven_1000&dev_0030\nlsval"),
            "\"ClassGUID\"=\"{4D36E97B-E325-11CE-BFC1-08002BE10318}\"\n\"Service\"=\"newdrv\"\n");
  EXPECT_EQ(support::OutputOf(
                {"mtype", "-i", volume.image.string(), "::WINDOWS/SYSTEM32/DRIVERS/NEWDRV.SYS"}),
            "new");
  EXPECT_TRUE(support::VolumeIsClean(volume.image, volume.type));
}

TEST(InfEngine, RefusesBadRunsBeforeWriting) {
  platform::memory::ScopedFirmware firmware;
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)}, {"EMPTY/X.TXT", {}}});
  const auto engine = CreateInfProcessor(InfPlatform::kX86);
  EXPECT_EQ(engine->Execute({}, volume.root.get(), u"WINDOWS", false, nullptr), kInfBadArguments);
  EXPECT_EQ(engine->Execute({{}}, volume.root.get(), u"WINDOWS", false, nullptr), kInfBadArguments);
  EXPECT_EQ(engine->Execute({{"A"}}, volume.root.get(), u"WINNT", false, nullptr),
            kInfBadArguments);
  EXPECT_EQ(engine->Execute({{"A"}}, volume.root.get(), u"WINDOWS", false, nullptr), kInfNoDriver);
  EXPECT_EQ(engine->Execute({{"A"}}, volume.root.get(), u"WINDOWS", true, nullptr), kInfNoLocation);
  EXPECT_TRUE(engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"EMPTY")), nullptr));
  EXPECT_EQ(engine->Execute({{"A"}}, volume.root.get(), u"WINDOWS", false, nullptr), kInfNoInfFile);
}

class Forcing final : public LocationInfo {
 public:
  bool IsForcing() override { return true; }
  bool IsRecursive() override { return false; }
};

// Removes itself at its first progress report.
class Leaver final : public OperationsProgress {
 public:
  explicit Leaver(InfProcessor& engine) : engine_(engine) {}
  void OnInfFile(std::u16string_view) override {}
  void OnStep(std::u16string_view) override {}
  void OnProgress(uint32_t, uint32_t) override {
    ++calls;
    engine_.RemoveProgressListener(this);
  }
  void OnDeviceStart(const DeviceIds&, std::u16string_view, std::u16string_view) override {}
  void OnDeviceDone(const DeviceIds&, uint32_t) override {}
  int calls = 0;

 private:
  InfProcessor& engine_;
};

// Versioned install sections for target 5.1, and an older driver in a forced location that wins
// over a newer one.
TEST(InfEngine, VersionedSectionsAndForcedLocations) {
  platform::memory::ScopedFirmware firmware;
  const std::string versioned =
      "[Inst.NT.5]\nCopyFiles=@wrong.sys\n[Inst.NT.5.2]\nCopyFiles=@wrong.sys\n"
      "[Inst.NT.5.0]\nCopyFiles=@wrong.sys\n[Inst.NT.5.1]\nCopyFiles=@forced.sys\n"
      "[Inst.NT.5.1.Services]\nAddService=forced,2,Svc\n";
  std::string forced_inf = Inf("forced", "01/01/2001", versioned);
  forced_inf.replace(forced_inf.find("[Inst.NT]"), 9, "[Unused]");
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                    {"WINDOWS/SYSTEM32/CONFIG/SOFTWARE", Hive(kSoftware)},
                    {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
                    {"FORCED/F.INF", Text(forced_inf)},
                    {"FORCED/FORCED.SYS", Text("forced")},
                    {"NEWER/N.INF", Text(Inf("newer", "01/01/2009"))},
                    {"NEWER/NEWER.SYS", Text("newer")}});
  const auto engine = CreateInfProcessor(InfPlatform::kX86);
  Forcing forcing;
  Listener listener;
  Leaver leaver(*engine);
  engine->AddProgressListener(&leaver);
  engine->AddProgressListener(&listener);
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"NEWER")), nullptr);
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"FORCED")), &forcing);
  EXPECT_TRUE(
      engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"FORCED")), nullptr));
  EXPECT_EQ(
      engine->Execute({{"PCI\\VEN_1000&DEV_0030"}}, volume.root.get(), u"WINDOWS", false, nullptr),
      kInfSuccess);
  EXPECT_EQ(leaver.calls, 1);
  EXPECT_GT(listener.progress.size(), 2u);
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  EXPECT_TRUE(registry->OpenServices()->OpenKey(u"forced"));
  EXPECT_FALSE(registry->OpenServices()->OpenKey(u"newer"));
  EXPECT_TRUE(volume.root->OpenFile(u"WINDOWS\\system32\\drivers\\forced.sys", true));
  EXPECT_FALSE(registry->Close());
}

std::unique_ptr<ZazedadOzudedur::Inf> ParseText(const std::string& text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, 0);
}

TEST(InfEngine, DriverVersionsCompare) {
  struct Case {
    std::string a, b;
    int result;
  };
  const Case cases[] = {
      {"01/01/2005, 1.0", "01/01/2005, 1.0.0.1", 0},
      {"02/01/2005, 1.0", "01/01/2005, 2.0", 1},
      {"01/01/2005, 1.1", "01/01/2005, 1.0", 1},
      {"2005/1/1, 9.0", "01/01/2005, 1.0", -1},  // month 2005, day 1, year 1
      {"junk, 9.0", "01/01/2004, 1.0", -1},      // an unreadable date is older
      {"junk", "bad", 0},
  };
  for (const Case& test : cases) {
    const auto a = ParseText("[Version]\nDriverVer=" + test.a + "\n");
    const auto b = ParseText("[Version]\nDriverVer=" + test.b + "\n");
    EXPECT_EQ(CompareDriverVer(*a, *b), test.result) << test.a << " / " << test.b;
  }
  EXPECT_EQ(CompareDriverVer(*ParseText("[Version]\n"), *ParseText("[Other]\n")), 1);
}

// The INF folder is what DevicePath names, however late the run first needs it: here only to
// open a dependent INF, after the run has read the Software hive itself.
TEST(InfEngine, DependentInfsComeFromEveryFolderOfDevicePath) {
  platform::memory::ScopedFirmware firmware;
  const std::string software =
      kSoftware +
      "\ncd \\Microsoft\nadd Windows\ncd Windows\nadd CurrentVersion\ncd CurrentVersion\n"
      "setval 1\nDevicePath\nexpandstring:%SystemRoot%\\inf;%SystemDrive%\\More";
  const std::string driver =
      "[Version]\nSignature=\"$Windows NT$\"\nClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}\n"
      "[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n[I]\nInclude=dep.inf\nNeeds=Dep\n";
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                    {"WINDOWS/SYSTEM32/CONFIG/SOFTWARE", Hive(software)},
                    {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
                    {"WINDOWS/INF/NONE.TXT", {}},
                    {"MORE/DEP.INF", Text("[DestinationDirs]\nDefaultDestDir=12\n[Dep]\n"
                                          "CopyFiles=@dep.sys\n")},
                    {"MORE/DEP.SYS", Text("dependent")},
                    {"DRIVERS/X.INF", Text(driver)}});
  const auto engine = CreateInfProcessor(InfPlatform::kX86);
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"DRIVERS")), nullptr);
  EXPECT_EQ(engine->Execute({{"PCI\\DEV"}}, volume.root.get(), u"WINDOWS", false, nullptr),
            kInfSuccess);
  EXPECT_TRUE(volume.root->OpenFile(u"WINDOWS\\system32\\drivers\\dep.sys", true));
}

// A layout file and a services' include named by paths that climb out of the INF folder are not
// opened; each is told to the location callback, and the driver is installed without them.
TEST(InfEngine, NamesThatLeaveTheInfFolderAreToldAndLeftOut) {
  platform::memory::ScopedFirmware firmware;
  const std::string driver =
      "[Version]\nSignature=\"$Windows NT$\"\nClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}\n"
      "LayoutFile=..\\layout.inf\n[DestinationDirs]\nDefaultDestDir=12\n"
      "[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n[I]\nCopyFiles=@x.sys\n"
      "[I.Services]\nAddService=x,2,Svc\nInclude=..\\dep.inf\nNeeds=Dep.Services\n"
      "[Svc]\nServiceType=1\nStartType=0\nErrorControl=1\nServiceBinary=%12%\\x.sys\n";
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                    {"WINDOWS/SYSTEM32/CONFIG/SOFTWARE", Hive(kSoftware)},
                    {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
                    {"WINDOWS/INF/NONE.TXT", {}},
                    {"DRIVERS/X.INF", Text(driver)},
                    {"DRIVERS/X.SYS", Text("x")}});
  const auto engine = CreateInfProcessor(InfPlatform::kX86);
  drivers_test::UserFolder user;
  engine->SetLocationCallback(&user);
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"DRIVERS")), nullptr);
  EXPECT_EQ(engine->Execute({{"PCI\\DEV"}}, volume.root.get(), u"WINDOWS", false, nullptr),
            kInfSuccess);
  EXPECT_EQ(user.leaving, (std::vector<std::u16string>{u"..\\layout.inf", u"..\\dep.inf"}));
  EXPECT_TRUE(volume.root->OpenFile(u"WINDOWS\\system32\\drivers\\x.sys", true));
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  EXPECT_TRUE(registry->OpenServices()->OpenKey(u"x"));
  EXPECT_FALSE(registry->Close());
}

// The head of a SCSI driver INF that copies into system32\drivers.
std::string Head(const std::string& body) {
  return "[Version]\nSignature=\"$Windows NT$\"\nClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}\n"
         "DriverVer=01/01/2005,1.0\n[DestinationDirs]\nDefaultDestDir=12\n" +
         body;
}

// An install section that copies <service>.sys and adds the service <service>.
std::string Installs(const std::string& section, const std::string& service) {
  return "[" + section + "]\nCopyFiles=@" + service + ".sys\n[" + section +
         ".Services]\nAddService=" + service + ",2,Svc_" + service + "\n[Svc_" + service +
         "]\nServiceType=1\nStartType=0\nErrorControl=1\nServiceBinary=%12%\\" + service + ".sys\n";
}

struct ChoiceCase {
  const char* what;
  InfPlatform platform;
  std::vector<std::pair<std::string, std::string>> infs;  // path on the volume, text
  DeviceIds device;
  uint32_t result;
  std::vector<std::u16string> services;  // the keys below Services afterwards
  std::u16string critical;               // the key below CriticalDeviceDatabase, or none
  const char* copied = nullptr;          // a file of system32\drivers afterwards
};

void PrintTo(const ChoiceCase& test, std::ostream* out) { *out << test.what; }

class EngineChoice : public testing::TestWithParam<ChoiceCase> {};

// Drivers lie below DRIVERS, searched with their subfolders, and in FORCED, whose drivers win.
TEST_P(EngineChoice, InstallsTheChosenSection) {
  const ChoiceCase& test = GetParam();
  platform::memory::ScopedFirmware firmware;
  support::FileTree tree = {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                            {"WINDOWS/SYSTEM32/CONFIG/SOFTWARE", Hive(kSoftware)},
                            {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
                            {"WINDOWS/INF/E.SYS", Text("e")},
                            {"DRIVERS/NONE.TXT", {}},
                            {"FORCED/NONE.TXT", {}}};
  for (const auto& [path, text] : test.infs) {
    tree[path] = Text(text);
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const char* name : {"A.SYS", "B.SYS", "C.SYS", "D.SYS"}) tree[folder + name] = Text(name);
  }
  FatVolume volume(support::VolumeType::kFat16, tree);
  const auto engine = CreateInfProcessor(test.platform);
  Recursive recursive;
  Forcing forcing;
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"DRIVERS")), &recursive);
  engine->AddLocation(std::shared_ptr<i_dir>(volume.root->OpenDir(u"FORCED")), &forcing);
  EXPECT_EQ(engine->Execute({test.device}, volume.root.get(), u"WINDOWS", false, nullptr),
            test.result);

  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  std::vector<std::u16string> services, critical;
  registry->OpenServices()->EnumSubkeys(
      [&](const Processor::String& name) { services.emplace_back(name.View()); });
  registry->OpenCurrentControlSet()
      ->OpenKey(u"Control\\CriticalDeviceDatabase")
      ->EnumSubkeys([&](const Processor::String& name) { critical.emplace_back(name.View()); });
  std::sort(services.begin(), services.end());
  EXPECT_EQ(services, test.services);
  EXPECT_EQ(critical, test.critical.empty() ? std::vector<std::u16string>{}
                                            : std::vector<std::u16string>{test.critical});
  if (test.copied) {
    EXPECT_TRUE(volume.root->OpenFile(u"WINDOWS\\system32\\drivers\\" + Widen(test.copied), true));
  }
  EXPECT_FALSE(registry->Close());
}

const std::string kTwoModels = "[Manufacturer]\nM=Models\n[Models]\nX=InstA,PCI\\DEV\n";

INSTANTIATE_TEST_SUITE_P(
    Table, EngineChoice,
    testing::Values(
        ChoiceCase{"a platform's models beat the plain ones",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF", Head(kTwoModels + "[Models.NTx86]\nX=InstB,PCI\\DEV\n" +
                                             Installs("InstA", "a") + Installs("InstB", "b"))}},
                   {"PCI\\DEV"},
                   kInfSuccess,
                   {u"b"},
                   u"PCI#DEV"},
        ChoiceCase{"x86 falls back to plain models",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF", Head(kTwoModels + "[Models.NTamd64]\nX=InstB,PCI\\DEV\n" +
                                             Installs("InstA", "a") + Installs("InstB", "b"))}},
                   {"PCI\\DEV"},
                   kInfSuccess,
                   {u"a"},
                   u"PCI#DEV"},
        ChoiceCase{"amd64 takes no plain models",
                   InfPlatform::kAmd64,
                   {{"DRIVERS/X/X.INF", Head(kTwoModels + Installs("InstA", "a"))}},
                   {"PCI\\DEV"},
                   kInfNoDriver,
                   {},
                   u""},
        ChoiceCase{"an install section decorated only for another platform is not used",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF",
                     Head(kTwoModels + Installs("InstA", "a") + Installs("InstA.NTamd64", "b"))}},
                   {"PCI\\DEV"},
                   kInfNoDriver,
                   {},
                   u""},
        // C through a first model id gives rank 2*3+2, B through a second one 2*3+1+3.
        ChoiceCase{
            "the lower rank is tried first",
            InfPlatform::kX86,
            {{"DRIVERS/ONE/ONE.INF",
              Head("[Manufacturer]\nM=Models,NTx86\n[Models.NTx86]\nX=I,C\n" + Installs("I", "a"))},
             {"DRIVERS/TWO/TWO.INF",
              Head("[Manufacturer]\nM=Models,NTx86\n[Models.NTx86]\nX=I,Q,B\n" +
                   Installs("I", "b"))}},
            {"A", "B", "C"},
            kInfSuccess,
            {u"a"},
            u"C"},
        ChoiceCase{
            "a forced location comes before any rank",
            InfPlatform::kX86,
            {{"DRIVERS/ONE/ONE.INF",
              Head("[Manufacturer]\nM=Models,NTx86\n[Models.NTx86]\nX=I,C\n" + Installs("I", "a"))},
             {"FORCED/TWO.INF", Head("[Manufacturer]\nM=Models,NTx86\n[Models.NTx86]\nX=I,Q,B\n" +
                                     Installs("I", "b"))}},
            {"A", "B", "C"},
            kInfSuccess,
            {u"b"},
            u"C"},
        ChoiceCase{"the fourth of five ids names the critical device",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF",
                     Head("[Manufacturer]\nM=Models\n[Models]\nX=I,I1\\a\n" + Installs("I", "a"))}},
                   {"I1\\a", "I2\\b", "I3\\c", "I4\\d", "I5\\e"},
                   kInfSuccess,
                   {u"a"},
                   u"I4#d"},
        ChoiceCase{"an empty id gives way to the one before it",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF",
                     Head("[Manufacturer]\nM=Models\n[Models]\nX=I,I1\n" + Installs("I", "a"))}},
                   {"I1", "I2", ""},
                   kInfSuccess,
                   {u"a"},
                   u"I2"},
        ChoiceCase{
            "without a services section only files are copied",
            InfPlatform::kX86,
            {{"DRIVERS/X/X.INF", Head("[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n[I]\n"
                                      "CopyFiles=@c.sys\n")}},
            {"PCI\\DEV"},
            kInfSuccess,
            {},
            u"",
            "c.sys"},
        ChoiceCase{"Needs installs a section of a system INF",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF",
                     Head("[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n[I]\n"
                          "Include=dep.inf\nNeeds=Dep\nCopyFiles=@a.sys\n[I.Services]\n"
                          "AddService=a,2,S\n[S]\nServiceType=1\nStartType=0\nErrorControl=1\n"
                          "ServiceBinary=%12%\\a.sys\n")},
                    {"WINDOWS/INF/DEP.INF", Head("[Dep]\nCopyFiles=@e.sys\n")}},
                   {"PCI\\DEV"},
                   kInfSuccess,
                   {u"a"},
                   u"PCI#DEV",
                   "e.sys"},
        ChoiceCase{"Needs without Include fails the driver",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF", Head("[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n"
                                             "[I]\nNeeds=Dep\nCopyFiles=@a.sys\n")}},
                   {"PCI\\DEV"},
                   kInfBadDependency,
                   {},
                   u""},
        // A section that needs more is not followed further, so an INF that needs itself ends.
        ChoiceCase{"a dependent section that needs more fails the driver",
                   InfPlatform::kX86,
                   {{"DRIVERS/X/X.INF", Head("[Manufacturer]\nM=Models\n[Models]\nX=I,PCI\\DEV\n"
                                             "[I]\nInclude=self.inf\nNeeds=I\n")},
                    {"WINDOWS/INF/SELF.INF", Head("[I]\nInclude=self.inf\nNeeds=I\n")}},
                   {"PCI\\DEV"},
                   kInfBadDependency,
                   {},
                   u""}),
    [](const testing::TestParamInfo<ChoiceCase>& info) {
      std::string name = info.param.what;
      std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return name;
    });

}  // namespace
}  // namespace ZazedadOzudedur
