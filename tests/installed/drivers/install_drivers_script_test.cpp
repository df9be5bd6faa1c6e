#include "installed/drivers/install_drivers_script.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "files/layer/process_root.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/inst_drivers_script.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "support/command.h"
#include "support/scratch.h"

namespace {

using namespace ZazedadOzudedur;
using CvXMLParser::tag;
using Processor::AutoRef;
using Processor::ScriptResult;
using Processor::String;
using support::ScratchDir;

// Keeps the settings that a real operation would keep.
class Settings final : public InstallDriversScriptBase {
 public:
  bool SetDrivers(AutoRef<DriverList> list) override {
    drivers = std::move(list);
    return true;
  }
  AutoRef<DriverList> GetDrivers() override { return drivers; }
  bool SetStorageList(const DriverStorageList& list) override {
    storages = list;
    return true;
  }
  void SetOptions(uint32_t bits) override { options = bits; }
  bool GetStorageList(DriverStorageList& list) override {
    list = storages;
    return !list.empty();
  }
  uint32_t GetOptions() override { return options; }
  bool SetDriverCallback(AutoRef<DriverCallback> callback) override {
    driver_callback = std::move(callback);
    return true;
  }
  AutoRef<DriverCallback> GetDriverCallback() override { return driver_callback; }

  AutoRef<DriverList> drivers;
  DriverStorageList storages;
  uint32_t options = 0;
  AutoRef<DriverCallback> driver_callback;
  std::vector<std::u16string> enumerated;
  std::shared_ptr<ScriptFolder> kept;

 protected:
  AutoRef<DriverList> EnumerateFolder(std::shared_ptr<i_dir> folder,
                                      std::shared_ptr<ScriptFolder> keep) override {
    enumerated.push_back(folder->GetPath());
    kept = std::move(keep);
    return nullptr;
  }
};

tag Write(Settings& settings) {
  tag root("install_drivers");
  Processor::XMLScript writer(&settings);
  EXPECT_TRUE(writer.UnparseInto(root));
  return root;
}

std::string SaveText(const tag& root, const std::filesystem::path& path) {
  const auto folder = process_root_dir()->OpenDir(path.parent_path().u16string());
  const auto file = folder->CreateFile(path.filename().u16string(), false);
  EXPECT_TRUE(save_xml_document(&root, *file, XmlSaveFlags::kReadable));
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

tag Parse(std::string_view text) {
  ScratchDir scratch;
  { std::ofstream(scratch / "s.xml") << text; }
  const auto folder = process_root_dir()->OpenDir(scratch.path().u16string());
  const auto file = folder->OpenFile(u"s.xml", false);
  std::unique_ptr<tag> root;
  EXPECT_TRUE(load_xml_document(root, *file));
  return *root;
}

TEST(DriverScript, StoragesAndOptionsReadBackAndKeepPasswordsProtected) {
  Settings settings;
  settings.storages = {CreateDriverStorage(u"\\\\server\\share", u"admin", u"s3cret"),
                       CreateDriverStorage(u"D:\\drivers", u"", u"")};
  settings.options = kSearchMsDrivers | kSearchRemovable;
  const tag root = Write(settings);

  ScratchDir scratch;
  const std::string text = SaveText(root, scratch / "script.xml");
  EXPECT_TRUE(support::CommandSucceeds({"xmllint", "--noout", (scratch / "script.xml").string()}));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("s3cret")));

  // Both entries stand side by side, neither inside the other.
  const tag* list = root.FindChild("storage_list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->child_count(), 2u);
  EXPECT_EQ(list->child(0).child_count(), 0u);
  EXPECT_EQ(root.child(root.child_count() - 1).name(), "options");

  Settings read;
  read.options = kFirstBootSetup;
  ASSERT_NE(read.Process(root), ScriptResult::kFailed);
  ASSERT_EQ(read.storages.size(), 2u);
  EXPECT_EQ(read.storages[0]->GetPath(), String(u"\\\\server\\share"));
  EXPECT_EQ(read.storages[0]->GetUserName(), String(u"admin"));
  EXPECT_EQ(read.storages[0]->GetPassword(), String(u"s3cret"));
  EXPECT_EQ(read.storages[1]->GetPath(), String(u"D:\\drivers"));
  EXPECT_TRUE(read.storages[1]->GetPassword().isEmpty());
  // The first-boot bit is never carried by a script, so reading clears it.
  EXPECT_EQ(read.options, kSearchMsDrivers | kSearchRemovable);
}

TEST(DriverScript, OptionValuesAndAbsentElements) {
  const struct {
    const char* xml;
    uint32_t options;
  } cases[] = {
      {R"(<s><options search_ms_drivers="ON"/></s>)", kSearchMsDrivers},
      {R"(<s><options search_ms_drivers="Off" search_removable="1"/></s>)", kSearchRemovable},
      {R"(<s><wrapper><options search_removable="true"/></wrapper></s>)", kSearchRemovable},
      {R"(<s><other/></s>)", 0xFF},
  };
  for (const auto& test : cases) {
    Settings settings;
    settings.options = 0xFF;
    EXPECT_NE(settings.Process(Parse(test.xml)), ScriptResult::kFailed) << test.xml;
    EXPECT_EQ(settings.options, test.options) << test.xml;
  }

  // A value that is no switch is not taken for "off".
  Settings refused;
  EXPECT_EQ(refused.Process(Parse(R"(<s><options search_ms_drivers="yes"/></s>)")),
            ScriptResult::kFailed);

  Settings empty;
  const tag root = Write(empty);
  EXPECT_EQ(root.child_count(), 0u);
}

// An entry that names no folder, or a name that would leave its folder, fails the whole script:
// left out, it would have the run go on without what was asked of it.
TEST(DriverScript, AStorageWithoutPathOrADeviceNameOutsideItsFolderFailsTheScript) {
  for (const char* xml : {
           R"(<s><storage_list><storage_list_entry username="x"/></storage_list></s>)",
           R"(<s><storage_list><storage_list_entry drv_dir_path=" "/></storage_list></s>)",
           R"(<s><drivers><device><folder file_name=".."/></device></drivers></s>)",
           R"(<s><drivers><device><folder file_name="d"><folder file_name="e">)"
           R"(<file file_name="../../x.inf">QUJD</file></folder></folder></device></drivers></s>)",
       }) {
    Settings settings;
    EXPECT_EQ(settings.Process(Parse(xml)), ScriptResult::kFailed) << xml;
    EXPECT_TRUE(settings.storages.empty());
    EXPECT_FALSE(settings.drivers) << xml;
  }
  Settings settings;
  settings.Process(Parse(
      R"(<s><storage_list><storage_list_entry drv_dir_path="E:\d" passwd=""/></storage_list></s>)"));
  ASSERT_EQ(settings.storages.size(), 1u);
  EXPECT_EQ(settings.storages[0]->GetPath(), String(u"E:\\d"));
}

// Every name that a driver script holds, in each place where it may stand, keeps to its vocabulary.
TEST(DriverScript, TheVocabularyTakesEveryNameOfTheScript) {
  const tag root = Parse(R"(<install_drivers>
      <targets previously_restored="false"><target strid="a"/><target strid="b"/></targets>
      <drivers><device><folder file_name="d"><file file_name="a.inf">QUJD</file><file
        file_name="a.sys">QUJD</file><folder file_name="e"/><folder file_name="f"/></folder></device>
        <device/></drivers>
      <storage_list><storage_list_entry drv_dir_path="D:\d" username="u" passwd="p"/>
        <storage_list_entry drv_dir_path="E:\d"/></storage_list>
      <options search_ms_drivers="true" search_removable="true"/></install_drivers>)");
  EXPECT_EQ(Processor::CheckVocabulary(root, InstDriversScript::Vocabulary()),
            ScriptResult::kPassed);
}

TEST(DriverScript, NamesThatLeaveTheirFolderAreRefused) {
  for (const char16_t* name : {u"..\\x", u"..", u".", u"a/b", u"C:x", u"\\x", u""}) {
    EXPECT_FALSE(IsPlainName(name)) << String(name).ToUtf8();
  }
  EXPECT_TRUE(IsPlainName(u"disk1.inf"));

  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "inner");
  const auto folder = process_root_dir()->OpenDir((scratch / "inner").u16string());
  const tag bad =
      Parse(R"(<folder file_name="drivers"><file file_name="../planted">QUJD</file></folder>)");
  EXPECT_EQ(RebuildFolder(*folder, bad), nullptr);
  EXPECT_FALSE(std::filesystem::exists(scratch / "inner/planted"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "planted"));
}

TEST(DriverScript, DevicesAreRebuiltApartInAPrivateFolderThatGoesAway) {
  auto owner = std::make_unique<Settings>();
  Settings& settings = *owner;
  settings.Process(Parse(R"(<s><drivers>
      <device><folder file_name="drivers"><file file_name="txtsetup.oem">QUJD</file>
        <folder file_name="sub"><file file_name="a.sys">eHl6</file></folder></folder></device>
      <device><folder file_name="drivers"><file file_name="txtsetup.oem">REVG</file></folder></device>
      <device><other/></device></drivers></s>)"));
  ASSERT_EQ(settings.enumerated.size(), 2u);
  const std::filesystem::path first(settings.enumerated[0]);
  const std::filesystem::path second(settings.enumerated[1]);
  EXPECT_NE(first, second);
  std::ifstream one(first / "txtsetup.oem"), two(second / "txtsetup.oem"), sys(first / "sub/a.sys");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(one), {}), "ABC");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(two), {}), "DEF");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sys), {}), "xyz");

  std::filesystem::path top = first;
  while (!top.filename().string().starts_with("stelvarin-drivers-")) top = top.parent_path();
  struct stat status {};
  ASSERT_EQ(stat(top.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  settings.kept.reset();
  EXPECT_TRUE(std::filesystem::exists(top));  // the script still holds it
  owner.reset();
  EXPECT_FALSE(std::filesystem::exists(top)) << top;
}

}  // namespace

namespace {

// The operation's side of a script: it keeps only the drivers.
class Keeper final : public InstallDriversScriptBase {
 public:
  bool SetDrivers(AutoRef<DriverList> list) override {
    drivers = std::move(list);
    return true;
  }
  AutoRef<DriverList> GetDrivers() override { return drivers; }
  bool SetStorageList(const DriverStorageList&) override { return true; }
  void SetOptions(uint32_t) override {}
  bool GetStorageList(DriverStorageList&) override { return false; }
  uint32_t GetOptions() override { return 0; }
  bool SetDriverCallback(AutoRef<DriverCallback>) override { return true; }
  AutoRef<DriverCallback> GetDriverCallback() override { return nullptr; }
  AutoRef<DriverList> drivers;
};

TEST(DriverScript, AForcedTextModeDriverIsReadAndOutlivesTheScript) {
  // txtsetup.oem: [Disks] d1 = "Disk", \tag, \ ... [scsi] ctrl = "Controller X"
  const std::string oem =
      "[Disks]\r\nd1 = \"Disk\", \\tag, \\\r\n[scsi]\r\nctrl = \"Controller X\"\r\n"
      "[Files.scsi.ctrl]\r\ndriver = d1, ctrl.sys, ctrl\r\n";
  CvXMLParser::tag root("s");
  CvXMLParser::tag& folder =
      root.AppendChild("drivers").AppendChild("device").AppendChild("folder");
  folder.SetAttribute("file_name", String(u"drivers"));
  CvXMLParser::tag& file = folder.AppendChild("file");
  file.SetAttribute("file_name", String(u"txtsetup.oem"));
  const auto content =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(oem.data()), oem.size()));
  ASSERT_TRUE(file.SetBinary(*content));

  AutoRef<DriverList> drivers;
  {
    Keeper keeper;
    keeper.Process(root);
    drivers = keeper.drivers;
  }
  ASSERT_NE(drivers, nullptr);
  ASSERT_EQ(drivers->GetCount(), 1u);
  EXPECT_EQ(drivers->GetItem(0)->GetModel(), String(u"Controller X"));
  const auto folder_of = Processor::Query<PrivateDriver>(drivers->GetItem(0))->GetFolder();
  EXPECT_NE(folder_of->OpenFile(u"txtsetup.oem", true), nullptr);
}

}  // namespace

namespace {

void AddFile(CvXMLParser::tag& folder, const char16_t* name, const std::string& text) {
  CvXMLParser::tag& file = folder.AppendChild("file");
  file.SetAttribute("file_name", String(name));
  const auto content =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(file.SetBinary(*content));
}

TEST(DriverScript, AForcedInfPackageIsListedReadAndWrittenBack) {
  const std::string inf =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
      "ClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}\r\n"
      "[Manufacturer]\r\n%Maker%=Models\r\n"
      "[Models]\r\n%Ctrl%=Ctrl_Inst,PCI\\VEN_1000&DEV_0030\r\n"
      "[Ctrl_Inst]\r\nCopyFiles=Ctrl_Files\r\n[Ctrl_Files]\r\nctrl.sys\r\n"
      "[DestinationDirs]\r\nDefaultDestDir=12\r\n"
      "[SourceDisksNames]\r\n1=\"Disk\",,,\\x86\r\n[SourceDisksFiles]\r\nctrl.sys=1\r\n"
      "[Strings]\r\nMaker=\"Maker\"\r\nCtrl=\"Controller Y\"\r\n";
  CvXMLParser::tag root("s");
  CvXMLParser::tag& folder =
      root.AppendChild("drivers").AppendChild("device").AppendChild("folder");
  folder.SetAttribute("file_name", String(u"drivers"));
  AddFile(folder, u"CTRL.INF", inf);
  CvXMLParser::tag& sub = folder.AppendChild("folder");
  sub.SetAttribute("file_name", String(u"x86"));
  AddFile(sub, u"ctrl.sys", "driver bytes");

  Keeper keeper;
  keeper.Process(root);
  ASSERT_NE(keeper.drivers, nullptr);
  ASSERT_EQ(keeper.drivers->GetCount(), 1u);
  const AutoRef<Driver> driver = keeper.drivers->GetItem(0);
  EXPECT_EQ(driver->GetManufacturer(), String(u"Maker"));
  EXPECT_EQ(driver->GetModel(), String(u"Controller Y"));
  const auto source = Processor::Query<PrivateDriver>(driver)->GetDriverSources();
  ASSERT_NE(source, nullptr);
  bool listed = false;
  for (size_t index = 0; index < source->GetCount(); ++index) {
    listed |= source->GetSource(index)->file_name == String(u"ctrl.sys");
  }
  EXPECT_TRUE(listed);

  const auto names_in = [](i_dir& folder) {
    std::vector<std::u16string> names;
    for (auto entry = folder.CreateIterator(); entry && entry->ok(); entry->Next()) {
      names.push_back(entry->GetName());
    }
    return names;
  };
  // The rebuilt folder lists what the script held, and finds names in any case.
  const std::shared_ptr<i_dir> rebuilt = Processor::Query<PrivateDriver>(driver)->GetFolder();
  EXPECT_THAT(names_in(*rebuilt), testing::ElementsAre(u"CTRL.INF", u"x86"));
  EXPECT_NE(rebuilt->OpenFile(u"X86\\CTRL.SYS", true), nullptr);
  EXPECT_EQ(rebuilt->OpenFile(u"x86", true), nullptr);
  EXPECT_EQ(rebuilt->OpenFile(u"..\\CTRL.INF", true), nullptr);
  // The driver's own folder shows the files that its INF names, where it names them.
  const std::shared_ptr<i_dir> view = driver->GetSources(nullptr)->GetFolder(0);
  EXPECT_THAT(names_in(*view), testing::ElementsAre(u"CTRL.INF", u"x86"));
  EXPECT_THAT(names_in(*view->OpenDir(u"x86")), testing::ElementsAre(u"ctrl.sys"));

  Settings settings;
  settings.drivers = keeper.drivers;
  const tag written = Write(settings);
  const tag* drivers = written.FindChild("drivers");
  ASSERT_NE(drivers, nullptr);
  const tag& top = drivers->child(0).child(0);
  EXPECT_EQ(top.GetAttribute("file_name"), String(u"drivers"));
  ASSERT_EQ(top.child_count(), 2u);
  EXPECT_EQ(top.child(0).GetAttribute("file_name"), String(u"CTRL.INF"));
  EXPECT_EQ(top.child(1).name(), "folder");
  EXPECT_EQ(top.child(1).child(0).GetAttribute("file_name"), String(u"ctrl.sys"));
}

}  // namespace
