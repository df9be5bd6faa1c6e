// The SYSTEM hive that driver injection writes, when the disk stops taking writes anywhere in the
// write-out: the hive still opens, and holds the services it held before or those it was given.
#include <gtest/gtest.h>

#include "files/fat/create_fat_driver.h"
#include "installed/drivers/addservice.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/memory_file.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/sweep_stride.h"
#include "support/test_disk.h"
#include "support/volumes.h"
#include "support/write_cuts.h"

namespace ZazedadOzudedur {
namespace {

using support::Path;

// Enough services, with values, that the hive fills several bins and the list of services is
// rewritten in a page of its own.
std::string SystemScript() {
  std::string script =
      "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
      "cd ControlSet001\nadd Services\n";
  for (int number = 0; number < 60; ++number) {
    const std::string name = "svc" + std::to_string(number);
    script += "cd \\ControlSet001\\Services\nadd " + name + "\ncd " + name +
              "\nsetval 2\nStart\ndword:3\nImagePath\nstring:System32\\drivers\\" + name + ".sys\n";
  }
  return script;
}

const std::string kInf =
    "[S]\nDelService = svc7\nDelService = svc55\nAddService = newdrv,2,new_Service\n"
    "[new_Service]\nDisplayName=New driver\nServiceType=1\nStartType=0\nErrorControl=1\n"
    "ServiceBinary=%12%\\newdrv.sys\nLoadOrderGroup=SCSI miniport\nAddReg=new_Reg\n"
    "[new_Reg]\nHKR,Parameters,Extra,0x00010001,7\n";

std::unique_ptr<Inf> ParseText(std::string_view text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, 0);
}

// Installs the services of `kInf` into the hive of the volume on `disk`; true when all of it was
// written.
bool Install(Fdisk::SimpleDisk& disk) {
  const auto inf = ParseText(kInf);
  const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
  std::unique_ptr<rio_dir> root = driver->GetRoot();
  bool installed = false;
  {
    auto registry = WindowsRegistry::Create(root->OpenDir(u"WINDOWS"));
    auto sources = CreateWinSources(*root, u"WINDOWS");
    installed = InstallServices(*inf, u"S", *registry, *sources, nullptr);
    installed = !registry->Close() && installed;
  }
  return support::Succeeded(support::Dismount(*root)) && installed;
}

// What hivexsh shows of the services of the hive on `image`: their names, and the values of the
// one that the run adds.
std::string Services(const Path& image) {
  const support::ScratchDir out;
  const support::CommandResult copied =
      support::RunCommand({"mcopy", "-n", "-i", image.string(), "::WINDOWS/SYSTEM32/CONFIG/SYSTEM",
                           (out / "hive").string()});
  if (copied.status != 0) return "mcopy: " + copied.err;
  std::string shown = support::QueryHive(out / "hive", "cd \\ControlSet001\\Services\nls");
  if (shown.find("newdrv") != std::string::npos) {
    shown += support::QueryHive(
        out / "hive", "cd \\ControlSet001\\Services\\newdrv\nlsval\ncd Parameters\nlsval");
  }
  return shown;
}

TEST(SystemHiveCut, HoldsTheOldServicesOrTheNew) {
  const support::ScratchDir scratch;
  const Path image = scratch / "volume.img";
  support::MakeVolume(image, support::VolumeType::kFat16, 40 * kMiB,
                      {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", support::Hive(SystemScript())},
                       {"WINDOWS/SYSTEM32/DRIVERS/KEEP.SYS", support::Text("keep")}});
  const Bytes pristine = support::ReadFile(image);
  const std::string before = Services(image);

  support::MemoryDisk whole(pristine);
  ASSERT_TRUE(Install(whole));
  const uint64_t writes = whole.writes;
  support::WriteFile(image, whole.bytes);
  const std::string after = Services(image);
  ASSERT_NE(after, before);
  ASSERT_NE(after.find("newdrv"), std::string::npos) << after;

  for (const support::WriteCut& cut : support::WriteCuts(writes)) {
    if (cut.made % support::SweepStride(3) != 0 && !cut.flush_fails) continue;
    SCOPED_TRACE(cut.Name());
    support::MemoryDisk disk(pristine);
    disk.fails = [fails = cut.Fails()](Fdisk::IoCode code, uint64_t, uint64_t) {
      return fails(code);
    };
    EXPECT_FALSE(Install(disk));
    support::WriteFile(image, disk.bytes);
    const std::string found = Services(image);
    EXPECT_TRUE(found == before || found == after) << found;
  }
}

}  // namespace
}  // namespace ZazedadOzudedur
