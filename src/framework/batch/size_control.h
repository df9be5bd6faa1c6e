// The base of value controls whose value is a size in bytes.

#pragma once

#include <cstdint>

#include "framework/batch/control.h"
#include "framework/text/size_format.h"

namespace Processor {

class SizeControl : public Control {
 public:
  // Step by a fraction of the value, not by the granularity. Higher bits are the subclasses' own.
  static constexpr uint32_t kStepByFraction = 0x1;

  SizeControl(OperationContext* owner, uint32_t size_flags)
      : Control(owner), size_flags_(size_flags) {}

  String GetText() override;
  // A number typed without a unit counts in the unit that was shown last.
  void SetText(const String& text) override;

  // What the value is aligned to.
  virtual uint32_t Granularity() { return 1; }
  virtual double StepFraction() { return 0.05; }

  // How far one step takes a control that stands at `value`.
  uint64_t StepAmount(double value);

 protected:
  uint32_t size_flags() const { return size_flags_; }
  // Of the text that was shown last.
  DaProcessor::SizeUnit unit() const { return unit_; }
  int digits() const { return digits_; }

 private:
  uint32_t size_flags_;
  DaProcessor::SizeUnit unit_ = DaProcessor::SizeUnit::kBytes;
  int digits_ = 0;
};

}  // namespace Processor
