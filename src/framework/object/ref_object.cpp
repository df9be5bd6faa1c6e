/*
 * Gives a new object its first count, 1 inside a cradle and 0 elsewhere, and decides at zero
 * whether it is destroyed.
 */
#include "framework/object/ref_object.h"

#include <utility>

#include "framework/object/gc_graph.h"

namespace Processor {
namespace {

constinit thread_local ObjectCradle* innermost_cradle = nullptr;

}  // namespace

RefObject::RefObject() noexcept : count_(ObjectCradle::Holds(this) ? 1 : 0) {}

RefObject::~RefObject() { GcGraph::Instance().Forget(*this); }

void RefObject::FinalRelease() noexcept {
  if (CanDestroy()) delete this;
}

// Setting dying_ makes a yes final: a second call answers false, so the object is deleted once.
bool RefObject::CanDestroy() noexcept {
  if (dying_ || RefCount() != 0) return false;
  dying_ = true;
  return true;
}

ObjectCradle::ObjectCradle(size_t size)
    : memory_(::operator new(size)), size_(size), outer_(std::exchange(innermost_cradle, this)) {}

ObjectCradle::~ObjectCradle() {
  innermost_cradle = outer_;
  ::operator delete(memory_);
}

bool ObjectCradle::Holds(const RefObject* object) noexcept {
  const ObjectCradle* cradle = innermost_cradle;
  if (!cradle) return false;
  const auto start = reinterpret_cast<uintptr_t>(cradle->memory_);
  // An address below start wraps round to a huge unsigned number, so one comparison checks both
  // ends of the block.
  return reinterpret_cast<uintptr_t>(object) - start < cradle->size_;
}

}  // namespace Processor
