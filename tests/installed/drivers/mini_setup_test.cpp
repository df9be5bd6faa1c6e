#include "installed/drivers/mini_setup.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "files/layer/process_root.h"
#include "installed/drivers/gina_batch_script.h"
#include "runtime/base/memory_file.h"
#include "support/command.h"
#include "support/hives/hives.h"
#include "support/scratch.h"
#include "support/windows_files.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::AutoRef;
using Processor::String;
using support::OutputOf;
using support::QueryHive;
using support::ScratchDir;
using testing::HasSubstr;

constexpr uint16_t kX86 = 0x14C;
constexpr uint16_t kIa64 = 0x200;
constexpr uint16_t kAmd64 = 0x8664;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A Windows folder with a stand-in ntdll.dll of that machine and the two hives.
class FirstBoot : public testing::Test {
 protected:
  void MakeWindows(uint16_t machine, uint32_t current_set = 1,
                   const std::string& winlogon = "setval 1\nGinaDLL\nstring:msgina.dll") {
    std::filesystem::create_directories(windows_ / "System32/Config");
    support::WriteFile(windows_ / "System32/ntdll.dll", support::MakePeHeader(machine));
    support::MakeHive(config() / "Software",
                      "add Microsoft\ncd Microsoft\nadd Windows NT\ncd Windows NT\nadd "
                      "CurrentVersion\ncd CurrentVersion\nadd Winlogon\ncd Winlogon\n" +
                          winlogon);
    const std::string set = "ControlSet00" + std::to_string(current_set);
    support::MakeHive(config() / "System", "add Select\ncd Select\nsetval 1\nCurrent\ndword:" +
                                               std::to_string(current_set) + "\ncd \\\nadd " + set +
                                               "\ncd " + set + "\nadd Services");
  }
  std::filesystem::path config() const { return windows_ / "System32/Config"; }
  std::unique_ptr<rio_dir> Folder() { return process_root_dir()->OpenDir(windows_.u16string()); }
  std::string Winlogon(const std::string& value) {
    return QueryHive(config() / "Software",
                     "cd Microsoft\\Windows NT\\CurrentVersion\\Winlogon\nlsval " + value);
  }

  void SetUp() override {
    SetMiniSetupResourceOpener([this](std::string_view name) -> std::unique_ptr<i_file> {
      const auto found = resources_.find(std::string(name));
      if (found == resources_.end()) return nullptr;
      return NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(found->second.data()),
                                         found->second.size()));
    });
  }
  void TearDown() override { SetMiniSetupResourceOpener(nullptr); }

  ScratchDir scratch_;
  std::filesystem::path windows_ = scratch_ / "WINDOWS";
  std::map<std::string, std::string> resources_ = {{"cministp.dll", "runner bytes"},
                                                   {"mset_srv.exe", "service bytes"}};
};

TEST(MiniSetupOp, KeepsOnlyTheSearchBits) {
  const AutoRef<MiniSetupOp> operation = CreateMiniSetupOp();
  operation->SetOptions(7);
  EXPECT_EQ(operation->GetOptions(), 3u);
  operation->SetOptions(kFirstBootSetup);
  EXPECT_EQ(operation->GetOptions(), 0u);
  DriverStorageList list = {CreateDriverStorage(u"x", u"", u"")};
  EXPECT_TRUE(operation->GetStorageList(list));
  EXPECT_TRUE(list.empty());
}

TEST_F(FirstBoot, WritesTheBatchAndChainsTheRunner) {
  MakeWindows(kX86, 2);
  const AutoRef<MiniSetupOp> operation = CreateMiniSetupOp();
  operation->SetStorageList({CreateDriverStorage(u"\\\\srv\\drv", u"user", u"pw")});
  operation->SetOptions(kSearchMsDrivers | kSearchRemovable);
  const auto demon = CreateGinaDemon();
  demon->AddSetupOp(operation);
  ASSERT_TRUE(demon->WriteFirstBootSetup(*Folder()));

  const std::filesystem::path batch = windows_ / "System32/cministp.dll.xml";
  EXPECT_TRUE(support::CommandSucceeds({"xmllint", "--noout", batch.string()}));
  const std::string text = Slurp(batch);
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"));
  EXPECT_THAT(text, testing::ContainsRegex("<batch>\r\n\t*<MiniSetup>\r\n\t*<storage_list>\r\n\t*"
                                           "<storage_list_entry [^>]*/>\r\n\t*</storage_list>"
                                           "\r\n\t*<options [^>]*/>\r\n\t*</MiniSetup>"
                                           "\r\n</batch>\r\n$"));
  EXPECT_THAT(text, HasSubstr(R"(drv_dir_path="\\srv\drv")"));
  EXPECT_THAT(text, testing::Not(HasSubstr("\"pw\"")));
  EXPECT_THAT(text, HasSubstr(R"(search_removable="true")"));

  EXPECT_EQ(Slurp(windows_ / "System32/cministp.dll"), "runner bytes");
  EXPECT_EQ(Slurp(windows_ / "System32/mset_srv.exe"), "service bytes");
  EXPECT_THAT(Winlogon("GinaDLL"), HasSubstr("cministp.dll"));
  EXPECT_THAT(Winlogon("CorvaneMiniSetup"), HasSubstr("msgina.dll"));
  const std::string service =
      QueryHive(config() / "System", "cd ControlSet002\\Services\\mini_setup\nlsval");
  for (const char* line : {R"("Type"=dword:00000110)", R"("Start"=dword:00000002)",
                           R"("ErrorControl"=dword:00000001)", R"("ImagePath"="mset_srv.exe")",
                           R"("DisplayName"="mini_setup")", R"("ObjectName"="LocalSystem")"}) {
    EXPECT_THAT(service, HasSubstr(line));
  }

  // A second run keeps the logon DLL that the first one saved.
  ASSERT_TRUE(demon->WriteFirstBootSetup(*Folder()));
  EXPECT_THAT(Winlogon("CorvaneMiniSetup"), HasSubstr("msgina.dll"));
}

TEST_F(FirstBoot, WithoutALogonDllNothingIsKept) {
  MakeWindows(kX86, 1, "");
  RunMiniSetupInstall(*Folder());
  EXPECT_THAT(Winlogon("GinaDLL"), HasSubstr("cministp.dll"));
  EXPECT_THAT(
      QueryHive(config() / "Software", "cd Microsoft\\Windows NT\\CurrentVersion\\Winlogon\nlsval"),
      testing::Not(HasSubstr("CorvaneMiniSetup")));
}

TEST_F(FirstBoot, AnItaniumWindowsOrAMissingServiceChangesNoHive) {
  MakeWindows(kIa64);
  RunMiniSetupInstall(*Folder());
  EXPECT_FALSE(std::filesystem::exists(windows_ / "System32/cministp.dll"));
  EXPECT_THAT(Winlogon("GinaDLL"), HasSubstr("msgina.dll"));

  MakeWindows(kX86);
  resources_.erase("mset_srv.exe");
  RunMiniSetupInstall(*Folder());
  EXPECT_EQ(Slurp(windows_ / "System32/cministp.dll"), "runner bytes");
  EXPECT_THAT(Winlogon("GinaDLL"), HasSubstr("msgina.dll"));
}

TEST_F(FirstBoot, AServiceThatCannotBeRegisteredFailsTheSetup) {
  MakeWindows(kX86);
  support::MakeHive(config() / "System", "add ControlSet001");
  EXPECT_THROW(RunMiniSetupInstall(*Folder()), Common::Error);
}

TEST_F(FirstBoot, A64BitWindowsGetsTheMembersOfTheAppendedArchive) {
  MakeWindows(kAmd64);
  std::filesystem::create_directories(scratch_ / "zip");
  std::ofstream(scratch_ / "zip/cministp_x64.dll") << "runner 64";
  std::ofstream(scratch_ / "zip/mset_srv_x64.exe") << "service 64";
  OutputOf(
      {"sh", "-c",
       "cd " + (scratch_ / "zip").string() + " && zip -q a.zip cministp_x64.dll mset_srv_x64.exe"});
  const std::string archive = Slurp(scratch_ / "zip/a.zip");
  resources_ = {{"cministp.dll", "stub" + archive}, {"mset_srv.exe", "stub" + archive}};
  RunMiniSetupInstall(*Folder());
  EXPECT_EQ(Slurp(windows_ / "System32/cministp.dll"), "runner 64");
  EXPECT_EQ(Slurp(windows_ / "System32/mset_srv.exe"), "service 64");
}

TEST_F(FirstBoot, ARunnerThatCannotBeCopiedKeepsTheOneALaterLogonLoads) {
  // An earlier run left its runner, which GinaDLL names; this run's archive lacks the member.
  MakeWindows(kAmd64, 1, "setval 1\nGinaDLL\nstring:cministp.dll");
  std::ofstream(windows_ / "System32/cministp.dll") << "runner of the first run";
  std::filesystem::create_directories(scratch_ / "zip");
  std::ofstream(scratch_ / "zip/other.txt") << "not the runner";
  OutputOf({"sh", "-c", "cd " + (scratch_ / "zip").string() + " && zip -q a.zip other.txt"});
  resources_ = {{"cministp.dll", "stub" + Slurp(scratch_ / "zip/a.zip")}};
  RunMiniSetupInstall(*Folder());
  EXPECT_EQ(Slurp(windows_ / "System32/cministp.dll"), "runner of the first run");
  EXPECT_FALSE(std::filesystem::exists(windows_ / "System32/cministp.dll.~new"));
}

TEST_F(FirstBoot, ARemovedOperationIsLeftOutOfTheBatch) {
  MakeWindows(kX86);
  const auto demon = CreateGinaDemon();
  std::vector<AutoRef<MiniSetupOp>> operations;
  for (const char16_t* path : {u"D:\\first", u"D:\\second", u"D:\\third"}) {
    operations.push_back(CreateMiniSetupOp());
    operations.back()->SetStorageList({CreateDriverStorage(path, u"", u"")});
    demon->AddSetupOp(operations.back());
  }
  EXPECT_TRUE(demon->RemoveSetupOp(operations[1].get()));
  EXPECT_FALSE(demon->RemoveSetupOp(operations[1].get()));
  EXPECT_FALSE(demon->RemoveSetupOp(CreateMiniSetupOp().get()));
  EXPECT_FALSE(demon->RemoveSetupOp(nullptr));
  ASSERT_TRUE(demon->WriteFirstBootSetup(*Folder()));
  const std::string text = Slurp(windows_ / "System32/cministp.dll.xml");
  EXPECT_THAT(text, testing::ContainsRegex("first.*third"));
  EXPECT_THAT(text, testing::Not(HasSubstr("second")));
}

TEST_F(FirstBoot, WithoutSystem32NothingIsWritten) {
  std::filesystem::create_directories(windows_);
  const auto demon = CreateGinaDemon();
  demon->AddSetupOp(CreateMiniSetupOp());
  EXPECT_FALSE(demon->WriteFirstBootSetup(*Folder()));
  EXPECT_TRUE(std::filesystem::is_empty(windows_));
}

TEST(GinaBatch, NestedStatementsAreWrittenAtTheirParentsLevel) {
  const auto batch = Processor::CreateBatch(nullptr);
  const auto nested = Processor::CreateBatchStatement(nullptr);
  nested->AppendOperation(CreateMiniSetupOp());
  const AutoRef<MiniSetupOp> second = CreateMiniSetupOp();
  second->SetOptions(kSearchRemovable);
  nested->AppendOperation(second);
  batch->Append(nested);
  GinaBatchScript script(batch);
  script.AddUnparseHandler(std::make_shared<GinaUnparseHandler<MiniSetupOp, MiniSetupScript>>(),
                           "MiniSetup");
  CvXMLParser::tag root("batch");
  ASSERT_TRUE(Processor::XMLScript(&script).UnparseInto(root));
  ASSERT_EQ(root.child_count(), 2u);
  EXPECT_EQ(root.child(0).name(), "MiniSetup");
  EXPECT_EQ(root.child(0).child_count(), 0u);
  const CvXMLParser::tag& options = root.child(1).child(0);
  EXPECT_EQ(options.name(), "options");
  EXPECT_EQ(options.GetAttribute("search_removable"), String(u"true"));
  EXPECT_EQ(options.FindAttribute("search_ms_drivers"), nullptr);

  // Read back: the element of a known name goes to its handler; others are not taken.
  const AutoRef<MiniSetupOp> read = CreateMiniSetupOp();
  MiniSetupScript reader(read);
  EXPECT_EQ(reader.Process(root.child(1)), Processor::ScriptResult::kTaken);
  EXPECT_EQ(read->GetOptions(), kSearchRemovable);
  EXPECT_EQ(script.Process(CvXMLParser::tag("unknown")), Processor::ScriptResult::kPassed);
}

}  // namespace
