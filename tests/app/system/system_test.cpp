/*
 * Checks that shutting down the storage services writes cached files to the disk and returns true
 * if a write or flush fails, and that activation reaches the loader's installation only before the
 * shutdown.
 */
#include "app/system/system.h"

#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "framework/text/trace_dispatcher.h"
#include "operations/backup/keepvault_activation.h"
#include "support/directory_access.h"
#include "support/machine/test_machine.h"

namespace app {
namespace {

using namespace support;

// Leaves a file in the cache of drive C:.
class ShutDown : public testing::Test {
 protected:
  ShutDown() {
    da_api_open();
    PutFile(*disks::mount_manager_root()->OpenDir(u"C:"), u"note.txt", files_.at("note.txt"));
  }

  const PartitionEntry entry_{2048, 20480, 0x01};
  const FileTree files_ = {{"note.txt", RandomContent(100, 1)}};
  // Declaration order matters: the disk is added to the machine before services_ is constructed,
  // and services_ is destroyed first.
  TestMachine machine_;
  TestMachine::Device& disk_ = machine_.AddDisk(16 * kMiB, {{entry_, VolumeType::kFat12}});
  StorageServices services_;
};

TEST_F(ShutDown, StoresWhatIsCached) {
  EXPECT_FALSE(services_.ShutDown());
  EXPECT_TRUE(PartitionHolds(machine_.Image(0), entry_, VolumeType::kFat12, files_));
}

TEST_F(ShutDown, ReportsAFailedWrite) {
  // Set after the constructor has put the file, so it hits the writes still to come, anywhere in
  // the partition.
  disk_.FailSectors(platform::memory::Transfers::kWrites, entry_.start, entry_.size);
  EXPECT_TRUE(services_.ShutDown());
}

TEST_F(ShutDown, ReportsAFailedSync) {
  disk_.FailFlushes();
  EXPECT_TRUE(services_.ShutDown());
}

// Global because the sink is a plain function without state of its own; cleared before each
// activation.
std::vector<int> traced_codes;

void RecordCode(int, int category, int code, const Processor::String&) {
  if (category == 100) traced_codes.push_back(code);
}

// The Keepvault's activation installs the loader only while the services run: here it looks for
// the Keepvault, finds none and says so.
TEST_F(ShutDown, TheKeepvaultsActivationGetsTheLoadersInstallation) {
  Processor::trace_register_sink(RecordCode);
  traced_codes.clear();
  EXPECT_FALSE(Stelvarin::ActivateKeepvault({.flags = Stelvarin::kWriteBoot}));
  EXPECT_EQ(traced_codes, std::vector<int>{127});
  EXPECT_FALSE(services_.ShutDown());
  traced_codes.clear();
  // Activation returns false both times, so only the missing code 127 shows the difference.
  EXPECT_FALSE(Stelvarin::ActivateKeepvault({.flags = Stelvarin::kWriteBoot}));
  EXPECT_TRUE(traced_codes.empty());
  // Otherwise the sink would stay registered after this test.
  Processor::trace_unregister_sink(RecordCode);
}

}  // namespace
}  // namespace app
