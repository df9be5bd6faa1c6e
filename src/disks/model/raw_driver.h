// The driver that knows no scheme: each disk is one portion. Its portions are the raw layer.
#pragma once

#include "disks/model/driver.h"

namespace Fdisk {

class PSRawDriver : public PSDriver {
 public:
  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  // A disk whose sector 0 cannot be read is left out, with a trace.
  ErrorRef ProcessDisks(const DiskMap& disks, const PortionMap& seed) override;
  using PSDriver::ProcessDisks;
  PortionMap& GetPortions() override { return portions_; }
  // It changes nothing.
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  ErrorRef Commit() override;

 private:
  PortionMap portions_;
};

}  // namespace Fdisk
