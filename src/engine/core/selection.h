// The computer, disk and holder that properties and commands refer to. A selection holds no
// pointers, because every edit and every undo destroys holders.
#pragma once

#include <optional>

#include "disks/holders/computer.h"
#include "disks/holders/holder.h"
#include "disks/holders/stddisk.h"
#include "engine/core/da_id.h"
#include "engine/core/da_value.h"

namespace engine {

using disks::da_computer;
using disks::holder;
using disks::stddisk;

DaHolder NameOf(const holder& item);
// Null once it is gone.
holder* FindHolder(const DaHolder& name);
holder* FindPartition(uint32_t id);

struct Selection {
  // An object selects its owners too; null clears its own level and no other.
  void SelectComputer(const da_computer* selected);
  void SelectDisk(const stddisk* selected);
  void SelectHolder(const holder* selected);

  // Null when there is none.
  da_computer* FindComputer() const;
  stddisk* FindDisk() const;
  holder* FindItem() const;
  // These refuse instead.
  da_computer& Computer() const;
  stddisk& Disk() const;
  holder& Item() const;
  holder& Partition() const;

  uint32_t computer = 0;
  uint32_t disk = 0;
  std::optional<DaHolder> item;
  int32_t point = kDaNoPoint;
};

}  // namespace engine
