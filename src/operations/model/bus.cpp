#include "operations/model/bus.h"

#include "engine/core/da_api.h"
#include "framework/text/format_message.h"
#include "texts/disk_model.h"

namespace DaProcessor {

String BusTypeName(BusType type) {
  switch (type) {
    case BusType::kScsi:
      return texts::kBusScsi;
    case BusType::kAtapi:
      return texts::kBusAtapi;
    case BusType::kIde:
      return texts::kBusIde;
    case BusType::kFireWire:
      return texts::kBusFireWire;
    case BusType::kSsa:
      return texts::kBusSsa;
    case BusType::kFibreChannel:
      return texts::kBusFibreChannel;
    case BusType::kUsb:
      return texts::kBusUsb;
    case BusType::kRaid:
      return texts::kBusRaid;
    case BusType::kIscsi:
      return texts::kBusIscsi;
    case BusType::kSas:
      return texts::kBusSas;
    case BusType::kSata:
      return texts::kBusSata;
    default:
      return texts::kBusUnknown;
  }
}

BusAddress BusAddress::OfCurrentDisk() {
  const auto type = da_api_get(DaId::disk_iface_type).As<BusType>();
  if (type == BusType::kUnknown) return {};
  return {type, da_api_get(DaId::disk_iface_host), da_api_get(DaId::disk_iface_bus),
          da_api_get(DaId::disk_iface_target)};
}

String BusAddress::PositionText() const {
  return Processor::format_message("({0}) {1} {2}", host,
                                   bus == 0 ? texts::kBusPrimary : texts::kBusSecondary,
                                   target == 0 ? texts::kBusMaster : texts::kBusSlave);
}

String BusAddress::LinuxDeviceName() const {
  if (!IsParallelAta()) return "sd?";
  if (host != 0 || bus > 1 || target > 1) return "hd?";
  return String("hd").append(static_cast<char16_t>(u'a' + 2 * bus + target));
}

}  // namespace DaProcessor
