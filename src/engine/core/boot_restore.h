// Moving or restoring partitions can leave the installed systems unable to start. The repair lives
// above the engine; start-up hands it in, and da_api_boot_restore_create runs it around the commit.
#pragma once

#include <functional>
#include <memory>

// One object serves one commit. Both calls run under `tmp` 1 and may select what they like. A
// Common::Error that either throws goes to the error hook and fails the commit; after one from
// Remember nothing is written.
class DaBootRepair {
 public:
  virtual ~DaBootRepair() = default;

  // The model shows the disks as they are, without the plan.
  virtual void Remember() = 0;
  // The steps have been carried out, or some of them. Partitions have kept their ids; `restored`
  // and `disk_restored` name the sources of copies. Volumes can be mounted and written.
  virtual void Repair() = 0;
};

using DaBootRepairFactory = std::function<std::unique_ptr<DaBootRepair>()>;
// Without a factory, commits repair nothing.
void da_api_set_boot_repair(DaBootRepairFactory factory);

// What da_api_commit tells that it begins, and that it has carried out the history.
class da_api_boot_restore {
 public:
  virtual ~da_api_boot_restore() = default;

  virtual void Begin() = 0;
  virtual void End() = 0;
};
