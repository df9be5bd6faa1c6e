// An install engine for the tests of what stands around it: it takes its filters, folders and
// callback without a word and keeps the listener that it reports each device's driver to; what
// it makes of a folder and of a pass is the test's own.
#pragma once

#include "installed/drivers/inf_processor.h"

namespace drivers_test {

class ListeningEngine : public ZazedadOzudedur::InfProcessor {
 public:
  void AddFilter(ZazedadOzudedur::InfFilter*) override {}
  void RemoveFilter(ZazedadOzudedur::InfFilter*) override {}
  bool RemoveLocation(i_dir*) override { return true; }
  bool AddProgressListener(ZazedadOzudedur::OperationsProgress* listener) override {
    listener_ = listener;
    return true;
  }
  void RemoveProgressListener(ZazedadOzudedur::OperationsProgress*) override {
    listener_ = nullptr;
  }
  void SetLocationCallback(ZazedadOzudedur::LocationCallback*) override {}

 protected:
  ZazedadOzudedur::OperationsProgress* listener_ = nullptr;
};

}  // namespace drivers_test
