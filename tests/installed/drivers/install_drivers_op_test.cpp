#include "installed/drivers/install_drivers_op.h"

#include "installed/drivers/inst_drivers_script.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "files/layer/process_root.h"
#include "installed/drivers/mini_setup.h"
#include "platform/memory/memory_firmware.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::String;

// Finds a driver for every device.
class EveryDriver final : public InfProcessor {
 public:
  void AddFilter(InfFilter*) override {}
  void RemoveFilter(InfFilter*) override {}
  bool AddLocation(std::shared_ptr<i_dir>, LocationInfo*) override { return true; }
  bool RemoveLocation(i_dir*) override { return true; }
  bool AddProgressListener(OperationsProgress* listener) override {
    listener_ = listener;
    return true;
  }
  void RemoveProgressListener(OperationsProgress*) override { listener_ = nullptr; }
  void SetLocationCallback(LocationCallback*) override {}
  uint32_t Execute(const DeviceIdList& devices, rio_dir*, std::u16string_view, bool,
                   CustomInstall*) override {
    for (const DeviceIds& ids : devices) listener_->OnDeviceDone(ids, kInfSuccess);
    return kInfSuccess;
  }

 private:
  OperationsProgress* listener_ = nullptr;
};

class Operation : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_ / "WINDOWS/System32");
    std::string pe(0x98, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = static_cast<char>(0x80);
    pe.replace(0x80, 4, std::string("PE\0\0", 4));
    pe[0x84] = static_cast<char>(0x4C);
    pe[0x85] = 0x01;
    std::ofstream(scratch_ / "WINDOWS/System32/ntdll.dll", std::ios::binary) << pe;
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

TEST_F(Operation, ABatchThatCannotBeWrittenFailsTheRun) {
  std::filesystem::create_directories(scratch_ / "WINDOWS/System32/cministp.dll.xml");
  const auto operation = Make(kFirstBootSetup);
  ASSERT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kFailed);
  EXPECT_EQ(operation->GetResultCode(), 0x1D0192u);
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0192u);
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
  operation->SetTargets({machine_.Partition(0, 1).Id()});
  EXPECT_TRUE(operation->Execute(nullptr));
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0000u);
  EXPECT_EQ(operation->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  // Until the targets change, the recorded error stands.
  EXPECT_FALSE(operation->Execute(nullptr));

  operation->SetTargets({});
  EXPECT_FALSE(operation->Execute(nullptr));
  EXPECT_EQ(Processor::Query<InstallResult>(operation)->GetError().Code(), 0x1D0005u);
  EXPECT_FALSE(operation->SetTarget(0, u"WINDOWS"));
}

}  // namespace

namespace {

TEST_F(PartitionTargets, TheScriptNamesTargetsByTheirStringIdentifiers) {
  machine_.AddDisk(128 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16, {}},
                                {{67584, 65536, 0x06}, support::VolumeType::kFat16, {}}});
  da_api_open();
  const uint32_t second = machine_.Partition(0, 2).Id();
  const auto operation = CreateInstallDriversOp(nullptr);
  operation->SetTargets({second});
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
  std::vector<uint32_t> targets;
  ASSERT_TRUE(read->GetTargets(targets));
  EXPECT_EQ(targets, std::vector<uint32_t>{second});
  EXPECT_EQ(read->GetOptions(), kSearchRemovable);

  root.child(0).child(0).SetAttribute("strid", String(u"no such partition"));
  EXPECT_EQ(reader.Process(root), Processor::ScriptResult::kFailed);
}

}  // namespace
