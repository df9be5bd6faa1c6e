// A driver-injection script carried out by the launcher.
#include "sample_machine.h"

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

}  // namespace
}  // namespace support
