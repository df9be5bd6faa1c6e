/*
 * Shows a size in a fitting unit and reads typed text back; GetText stores the unit that SetText
 * falls back on.
 */
#include "framework/batch/size_control.h"

#include <cmath>

namespace Processor {

String SizeControl::GetText() {
  const double size = GetValue();
  unit_ = DaProcessor::ChooseSizeUnit(size);
  digits_ = DaProcessor::SizeFractionDigits(size, unit_);
  return DaProcessor::FormatSize(size, unit_, digits_);
}

void SizeControl::SetText(const String& text) {
  SetValue(DaProcessor::ParseSize(text, unit_).value);
  Changed(0);
}

uint64_t SizeControl::StepAmount(double value) {
  if (!(size_flags_ & kStepByFraction)) return Granularity();
  // At the default fraction a value of 1000 steps by 50.
  return static_cast<uint64_t>(std::abs(StepFraction() * value));
}

}  // namespace Processor
