#include "runtime/scheduler/tls.h"

#include <array>
#include <map>
#include <numeric>

#include "runtime/scheduler/diagnostics.h"
#include "runtime/scheduler/thread_record.h"

// Nothing here passes an interrupt point, so none of it needs a critical section.

using ThreadScheduler::CurrentThread;

namespace {

struct KeyEntry {
  bool in_use = false;
  TlsDestructor destructor = nullptr;
};

constinit std::array<KeyEntry, kTlsKeyCount> keys;
constinit std::array<TlsKey, kTlsKeyCount> free_keys = [] {
  std::array<TlsKey, kTlsKeyCount> all{};
  std::iota(all.begin(), all.end(), 0);
  return all;
}();
constinit size_t free_key_count = kTlsKeyCount;

bool InUse(TlsKey key) { return key < kTlsKeyCount && keys[key].in_use; }

using SlotMap = std::map<TlsSlot, std::unique_ptr<void, TlsDestructor>>;

constinit std::optional<TlsKey> slot_map_key;
constinit TlsSlot next_slot = 0;

// The objects go one by one, because a destructor may use a slot itself.
void DestroySlotMap(void* value) {
  const std::unique_ptr<SlotMap> map(static_cast<SlotMap*>(value));
  while (!map->empty()) map->extract(map->begin());
  TlsSet(*slot_map_key, nullptr);
}

SlotMap* FindSlotMap() {
  return slot_map_key ? static_cast<SlotMap*>(TlsGet(*slot_map_key)) : nullptr;
}

SlotMap& OwnSlotMap() {
  if (!slot_map_key) slot_map_key = TlsAlloc(&DestroySlotMap);
  if (!slot_map_key) AssertFailed("a key is left for the thread-local slots");
  if (FindSlotMap() == nullptr) TlsSet(*slot_map_key, new SlotMap);
  return *FindSlotMap();
}

}  // namespace

std::optional<TlsKey> TlsAlloc(TlsDestructor destructor) {
  if (CurrentThread().ending || free_key_count == 0) return std::nullopt;
  const TlsKey key = free_keys[--free_key_count];
  keys[key] = {.in_use = true, .destructor = destructor};
  return key;
}

bool TlsFree(TlsKey key) {
  if (CurrentThread().ending || !InUse(key)) return false;
  keys[key] = {};
  free_keys[free_key_count++] = key;
  // Or the key's next owner would take these values for its own.
  CurrentThread().tls[key] = nullptr;
  ThreadScheduler::AllThreads().ForEach(
      [key](ThreadScheduler::Thread& thread) { thread.tls[key] = nullptr; });
  return true;
}

void* TlsGet(TlsKey key) { return InUse(key) ? CurrentThread().tls[key] : nullptr; }

bool TlsSet(TlsKey key, void* value) {
  if (!InUse(key)) return false;
  CurrentThread().tls[key] = value;
  return true;
}

void ThreadScheduler::RunTlsDestructors() {
  CurrentThread().ending = true;
  for (TlsKey key = 0; key < kTlsKeyCount; ++key) {
    void* value = TlsGet(key);
    if (value != nullptr && keys[key].destructor != nullptr) keys[key].destructor(value);
  }
}

TlsSlot TlsNextSlot() { return next_slot++; }

void* TlsSlotGet(TlsSlot slot) {
  const SlotMap* map = FindSlotMap();
  if (map == nullptr) return nullptr;
  const auto found = map->find(slot);
  return found != map->end() ? found->second.get() : nullptr;
}

void TlsSlotSet(TlsSlot slot, void* object, TlsDestructor deleter) {
  SlotMap::mapped_type holder(
      object, deleter != nullptr ? deleter : +[](void*) {});
  OwnSlotMap().insert_or_assign(slot, std::move(holder));
}

void TlsSlotRelease(TlsSlot slot) {
  if (SlotMap* map = FindSlotMap()) map->extract(slot);
}
