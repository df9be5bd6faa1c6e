// The disk model as a tree. Browsing leaves the engine's selection alone.
#pragma once

#include "framework/object/browser.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// The top level is the disks of the current computer. A computer's children are its disks, a disk's
// are its regions, and a region's only child is a copy of itself. Iterators go forward only.
class DaBrowser : public Implements<Processor::Browser> {
 public:
  std::unique_ptr<Iterator> CreateChildIterator(Processor::BrowserItem* parent) override;
};

}  // namespace DaProcessor
