// Driver sources that a test lists record by record.
#pragma once

#include <memory>
#include <vector>

#include "installed/drivers/driver_sources.h"

namespace drivers_test {

class SourceRecords final : public ZazedadOzudedur::DriverSources {
 public:
  size_t GetCount() const override { return records.size(); }
  const ZazedadOzudedur::SourceFileRecord* GetSource(size_t index) const override {
    return index < records.size() ? &records[index] : nullptr;
  }
  void Merge(const ZazedadOzudedur::DriverSources&) override {}
  std::unique_ptr<ZazedadOzudedur::DriverSources> Clone() const override {
    return std::make_unique<SourceRecords>(*this);
  }
  std::vector<ZazedadOzudedur::SourceFileRecord> records;
};

}  // namespace drivers_test
