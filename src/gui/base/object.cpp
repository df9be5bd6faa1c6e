#include "gui/base/object.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

// Neither table is ever destroyed: static objects use them in any order.
std::map<std::string_view, const UiMetaClass*>& classRegistry() {
  static auto& registry = *new std::map<std::string_view, const UiMetaClass*>;
  return registry;
}

std::unordered_set<const UiObject*>& liveObjects() {
  static auto& objects = *new std::unordered_set<const UiObject*>;
  return objects;
}

// `ranges` with `entry` laid over them.
std::vector<UiMapEntry> overlay(const std::vector<UiMapEntry>& ranges, const UiMapEntry& entry) {
  std::vector<UiMapEntry> merged;
  for (const UiMapEntry& range : ranges) {
    if (range.low >= entry.low) break;
    merged.push_back({range.low, std::min(range.high, entry.low - 1), range.handler});
  }
  merged.push_back(entry);
  for (const UiMapEntry& range : ranges) {
    if (range.high <= entry.high) continue;
    merged.push_back({std::max(range.low, entry.high + 1), range.high, range.handler});
  }
  return merged;
}

}  // namespace

UiMetaClass::UiMetaClass(const char* name, const UiMetaClass* base, Factory factory,
                         std::vector<UiMapEntry> map)
    : name_(name), base_(base), factory_(factory), map_(std::move(map)) {
  classRegistry().emplace(name, this);
}

const UiMetaClass* UiMetaClass::getMetaClassFromName(std::string_view name) {
  const auto found = classRegistry().find(name);
  return found == classRegistry().end() ? nullptr : found->second;
}

std::vector<const UiMetaClass*> UiMetaClass::registeredClasses() {
  std::vector<const UiMetaClass*> classes;
  for (const auto& [name, record] : classRegistry()) classes.push_back(record);
  return classes;
}

bool UiMetaClass::isSubClassOf(const UiMetaClass& other) const {
  return this == &other || (base_ && base_->isSubClassOf(other));
}

const std::vector<UiMapEntry>& UiMetaClass::index() const {
  if (!indexed_) {
    if (base_) index_ = base_->index();
    for (const UiMapEntry& entry : map_) index_ = overlay(index_, entry);
    indexed_ = true;
  }
  return index_;
}

const UiMapEntry* UiMetaClass::findEntry(UiSelector selector) const {
  const std::vector<UiMapEntry>& ranges = index();
  const auto found = std::ranges::lower_bound(ranges, selector, {}, &UiMapEntry::high);
  return found != ranges.end() && found->low <= selector ? &*found : nullptr;
}

const UiMetaClass UiObject::metaClass("UiObject", nullptr, UiMetaClass::factoryOf<UiObject>(), {});

UiObject::UiObject() { liveObjects().insert(this); }

UiObject::~UiObject() { liveObjects().erase(this); }

bool UiObject::isAlive(const UiObject* object) { return liveObjects().contains(object); }

UiResult UiObject::handle(const UiMessage& message) {
  const UiMapEntry* entry = getMetaClass().findEntry(message.selector);
  return entry ? entry->handler(*this, message) : onDefault(message);
}
