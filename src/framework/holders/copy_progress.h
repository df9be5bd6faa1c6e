// Counts the bytes of a copy and tells a sink, which may be null, how far it has got.
#pragma once

#include "framework/batch/commit.h"

namespace Processor {

class CopyProgress {
 public:
  // With a total of 0 the reports carry no percentage.
  explicit CopyProgress(Progress* sink, uint64_t total = 0) : sink_(sink), total_(total) {}

  void Add(uint64_t amount) { done_ += amount; }

  void SetText(const String& text) {
    text_ = text;
    Report();
  }

  void Report() const {
    if (!sink_) return;
    ProgressReport report{text_, std::nullopt};
    if (total_ != 0) report.percentage = static_cast<uint32_t>(done_ * 100 / total_);
    sink_->Update(report);
  }

 private:
  Progress* const sink_;
  const uint64_t total_;
  uint64_t done_ = 0;
  String text_;
};

}  // namespace Processor
