#include "framework/object/auto_ref.h"

#include "framework/object/framework_error.h"

namespace Processor {

void ThrowNullReference() {
  constexpr ErrorLocation kLocation(0xA05C4C82'7FD2D8F3);
  throw Error({FrameworkError::kNullReference, kLocation}, "Attempt to use null reference.");
}

}  // namespace Processor
