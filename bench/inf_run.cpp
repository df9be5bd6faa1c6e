// Times a driver install run over a folder of many INF files on a FAT32 image made by the file
// system's tools: every INF is walked and parsed, one matches the device and is installed.
//
//   build/release/bin/bench_inf_run [INFS]
//
// Prints the time of the run and of a second run over the same folder, in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/fat/create_fat_driver.h"
#include "installed/drivers/inf_processor.h"
#include "platform/memory/memory_firmware.h"
#include "support/hives/hives.h"
#include "support/main/test_runtime.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ZazedadOzudedur;

// Fractional milliseconds on the steady clock, so a change of the system's time during a run
// cannot skew the figure.
double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The script becomes a hive file in a scratch folder and is read back into memory, because the
// volume's tree takes file contents as bytes.
Bytes Hive(const std::string& script) {
  support::ScratchDir folder;
  support::MakeHive(folder / "hive", script);
  return support::ReadFile(folder / "hive");
}

// The texts differ only in the index and the hardware id. Index 7 copies drv7.sys and adds the
// service drv7; the copy and the service's binary path both use directory id 12, so they name the
// same place.
std::string InfText(int index, const std::string& id) {
  const std::string name = "drv" + std::to_string(index);
  return "[Version]\nSignature=\"$Windows NT$\"\nClassGuid={4D36E97B-E325-11CE-BFC1-08002BE10318}\n"
         "DriverVer=01/01/2005,1.0\n[DestinationDirs]\nDefaultDestDir=12\n"
         "[Manufacturer]\n%M%=Models,NTx86\n[Models.NTx86]\n%D%=Inst," + id + "\n"
         "[Inst.NT]\nCopyFiles=@" + name + ".sys\n[Inst.NT.Services]\nAddService=" + name +
         ",2,Svc\n[Svc]\nServiceType=1\nStartType=0\nErrorControl=1\nServiceBinary=%12%\\" +
         name + ".sys\n[Strings]\nM=Maker\nD=Device " + std::to_string(index) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int infs = argc > 1 ? std::atoi(argv[1]) : 2000;
  support::StartTestRuntime();
  {
    platform::memory::ScopedFirmware firmware;
    support::FileTree tree;
    // Current is 1 and so selects ControlSet001; "cd \" goes back to the root first, so that the
    // set lies beside Select and not under it.
    tree["WINDOWS/SYSTEM32/CONFIG/SYSTEM"] =
        Hive("add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
             "cd ControlSet001\nadd Services\nadd Control\ncd Control\n"
             "add CriticalDeviceDatabase");
    tree["WINDOWS/SYSTEM32/CONFIG/SOFTWARE"] = Hive("add Microsoft");
    tree["WINDOWS/SYSTEM32/DRIVERS/NULL.SYS"] = {};
    for (int index = 0; index < infs; ++index) {
      // Only the middle INF carries the device's id: with 2000 INFs that is D1000.INF. The others
      // have another vendor and their own index as the device, so none of them matches.
      const std::string text = InfText(index, index == infs / 2 ? "PCI\\VEN_1000&DEV_0030"
                                                            : "PCI\\VEN_9999&DEV_" + std::to_string(index));
      tree["DRIVERS/D" + std::to_string(index) + ".INF"] = Bytes(text.begin(), text.end());
    }
    // The one driver file that an install needs, since no other INF is chosen. FAT lookups ignore
    // case, so DRV1000.SYS answers to drv1000.sys.
    tree["DRIVERS/DRV" + std::to_string(infs / 2) + ".SYS"] = {'x'};
    const support::ScratchDir scratch;
    const support::Path image = scratch / "volume.img";
    support::MakeVolume(image, support::VolumeType::kFat32, 128 * kMiB, tree);
    support::FileDisk disk(image);
    const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
    if (!driver) return 2;
    std::unique_ptr<rio_dir> root = driver->GetRoot();
    const auto engine = CreateInfProcessor(InfPlatform::kX86);
    engine->AddLocation(std::shared_ptr<i_dir>(root->OpenDir(u"DRIVERS")), nullptr);
    // The more specific id comes first, but no INF lists it; the match comes through the second.
    const DeviceIds device = {"PCI\\VEN_1000&DEV_0030&SUBSYS_00000000&REV_00",
                              "PCI\\VEN_1000&DEV_0030"};
    // Both passes use the same engine and volume, so the second starts from what the first left
    // there.
    for (const char* pass : {"first", "second"}) {
      const auto start = Clock::now();
      const uint32_t result = engine->Execute({device}, root.get(), u"WINDOWS", false, nullptr);
      std::printf("%s run over %d INFs: %.0f ms, result 0x%X\n", pass, infs, Since(start), result);
    }
  }
  support::StopTestRuntime();
  return 0;
}
