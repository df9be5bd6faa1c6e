#include "operations/partition/value_controls.h"

#include <algorithm>
#include <limits>

#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "operations/model/object_texts.h"

namespace DaProcessor {
namespace {

constexpr int64_t kMostSectors = std::numeric_limits<uint32_t>::max();

int64_t FreeBegin() { return da_api_get(DaId::free_begin).Number(); }
int64_t FreeEnd() { return FreeBegin() + da_api_get(DaId::free_size).Number(); }

}  // namespace

uint32_t DaValueControl::UnitsPerSector() const {
  return size_flags() & kInBytes ? std::max(da_api_get(DaId::sector_size).Number(), 1u) : 1;
}

double DaValueControl::FromSectors(int64_t sectors) const {
  return static_cast<double>(sectors) * UnitsPerSector();
}

uint32_t DaValueControl::ToSectors(double value) const {
  return static_cast<uint32_t>(std::clamp<double>(value / UnitsPerSector(), 0, kMostSectors));
}

// To the engine a size of 0 means all that there is.
void DaValueControl::SetValue(double value) { da_api_set(set_id_, std::max(ToSectors(value), 1u)); }

void DaValueControl::StepBy(int64_t sectors) {
  da_api_set(set_id_, std::clamp<int64_t>(sectors_ + sectors, 1, kMostSectors));
  Changed(0);
}

void DaValueControl::StepUp() { StepBy(static_cast<int64_t>(StepAmount(sectors_))); }

void DaValueControl::StepDown() { StepBy(-static_cast<int64_t>(StepAmount(sectors_))); }

bool DaValueControl::CanStepUp() {
  return set_id_ != DaId::size || sectors_ < da_api_get(DaId::maximum);
}

bool DaValueControl::CanStepDown() {
  return set_id_ != DaId::size || sectors_ > da_api_get(DaId::minimum);
}

bool DaValueControl::Refresh(uint32_t /*argument*/) {
  const uint32_t now = da_api_get(get_id_);
  return std::exchange(sectors_, now) != now;
}

uint32_t DaValueControl::Granularity() {
  if (!(size_flags() & kStepByCylinder)) return 1;
  return (da_api_get(DaId::max_head) + 1) * da_api_get(DaId::max_sect);
}

int64_t DaSpaceBefore::LastBegin() { return FreeEnd() - da_api_get(DaId::full_size).Number(); }

// The engine aligns a begin, so it is asked where the very start of the region would take us.
uint32_t DaSpaceBefore::LowestBegin() {
  const uint32_t free_begin = da_api_get(DaId::free_begin);
  const bool primary = da_api_get(DaId::primary) != 0;
  if (!limit_ || limit_->free_begin != free_begin || limit_->primary != primary) {
    const uint32_t wanted = da_api_get(DaId::desired_begin);
    da_api_set(DaId::begin, free_begin);
    limit_ = {free_begin, primary, da_api_get(DaId::full_begin)};
    da_api_set(DaId::begin, wanted);
  }
  return limit_->lowest_begin;
}

double DaSpaceBefore::GetValue() { return FromSectors(sectors() - FreeBegin()); }

void DaSpaceBefore::SetValue(double value) {
  da_api_set(DaId::begin, std::min(FreeBegin() + ToSectors(value), FreeEnd() - 1));
}

bool DaSpaceBefore::CanStepUp() { return sectors() < LastBegin(); }

bool DaSpaceBefore::CanStepDown() { return sectors() > LowestBegin(); }

void DaSpaceAfter::SetValue(double value) {
  da_api_set(DaId::begin, std::max(LastBegin() - ToSectors(value), FreeBegin()));
}

// A new size changes this space although the begin stays.
bool DaSpaceAfter::Refresh(uint32_t argument) {
  const bool moved = DaSpaceBefore::Refresh(argument);
  const int64_t last_begin = LastBegin();
  return std::exchange(last_begin_, last_begin) != last_begin || moved;
}

void DaLabel::SetText(const String& text) {
  if (text == label_) return;
  SetVolumeLabel(text);
  Changed(0);
}

bool DaLabel::Refresh(uint32_t /*argument*/) {
  const auto fs = da_api_get(DaId::fs).As<resizer::FsType>();
  const uint32_t unit_bytes = da_fs_label_is_utf16(fs) ? sizeof(char16_t) : 1;
  max_length_ = static_cast<int32_t>(da_fs_label_max_length(fs) / unit_bytes);
  const String now = GetVolumeLabel();
  return std::exchange(label_, now) != now;
}

}  // namespace DaProcessor
