#include "app/disks/size_spinners.h"

#include <algorithm>

#include "app/disks/engine_turn.h"

#include "engine/core/da_api.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/app.h"

namespace {

uint64_t Get(DaId id) { return uint32_t(da_api_get(id)); }

// The engine counts the table's track of a first primary partition as the partition's own, so
// its start may lie before its free region's: that is no gap.
int64_t GapBefore() {
  return std::max<int64_t>(int64_t(Get(DaId::full_begin)) - int64_t(Get(DaId::free_begin)), 0);
}

// A start in the free region, from a distance in bytes that may be negative.
uint64_t SectorsOf(int64_t bytes, uint64_t sector_size) {
  return bytes <= 0 ? 0 : uint64_t(bytes) / sector_size;
}

}  // namespace

UI_DEFINE_CLASS(CvSpinnerDA, CvSpinner);

CvSpinnerDA::CvSpinnerDA(UiComposite* parent, int columns, DaId set_property, DaId get_property,
                         UiObject* target, UiMessageId message, uint32_t options,
                         const UiRectangle& bounds, const UiPadding& padding)
    : CvSpinner(parent, columns, target, message, options, bounds, padding),
      set_property_(set_property),
      get_property_(get_property) {}

uint64_t CvSpinnerDA::sectorSize() { return std::max<uint64_t>(Get(DaId::sector_size), 1); }

void CvSpinnerDA::create() {
  CvSpinner::create();
  if (set_property_ == DaId::unknown) disable();
}

int64_t CvSpinnerDA::getStoredValue() const { return int64_t(Get(get_property_)); }

void CvSpinnerDA::storeValue(int64_t value) {
  if (set_property_ != DaId::unknown) da_api_set(set_property_, uint32_t(value));
  if (target_) notify(SEL_CHANGED, uiToData(static_cast<uint32_t>(value)));
  pending_changes_ = ~0u;
  getApp()->refresh(this);
}

int64_t CvSpinnerDA::getValue() const {
  const uint64_t value = Get(get_property_);
  return int64_t(showsBytes() ? value * sectorSize() : value);
}

void CvSpinnerDA::setValue(int64_t value) {
  value = std::min(value, getMaximum());
  value = std::max(value, getMinimum());
  if (showsBytes()) value = int64_t(uint64_t(value) / sectorSize());
  storeValue(value);
}

int64_t CvSpinnerDA::getMinimum() const {
  if (set_property_ != DaId::size) return 0;
  const uint64_t minimum = Get(DaId::minimum);
  return int64_t(showsBytes() ? minimum * sectorSize() : minimum);
}

int64_t CvSpinnerDA::getMaximum() const {
  if (set_property_ != DaId::size) return 0x7FFFFFFF;
  const uint64_t maximum = Get(DaId::maximum);
  return int64_t(showsBytes() ? maximum * sectorSize() : maximum);
}

void CvSpinnerDA::processPendingChanges(uint32_t mask) {
  // The engine's values change under the spinner (a drag on the resizer, another spinner), and no
  // one tells it: it reads them again at every update pass. Such a pass rewrites the text only
  // when the value moved, so that what the user is typing stays.
  if (daEngineElsewhere(getApp())) {
    pending_changes_ |= mask;
    return;
  }
  const bool asked = mask != kEachPass;
  pending_changes_ |= kEachPass;
  const bool filled = Get(DaId::is_context_filled) != 0;
  if (!asked && !filled) return;
  const int64_t value = getValue();
  if (hasOption(SPINNER_BY_CYLINDERS)) {
    increment_ = int64_t((Get(DaId::max_head) + 1) * Get(DaId::max_sect) * sectorSize());
  } else {
    increment_ = 1;
  }
  if (!hasOption(SPINNER_NO_ARROWS)) {
    at_low_ = value <= getMinimum();
    at_high_ = getMaximum() <= value;
  }
  const bool moved = !shown_ || *shown_ != value;
  value_ = value;
  if (filled && (asked || moved)) {
    field_->setText(formatValue(value));
    shown_ = value;
  }
  setFlag(FLAG_DEFAULT, false);
}

// ---- Free space before the partition.

CvSpinnerDAFreeBefore::CvSpinnerDAFreeBefore(UiComposite* parent, int columns, UiObject* target,
                                             UiMessageId message, uint32_t options,
                                             const UiRectangle& bounds, const UiPadding& padding)
    : CvSpinnerDA(parent, columns, DaId::begin, DaId::full_begin, target, message,
                  options | SPINNER_BY_CYLINDERS, bounds, padding) {}

int64_t CvSpinnerDAFreeBefore::getValue() const { return GapBefore() * int64_t(sectorSize()); }

// The engine takes a start down to a cylinder's; the page promises the next boundary up, so a
// gap asked for is never made smaller than typed, whichever key leaves the field.
void CvSpinnerDAFreeBefore::setValue(int64_t bytes) {
  const uint64_t free_begin = Get(DaId::free_begin);
  const uint64_t free_end = free_begin + Get(DaId::free_size);
  const uint64_t size = sectorSize();
  uint64_t start = free_begin;
  if (bytes > 0) {
    const uint64_t cylinder = (Get(DaId::max_head) + 1) * Get(DaId::max_sect);
    start += (uint64_t(bytes) + size - 1) / size;
    if (cylinder > 1) start += cylinder - 1;
  }
  storeValue(int64_t(std::min(start, free_end)));
}

int64_t CvSpinnerDAFreeBefore::getMinimum() const {
  const uint32_t desired = uint32_t(Get(DaId::desired_begin));
  const uint32_t primary = uint32_t(Get(DaId::primary));
  if (desired != desired_begin_ || primary != primary_) {
    desired_begin_ = desired;
    primary_ = primary;
    da_api_set(DaId::begin, da_api_get(DaId::free_begin));
    minimum_ = GapBefore() * int64_t(sectorSize());
    da_api_set(DaId::begin, desired_begin_);
  }
  return minimum_;
}

int64_t CvSpinnerDAFreeBefore::getMaximum() const {
  const int64_t slack = int64_t(Get(DaId::free_size)) - int64_t(Get(DaId::full_size));
  return std::max<int64_t>(slack, 0) * int64_t(sectorSize());
}

// ---- Free space after the partition.

CvSpinnerDAFreeAfter::CvSpinnerDAFreeAfter(UiComposite* parent, int columns, UiObject* target,
                                           UiMessageId message, uint32_t options,
                                           const UiRectangle& bounds, const UiPadding& padding)
    : CvSpinnerDA(parent, columns, DaId::begin, DaId::full_begin, target, message,
                  options | SPINNER_BY_CYLINDERS, bounds, padding) {}

int64_t CvSpinnerDAFreeAfter::getValue() const {
  const uint64_t free_end = Get(DaId::free_begin) + Get(DaId::free_size);
  const uint64_t end = Get(DaId::full_begin) + Get(DaId::full_size);
  return end < free_end ? int64_t((free_end - end) * sectorSize()) : 0;
}

void CvSpinnerDAFreeAfter::setValue(int64_t bytes) {
  const uint64_t free_begin = Get(DaId::free_begin);
  const uint64_t free_end = free_begin + Get(DaId::free_size);
  const uint64_t size = Get(DaId::full_size);
  const uint64_t latest = free_end > free_begin + size ? free_end - size : free_begin;
  const uint64_t sectors = std::min(SectorsOf(bytes, sectorSize()), latest - free_begin);
  storeValue(int64_t(latest - sectors));
}

int64_t CvSpinnerDAFreeAfter::getMaximum() const {
  const uint32_t desired = uint32_t(Get(DaId::desired_begin));
  const uint32_t size = uint32_t(Get(DaId::full_size));
  const uint32_t primary = uint32_t(Get(DaId::primary));
  if (desired != desired_begin_ || size != full_size_ || primary != primary_) {
    desired_begin_ = desired;
    full_size_ = size;
    primary_ = primary;
    da_api_set(DaId::begin, da_api_get(DaId::free_begin));
    const int64_t free_end = int64_t(Get(DaId::free_begin) + Get(DaId::free_size));
    const int64_t end = int64_t(Get(DaId::full_begin) + Get(DaId::full_size));
    maximum_ = std::max<int64_t>(free_end - end, 0) * int64_t(sectorSize());
    da_api_set(DaId::begin, desired_begin_);
  }
  return maximum_;
}
