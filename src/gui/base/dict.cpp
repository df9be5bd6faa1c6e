#include "gui/base/dict.h"

#include <bit>
#include <optional>

#include "gui/base/report.h"
#include "gui/base/stream.h"

namespace {

constexpr size_t kGrowAtPercent = 80;
constexpr size_t kShrinkAtPercent = 10;

int32_t hashKey(UiString key, const char* operation) {
  if (key.empty()) uifatal("UiDict::%s: NULL key argument.\n", operation);
  return hashText(key.upper());
}

}  // namespace

UI_DEFINE_CLASS(UiDict, UiObject);
UI_DEFINE_CLASS(UiStringDict, UiDict);

int32_t hashText(const UiString& text) {
  constexpr uint32_t kTopNibble = 0xF0000000;
  uint32_t hash = 0;
  for (const char16_t unit : text) {
    hash = (hash << 4) + unit;
    hash ^= static_cast<int32_t>(hash & kTopNibble) >> 24;
    hash &= ~kTopNibble;
  }
  return hash;
}

// The step is odd, so the probe visits every slot.
size_t UiDict::slotFor(const UiString& key, int32_t hash) const {
  const uint32_t count = slots_.size();
  const uint32_t step = hash * 17u % (count - 1) | 1;
  std::optional<size_t> vacant;
  uint32_t index = hash * 13u % count;
  for (uint32_t visited = 0; visited < count; ++visited, index = (index + step) % count) {
    const UiDictEntry& slot = slots_[index];
    if (slot.hash == hash && UiString::compareCase(slot.key, key) == 0) return index;
    if (!slot.used() && !vacant) vacant = index;
    if (slot.hash == UiDictEntry::kNeverUsed) break;
  }
  return vacant.value();
}

void* UiDict::store(const UiString& key, std::shared_ptr<void> data, bool mark, bool overwrite) {
  const int32_t hash = hashKey(key, overwrite ? "replace" : "insert");
  UiDictEntry& slot = slots_[slotFor(key, hash)];
  if (slot.used()) {
    if (overwrite && slot.mark <= mark) slot = {slot.key, std::move(data), hash, mark};
    return slot.data.get();
  }
  slot = {key, data, hash, mark};
  if (++used_count_ * size_t{100} >= slots_.size() * kGrowAtPercent) resize();
  return data.get();
}

void* UiDict::insert(const UiString& key, std::shared_ptr<void> data, bool mark) {
  return store(key, std::move(data), mark, /*overwrite=*/false);
}

void* UiDict::replace(const UiString& key, std::shared_ptr<void> data, bool mark) {
  return store(key, std::move(data), mark, /*overwrite=*/true);
}

void UiDict::remove(const UiString& key) {
  UiDictEntry& slot = slots_[slotFor(key, hashKey(key, "remove"))];
  if (!slot.used()) return;
  slot = {.hash = UiDictEntry::kRemoved};
  if (--used_count_ * size_t{100} <= slots_.size() * kShrinkAtPercent) resize();
}

void* UiDict::find(const UiString& key) const {
  return slots_[slotFor(key, hashKey(key, "find"))].data.get();
}

void UiDict::clear() {
  slots_.assign(kFewestSlots, {});
  used_count_ = 0;
}

void UiDict::resize() {
  const size_t wanted = std::max<size_t>(used_count_, kFewestSlots);
  size_t count = slots_.size();
  while (wanted < count / 4) count /= 2;
  while (count / 2 < wanted) count *= 2;
  if (count == slots_.size()) return;

  for (UiDictEntry& entry : std::exchange(slots_, std::vector<UiDictEntry>(count))) {
    if (!entry.used()) continue;
    const size_t index = slotFor(entry.key, entry.hash);
    slots_[index] = std::move(entry);
  }
}

void UiDict::save(UiStream& stream) const {
  stream.save(static_cast<int32_t>(slots_.size()), used_count_);
  for (const UiDictEntry& slot : slots_) {
    stream.save(slot.hash);
    if (!slot.used()) continue;
    stream.save(slot.key.length(), slot.mark);
    stream.saveArray<char16_t>(slot.key.view());
  }
}

void UiDict::load(UiStream& stream) {
  uint32_t slot_count = 0;
  uint32_t used_count = 0;
  stream.load(slot_count, used_count);
  std::vector<UiDictEntry> slots;
  while (stream.ok() && slots.size() < slot_count) {
    UiDictEntry& slot = slots.emplace_back();
    stream.load(slot.hash);
    if (!slot.used()) continue;
    uint32_t length = 0;
    stream.load(length, slot.mark);
    slot.key = stream.loadUnits(length);
  }
  if (slot_count < kFewestSlots || !std::has_single_bit(slot_count) || used_count >= slot_count ||
      used_count != std::ranges::count_if(slots, &UiDictEntry::used)) {
    stream.setError(STREAM_FORMAT_ERROR);
  }
  if (!stream.ok()) return;
  slots_ = std::move(slots);
  used_count_ = used_count;
}
