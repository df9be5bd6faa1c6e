// The framework's most used names, as the operations write them.
#pragma once

#include "framework/object/interface.h"
#include "runtime/base/string.h"

namespace DaProcessor {

using Processor::AutoRef;
using Processor::Iface;
using Processor::Implements;
using Processor::MakeRef;
using Processor::MemberRef;
using Processor::Query;
using Processor::String;

}  // namespace DaProcessor
