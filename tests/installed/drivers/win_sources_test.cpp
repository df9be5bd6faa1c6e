#include "installed/drivers/win_sources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "files/layer/process_root.h"
#include "installed/drivers/dirids.h"
#include "installed/drivers/file_utils.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/windows_variables.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/file.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/scratch.h"

namespace ZazedadOzudedur {
namespace {

using support::Hive;

const std::string kControlSet =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
    "cd ControlSet001\nadd Control\ncd Control\nadd Session Manager\n"
    "cd Session Manager\nadd SFC\ncd SFC\nsetval 1\nProgramFilesDir\n"
    "string:C:\\Program Files";

// A FAT volume with a Windows folder, its hives, its INF folder and a folder of drivers.
support::FileTree Skeleton() {
  return {{"WINDOWS/SYSTEM32/CONFIG/SOFTWARE",
           Hive("add Microsoft\ncd Microsoft\nadd Windows\ncd Windows\nadd CurrentVersion")},
          {"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kControlSet)},
          {"WINDOWS/SYSTEM32/DRIVERS/NULL.SYS", {}},
          {"WINDOWS/INF/MACHINE.INF", {'[', ']'}},
          {"DRIVERS/NET/X.INF", {'[', ']'}},
          {"WALK/A.INF", {}},
          {"WALK/C.INF", {}},
          {"WALK/SUB/B.INF", {}},
          {"WALK/SUB/DEEPER/D.INF", {}},
          {"ONLY/SUB/E.INF", {}}};
}

class TargetFolders : public testing::Test {
 protected:
  void SetDevicePath(const std::function<void(RegistryKey&)>& set) {
    auto registry = WindowsRegistry::Create(volume_.root->OpenDir(u"WINDOWS"));
    auto key = registry->OpenSoftware()->OpenKey(u"Microsoft\\Windows\\CurrentVersion");
    key->DeleteValue(u"DevicePath");
    set(*key);
    key.reset();
    ASSERT_FALSE(registry->Close());
  }

  std::u16string InfFolderFinding(std::u16string_view file) {
    auto sources = CreateWinSources(*volume_.root, u"WINDOWS");
    rio_dir* inf = sources->GetInfDir();
    if (!inf) return u"none";
    std::unique_ptr<i_file> found = inf->OpenFile(file, true);
    return found ? u"found" : u"missing";
  }

  FatVolume volume_{support::VolumeType::kFat16, Skeleton()};
};

TEST_F(TargetFolders, DirectoryIdsNameTheirFolders) {
  auto sources = CreateWinSources(*volume_.root, u"WINDOWS");
  ASSERT_TRUE(sources);
  EXPECT_TRUE(DirIdFolder(*sources, u"10"));
  EXPECT_TRUE(DirIdFolder(*sources, u"11"));
  EXPECT_EQ(DirIdFolder(*sources, u"12"), sources->GetDriversDir());
  EXPECT_TRUE(DirIdFolder(*sources, u"12"));
  EXPECT_FALSE(DirIdFolder(*sources, u"011"));
  EXPECT_FALSE(DirIdFolder(*sources, u"-1"));
  EXPECT_FALSE(DirIdFolder(*sources, u"23"));  // no colour folder yet
  volume_.root->OpenDir(u"WINDOWS\\system32")->CreateDirectory(u"spool");
  volume_.root->OpenDir(u"WINDOWS\\system32\\spool")->CreateDirectory(u"drivers");
  volume_.root->OpenDir(u"WINDOWS\\system32\\spool\\drivers")->CreateDirectory(u"color");
  EXPECT_TRUE(DirIdFolder(*sources, u"23"));  // a missing folder is not remembered
  EXPECT_FALSE(sources->GetDriverCacheDir());
  EXPECT_FALSE(CreateWinSources(*volume_.root, u"WINNT"));
}

TEST_F(TargetFolders, DevicePathNamesTheInfFolder) {
  struct Case {
    std::u16string value;
    std::u16string file;
    std::u16string result;
  };
  const Case cases[] = {
      {u"%SystemRoot%\\inf;%SystemDrive%\\Drivers\\net", u"x.inf", u"found"},
      {u"%SystemRoot%\\inf;%SystemDrive%\\Drivers\\net", u"machine.inf", u"found"},
      {u"%systemroot%\\INF", u"x.inf", u"missing"},
      {u"C:\\Drivers;%ProgramFiles%\\X", u"machine.inf", u"found"},  // the fallback
      {u"C:\\Drivers;%ProgramFiles%\\X", u"x.inf", u"missing"},
      {u"\\Drivers\\net", u"x.inf", u"found"},
      {u"\\", u"x.inf", u"missing"},
      {u"\\\\Drivers\\net", u"x.inf", u"missing"},
      {u"%SystemRoot%\\\\inf", u"machine.inf", u"found"},
      {u"", u"machine.inf", u"found"},
      {u"%SystemRoot%\\..\\Drivers\\net", u"x.inf", u"missing"},
  };
  for (const Case& test : cases) {
    SetDevicePath([&](RegistryKey& key) { key.SetString(u"DevicePath", test.value, true); });
    EXPECT_EQ(InfFolderFinding(test.file), test.result) << Processor::String(test.value);
  }
  SetDevicePath([](RegistryKey& key) { key.SetDword(u"DevicePath", 7); });
  EXPECT_EQ(InfFolderFinding(u"machine.inf"), u"found");
  SetDevicePath([](RegistryKey&) {});
  EXPECT_EQ(InfFolderFinding(u"machine.inf"), u"found");
}

TEST_F(TargetFolders, TokensBecomePaths) {
  services::MapWindowsDirectoy services;
  EXPECT_EQ(services.Resolve(u"%12%"), u"System32\\drivers");
  EXPECT_EQ(services.Resolve(u"%10%"), u"%SystemRoot%");
  EXPECT_EQ(services.Resolve(u"%17%"), u"%17%");

  auto registry = WindowsRegistry::Create(volume_.root->OpenDir(u"WINDOWS"));
  addreg::MapWindowsDirectoy paths(*registry);
  EXPECT_EQ(paths.Resolve(u"%12%"), u"C:\\WINDOWS\\system32\\drivers");
  EXPECT_EQ(paths.Resolve(u"%11%"), u"C:\\WINDOWS\\system32");
  EXPECT_EQ(paths.Resolve(u"%17%"), u"C:\\WINDOWS\\inf");
  EXPECT_EQ(paths.Resolve(u"%10%"), u"C:\\WINDOWS");
  EXPECT_EQ(paths.Resolve(u"%24%"), u"%24%");
}

TEST_F(TargetFolders, WalkersHandOutFiles) {
  auto walk = volume_.root->OpenDir(u"walk");
  const auto collect = [](FilesIterator& files) {
    std::vector<std::u16string> found;
    i_dir* folder = nullptr;
    for (std::u16string name; files.Next(folder, name);) {
      // Each file is found again in the folder given with it.
      EXPECT_TRUE(folder->OpenFile(name, true)) << Processor::String(name);
      found.push_back(name);
    }
    return found;
  };
  walk->CreateDirectory(u"empty");
  const auto plain = CreatePlainIterator(walk.get());
  std::vector<std::u16string> files = collect(*plain);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::u16string>{u"A.INF", u"C.INF"}));
  EXPECT_TRUE(collect(*plain).empty());
  plain->Reset();
  EXPECT_EQ(collect(*plain).size(), 2u);

  const auto recursive = CreateRecursiveIterator(walk.get());
  files = collect(*recursive);
  const auto b = std::find(files.begin(), files.end(), u"B.INF");
  const auto d = std::find(files.begin(), files.end(), u"D.INF");
  ASSERT_NE(b, files.end());
  ASSERT_NE(d, files.end());
  EXPECT_EQ(std::abs(b - d), 1);  // a folder's content comes together
  EXPECT_EQ(files.size(), 4u);
  recursive->Reset();
  EXPECT_EQ(collect(*recursive).size(), 4u);

  auto only = volume_.root->OpenDir(u"only");
  EXPECT_TRUE(collect(*CreatePlainIterator(only.get())).empty());
  EXPECT_EQ(collect(*CreateRecursiveIterator(only.get())), (std::vector<std::u16string>{u"E.INF"}));
  auto empty = walk->OpenDir(u"empty");
  const auto none = CreateRecursiveIterator(empty.get());
  EXPECT_TRUE(collect(*none).empty());
  EXPECT_TRUE(collect(*none).empty());
  EXPECT_FALSE(CreatePlainIterator(nullptr));
}

}  // namespace
}  // namespace ZazedadOzudedur
