#include "installed/drivers/schedule_install.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "files/layer/process_root.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/memory_file.h"
#include "support/hives/hives.h"
#include "support/scratch.h"

namespace {

using namespace ZazedadOzudedur;
using support::QueryHive;
using support::ScratchDir;

class HostWindows final : public WinSources {
 public:
  explicit HostWindows(const std::filesystem::path& path)
      : windows_(process_root_dir()->OpenDir(path.u16string())) {}
  rio_dir* GetWindowsDir() override { return windows_.get(); }
  rio_dir* GetSystemDir() override { return nullptr; }
  rio_dir* GetDriversDir() override { return nullptr; }
  rio_dir* GetDriverCacheDir() override { return nullptr; }
  rio_dir* GetInfDir() override { return nullptr; }
  rio_dir* GetColorDir() override { return nullptr; }

 private:
  std::unique_ptr<rio_dir> windows_;
};

constexpr std::string_view kNetInf = R"([Version]
ClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}
[Install]
CopyFiles = Files
[Files]
e1000.sys
[SourceDisksNames]
1 = "Disk", , , \x86
[SourceDisksFiles]
e1000.sys = 1, drivers
)";

class Scheduled : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(windows_ / "System32/config");
    std::filesystem::create_directories(package_ / "x86/drivers");
    std::ofstream(package_ / "net.inf") << kNetInf;
    std::ofstream(package_ / "x86/drivers/e1000.sys") << "driver";
    const auto file = NewMemoryFile(
        ConstByteSpan(reinterpret_cast<const uint8_t*>(kNetInf.data()), kNetInf.size()));
    inf_ = ParseInf(*file, nullptr, 0);
  }
  void MakeSoftware(const std::string& device_path) {
    support::MakeHive(windows_ / "System32/config/software",
                      "add Microsoft\ncd Microsoft\nadd Windows\ncd Windows\nadd "
                      "CurrentVersion\ncd CurrentVersion\n" +
                          device_path);
  }
  uint32_t Install(const char16_t* manufacturer, const std::string& id) {
    const auto step =
        Processor::MakeRef<ScheduleInstall>(static_cast<InstallDriversCallback*>(nullptr));
    step->SetDriver(*folder_, {id}, *inf_->FindSection(u"Install"), u"net.inf");
    step->SetDescription(manufacturer, u"Adapter");
    HostWindows sources(windows_);
    const auto registry =
        WindowsRegistry::Create(process_root_dir()->OpenDir(windows_.u16string()));
    const uint32_t result = step->Run(sources, *registry);
    EXPECT_FALSE(registry->Close());
    return result;
  }
  std::string DevicePath() {
    return QueryHive(windows_ / "System32/config/software",
                     "cd Microsoft\\Windows\\CurrentVersion\nlsval DevicePath");
  }

  ScratchDir scratch_;
  std::filesystem::path windows_ = scratch_ / "WINDOWS";
  std::filesystem::path package_ = scratch_ / "package";
  std::unique_ptr<rio_dir> folder_ = process_root_dir()->OpenDir(package_.u16string());
  std::unique_ptr<Inf> inf_;
};

TEST_F(Scheduled, CopiesTheDriverUnderTempAndAddsItToDevicePath) {
  MakeSoftware("setval 1\nDevicePath\nexpandstring:%SystemRoot%\\inf");
  EXPECT_EQ(Install(u"Intel (R)", "PCI\\VEN_8086&DEV_100E"), 0x1D0000u);
  EXPECT_EQ(Install(u"Intel (R)", "PCI\\VEN_8086&DEV_100E"), 0x1D0000u);
  const std::string stem = "IntelRPCIVEN8086DEV100E";
  std::ifstream copied(windows_ / "Temp" / stem / "x86/drivers/e1000.sys");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "driver");
  EXPECT_TRUE(std::filesystem::exists(windows_ / "Temp" / (stem + "~2") / "net.inf"));
  EXPECT_EQ(DevicePath(), "%SystemRoot%\\inf;%SystemRoot%\\Temp\\" + stem +
                              ";%SystemRoot%\\Temp\\" + stem + "~2\n");
}

TEST_F(Scheduled, NamesWithoutLettersAreNumbersAndAnEmptyPathGetsNoSeparator) {
  MakeSoftware("setval 1\nDevicePath\nstring:");
  EXPECT_EQ(Install(u"(-)", "&&"), 0x1D0000u);
  EXPECT_EQ(Install(u"(-)", "&&"), 0x1D0000u);
  EXPECT_TRUE(std::filesystem::exists(windows_ / "Temp/2/net.inf"));
  EXPECT_TRUE(std::filesystem::exists(windows_ / "Temp/3/net.inf"));
}

TEST_F(Scheduled, APresentOnlyStepTouchesNothing) {
  MakeSoftware("setval 1\nDevicePath\nstring:x");
  const auto step = Processor::MakeRef<ScheduleInstall>(true);
  step->SetDriver(*folder_, {"PCI\\X"}, *inf_->FindSection(u"Install"), u"net.inf");
  HostWindows sources(windows_);
  const auto registry = WindowsRegistry::Create(process_root_dir()->OpenDir(windows_.u16string()));
  EXPECT_EQ(step->Run(sources, *registry), 0x1D0000u);
  EXPECT_FALSE(std::filesystem::exists(windows_ / "Temp"));
  EXPECT_EQ(step->LocateFile({}, nullptr, *std::make_unique<Processor::String>(), u"a"), nullptr);
}

}  // namespace
