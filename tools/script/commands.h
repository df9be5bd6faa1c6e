// The commands of stelvarin-script. Each expects the local computer to be open and selected, and
// throws a Failure unless it has done all of its work.
#pragma once

#include "command_line.h"

namespace launcher {

void Perform(const RunRequest& request);
void Perform(const ListRequest& request);
void Perform(const PlanRequest& request);

}  // namespace launcher
