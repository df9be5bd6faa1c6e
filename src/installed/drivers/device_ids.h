// The identifiers of the devices that need drivers, as the PCI scan and the HAL choice give them.
#pragma once

#include <string>
#include <vector>

namespace ZazedadOzudedur {

// Most specific first: hardware identifiers, then compatible ones, written as Windows writes them.
using DeviceIds = std::vector<std::string>;
// In the order the devices were found.
using DeviceIdList = std::vector<DeviceIds>;

}  // namespace ZazedadOzudedur
