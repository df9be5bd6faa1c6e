// Lists of drivers: the result of an enumeration, the drivers a user forces, and the set of the
// folders that the drivers of a list come from.
#pragma once

#include "installed/drivers/driver_model.h"

namespace ZazedadOzudedur {

// Appending a list (Assign) takes all of its drivers or, when one is not a private driver, none.
Processor::AutoRef<PrivateDriverList> CreateDriverList();

}  // namespace ZazedadOzudedur
