// The exception of images and file-system processors. It lies this low because Bitmap throws it.
#pragma once

#include "runtime/base/error.h"

namespace resizer {

inline constexpr uint32_t kInternalErrorCode = 0x70001;

class Error : public Common::Error {
 public:
  using Common::Error::Error;
};

}  // namespace resizer
