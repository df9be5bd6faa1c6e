// The script of a whole driver-injection run: the shared elements, and the targets (computers,
// disks or partitions by the engine's string identifiers).
//
//   <targets><target strid="..."/></targets>
#pragma once

#include "installed/drivers/install_drivers_op.h"
#include "installed/drivers/install_drivers_script.h"

namespace ZazedadOzudedur {

class InstDriversScript : public InstallDriversScriptBase {
 public:
  explicit InstDriversScript(Processor::AutoRef<InstallDriversOp> operation);

  Processor::ScriptResult Process(const CvXMLParser::tag& element) override;
  bool Unparse(Processor::XMLScript& writer) override;

  // What a script of the root "install_drivers" may hold.
  static Processor::Vocabulary Vocabulary();

  bool SetDrivers(Processor::AutoRef<DriverList> drivers) override;
  Processor::AutoRef<DriverList> GetDrivers() override;
  bool SetStorageList(const DriverStorageList& storages) override;
  void SetOptions(uint32_t options) override;
  bool GetStorageList(DriverStorageList& storages) override;
  uint32_t GetOptions() override;
  bool SetDriverCallback(Processor::AutoRef<DriverCallback> callback) override;
  Processor::AutoRef<DriverCallback> GetDriverCallback() override;

  // An identifier that names nothing fails the element.
  virtual Processor::ScriptResult ProcessTargets(const CvXMLParser::tag& element);
  virtual bool UnparseTargets(Processor::XMLScript& writer);

 private:
  Processor::AutoRef<InstallDriversOp> operation_;
};

}  // namespace ZazedadOzudedur
