#include "installed/drivers/install_drivers_op.h"

#include "installed/drivers/inst_drivers_script.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "fake_engine.h"
#include "files/layer/process_root.h"
#include "installed/drivers/driver_enumeration.h"
#include "installed/drivers/driver_storage.h"
#include "installed/drivers/mini_setup.h"
#include "platform/memory/memory_firmware.h"
#include "runtime/base/memory_file.h"
#include "support/hives/hives.h"
#include "support/machine/test_machine.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "support/windows_files.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::String;

// Finds a driver for every device.
class EveryDriver final : public drivers_test::ListeningEngine {
 public:
  explicit EveryDriver(int* locations_seen = nullptr) : locations_seen_(locations_seen) {}
  ~EveryDriver() override {
    if (locations_seen_) *locations_seen_ = locations;
  }
  int locations = 0;

  bool AddLocation(std::shared_ptr<i_dir>, LocationInfo*) override {
    ++locations;
    return true;
  }
  uint32_t Execute(const DeviceIdList& devices, rio_dir*, std::u16string_view, bool,
                   CustomInstall*) override {
    for (const DeviceIds& ids : devices) listener_->OnDeviceDone(ids, kInfSuccess);
    return kInfSuccess;
  }

 private:
  int* locations_seen_;
};

class Operation : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_ / "WINDOWS/System32");
    support::WriteFile(scratch_ / "WINDOWS/System32/ntdll.dll", support::MakePeHeader(0x14C));
    SetMiniSetupResourceOpener([](std::string_view) { return nullptr; });
  }
  void TearDown() override { SetMiniSetupResourceOpener(nullptr); }

  Processor::AutoRef<InstallDriversOp> Make(uint32_t options) {
    const auto operation =
        CreateInstallDriversOp([](InfPlatform) { return std::make_unique<EveryDriver>(); });
    EXPECT_TRUE(operation->SetFolderTarget(process_root_dir()->OpenDir(scratch_.path().u16string()),
                                           u"WINDOWS", u"XP", u"id"));
    operation->SetOptions(options);
    return operation;
  }

  support::ScratchDir scratch_;
  platform::memory::ScopedFirmware firmware_;
};

TEST_F(Operation, AFolderTargetIsTreatedAndGetsItsFirstBootBatch) {
  const auto operation = Make(kFirstBootSetup);
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  EXPECT_EQ(operation->GetResultCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "WINDOWS/System32/cministp.dll.xml"));
}

TEST_F(Operation, AFirstBootServiceThatCannotBeRegisteredFailsTheRun) {
  SetMiniSetupResourceOpener([](std::string_view) { return NewMemoryFile(ConstByteSpan()); });
  std::filesystem::create_directories(scratch_ / "WINDOWS/System32/Config");
  support::MakeHive(scratch_ / "WINDOWS/System32/Config/Software",
                    "add Microsoft\ncd Microsoft\nadd Windows NT\ncd Windows NT\nadd "
                    "CurrentVersion\ncd CurrentVersion\nadd Winlogon");
  support::MakeHive(scratch_ / "WINDOWS/System32/Config/System", "add ControlSet001");
  const auto operation = Make(kFirstBootSetup);
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kFailed);
  EXPECT_EQ(operation->GetResultCode(), 0x1D0192u);
}

TEST_F(Operation, ABatchThatCannotBeWrittenFailsTheRun) {
  std::filesystem::create_directories(scratch_ / "WINDOWS/System32/cministp.dll.xml");
  const auto operation = Make(kFirstBootSetup);
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kFailed);
  EXPECT_EQ(operation->GetResultCode(), 0x1D0192u);
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0192u);
}

// The summary that a wizard's last page and a batch show of the operation.
TEST_F(Operation, TheDescriptionShowsTheSystemAndOnlyTheChoicesThatAreOn) {
  support::Medium medium;
  const std::string inf =
      "[Manufacturer]\nMaker = Models\n[Models]\n\"Card\" = Install, PCI\\VEN_1&DEV_2\n[Install]\n";
  medium.files[u"card.inf"] = Bytes(inf.begin(), inf.end());
  const auto forced = EnumDrivers(support::OpenDirectory(medium));
  ASSERT_EQ(forced->GetCount(), 1u);
  const std::string title = "<bold>Corvane Transplant Restore</bold><endl/>";
  struct Case {
    uint32_t options;
    bool with_drivers;
    bool os_drivers_line, forced_line;
  };
  for (const Case& c :
       {Case{0, false, false, false}, Case{kSearchMsDrivers, false, true, false},
        Case{kFirstBootSetup, true, false, true}, Case{kSearchMsDrivers, true, true, true}}) {
    const auto operation = Make(c.options);
    if (c.with_drivers) operation->SetDrivers(forced);
    const std::string text = operation->GetDescription().ToUtf8();
    SCOPED_TRACE(text);
    EXPECT_TRUE(text.starts_with(title));
    EXPECT_THAT(text, testing::HasSubstr("Операционные системы:"));
    EXPECT_THAT(text, testing::HasSubstr("\"\uF800XP\uF800\""));
    EXPECT_EQ(text.find("Использование драйверов ОС") != std::string::npos, c.os_drivers_line);
    EXPECT_EQ(text.find("Поиск драйверов на Microsoft") != std::string::npos, c.forced_line);
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("Принудительно")));
  }

  // A name is shown as it stands, never read as markup.
  const auto operation = Make(0);
  operation->SetFolderTarget(process_root_dir()->OpenDir(scratch_.path().u16string()), u"WINDOWS",
                             u"<b>XP", u"id");
  EXPECT_THAT(operation->GetDescription().ToUtf8(), testing::HasSubstr("\uF800<b>XP\uF800"));
  // Without a target there is no system to name.
  EXPECT_THAT(CreateInstallDriversOp(nullptr)->GetDescription().ToUtf8(),
              testing::Not(testing::HasSubstr("Операционные системы")));
}

TEST_F(Operation, ChangingTheTargetNeedsPartitionTargetsAndSettingOneLeavesTheFolder) {
  const auto operation = Make(0);
  using T = DriverTarget;
  std::vector<DriverTarget> targets;
  EXPECT_FALSE(operation->ChangeTarget(T::Partition(7), u"WINDOWS"));
  EXPECT_FALSE(operation->GetTargets(targets));
  std::shared_ptr<rio_dir> folder;
  String windows, name;
  EXPECT_TRUE(operation->GetFolderTarget(folder, windows, name, nullptr));

  // A target refused by SetTarget still leaves the folder for an empty partition list.
  EXPECT_FALSE(operation->SetTarget(T::Partition(7), u""));
  EXPECT_FALSE(operation->GetFolderTarget(folder, windows, name, nullptr));
  EXPECT_FALSE(operation->GetTargets(targets));

  ASSERT_TRUE(operation->SetTargets({T::Partition(3), T::Disk(4)}));
  for (const auto& [target, text] : std::vector<std::pair<DriverTarget, String>>{
           {T::Partition(0), u"WINDOWS"}, {T::Partition(5), u""}}) {
    EXPECT_FALSE(operation->ChangeTarget(target, text));
  }
  ASSERT_TRUE(operation->GetTargets(targets));
  EXPECT_EQ(targets, (std::vector<DriverTarget>{T::Partition(3), T::Disk(4)}));
  EXPECT_TRUE(operation->ChangeTarget(T::Computer(5), u"WinNT"));
  ASSERT_TRUE(operation->GetTargets(targets));
  EXPECT_EQ(targets, std::vector<DriverTarget>{T::Computer(5)});
}

// A drive of the name space that mounts as a removable medium.
class RemovableDrive final : public MountManager::DriveHandler {
 public:
  RemovableDrive(std::filesystem::path folder, EntryKind kind)
      : folder_(std::move(folder)), kind_(kind) {}
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view) override {
    return process_root_dir()->OpenDir(folder_.u16string());
  }
  EntryKind GetKind() override { return kind_; }

 private:
  std::filesystem::path folder_;
  EntryKind kind_;
};

TEST_F(Operation, RemovableMediaOfTheNameSpaceAreSearchedWhenAsked) {
  auto& names = disks::VolumeMountManager::Instance();
  struct Case {
    uint32_t options;
    std::vector<EntryKind> drives;
    int locations;
  };
  for (const Case& c :
       {Case{kSearchRemovable, {EntryKind{0x85}, EntryKind{0x81}}, 2},
        Case{kSearchRemovable, {EntryKind::kVolumeRoot}, 0}, Case{0, {EntryKind{0x86}}, 0}}) {
    char16_t letter = u'R';
    for (const EntryKind kind : c.drives) {
      names.SetHandler(letter++, std::make_shared<RemovableDrive>(scratch_.path(), kind));
    }
    int locations = -1;
    const auto operation = CreateInstallDriversOp(
        [&](InfPlatform) { return std::make_unique<EveryDriver>(&locations); });
    ASSERT_TRUE(operation->SetFolderTarget(process_root_dir()->OpenDir(scratch_.path().u16string()),
                                           u"WINDOWS", u"XP", u"id"));
    operation->SetOptions(c.options);
    ASSERT_TRUE(operation->Execute(nullptr));
    EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
    EXPECT_EQ(locations, c.locations) << c.options;
    // The operation keeps only the storages it was given.
    DriverStorageList kept;
    EXPECT_FALSE(operation->GetStorageList(kept));
    for (char16_t used = u'R'; used < letter; ++used) names.SetHandler(used, nullptr);
  }
}

TEST_F(Operation, ASystemSourceIsSearchedForTheSystemsDriversAndIsNoStorage) {
  int locations = -1;
  const auto operation = CreateInstallDriversOp(
      [&](InfPlatform) { return std::make_unique<EveryDriver>(&locations); });
  ASSERT_TRUE(operation->SetFolderTarget(process_root_dir()->OpenDir(scratch_.path().u16string()),
                                         u"WINDOWS", u"XP", u"id"));
  // The storages of a folder target would be searched for network drivers too.
  operation->SetOptions(kFolderStorageSearch);
  operation->SetSystemSources(
      {CreateLocalDriverStorage(process_root_dir()->OpenDir(scratch_.path().u16string()))});
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  EXPECT_EQ(locations, 1);
  DriverStorageList kept;
  EXPECT_FALSE(operation->GetStorageList(kept));
  EXPECT_EQ(operation->GetSystemSources().size(), 1u);
}

TEST_F(Operation, ACancelGoesWithTheTargetItWasFor) {
  const auto operation = Make(0);
  operation->Cancel();
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_NE(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  operation->SetTargets({});
  ASSERT_TRUE(operation->SetFolderTarget(process_root_dir()->OpenDir(scratch_.path().u16string()),
                                         u"WINDOWS", u"XP", u"id"));
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
}

TEST_F(Operation, WithoutATargetNothingRuns) {
  const auto operation = CreateInstallDriversOp(nullptr);
  EXPECT_FALSE(operation->Execute(nullptr));
}

}  // namespace

namespace {

class PartitionTargets : public testing::Test {
 protected:
  PartitionTargets() { da_api_init(); }
  ~PartitionTargets() override { da_api_close(); }
  support::TestMachine machine_;
};

TEST_F(PartitionTargets, APartitionWithoutWindowsIsTracedAndNothingIsTreated) {
  machine_.AddDisk(
      64 * kMiB,
      {{{2048, 65536, 0x06}, support::VolumeType::kFat16, {{"readme.txt", Bytes{'x'}}}}});
  da_api_open();
  const auto operation = CreateInstallDriversOp(nullptr);
  operation->SetTargets({DriverTarget::Partition(machine_.Partition(0, 1).Id())});
  EXPECT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0000u);
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  // Until the targets change, the recorded error stands.
  EXPECT_FALSE(operation->Execute(nullptr));

  operation->SetTargets({});
  EXPECT_FALSE(operation->Execute(nullptr));
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0005u);
  EXPECT_FALSE(operation->SetTarget(DriverTarget::Partition(0), u"WINDOWS"));
}

}  // namespace

namespace {

TEST_F(PartitionTargets, TheScriptNamesTargetsByTheirStringIdentifiers) {
  machine_.AddDisk(128 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16, {}},
                                {{67584, 65536, 0x06}, support::VolumeType::kFat16, {}}});
  da_api_open();
  const uint32_t second = machine_.Partition(0, 2).Id();
  const auto operation = CreateInstallDriversOp(nullptr);
  operation->SetTargets({DriverTarget::Partition(second)});
  operation->SetOptions(kSearchRemovable | kFirstBootSetup);
  CvXMLParser::tag root("install_drivers");
  InstDriversScript writer(operation);
  ASSERT_TRUE(Processor::XMLScript(&writer).UnparseInto(root));
  ASSERT_EQ(root.child(0).name(), "targets");
  ASSERT_EQ(root.child(0).child_count(), 1u);
  EXPECT_FALSE(root.child(0).child(0).GetAttribute("strid").isEmpty());

  const auto read = CreateInstallDriversOp(nullptr);
  InstDriversScript reader(read);
  ASSERT_EQ(reader.Process(root), Processor::ScriptResult::kPassed);
  std::vector<DriverTarget> targets;
  ASSERT_TRUE(read->GetTargets(targets));
  EXPECT_EQ(targets, std::vector<DriverTarget>{DriverTarget::Partition(second)});
  EXPECT_EQ(read->GetOptions(), kSearchRemovable);

  // Disks and computers travel by their identifiers too.
  const std::vector<DriverTarget> wider = {DriverTarget::Disk(machine_.Disk(0).GetOrdinal()),
                                           DriverTarget::Computer(da_api_get(DaId::computer)),
                                           DriverTarget::Partition(second)};
  operation->SetTargets(wider);
  CvXMLParser::tag again("install_drivers");
  ASSERT_TRUE(Processor::XMLScript(&writer).UnparseInto(again));
  ASSERT_EQ(again.child(0).child_count(), 3u);
  EXPECT_EQ(reader.Process(again), Processor::ScriptResult::kPassed);
  ASSERT_TRUE(read->GetTargets(targets));
  EXPECT_EQ(targets, wider);

  root.child(0).child(0).SetAttribute("strid", String(u"no such partition"));
  EXPECT_EQ(reader.Process(root), Processor::ScriptResult::kFailed);
}

}  // namespace

namespace {

// An XP on the first partition of the first disk, and an empty partition on a second disk.
class DetectedSystem : public PartitionTargets {
 protected:
  void SetUp() override {
    const std::string boot_ini = support::BootIniFor(1, "WINDOWS", "XP Pro");
    const support::FileTree xp{{"ntldr", Bytes{'l'}},
                               {"boot.ini", Bytes(boot_ini.begin(), boot_ini.end())},
                               {"WINDOWS/system32/ntoskrnl.exe", support::MakeKernel(5, 1)}};
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06, true}, support::VolumeType::kFat16, xp}});
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16, {}}});
    // The boot sector names its loader.
    const std::string_view loader = "NTLDR      ";
    support::WriteFileRange(
        machine_.Image(0), 2048 * 512 + 400,
        ConstByteSpan(reinterpret_cast<const uint8_t*>(loader.data()), loader.size()));
    da_api_open();
  }
};

TEST_F(DetectedSystem, DisksAndComputersStandForTheirPartitionsAndEachSystemIsKeptOnce) {
  using T = DriverTarget;
  const uint32_t system = machine_.Partition(0, 1).Id();
  const uint32_t first_disk = machine_.Disk(0).GetOrdinal();
  const uint32_t second_disk = machine_.Disk(1).GetOrdinal();
  const uint32_t computer = da_api_get(DaId::computer);
  struct Case {
    std::vector<DriverTarget> targets;
    bool found;
  };
  for (const Case& c : {Case{{T::Partition(system)}, true}, Case{{T::Disk(second_disk)}, false},
                        Case{{T::Disk(second_disk), T::Partition(system)}, true},
                        Case{{T::Disk(first_disk), T::Partition(system)}, true},
                        Case{{T::Computer(computer)}, true}}) {
    const auto operation = CreateInstallDriversOp(nullptr);
    operation->SetTargets(c.targets);
    // The summary detects the systems first, and names each once, on a line of its own.
    const std::string text = operation->GetDescription().ToUtf8();
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("\uF800XP Pro\uF800<endl/>") != std::string::npos, c.found);
    EXPECT_EQ(text.find("XP Pro"), text.rfind("XP Pro"));
    // The summary's detection counts as the first: without a system it was already reported.
    EXPECT_EQ(operation->Execute(nullptr), c.found);
    EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(),
              c.found ? 0u : 0x1D0000u);
  }
}

}  // namespace
