// What the source files of Variant share.
#pragma once

#include <limits>

#include "framework/text/variant.h"

namespace Processor {

[[noreturn]] void ThrowConversionError(const Variant& source, Variant::Type target);
[[noreturn]] void ThrowUndefinedOperation(Variant::Type type);

// A double nearer to zero than this counts as zero.
inline constexpr double kVariantEpsilon = std::numeric_limits<double>::epsilon();

}  // namespace Processor
