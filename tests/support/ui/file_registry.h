// The product's settings kept in a file of the test's own, so that a test can read what a run
// wrote there and start the next run from it.
#pragma once

#include <utility>

#include "gui/application/registry.h"
#include "support/scratch.h"

namespace support {

class FileRegistry : public CvRegistry {
 public:
  explicit FileRegistry(Path file) : file_(std::move(file)) {}
  UiString fileName() const override { return UiString::fromUtf8(file_.string()); }

 private:
  Path file_;
};

}  // namespace support
