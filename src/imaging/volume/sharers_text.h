// The line that names the files whose maps share places of a volume, as image scans tell it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "runtime/base/resizer_error.h"
#include "runtime/catalogue/text.h"

namespace resizer {

// `whole` ("Одни и те же блоки … {0}") around each file of `others` told as `each` ("{0} делит
// блоки с {1}"), with its other owners, each named by `shown`. A file of `crowded` has more
// others than are named; after `most` files the list ends with "и другие".
Processor::String SeveralSharersText(const std::map<uint32_t, std::set<uint32_t>>& others,
                                     const std::set<uint32_t>& crowded, size_t most, TextId each,
                                     TextId whole,
                                     const std::function<Processor::String(uint32_t)>& shown);

}  // namespace resizer
