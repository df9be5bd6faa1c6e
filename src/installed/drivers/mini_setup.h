// The first-boot setup: what a restored Windows does itself when it first starts. The run leaves
// in its System32 the batch "cministp.dll.xml", which names the driver storages to search, and
// chains the runner cministp.dll into Winlogon, beside the service mset_srv.exe that it works with.
//
//   Software  Microsoft\Windows NT\CurrentVersion\Winlogon
//               GinaDLL = "cministp.dll", CorvaneMiniSetup = the logon DLL it replaced
//   System    ControlSet00n\Services\mini_setup   (n from Select\Current)
//               Type 0x110, Start 2, ErrorControl 1, ImagePath "mset_srv.exe",
//               DisplayName "mini_setup", ObjectName "LocalSystem"
//
// The runner and the service are Windows programs that this program does not carry: they are
// resources that the resource opener must find. Without them only the batch file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "framework/batch/batch.h"
#include "installed/drivers/install_drivers_script.h"
#include "installed/drivers/setup_op.h"

class i_dir;
class i_file;
class rio_dir;

namespace ZazedadOzudedur {

// Carries the storages and the search options of the first start; it does nothing here.
class MiniSetupOp : public Processor::Iface<MiniSetupOp, 0x8f15b16d, Processor::Operation>,
                    public SetupOp {};

// Keeps only the two search bits, and answers true for an empty list too.
Processor::AutoRef<MiniSetupOp> CreateMiniSetupOp();

// Writes and reads a first-boot operation's "MiniSetup" element: its storages and options.
class MiniSetupScript final : public InstallDriversScriptBase {
 public:
  explicit MiniSetupScript(Processor::AutoRef<MiniSetupOp> operation);

  Processor::ScriptResult Process(const CvXMLParser::tag& element) override;

  bool SetDrivers(Processor::AutoRef<DriverList> drivers) override;
  Processor::AutoRef<DriverList> GetDrivers() override;
  bool SetStorageList(const DriverStorageList& storages) override;
  void SetOptions(uint32_t options) override;
  bool GetStorageList(DriverStorageList& storages) override;
  uint32_t GetOptions() override;
  bool SetDriverCallback(Processor::AutoRef<DriverCallback> callback) override;
  Processor::AutoRef<DriverCallback> GetDriverCallback() override;

 private:
  Processor::AutoRef<MiniSetupOp> operation_;
};

// Collects the first-boot operations of one run and writes them into each treated Windows.
class GinaDemon {
 public:
  GinaDemon();

  void AddSetupOp(Processor::AutoRef<Processor::Operation> operation);
  // Takes the operation's statement out of the batch again; false when it holds none.
  bool RemoveSetupOp(Processor::Operation* operation);
  // Writes System32\cministp.dll.xml below the Windows folder and installs the runner. False when
  // the batch could not be written; the errors of the installation pass through.
  bool WriteFirstBootSetup(rio_dir& windows_folder);

 private:
  Processor::AutoRef<Processor::Batch> batch_;
};

std::unique_ptr<GinaDemon> CreateGinaDemon();

// The processor a Windows is built for, from the machine field of System32\ntdll.dll.
enum class WindowsPlatform : uint32_t { kUnknown = 0, kX86 = 1, kIa64 = 2, kAmd64 = 3 };

// Both throw 0x1D0007 when ntdll.dll cannot be read as a PE file.
WindowsPlatform ReadPeMachine(i_dir& windows_folder);
WindowsPlatform GetWindowsPlatform(i_dir& root, std::u16string_view windows_folder);

// Copies the runner's files into System32 and registers them in the offline hives. A system of
// no known kind, or a missing file, resource or logon key, ends it quietly; a System hive in which
// the service cannot be registered throws Common::Error.
void RunMiniSetupInstall(rio_dir& windows_folder);

// Where RunMiniSetupInstall finds the runner's files; the program's resources unless replaced.
using ResourceOpener = std::function<std::unique_ptr<i_file>(std::string_view name)>;
void SetMiniSetupResourceOpener(ResourceOpener opener);

}  // namespace ZazedadOzudedur
