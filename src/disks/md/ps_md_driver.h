// The md scheme driver: the Linux software-RAID arrays whose members are MBR partitions of type
// 0xFD. Each array becomes one portion in place of its members; the driver writes nothing itself.
#pragma once

#include <memory>

#include "disks/md/md_grouping.h"
#include "disks/model/driver.h"

namespace Fdisk {

class PSMDDriver : public PSDriver {
 public:
  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  using PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head) override;
  PortionMap& GetPortions() override { return portions_; }
  // None before the first ProcessDisks.
  Location* GetStoreLocation() override { return store_.get(); }
  using PSDriver::Deploy;
  using PSDriver::Remove;
  // The given MBR partitions become members (type 0xFD), or plain Linux partitions again (0x83),
  // through the driver that owns them; that driver writes them when it commits.
  ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Remove(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  // Arrays are neither made nor changed here: these refuse with kNotSupported.
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  ErrorRef Commit() override;

 private:
  void SetTypes(PSDriverFactory& factory, const PortionMap& portions, uint32_t type);

  PortionMap portions_;
  std::unique_ptr<MD::StoreLayerBuilder> store_;
};

}  // namespace Fdisk
