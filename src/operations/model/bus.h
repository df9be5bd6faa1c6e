// Where a disk is attached.
#pragma once

#include <cstdint>

#include "operations/model/framework_names.h"

namespace DaProcessor {

// What `disk_iface_type` reads.
enum class BusType : uint32_t {
  kUnknown = 0,
  kScsi = 1,
  kAtapi = 2,
  kIde = 3,
  kFireWire = 4,
  kSsa = 5,
  kFibreChannel = 6,
  kUsb = 7,
  kRaid = 8,
  kIscsi = 9,
  kSas = 10,
  kSata = 11,
};

String BusTypeName(BusType type);

struct BusAddress {
  static BusAddress OfCurrentDisk();

  bool IsParallelAta() const { return type == BusType::kAtapi || type == BusType::kIde; }
  // "(0) Primary Master"; it means something only for parallel ATA.
  String PositionText() const;
  // "hdc", or with a question mark where the address does not tell the letter.
  String LinuxDeviceName() const;

  BusType type = BusType::kUnknown;
  uint32_t host = 0;
  uint32_t bus = 0;     // 0 is the primary one.
  uint32_t target = 0;  // 0 is the master.
};

}  // namespace DaProcessor
