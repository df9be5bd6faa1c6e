// A scheme driver's layer rebuilt from its tables after a change. An entry that starts where a
// portion of the last layer started, and that may keep it, keeps that portion and its id, so that
// what others hold by id stays valid; every other entry gets a new portion. The portions of other
// drivers pass through as they are.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "disks/model/portion.h"

namespace Fdisk {

// The portion that starts at each first sector, by disk.
using PortionStarts = std::map<ObjectId, std::map<uint64_t, ObjectId>>;

// `tables` maps each disk to an owner of its table; `entries(table)` lists the table's entries,
// each with its first sector as `start()`; `keeps(entry)` says whether an entry may keep the
// portion that started where it starts; `make(disk, table, entry)` makes a new portion.
template <typename Tables, typename Entries, typename Keeps, typename Make>
void RebuildLayer(ObjectId driver, const Tables& tables, PortionMap& portions,
                  PortionStarts& starts, const Entries& entries, const Keeps& keeps,
                  const Make& make) {
  PortionMap layer;
  PortionStarts new_starts;
  for (const auto& [disk, table] : tables) {
    std::map<uint64_t, ObjectId>& disk_starts = new_starts[disk];
    const std::map<uint64_t, ObjectId>& old = starts[disk];
    for (const auto& entry : entries(*table)) {
      const auto kept = old.find(entry.start());
      if (kept != old.end() && keeps(entry) && portions.contains(kept->second)) {
        layer.emplace(kept->second, portions.at(kept->second));
        disk_starts[entry.start()] = kept->second;
        continue;
      }
      PSPortion portion = make(disk, *table, entry);
      disk_starts[entry.start()] = portion.GetId();
      layer.emplace(portion.GetId(), std::move(portion));
    }
  }
  for (const auto& [id, portion] : portions) {
    if (portion.GetDriverId() != driver) layer.emplace(id, portion);
  }
  portions = std::move(layer);
  starts = std::move(new_starts);
}

}  // namespace Fdisk
