// The verbs of a processor as a list of methods, in the order of their names. Each lookup makes a
// new method, with a parameter value of its own.

#pragma once

#include "framework/verb/reflection.h"

namespace Processor {

class VerbProcessorImpl;

AutoRef<MemberList> CreateVerbMemberList(AutoRef<VerbProcessorImpl> processor);

}  // namespace Processor
