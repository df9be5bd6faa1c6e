#include "installed/drivers/install_runs.h"

#include "installed/drivers/install_steps.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "fake_engine.h"
#include "files/layer/process_root.h"
#include "installed/drivers/driver_enumeration.h"
#include "platform/memory/memory_firmware.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "support/windows_files.h"

namespace {

using namespace ZazedadOzudedur;
using platform::memory::PciFunction;
using platform::memory::ScopedFirmware;

PciFunction Function(uint8_t device, uint16_t vendor, uint16_t id, uint8_t base_class) {
  PciFunction function;
  function.device = device;
  function.config[0] = static_cast<uint8_t>(vendor);
  function.config[1] = static_cast<uint8_t>(vendor >> 8);
  function.config[2] = static_cast<uint8_t>(id);
  function.config[3] = static_cast<uint8_t>(id >> 8);
  function.config[0x0B] = base_class;
  return function;
}

// Installs what it is told to, and remembers what it was given.
class FakeEngine final : public drivers_test::ListeningEngine {
 public:
  explicit FakeEngine(std::vector<std::string>& log, std::vector<uint32_t> results)
      : log_(log), results_(std::move(results)) {}
  bool AddLocation(std::shared_ptr<i_dir>, LocationInfo* options) override {
    log_.push_back(options == &EnableForcing() ? "forced" : options ? "recursive" : "asked");
    return true;
  }
  uint32_t Execute(const DeviceIdList& devices, rio_dir*, std::u16string_view, bool search,
                   CustomInstall* custom) override {
    std::string line = search ? "search" : "storages";
    if (custom) line += "+custom";
    for (const DeviceIds& ids : devices) line += " " + ids.front();
    log_.push_back(line);
    // The first device of each pass gets its driver.
    if (listener_ && !devices.empty()) listener_->OnDeviceDone(devices.front(), kInfSuccess);
    const uint32_t result = results_.empty() ? kInfSuccess : results_.front();
    if (!results_.empty()) results_.erase(results_.begin());
    return result;
  }

 private:
  std::vector<std::string>& log_;
  std::vector<uint32_t> results_;
};

class Runs : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_ / "WINDOWS/System32");
    support::WriteFile(scratch_ / "WINDOWS/System32/ntdll.dll", support::MakePeHeader(0x8664));
    firmware_->pci = {Function(1, 0x8086, 0x100E, 2), Function(2, 0x1000, 0x0030, 1),
                      Function(3, 0x8086, 0x1234, 14)};
  }
  EngineFactory Engines(std::vector<uint32_t> results = {}) {
    return [this, results](InfPlatform platform) {
      platforms_.push_back(platform);
      return std::make_unique<FakeEngine>(log_, results);
    };
  }

  support::ScratchDir scratch_;
  std::unique_ptr<rio_dir> root_ = process_root_dir()->OpenDir(scratch_.path().u16string());
  ScopedFirmware firmware_;
  std::vector<std::string> log_;
  std::vector<InfPlatform> platforms_;
};

TEST_F(Runs, TheStartDevicesAreTheControllersThenTheIdeChannels) {
  RunContext context;
  // Only the first device gets a driver, and nobody can be asked for the others.
  EXPECT_THROW(InstallDrivers(*root_, u"WINDOWS", &context, Engines()), Common::Error);
  ASSERT_FALSE(log_.empty());
  EXPECT_THAT(log_[0],
              testing::MatchesRegex("search PCI.VEN_1000&DEV_0030.* PCI.VEN_8086&DEV_1234.* "
                                    "primary_ide_channel secondary_ide_channel"));
  EXPECT_THAT(platforms_, testing::ElementsAre(InfPlatform::kAmd64));
}

TEST_F(Runs, WithoutACallbackMissingDriversEndTheRun) {
  const struct {
    uint32_t result;
    uint32_t thrown;
  } cases[] = {{kInfNoDriver, kInfNoDriver}, {kInfSuccess, 0x1D0194}};
  for (const auto& test : cases) {
    try {
      InstallDrivers(*root_, u"WINDOWS", nullptr, Engines({test.result}));
      ADD_FAILURE();
    } catch (const Common::Error& error) {
      EXPECT_EQ(error.Code(), test.thrown);
    }
  }
}

TEST_F(Runs, A64BitWindowsNeedsLongMode) {
  firmware_->long_mode = false;
  try {
    InstallDrivers(*root_, u"WINDOWS", nullptr, Engines());
    ADD_FAILURE();
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D0008u);
  }
}

TEST_F(Runs, TheStorageSearchWantsStoragesAndSchedulesWhatTheTargetLacks) {
  try {
    CopyDriversForDevices(kNetworkClass, *root_, u"WINDOWS", {}, nullptr, Engines());
    ADD_FAILURE();
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D0002u);
  }
  EXPECT_TRUE(log_.empty());  // before the bus is looked at

  support::ScratchDir storage;
  const DriverStorageList storages = {
      CreateLocalDriverStorage(process_root_dir()->OpenDir(storage.path().u16string()))};
  firmware_->pci.push_back(Function(4, 0x10EC, 0x8139, 2));
  CopyDriversForDevices(kNetworkClass, *root_, u"WINDOWS", storages, nullptr,
                        Engines({kInfSuccess, kInfSuccess}));
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_THAT(log_[0], testing::StartsWith("search+custom PCI\\VEN_8086&DEV_100E"));
  EXPECT_EQ(log_[1], "recursive");
  // The device the target had is not scheduled again.
  EXPECT_THAT(log_[2], testing::MatchesRegex("storages\\+custom PCI.VEN_10EC&DEV_8139.*"));
}

TEST_F(Runs, NoNetworkControllerDoesNothing) {
  firmware_->pci = {Function(2, 0x1000, 0x0030, 1)};
  support::ScratchDir storage;
  CopyDriversForDevices(
      kNetworkClass, *root_, u"WINDOWS",
      {CreateLocalDriverStorage(process_root_dir()->OpenDir(storage.path().u16string()))}, nullptr,
      Engines());
  EXPECT_TRUE(log_.empty());
}

}  // namespace

namespace {

TEST_F(Runs, AForcedTextModeDriverBringsTheDevicesItsOemFileNames) {
  support::Medium medium;
  const std::string oem =
      "[Disks]\nd1 = \"Disk\", \\tag, \\\n[scsi]\nctrl = \"Controller X\"\n"
      "[Files.scsi.ctrl]\ndriver = d1, ctrl.sys, ctrl\n"
      "[HardwareIds.scsi.ctrl]\nid = \"PCI\\VEN_9005&DEV_0080\", \"ctrl\"\n"
      "id = \"ISAPNP\\X\", \"ctrl\"\n";
  medium.files[u"txtsetup.oem"] = Bytes(oem.begin(), oem.end());
  RunContext context;
  context.forced_drivers = EnumDrivers(support::OpenDirectory(medium));
  EXPECT_THROW(InstallDrivers(*root_, u"WINDOWS", &context, Engines()), Common::Error);
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_[0], "forced");
  EXPECT_THAT(log_[1], testing::EndsWith("secondary_ide_channel PCI\\VEN_9005&DEV_0080"));
}

}  // namespace
